/*
 * Implements a database connection on top of the sqlite3 C API. Opening asks SQLite for the
 * write-ahead log; after that a query goes either through a loop that compiles, binds and steps
 * each statement and gathers rows into a table, or through a cursor that steps one statement row
 * by row. Both paths share the binding of @name placeholders and the reading of column values, and
 * report SQLite failures as DatabaseError taken from the shared handle. Bulk inserts reuse one
 * prepared statement inside a transaction of their own. A cursor holds a reference to its
 * connection, so the connection must outlive it.
 */
#include "sqlite_connection.hpp"

#include "backend_common.hpp"

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Quon::Plenthor::Platform::Sql {
namespace {

// Busy timeout: 5 s, so that concurrent writers wait for each other.
constexpr int kBusyTimeoutMs = 5000;

// Finalises a statement on every exit, including an exception between prepare and the last step.
struct StatementCloser {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// Owns db_ from open to destruction. The handle is opened with SQLITE_OPEN_NOMUTEX, so two threads
// must not use one connection at the same time.
class SqliteConnection final : public Connection {
 public:
  // A constructor that throws runs no destructor, so both failure paths here close the handle
  // themselves.
  explicit SqliteConnection(const std::string& path) {
    const int rc = sqlite3_open_v2(path.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      // SQLite normally sets the handle even when opening fails, and then it holds the more
      // precise message; it is null only when it could not be allocated. Message and code are
      // copied before the close frees them.
      const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      const int code = db_ != nullptr ? sqlite3_extended_errcode(db_) : rc;
      sqlite3_close_v2(db_);
      throw DatabaseError("cannot open SQLite database: " + message, std::to_string(code));
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    try {
      UseWriteAheadLog();
    } catch (...) {
      sqlite3_close_v2(db_);
      throw;
    }
  }

  // With close_v2 the handle is really released only once its last statement is finalised.
  ~SqliteConnection() override { sqlite3_close_v2(db_); }

  // Switching a file to the write-ahead log needs it to itself, and SQLite
  // answers "busy" at once rather than waiting while another connection
  // (another server starting on the same file) reads it: try again until
  // the busy timeout has passed.
  void UseWriteAheadLog() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    while (true) {
      try {
        Execute("PRAGMA journal_mode=WAL", {});
        return;
      } catch (const DatabaseError&) {
        // The low byte of an extended code is its primary code: SQLITE_BUSY_RECOVERY is 261, and
        // 261 & 0xff = 5 = SQLITE_BUSY. Other errors are rethrown at once.
        if ((sqlite3_extended_errcode(db_) & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= until) throw;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  Dialect GetDialect() const override { return Dialect::Sqlite; }

  // With a limit, SQLite polls the deadline about every 1000 virtual machine instructions; a
  // non-zero answer interrupts the statement, which surfaces as DatabaseError. The handler holds a
  // pointer to the local deadline, so it must be removed before this method returns.
  ExecuteResult Run(std::string_view sql, std::span<const Parameter> parameters, int timeoutSeconds) override {
    const Deadline deadline(timeoutSeconds);
    if (!deadline.Limited()) return RunStatements(sql, parameters);
    // The handler stops the statement once the deadline has passed; it is
    // removed on every path, so the connection keeps no limit.
    sqlite3_progress_handler(
        db_, 1000, [](void* d) -> int { return static_cast<const Deadline*>(d)->Expired() ? 1 : 0; },
        const_cast<Deadline*>(&deadline));
    try {
      ExecuteResult result = RunStatements(sql, parameters);
      sqlite3_progress_handler(db_, 0, nullptr, nullptr);
      return result;
    } catch (...) {
      sqlite3_progress_handler(db_, 0, nullptr, nullptr);
      throw;
    }
  }

  // Defined after SqliteCursor, which it constructs and which itself needs this class to be
  // complete.
  std::unique_ptr<RowCursor> OpenCursor(std::string_view sql, std::span<const Parameter> parameters) override;

  // Autocommit is off exactly while a transaction is open, so this also notices one that SQLite
  // ended by itself.
  bool InTransaction() override { return sqlite3_get_autocommit(db_) == 0; }

  // Runs the statements in order with the same parameters. Only the first statement with columns
  // fills Rows: "SELECT 1; SELECT 2" returns the 1, while the second is stepped to its end and its
  // rows dropped. If a later statement fails, the earlier ones keep their effect unless a
  // transaction surrounds them.
  ExecuteResult RunStatements(std::string_view sql, std::span<const Parameter> parameters) {
    ExecuteResult result;
    const char* tail = sql.data();
    const char* const end = sql.data() + sql.size();
    while (tail < end) {
      sqlite3_stmt* raw = nullptr;
      const char* next = nullptr;
      // The difference of totals is 0 for a statement that changes nothing, whereas
      // sqlite3_changes would repeat the count of an earlier one. An UPDATE of 3 rows followed by
      // a SELECT adds 3 + 0.
      const sqlite3_int64 before = sqlite3_total_changes64(db_);
      const int rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &raw, &next);
      Statement stmt(raw);
      if (rc != SQLITE_OK) Fail();
      tail = next;
      if (!stmt) continue;  // only white space or comments
      Bind(stmt.get(), parameters);
      const bool collect = !result.Rows && sqlite3_column_count(stmt.get()) > 0;
      if (collect) result.Rows = EmptyTable(stmt.get());
      while (true) {
        const int step = sqlite3_step(stmt.get());
        if (step == SQLITE_DONE) break;
        if (step != SQLITE_ROW) Fail();
        if (collect) ReadRow(stmt.get(), *result.Rows);
      }
      result.RowsAffected += sqlite3_total_changes64(db_) - before;
    }
    return result;
  }

  // Inserts all rows or none, matching input to table columns by position. For a table (id, a, b)
  // whose id is generated, the text lists "a" and "b" with two placeholders, and row[1] and row[2]
  // are bound at positions 1 and 2.
  void BulkInsert(std::string_view table, const DataTable& rows) override {
    // Identifiers cannot be bound as parameters, so the name is pasted into the SQL and has to be
    // checked first.
    RequirePlainName(table);
    if (rows.RowCount() == 0) return;
    const std::vector<TableColumn> destination = DestinationColumns(table, rows.Columns().Count());
    std::string names;
    std::string values;
    for (const TableColumn& column : destination) {
      if (column.Generated) continue;
      names += (names.empty() ? "\"" : ", \"") + column.Name + "\"";
      values += values.empty() ? "?" : ", ?";
    }
    const std::string insert = "INSERT INTO \"" + std::string(table) + "\" (" + names + ") VALUES (" + values + ")";
    // IMMEDIATE takes the write lock at once; a deferred transaction that
    // reads before writing can get SQLITE_BUSY without waiting.
    Execute("BEGIN IMMEDIATE", {});
    // BEGIN stays outside the try: if it fails because a transaction is already open, the handler
    // below must not roll that one back.
    try {
      sqlite3_stmt* raw = nullptr;
      if (sqlite3_prepare_v2(db_, insert.c_str(), -1, &raw, nullptr) != SQLITE_OK) Fail();
      Statement stmt(raw);
      for (const DataRow& row : rows.Rows()) {
        int position = 0;
        for (std::size_t i = 0; i < destination.size(); ++i) {
          if (!destination[i].Generated) BindValue(stmt.get(), ++position, row[i]);
        }
        if (sqlite3_step(stmt.get()) != SQLITE_DONE) Fail();
        // SQLite refuses to bind to a stepped statement until it has been reset.
        sqlite3_reset(stmt.get());
        sqlite3_clear_bindings(stmt.get());
      }
      stmt.reset();
      Execute("COMMIT", {});
    } catch (...) {
      // SQLite may already have rolled back, and a second ROLLBACK would fail. Calling
      // sqlite3_exec directly, with its result ignored, keeps the original exception as the one
      // rethrown.
      if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  bool IsReusable() override { return sqlite3_get_autocommit(db_) != 0; }

  [[noreturn]] void Fail() const {
    throw DatabaseError(sqlite3_errmsg(db_), std::to_string(sqlite3_extended_errcode(db_)));
  }

  // Positions count from 1. SQLITE_TRANSIENT makes SQLite copy text and bytes, so the value need
  // not outlive this call.
  void BindValue(sqlite3_stmt* stmt, int index, const Value& value) const {
    int rc = SQLITE_OK;
    switch (value.Kind()) {
      case ValueKind::Null:
        rc = sqlite3_bind_null(stmt, index);
        break;
      case ValueKind::Integer:
        rc = sqlite3_bind_int64(stmt, index, value.AsInteger());
        break;
      case ValueKind::Real:
        rc = sqlite3_bind_double(stmt, index, value.AsReal());
        break;
      case ValueKind::Text:
        rc = sqlite3_bind_text64(stmt, index, value.AsText().data(), value.AsText().size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
      case ValueKind::Bytes:
        rc = sqlite3_bind_blob64(stmt, index, value.AsText().data(), value.AsText().size(), SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK) Fail();
  }

  // The one statement of `sql`, bound; DatabaseError for none or several.
  Statement PrepareSingle(std::string_view sql, std::span<const Parameter> parameters) const {
    sqlite3_stmt* raw = nullptr;
    const char* next = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, &next) != SQLITE_OK) Fail();
    Statement stmt(raw);
    if (!stmt) throw DatabaseError("a reader needs a statement");
    const char* const end = sql.data() + sql.size();
    // Compiling the remainder tells trailing blanks or comments, which yield no statement, from a
    // second statement: "SELECT 1; " passes, "SELECT 1; SELECT 2" is refused before anything has
    // run.
    sqlite3_stmt* rest = nullptr;
    if (sqlite3_prepare_v2(db_, next, static_cast<int>(end - next), &rest, nullptr) != SQLITE_OK) Fail();
    const bool more = rest != nullptr;
    sqlite3_finalize(rest);
    if (more) throw DatabaseError("a reader runs exactly one statement");
    Bind(stmt.get(), parameters);
    return stmt;
  }

  // Goes by the placeholders of the statement, so surplus parameters are ignored and one list can
  // serve several statements. A repeated @name has a single index in SQLite and is bound once.
  void Bind(sqlite3_stmt* stmt, std::span<const Parameter> parameters) const {
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
      const char* name = sqlite3_bind_parameter_name(stmt, i);
      if (name == nullptr || name[0] != '@') {
        throw DatabaseError(std::string("unsupported placeholder ") + (name != nullptr ? name : "?") +
                            "; placeholders are written @name");
      }
      const Parameter* parameter = FindParameter(parameters, name);
      if (parameter == nullptr) throw DatabaseError(std::string("no parameter for placeholder ") + name);
      BindValue(stmt, i, parameter->Value);
    }
  }

  // Two result columns may share a name, as in a join selecting a.id and b.id, so each goes
  // through UniqueColumnName with the columns added so far.
  static DataTable EmptyTable(sqlite3_stmt* stmt) {
    DataTable table;
    const int count = sqlite3_column_count(stmt);
    for (int i = 0; i < count; ++i) {
      std::string name = sqlite3_column_name(stmt, i);
      table.AddColumn(UniqueColumnName(table.Columns(), name));
    }
    return table;
  }

  static void ReadRow(sqlite3_stmt* stmt, DataTable& table) {
    std::vector<Value> values;
    ReadValues(stmt, values);
    table.AddRow(std::move(values));
  }

  // Replaces the content of `values` with the current row. The kind is taken from each stored
  // value, not from the column's declaration, since one SQLite column can hold an integer in one
  // row and text in the next.
  static void ReadValues(sqlite3_stmt* stmt, std::vector<Value>& values) {
    values.clear();
    const int count = sqlite3_column_count(stmt);
    values.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
          values.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(stmt, i)));
          break;
        case SQLITE_FLOAT:
          values.emplace_back(sqlite3_column_double(stmt, i));
          break;
        case SQLITE_TEXT:
          values.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                          static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
          break;
        case SQLITE_BLOB: {
          // An empty blob comes back as a null pointer; it still becomes a bytes value of length
          // 0, not a null.
          const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
          values.push_back(
              Value::FromBytes(std::string(data == nullptr ? "" : data, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)))));
          break;
        }
        default:
          values.emplace_back();
      }
    }
  }

  struct TableColumn {
    std::string Name;
    bool Generated;
  };

  // pk is 0 outside the primary key, otherwise the column's position in it from 1. A key over two
  // columns makes keyColumns 2, so neither is taken for the rowid. An unknown table gives an empty
  // list.
  std::vector<TableColumn> ReadTableColumns(std::string_view table) {
    const Parameter name{"@t", DbType::Text, 0, ParameterDirection::Input, Value(table)};
    const ExecuteResult info =
        Execute("SELECT name, type, pk FROM pragma_table_info(@t) ORDER BY cid", std::span(&name, 1));
    std::vector<TableColumn> columns;
    int keyColumns = 0;
    for (const DataRow& row : info.Rows->Rows()) keyColumns += row[2].AsInteger() > 0 ? 1 : 0;
    for (const DataRow& row : info.Rows->Rows()) {
      // An INTEGER PRIMARY KEY alone is the rowid: SQLite assigns it.
      const bool rowid = keyColumns == 1 && row[2].AsInteger() == 1 && row[1].AsText() == "INTEGER";
      columns.push_back({row[0].AsText(), rowid});
    }
    return columns;
  }

  std::vector<TableColumn> DestinationColumns(std::string_view table, std::size_t given) {
    std::vector<TableColumn> columns = ReadTableColumns(table);
    // Both counts include a generated key: the input carries a column for it although BulkInsert
    // skips its values.
    RequireColumnCount(table, columns.size(), given);
    return columns;
  }

  sqlite3* db_ = nullptr;
};

// Steps one prepared statement; finalising it ends its read.
class SqliteCursor final : public RowCursor {
 public:
  SqliteCursor(const SqliteConnection& connection, Statement stmt)
      : connection_(connection), stmt_(std::move(stmt)) {
    for (int i = 0; i < sqlite3_column_count(stmt_.get()); ++i) names_.emplace_back(sqlite3_column_name(stmt_.get(), i));
  }

  const std::vector<std::string>& Names() const override { return names_; }

  // Stepping again after SQLITE_DONE would restart the statement, so done_ latches the end. It is
  // set before Fail throws, so a call after an error returns false.
  bool Next(std::vector<Value>& row) override {
    if (done_) return false;
    const int step = sqlite3_step(stmt_.get());
    if (step == SQLITE_ROW) {
      SqliteConnection::ReadValues(stmt_.get(), row);
      return true;
    }
    done_ = true;
    if (step != SQLITE_DONE) connection_.Fail();
    return false;
  }

 private:
  const SqliteConnection& connection_;
  Statement stmt_;
  std::vector<std::string> names_;
  bool done_ = false;
};

// Compiling and binding happen here, so bad SQL or a missing parameter is reported before the
// first Next.
std::unique_ptr<RowCursor> SqliteConnection::OpenCursor(std::string_view sql, std::span<const Parameter> parameters) {
  return std::make_unique<SqliteCursor>(*this, PrepareSingle(sql, parameters));
}

}  // namespace

std::unique_ptr<Connection> OpenSqlite(const std::string& path) { return std::make_unique<SqliteConnection>(path); }

}  // namespace Quon::Plenthor::Platform::Sql
