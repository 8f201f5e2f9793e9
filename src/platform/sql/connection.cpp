#include "quon/platform/sql/connection.hpp"

#include "postgres_connection.hpp"
#include "sqlite_connection.hpp"

namespace Quon::Plenthor::Platform::Sql {

std::optional<Dialect> DialectOf(std::string_view connectionString) {
  if (connectionString.starts_with("sqlite:")) return Dialect::Sqlite;
  if (connectionString.starts_with("postgresql://") || connectionString.starts_with("postgres://")) {
    return Dialect::PostgreSql;
  }
  return std::nullopt;
}

std::unique_ptr<Connection> Open(std::string_view connectionString) {
  const auto dialect = DialectOf(connectionString);
  if (!dialect) {
    throw DatabaseError("a connection string is sqlite:PATH or postgresql://...");
  }
  if (*dialect == Dialect::Sqlite) {
    const std::string path(connectionString.substr(7));
    if (path.empty()) throw DatabaseError("sqlite: needs a file path");
    return OpenSqlite(path);
  }
  return OpenPostgres(std::string(connectionString));
}

}  // namespace Quon::Plenthor::Platform::Sql
