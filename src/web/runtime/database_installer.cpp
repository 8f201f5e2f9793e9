#include "quon/web/runtime/database_installer.hpp"

#include <memory>

namespace Quon::Plenthor::Web::Business {

using Platform::Sql::Connection;
using Platform::Sql::Dialect;

bool DatabaseInstaller::HasSiteTable(Connection& connection) {
  // PostgreSQL keeps unquoted names in lower case; the schema is the one the
  // connection's search path selects.
  const char* query = connection.GetDialect() == Dialect::Sqlite
                          ? "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'Site'"
                          : "SELECT COUNT(*) FROM information_schema.tables "
                            "WHERE table_schema = current_schema() AND table_name = 'site'";
  const auto result = connection.Execute(query, {});
  return result.Rows && result.Rows->RowCount() == 1 && result.Rows->Rows()[0][0].AsInteger() > 0;
}

bool DatabaseInstaller::InstallIfEmpty(const std::string& connectionString, const SiteDataScript& script) {
  const std::unique_ptr<Connection> connection = Platform::Sql::Open(connectionString);
  // SQLite: take the write lock first, so that two processes starting at once
  // do not both install; the check runs again under it.
  connection->Execute(connection->GetDialect() == Dialect::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN", {});
  try {
    if (HasSiteTable(*connection)) {
      connection->Execute("ROLLBACK", {});
      return false;
    }
    for (const std::string& statement : script.TableStatements()) connection->Execute(statement, {});
    for (const std::string& statement : script.DataStatements()) connection->Execute(statement, {});
    connection->Execute("COMMIT", {});
  } catch (...) {
    try {
      connection->Execute("ROLLBACK", {});
    } catch (...) {
      // The connection is dropped with the transaction.
    }
    throw;
  }
  return true;
}

}  // namespace Quon::Plenthor::Web::Business
