#include "quon/platform/sql/connection.hpp"

#include "mysql_connection.hpp"
#include "postgres_connection.hpp"
#include "sqlite_connection.hpp"

#include <stdexcept>

namespace Quon::Plenthor::Platform::Sql {

std::optional<Dialect> DialectOf(std::string_view connectionString) {
  if (connectionString.starts_with("sqlite:")) return Dialect::Sqlite;
  if (connectionString.starts_with("postgresql://") || connectionString.starts_with("postgres://")) {
    return Dialect::PostgreSql;
  }
  if (connectionString.starts_with("mysql://")) return Dialect::MySql;
  return std::nullopt;
}

std::unique_ptr<Connection> Open(std::string_view connectionString) {
  const auto dialect = DialectOf(connectionString);
  if (!dialect) {
    throw DatabaseError("a connection string is sqlite:PATH, postgresql://... or mysql://...");
  }
  if (*dialect == Dialect::Sqlite) {
    const std::string path(connectionString.substr(7));
    if (path.empty()) throw DatabaseError("sqlite: needs a file path");
    return OpenSqlite(path);
  }
  if (*dialect == Dialect::MySql) return OpenMySql(std::string(connectionString));
  return OpenPostgres(std::string(connectionString));
}

ExecuteResult Connection::Execute(std::string_view sql, std::span<const Parameter> parameters, int timeoutSeconds) {
  if (timeoutSeconds < 0) {
    throw std::invalid_argument("a command time-out is 0 (none) or a number of seconds, got " +
                                std::to_string(timeoutSeconds));
  }
  return Run(sql, parameters, timeoutSeconds);
}

std::string_view TimeoutCode(Dialect dialect) {
  switch (dialect) {
    case Dialect::Sqlite:
      return "9";
    case Dialect::MySql:
      return "1969";
    case Dialect::PostgreSql:
      break;
  }
  return "57014";
}

}  // namespace Quon::Plenthor::Platform::Sql
