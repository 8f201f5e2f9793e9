#pragma once

#include "quon/platform/sql/data_table.hpp"
#include "quon/platform/sql/database_error.hpp"
#include "quon/platform/sql/parameter.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::Platform::Sql {

enum class Dialect { Sqlite, PostgreSql, MySql };

// What one Execute call produced.
struct ExecuteResult {
  // Rows inserted, updated or deleted by all statements of the text together.
  std::int64_t RowsAffected = 0;
  // The rows of the first statement that returns rows (a SELECT, or a
  // statement with RETURNING), even when it returned none; nothing when no
  // statement returns rows.
  std::optional<DataTable> Rows;
};

// The rows of one statement, read one at a time (see DataReader). The
// connection that opened it serves nothing else until it is destroyed;
// destroying it early discards the rest of the rows (PostgreSQL cancels the
// statement first) and leaves the connection ready for the next call.
class RowCursor {
 public:
  virtual ~RowCursor() = default;
  // The result's column names, in order.
  virtual const std::vector<std::string>& Names() const = 0;
  // The next row into `row` (one value per column); false at the end.
  // Throws DatabaseError when the statement fails while its rows are read.
  virtual bool Next(std::vector<Value>& row) = 0;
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
  // SQLite), throws DatabaseError before that statement runs. On MySQL the
  // server binds the values ("?" marks, SplitMySqlStatements), so `@name`
  // user variables cannot be used there; `@@name` system variables can.
  // Parameters that no placeholder names are ignored, as are ReturnValue
  // parameters.
  // The first failing statement throws DatabaseError; statements before it
  // stay applied and later ones do not run. No parameter is modified.
  //
  // `timeoutSeconds` bounds the whole call: 0 (the default) means no limit;
  // a negative value throws std::invalid_argument before anything runs. A
  // call that runs out of time throws DatabaseError whose Code() is the
  // backend's time-out code (TimeoutCode) and leaves no setting behind on
  // the connection. On PostgreSQL each statement of a timed call runs in a
  // transaction of its own (SET LOCAL statement_timeout) unless a
  // transaction is already open; MariaDB runs each as SET STATEMENT
  // max_statement_time=... FOR ...; SQLite checks the deadline while it runs.
  ExecuteResult Execute(std::string_view sql, std::span<const Parameter> parameters, int timeoutSeconds = 0);

  // Opens the rows of `sql`, which must be exactly one statement (more
  // throw DatabaseError before anything runs), with parameters bound as by
  // Execute. Rows are streamed: PostgreSQL uses single-row mode, MariaDB an
  // unbuffered result, SQLite steps its statement. Throws DatabaseError when
  // the statement fails to start; nothing is then left open.
  virtual std::unique_ptr<RowCursor> OpenCursor(std::string_view sql, std::span<const Parameter> parameters) = 0;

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

  // True while a transaction is open on the connection.
  virtual bool InTransaction() = 0;

 protected:
  // Execute after its argument checks; `timeoutSeconds` >= 0.
  virtual ExecuteResult Run(std::string_view sql, std::span<const Parameter> parameters, int timeoutSeconds) = 0;
};

// The Code() of a DatabaseError for a statement that ran out of time:
// SQLITE_INTERRUPT "9", SQLSTATE "57014", MariaDB error "1969".
std::string_view TimeoutCode(Dialect dialect);

// Opens a connection. `connectionString` is "sqlite:PATH" (a file, created
// when missing; relative to the working directory), a libpq URI
// "postgresql://..." / "postgres://...", or
// "mysql://user[:password]@host[:port]/database[?socket=PATH]" (MariaDB or
// MySQL; user, password, database and PATH percent-encoded). SQLite
// connections use WAL and a 5 s busy timeout; PostgreSQL connections use
// client_encoding UTF8 and DateStyle ISO and are refused unless the
// database's encoding is UTF8; MySQL connections use utf8mb4 and count the
// rows an UPDATE matched (CLIENT_FOUND_ROWS), as the other two do.
// Throws DatabaseError on failure; its message names neither the
// connection string nor any password in it.
std::unique_ptr<Connection> Open(std::string_view connectionString);

// The dialect that `connectionString` selects; nothing for any other form.
std::optional<Dialect> DialectOf(std::string_view connectionString);

}  // namespace Quon::Plenthor::Platform::Sql
