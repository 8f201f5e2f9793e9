#pragma once

#include "quon/web/runtime/site_data_script.hpp"

#include <string>

namespace Quon::Plenthor::Web::Business {

// Start-up installation of an empty database.
class DatabaseInstaller {
 public:
  // Opens `connectionString` (Platform::Sql::Open form) and, when the
  // database has no Site table, runs the tables and fixed data (sections 1
  // and 2) of `script` in one transaction: all of them or, on the first
  // failing statement, none. Returns true when it installed, false when the
  // Site table was there (nothing is then run). Throws DatabaseError (the
  // database is then unchanged) or std::runtime_error.
  static bool InstallIfEmpty(const std::string& connectionString, const SiteDataScript& script);

  // True when the database behind `connection` has a Site table.
  static bool HasSiteTable(Platform::Sql::Connection& connection);
};

}  // namespace Quon::Plenthor::Web::Business
