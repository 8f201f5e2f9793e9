#include "quon/data/utility/db_helper_sql.hpp"

#include "command_runner.hpp"
#include "quon/data/utility/pub_constant.hpp"

#include <atomic>
#include <mutex>

namespace Quon::Plenthor::DataAccess::Utility {
namespace {

using Internal::FirstValue;
using Internal::ParseInteger;
using Internal::RunText;
using Platform::Sql::Dialect;

std::mutex& ReporterMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void(std::string_view)>& Reporter() {
  static std::function<void(std::string_view)> reporter;
  return reporter;
}

void Report(const std::string& message) {
  std::lock_guard lock(ReporterMutex());
  if (Reporter()) Reporter()(message);
}

// [A-Za-z_][A-Za-z0-9_]{0,127}: a name that may be placed in SQL text.
void RequireSqlName(std::string_view name) {
  bool ok = !name.empty() && name.size() <= 128 && !(name[0] >= '0' && name[0] <= '9');
  for (char c : name) {
    ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
  }
  if (!ok) throw DatabaseError("not a plain column or table name: " + std::string(name));
}

Parameter Bound(std::string_view name, DbType type, Value value) {
  return Parameter{std::string(name), type, 0, ParameterDirection::Input, std::move(value)};
}

DataSet OneTable(std::optional<DataTable> rows, std::string name) {
  DataSet set;
  set.Tables.push_back(rows ? std::move(*rows) : DataTable());
  set.Tables.front().TableName = std::move(name);
  return set;
}

}  // namespace

std::string CutToCodePoints(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t points = 0; at < text.size(); ++points) {
    if (points == count) return std::string(text.substr(0, at));
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return std::string(text);
}

DbHelperSQLP::DbHelperSQLP() : DbHelperSQLP(PubConstant::ConnectionString()) {}

DbHelperSQLP::DbHelperSQLP(std::string ConnectionString)
    : connectionString_(std::move(ConnectionString)), pool_(Internal::SharedPool(connectionString_)) {}

int DbHelperSQLP::ExecuteSql(std::string_view SQLString, Parameters cmdParms) const {
  auto connection = pool_->Acquire();
  return static_cast<int>(RunText(*connection, SQLString, cmdParms).RowsAffected);
}

int DbHelperSQLP::ExecuteSql(std::string_view SQLString, const std::string& content) const {
  const Parameter parameter = Bound(ContentParameter, DbType::Text, Value(content));
  auto connection = pool_->Acquire();
  return static_cast<int>(connection->Execute(SQLString, std::span(&parameter, 1)).RowsAffected);
}

int DbHelperSQLP::ExecuteSqlByTime(std::string_view SQLString, int Times) const {
  auto connection = pool_->Acquire();
  return static_cast<int>(connection->Execute(SQLString, {}, Times).RowsAffected);
}

int DbHelperSQLP::ExecuteSqlInsertImg(std::string_view strSQL, const std::string& fs) const {
  const Parameter parameter = Bound(ImageParameter, DbType::Binary, Value::FromBytes(fs));
  auto connection = pool_->Acquire();
  return static_cast<int>(connection->Execute(strSQL, std::span(&parameter, 1)).RowsAffected);
}

std::optional<Value> DbHelperSQLP::ExecuteSqlGet(std::string_view SQLString, const std::string& content) const {
  const Parameter parameter = Bound(ContentParameter, DbType::Text, Value(content));
  auto connection = pool_->Acquire();
  return FirstValue(connection->Execute(SQLString, std::span(&parameter, 1)));
}

std::optional<Value> DbHelperSQLP::GetSingle(std::string_view SQLString, Parameters cmdParms) const {
  auto connection = pool_->Acquire();
  return FirstValue(RunText(*connection, SQLString, cmdParms));
}

std::optional<Value> DbHelperSQLP::GetSingle(std::string_view SQLString, int Times) const {
  auto connection = pool_->Acquire();
  return FirstValue(connection->Execute(SQLString, {}, Times));
}

bool DbHelperSQLP::Exists(std::string_view strSql, Parameters cmdParms) const {
  const std::optional<Value> value = GetSingle(strSql, cmdParms);
  return value && ParseInteger(*value) != 0;
}

int DbHelperSQLP::GetMaxID(std::string_view FieldName, std::string_view TableName) const {
  RequireSqlName(FieldName);
  RequireSqlName(TableName);
  const std::string sql = "SELECT MAX(" + std::string(FieldName) + ") + 1 FROM " + std::string(TableName);
  const std::optional<Value> value = GetSingle(sql);
  return value ? static_cast<int>(ParseInteger(*value)) : 1;
}

bool DbHelperSQLP::ColumnExists(std::string_view tableName, std::string_view columnName) const {
  const Parameter names[] = {Bound("@t", DbType::NVarChar, Value(tableName)),
                             Bound("@c", DbType::NVarChar, Value(columnName))};
  auto connection = pool_->Acquire();
  std::string sql;
  switch (connection->GetDialect()) {
    case Dialect::Sqlite:
      sql = "SELECT COUNT(*) FROM sqlite_master m, pragma_table_info(m.name) c "
            "WHERE m.type = 'table' AND lower(m.name) = lower(@t) AND lower(c.name) = lower(@c)";
      break;
    case Dialect::PostgreSql:
      sql = "SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = current_schema() "
            "AND lower(table_name) = lower(@t) AND lower(column_name) = lower(@c)";
      break;
    case Dialect::MySql:
      sql = "SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = DATABASE() "
            "AND lower(table_name) = lower(@t) AND lower(column_name) = lower(@c)";
      break;
  }
  const std::optional<Value> count = FirstValue(connection->Execute(sql, names));
  return count && ParseInteger(*count) > 0;
}

bool DbHelperSQLP::TabExists(std::string_view TableName) const {
  const Parameter name = Bound("@t", DbType::NVarChar, Value(TableName));
  auto connection = pool_->Acquire();
  std::string sql;
  switch (connection->GetDialect()) {
    case Dialect::Sqlite:
      sql = "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(@t)";
      break;
    case Dialect::PostgreSql:
      sql = "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema() "
            "AND lower(table_name) = lower(@t)";
      break;
    case Dialect::MySql:
      sql = "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = DATABASE() "
            "AND lower(table_name) = lower(@t)";
      break;
  }
  const std::optional<Value> count = FirstValue(connection->Execute(sql, std::span(&name, 1)));
  return count && ParseInteger(*count) != 0;
}

DataSet DbHelperSQLP::Query(std::string_view SQLString, Parameters cmdParms) const {
  try {
    auto connection = pool_->Acquire();
    return OneTable(RunText(*connection, SQLString, cmdParms).Rows, "ds");
  } catch (const DatabaseError& e) {
    // Callers of Query see a general error that carries the same message.
    throw std::runtime_error(e.what());
  }
}

DataSet DbHelperSQLP::Query(std::string_view SQLString, int Times) const {
  try {
    auto connection = pool_->Acquire();
    return OneTable(connection->Execute(SQLString, {}, Times).Rows, "ds");
  } catch (const DatabaseError& e) {
    throw std::runtime_error(e.what());
  }
}

DataReader DbHelperSQLP::ExecuteReader(std::string_view strSQL, Parameters cmdParms) const {
  const std::vector<Parameter> bound = Internal::Prepare(cmdParms);
  return DataReader(pool_->Acquire(), strSQL, bound);
}

DataSet DbHelperSQLP::RunProcedure(std::string_view storedProcName, Parameters parameters,
                                   std::string_view tableName) const {
  return RunProcedure(storedProcName, parameters, tableName, 0);
}

DataSet DbHelperSQLP::RunProcedure(std::string_view storedProcName, Parameters parameters, std::string_view tableName,
                                   int Times) const {
  auto connection = pool_->Acquire();
  Internal::ProcedureRun run = Internal::RunProcedure(*connection, storedProcName, parameters, Times);
  return OneTable(std::move(run.Result.Rows), std::string(tableName));
}

DataReader DbHelperSQLP::RunProcedure(std::string_view storedProcName, Parameters parameters) const {
  const std::string statement = Internal::ProcedureStatement(storedProcName);
  const std::vector<Parameter> bound = Internal::Prepare(parameters);
  return DataReader(pool_->Acquire(), statement, bound);
}

int DbHelperSQLP::RunProcedure(std::string_view storedProcName, Parameters parameters, int& rowsAffected) const {
  Internal::ProcedureRun run;
  {
    auto connection = pool_->Acquire();
    run = Internal::RunProcedure(*connection, storedProcName, parameters);
  }
  rowsAffected = static_cast<int>(run.Result.RowsAffected);
  return run.ReturnValue;
}

void DbHelperSQLP::BulkToDatabase(const DataTable& table, std::string_view tableName) const {
  auto connection = pool_->Acquire();
  connection->BulkInsert(tableName, table);
}

int DbHelperSQLP::ExecuteSqlTran(const std::vector<std::string>& SQLStringList) const {
  try {
    return Internal::RunTextBatch(*pool_, SQLStringList);
  } catch (const std::exception& e) {
    Report(std::string("a batch of SQL texts was rolled back: ") + e.what());
    return 0;
  }
}

void DbHelperSQLP::ExecuteSqlTran(SqlCommandList& SQLStringList) const { Internal::RunPairBatch(*pool_, SQLStringList); }

int DbHelperSQLP::ExecuteSqlTran(std::vector<CommandInfo>& cmdList) const {
  return Internal::RunCommandBatch(*pool_, cmdList);
}

void DbHelperSQLP::ExecuteSqlTranWithIndentity(std::vector<CommandInfo>& SQLStringList) const {
  Internal::RunIdentityBatch(*pool_, SQLStringList);
}

void DbHelperSQLP::ExecuteSqlTranWithIndentity(SqlCommandList& SQLStringList) const {
  Internal::RunIdentityBatch(*pool_, SQLStringList);
}

void DbHelperSQLP::SetErrorReporter(std::function<void(std::string_view message)> reporter) {
  std::lock_guard lock(ReporterMutex());
  Reporter() = std::move(reporter);
}

namespace {

std::atomic<std::shared_ptr<const DbHelperSQLP>>& InstalledHelper() {
  static auto* const installed = new std::atomic<std::shared_ptr<const DbHelperSQLP>>();
  return *installed;
}

}  // namespace

std::string SystemDatabase::ConnectionString() {
  if (const auto installed = InstalledHelper().load()) return installed->connectionString();
  return PubConstant::ConnectionString();
}

void SystemDatabase::Install(std::shared_ptr<const DbHelperSQLP> helper) { InstalledHelper().store(std::move(helper)); }

std::shared_ptr<const DbHelperSQLP> SystemDatabase::Instance() {
  if (auto installed = InstalledHelper().load()) return installed;
  static Internal::HelperSlot slot;
  return slot.Get(PubConstant::ConnectionString());  // throws the decided error
}

bool DbHelperSQL::ColumnExists(std::string_view tableName, std::string_view columnName) {
  return SystemDatabase::Instance()->ColumnExists(tableName, columnName);
}
bool DbHelperSQL::TabExists(std::string_view TableName) { return SystemDatabase::Instance()->TabExists(TableName); }
DataSet DbHelperSQL::RunProcedure(std::string_view storedProcName, Parameters parameters,
                                  std::string_view tableName) {
  return SystemDatabase::Instance()->RunProcedure(storedProcName, parameters, tableName);
}
DataSet DbHelperSQL::RunProcedure(std::string_view storedProcName, Parameters parameters, std::string_view tableName,
                                  int Times) {
  return SystemDatabase::Instance()->RunProcedure(storedProcName, parameters, tableName, Times);
}
DataReader DbHelperSQL::RunProcedure(std::string_view storedProcName, Parameters parameters) {
  return SystemDatabase::Instance()->RunProcedure(storedProcName, parameters);
}
int DbHelperSQL::RunProcedure(std::string_view storedProcName, Parameters parameters, int& rowsAffected) {
  return SystemDatabase::Instance()->RunProcedure(storedProcName, parameters, rowsAffected);
}
void DbHelperSQL::BulkToDatabase(const DataTable& table, std::string_view tableName) {
  SystemDatabase::Instance()->BulkToDatabase(table, tableName);
}

}  // namespace Quon::Plenthor::DataAccess::Utility
