#pragma once

#include "quon/data/utility/database_error.hpp"
#include "quon/platform/sql/connection_pool.hpp"
#include "quon/platform/sql/data_table.hpp"
#include "quon/platform/sql/parameter.hpp"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::DataAccess::Utility {

using Platform::Sql::DataRow;
using Platform::Sql::DataSet;
using Platform::Sql::DataTable;
using Platform::Sql::DbType;
using Platform::Sql::Parameter;
using Platform::Sql::ParameterDirection;
using Platform::Sql::Value;

// A parameter array: entries may be absent (skipped). Operations take it by
// reference (as a span over the caller's array), so output parameters and
// return values come back in the caller's own entries; inputs are never
// modified, so one array serves several calls.
using ParameterArray = std::vector<std::optional<Parameter>>;
using Parameters = std::span<std::optional<Parameter>>;

// The database helper, bound to one connection string. Every call takes a
// connection from a pool shared by all helpers of the same connection
// string and gives it back before returning, on every path; apart from
// BulkToDatabase's one transaction nothing runs in a transaction of the
// helper's own, and nothing is retried.
//
// Parameters: absent entries are skipped; an Input or InputOutput
// parameter without a value goes as NULL; a text input longer than its
// declared Size (> 0) is sent cut to its first Size code points (the caller's
// parameter keeps its value). Placeholders are @name, matched exactly; one
// without a parameter throws DatabaseError. A text may hold several
// statements: they run in order, the count is their sum, and the first
// failing one stops the text with DatabaseError (earlier ones stay applied).
//
// Thread-safe: any number of threads may call one helper.
class DbHelperSQLP {
 public:
  // Opens nothing yet; a bad connection string fails at the first call.
  explicit DbHelperSQLP(std::string connectionString);

  const std::string& connectionString() const { return connectionString_; }

  // The number of rows affected. Throws DatabaseError unchanged.
  int ExecuteSql(std::string_view SQLString, Parameters cmdParms = {}) const;

  // The first column of the first row; nothing when there is no row or the
  // value is NULL. Throws DatabaseError unchanged.
  std::optional<Value> GetSingle(std::string_view SQLString, Parameters cmdParms = {}) const;

  // GetSingle's value read as an integer, true when not 0; nothing counts as
  // 0. Throws FormatError when the value's text is not an integer.
  bool Exists(std::string_view strSql, Parameters cmdParms = {}) const;

  // MAX(FieldName) + 1 over TableName (program text, not request values); 1
  // for an empty table. Throws FormatError for a non-integer result.
  int GetMaxID(std::string_view FieldName, std::string_view TableName) const;

  // A row set with one table named "ds". A database failure is thrown as a
  // plain std::runtime_error with the same message (not a DatabaseError).
  DataSet Query(std::string_view SQLString, Parameters cmdParms = {}) const;

  // Runs the registered procedure `storedProcName` (ProcedureRegistry) and
  // returns its rows as the one table `tableName` (empty when it yields
  // none). Throws DatabaseError, also for an unknown name.
  DataSet RunProcedure(std::string_view storedProcName, Parameters parameters, std::string_view tableName) const;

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

 private:
  std::string connectionString_;
  std::shared_ptr<Platform::Sql::ConnectionPool> pool_;
};

// The helper's operations on the process's connection string
// (PubConstant::ConnectionString(), taken at the first call). Until Reset,
// a connection string that could not be taken makes every operation throw
// that same error. Thread-safe.
class DbHelperSQL {
 public:
  static std::string connectionString();

  static int ExecuteSql(std::string_view SQLString, Parameters cmdParms = {});
  static std::optional<Value> GetSingle(std::string_view SQLString, Parameters cmdParms = {});
  static bool Exists(std::string_view strSql, Parameters cmdParms = {});
  static int GetMaxID(std::string_view FieldName, std::string_view TableName);
  static DataSet Query(std::string_view SQLString, Parameters cmdParms = {});
  static DataSet RunProcedure(std::string_view storedProcName, Parameters parameters, std::string_view tableName);
  static int RunProcedure(std::string_view storedProcName, Parameters parameters, int& rowsAffected);
  static void BulkToDatabase(const DataTable& table, std::string_view tableName);

 private:
  static std::shared_ptr<const DbHelperSQLP> Instance();
};

// `text` cut to its first `count` code points (UTF-8).
std::string CutToCodePoints(std::string_view text, std::size_t count);

}  // namespace Quon::Plenthor::DataAccess::Utility
