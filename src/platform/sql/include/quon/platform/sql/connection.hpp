#pragma once

#include "quon/platform/sql/data_table.hpp"
#include "quon/platform/sql/database_error.hpp"
#include "quon/platform/sql/parameter.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace Quon::Plenthor::Platform::Sql {

enum class Dialect { Sqlite, PostgreSql };

// What one Execute call produced.
struct ExecuteResult {
  // Rows inserted, updated or deleted by all statements of the text together.
  std::int64_t RowsAffected = 0;
  // The rows of the first statement that returns rows (a SELECT, or a
  // statement with RETURNING), even when it returned none; nothing when no
  // statement returns rows.
  std::optional<DataTable> Rows;
};

// One open database connection. A connection is used by one thread at a time;
// different connections may be used concurrently. Execute runs exactly the
// text it is given (a text that opens a transaction leaves it open, and the
// connection is then not reusable); BulkInsert always ends the transaction
// it starts.
class Connection {
 public:
  virtual ~Connection() = default;
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  virtual Dialect GetDialect() const = 0;

  // Runs every statement of `sql` in order, outside any transaction of its
  // own. Placeholders are `@name`, matched exactly against the parameters'
  // names (outside string literals, quoted names and comments); a placeholder
  // with no parameter, or any other placeholder form ("?", ":a", "$1" on
  // SQLite), throws DatabaseError before that statement runs. Parameters
  // that no placeholder names are ignored, as are ReturnValue parameters.
  // The first failing statement throws DatabaseError; statements before it
  // stay applied and later ones do not run. No parameter is modified.
  virtual ExecuteResult Execute(std::string_view sql, std::span<const Parameter> parameters) = 0;

  // Inserts every row of `rows` into `table` (a plain name of letters,
  // digits and "_") in one transaction: all rows or, on the first failure,
  // none (DatabaseError). Columns are matched by position: `rows` must have
  // exactly the table's columns in the table's order. Values in a column
  // that the database generates (the identity key) are not stored; the
  // database assigns them. Texts are stored as they are, never cut. A table
  // without rows writes nothing.
  virtual void BulkInsert(std::string_view table, const DataTable& rows) = 0;

  // True when the connection can serve another call: it is open and healthy
  // and no transaction is in progress.
  virtual bool IsReusable() = 0;
};

// Opens a connection. `connectionString` is "sqlite:PATH" (a file, created
// when missing; relative to the working directory) or a libpq URI
// "postgresql://..." / "postgres://...". SQLite connections use WAL and a
// 5 s busy timeout; PostgreSQL connections use client_encoding UTF8 and
// DateStyle ISO and are refused unless the database's encoding is UTF8.
// Throws DatabaseError on failure; its message names neither the
// connection string nor any password in it.
std::unique_ptr<Connection> Open(std::string_view connectionString);

// The dialect that `connectionString` selects; nothing for any other form.
std::optional<Dialect> DialectOf(std::string_view connectionString);

}  // namespace Quon::Plenthor::Platform::Sql
