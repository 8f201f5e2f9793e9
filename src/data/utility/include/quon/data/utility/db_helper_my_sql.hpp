#pragma once

#include "quon/data/utility/db_helper_sql.hpp"

namespace Quon::Plenthor::DataAccess::Utility {

// The MySQL helper's database (PubConstant::MySqlConnectionString).
struct MySqlDatabase {
  static std::string ConnectionString();
  static std::shared_ptr<const DbHelperSQLP> Instance();
};

// The database helper's operations on a MariaDB or MySQL database, as
// static operations on the connection string of the configuration key
// "ConnectionString", which for this helper must be
// "mysql://user[:password]@host[:port]/database[?socket=PATH]"
// (PubConstant::MySqlConnectionString, taken at the first call; its error is
// thrown by every operation until PubConstant::Reset). The system's own
// database is never MySQL: the rest of the system refuses that form.
//
// Each operation behaves as DbHelperSQLP's of the same name. MySQL specifics:
// `@name` placeholders become "?" marks bound by the server (system
// variables `@@name` and text inside literals, quoted names and comments
// stay as written); an UPDATE counts the rows it matched, also those whose
// values did not change; a DDL statement commits implicitly, so a batch
// that holds one cannot be rolled back past it. Thread-safe.
class DbHelperMySQL : public DbHelperStatics<MySqlDatabase> {};

}  // namespace Quon::Plenthor::DataAccess::Utility
