#pragma once

#include "quon/data/utility/command_info.hpp"
#include "quon/data/utility/database_error.hpp"
#include "quon/data/utility/parameter_array.hpp"
#include "quon/platform/sql/connection_pool.hpp"
#include "quon/platform/sql/data_reader.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::DataAccess::Utility {

using Platform::Sql::DataReader;

// The database helper, bound to one connection string (SQLite, PostgreSQL
// or, for DbHelperMySQL, MySQL). Every call takes a connection from a pool
// shared by all helpers of the same connection string and gives it back
// before returning, on every path (a reader gives it back when closed);
// apart from BulkToDatabase and the batches nothing runs in a transaction of
// the helper's own, and nothing is retried.
//
// Parameters: absent entries are skipped; an Input or InputOutput
// parameter without a value goes as NULL; a text input longer than its
// declared Size (> 0) is sent cut to its first Size code points (the caller's
// parameter keeps its value). Placeholders are @name, matched exactly; one
// without a parameter throws DatabaseError. A text may hold several
// statements: they run in order, the count is their sum, and the first
// failing one stops the text with DatabaseError (earlier ones stay applied).
// After a text command each Output or InputOutput parameter takes the
// column of its name (without "@", any case) of the first result row, when
// there is one: "INSERT ... RETURNING Id AS newid" fills "@newid".
//
// Time-outs (`Times`): seconds; 0 means no limit; a negative value throws
// std::invalid_argument. A command that runs out of time throws
// DatabaseError with the backend's time-out code (SQLite 9, SQLSTATE 57014,
// MariaDB 1969) and leaves no setting behind on the pooled connection.
//
// Thread-safe: any number of threads may call one helper.
class DbHelperSQLP {
 public:
  // Parameter names of the single-value operations.
  static constexpr std::string_view ContentParameter = "@content";  // ExecuteSql/ExecuteSqlGet(SQLString, content)
  static constexpr std::string_view ImageParameter = "@fs";         // ExecuteSqlInsertImg

  // PubConstant::ConnectionString(); its error (also a cached one) is thrown.
  DbHelperSQLP();
  // Opens nothing yet; a bad connection string fails at the first call.
  explicit DbHelperSQLP(std::string ConnectionString);

  const std::string& connectionString() const { return connectionString_; }

  // The number of rows affected. Throws DatabaseError unchanged.
  int ExecuteSql(std::string_view SQLString, Parameters cmdParms = {}) const;
  // `content` bound to @content as long text.
  int ExecuteSql(std::string_view SQLString, const std::string& content) const;
  // ExecuteSql(SQLString) with a time-out.
  int ExecuteSqlByTime(std::string_view SQLString, int Times) const;
  // `fs` bound to @fs as binary data, byte for byte.
  int ExecuteSqlInsertImg(std::string_view strSQL, const std::string& fs) const;
  // GetSingle with `content` bound to @content as long text.
  std::optional<Value> ExecuteSqlGet(std::string_view SQLString, const std::string& content) const;

  // The first column of the first row; nothing when there is no row or the
  // value is NULL. Throws DatabaseError unchanged.
  std::optional<Value> GetSingle(std::string_view SQLString, Parameters cmdParms = {}) const;
  std::optional<Value> GetSingle(std::string_view SQLString, int Times) const;

  // GetSingle's value read as an integer, true when not 0; nothing counts as
  // 0. Throws FormatError when the value's text is not an integer.
  bool Exists(std::string_view strSql, Parameters cmdParms = {}) const;

  // MAX(FieldName) + 1 over TableName; 1 for an empty table. Both names
  // must match [A-Za-z_][A-Za-z0-9_]{0,127}, else DatabaseError before any
  // SQL runs. Throws FormatError for a non-integer result.
  int GetMaxID(std::string_view FieldName, std::string_view TableName) const;

  // True when the table has the column; both names are bound as values and
  // compared ignoring case (SQLite: pragma_table_info; otherwise
  // information_schema in the current schema or database).
  bool ColumnExists(std::string_view tableName, std::string_view columnName) const;
  // True when the table exists, found as ColumnExists finds it.
  bool TabExists(std::string_view TableName) const;

  // A row set with one table named "ds". A database failure is thrown as a
  // plain std::runtime_error with the same message (not a DatabaseError).
  DataSet Query(std::string_view SQLString, Parameters cmdParms = {}) const;
  DataSet Query(std::string_view SQLString, int Times) const;

  // An open reader over `strSQL` (one statement), which holds its pooled
  // connection until it is closed or destroyed. Throws DatabaseError; the
  // connection has then been given back.
  DataReader ExecuteReader(std::string_view strSQL, Parameters cmdParms = {}) const;

  // Runs the registered procedure `storedProcName` (ProcedureRegistry) and
  // returns its rows as the one table `tableName` (empty when it yields
  // none). Throws DatabaseError, also for an unknown name.
  DataSet RunProcedure(std::string_view storedProcName, Parameters parameters, std::string_view tableName) const;
  DataSet RunProcedure(std::string_view storedProcName, Parameters parameters, std::string_view tableName,
                       int Times) const;

  // The registered procedure's rows as an open reader (see ExecuteReader).
  DataReader RunProcedure(std::string_view storedProcName, Parameters parameters) const;

  // Runs the registered procedure and returns its return value: Exists 1 or
  // 0, every other kind 0. `rowsAffected` receives the rows the statement
  // inserted, updated or deleted. An Insert sets the first Output or
  // InputOutput parameter to the returned key; every ReturnValue parameter
  // receives the return value. Throws DatabaseError, also for an unknown
  // name; `rowsAffected` is then unchanged.
  int RunProcedure(std::string_view storedProcName, Parameters parameters, int& rowsAffected) const;

  // Inserts every row of `table` into `tableName` in one transaction (all or
  // none), columns by position in the destination's order; the database
  // assigns identity keys; texts are stored as given, never cut. No rows:
  // nothing is written. Throws DatabaseError.
  void BulkToDatabase(const DataTable& table, std::string_view tableName) const;

  // Batches. Each runs on one connection in one transaction (SQLite: BEGIN
  // IMMEDIATE). On MySQL a DDL statement commits implicitly: a batch that
  // holds one cannot be rolled back past it.
  //
  // Every text whose trimmed length is above 1 (so not ";") runs in order;
  // then commit, and the sum of the affected rows is returned. On any error
  // the batch is rolled back, the error is reported (SetErrorReporter) and
  // 0 is returned.
  int ExecuteSqlTran(const std::vector<std::string>& SQLStringList) const;
  // Every pair runs with its parameters, in order; then commit. On any
  // error: rollback, and the error is thrown.
  void ExecuteSqlTran(SqlCommandList& SQLStringList) const;
  // Runs the commands by their EffentNextType: WhenHaveContine and
  // WhenNoHaveContine are counting commands, whose text must contain
  // "count(" (in lower case) and which run as a scalar query (nothing or
  // NULL counts 0); the batch goes on when the count is above 0 or is 0
  // respectively. Every other command runs as a non-query and adds its
  // affected rows to the total; an ExcuteEffectRows command that affects no
  // row stops the batch. A failed check rolls back and returns 0; a
  // database error rolls back and is thrown. Else commit and the total.
  int ExecuteSqlTran(std::vector<CommandInfo>& cmdList) const;
  // A running integer starts at 0; before each command every InputOutput
  // parameter receives it, after the command the value of every Output
  // parameter (read as an integer) becomes the new running integer, so the
  // key one insert returns reaches the next command. Commit at the end; on
  // any error (FormatError for an output that is no integer), rollback and
  // the error is thrown.
  void ExecuteSqlTranWithIndentity(std::vector<CommandInfo>& SQLStringList) const;
  void ExecuteSqlTranWithIndentity(SqlCommandList& SQLStringList) const;

  // Receives one line for every error that ExecuteSqlTran over texts turns
  // into 0. The application wires this to its log; until then nothing is
  // reported. Thread-safe.
  static void SetErrorReporter(std::function<void(std::string_view message)> reporter);

 private:
  std::string connectionString_;
  std::shared_ptr<Platform::Sql::ConnectionPool> pool_;
};

// The static forms that DbHelperSQL and DbHelperMySQL share: each forwards
// to Source::Instance(), the DbHelperSQLP of Source::ConnectionString(), and
// behaves as that instance operation.
template <class Source>
class DbHelperStatics {
 public:
  static std::string connectionString() { return Source::ConnectionString(); }

  static int GetMaxID(std::string_view FieldName, std::string_view TableName) {
    return Source::Instance()->GetMaxID(FieldName, TableName);
  }
  static bool Exists(std::string_view strSql, Parameters cmdParms = {}) {
    return Source::Instance()->Exists(strSql, cmdParms);
  }
  static int ExecuteSql(std::string_view SQLString, Parameters cmdParms = {}) {
    return Source::Instance()->ExecuteSql(SQLString, cmdParms);
  }
  static int ExecuteSql(std::string_view SQLString, const std::string& content) {
    return Source::Instance()->ExecuteSql(SQLString, content);
  }
  static int ExecuteSqlByTime(std::string_view SQLString, int Times) {
    return Source::Instance()->ExecuteSqlByTime(SQLString, Times);
  }
  static int ExecuteSqlInsertImg(std::string_view strSQL, const std::string& fs) {
    return Source::Instance()->ExecuteSqlInsertImg(strSQL, fs);
  }
  static std::optional<Value> ExecuteSqlGet(std::string_view SQLString, const std::string& content) {
    return Source::Instance()->ExecuteSqlGet(SQLString, content);
  }
  static std::optional<Value> GetSingle(std::string_view SQLString, Parameters cmdParms = {}) {
    return Source::Instance()->GetSingle(SQLString, cmdParms);
  }
  static std::optional<Value> GetSingle(std::string_view SQLString, int Times) {
    return Source::Instance()->GetSingle(SQLString, Times);
  }
  static DataReader ExecuteReader(std::string_view strSQL, Parameters cmdParms = {}) {
    return Source::Instance()->ExecuteReader(strSQL, cmdParms);
  }
  static DataSet Query(std::string_view SQLString, Parameters cmdParms = {}) {
    return Source::Instance()->Query(SQLString, cmdParms);
  }
  static DataSet Query(std::string_view SQLString, int Times) { return Source::Instance()->Query(SQLString, Times); }
  static int ExecuteSqlTran(const std::vector<std::string>& SQLStringList) {
    return Source::Instance()->ExecuteSqlTran(SQLStringList);
  }
  static void ExecuteSqlTran(SqlCommandList& SQLStringList) { Source::Instance()->ExecuteSqlTran(SQLStringList); }
  static int ExecuteSqlTran(std::vector<CommandInfo>& cmdList) { return Source::Instance()->ExecuteSqlTran(cmdList); }
  static void ExecuteSqlTranWithIndentity(std::vector<CommandInfo>& SQLStringList) {
    Source::Instance()->ExecuteSqlTranWithIndentity(SQLStringList);
  }
  static void ExecuteSqlTranWithIndentity(SqlCommandList& SQLStringList) {
    Source::Instance()->ExecuteSqlTranWithIndentity(SQLStringList);
  }
};

// The process's own database: PubConstant::ConnectionString(), taken at the
// first call. Until PubConstant::Reset, a connection string that could not
// be taken makes every operation throw that same error. Thread-safe.
// The application's runtime installs its own helper (Install); while one is
// installed, Instance returns it and ConnectionString its connection string.
struct SystemDatabase {
  static std::string ConnectionString();
  static std::shared_ptr<const DbHelperSQLP> Instance();
  // Makes `helper` the process's database (nullptr: PubConstant's again).
  static void Install(std::shared_ptr<const DbHelperSQLP> helper);
};

// The helper's operations on the process's connection string (see
// SystemDatabase). Thread-safe.
class DbHelperSQL : public DbHelperStatics<SystemDatabase> {
 public:
  static bool ColumnExists(std::string_view tableName, std::string_view columnName);
  static bool TabExists(std::string_view TableName);
  static DataSet RunProcedure(std::string_view storedProcName, Parameters parameters, std::string_view tableName);
  static DataSet RunProcedure(std::string_view storedProcName, Parameters parameters, std::string_view tableName,
                              int Times);
  static DataReader RunProcedure(std::string_view storedProcName, Parameters parameters);
  static int RunProcedure(std::string_view storedProcName, Parameters parameters, int& rowsAffected);
  static void BulkToDatabase(const DataTable& table, std::string_view tableName);
};

// `text` cut to its first `count` code points (UTF-8).
std::string CutToCodePoints(std::string_view text, std::size_t count);

}  // namespace Quon::Plenthor::DataAccess::Utility
