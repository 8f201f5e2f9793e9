#include "quon/data/utility/db_helper_sql.hpp"

#include "quon/data/utility/procedure_registry.hpp"
#include "quon/data/utility/pub_constant.hpp"

#include <charconv>
#include <map>
#include <mutex>

namespace Quon::Plenthor::DataAccess::Utility {
namespace {

using Platform::Sql::ConnectionPool;
using Platform::Sql::ExecuteResult;

// One pool per connection string for the whole process.
std::shared_ptr<ConnectionPool> SharedPool(const std::string& connectionString) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<ConnectionPool>> pools;
  std::lock_guard lock(mutex);
  auto& pool = pools[connectionString];
  if (pool == nullptr) pool = std::make_shared<ConnectionPool>(connectionString);
  return pool;
}

bool IsInput(const Parameter& p) {
  return p.Direction == ParameterDirection::Input || p.Direction == ParameterDirection::InputOutput;
}

// The parameters as sent: absent entries skipped, over-long text inputs cut
// to their declared size. The caller's entries stay as they are.
std::vector<Parameter> Prepare(Parameters parameters) {
  std::vector<Parameter> bound;
  bound.reserve(parameters.size());
  for (const std::optional<Parameter>& entry : parameters) {
    if (!entry) continue;
    bound.push_back(*entry);
    Parameter& p = bound.back();
    if (IsInput(p) && Platform::Sql::IsTextType(p.Type) && p.Size > 0 &&
        p.Value.Kind() == Platform::Sql::ValueKind::Text) {
      p.Value = Value(CutToCodePoints(p.Value.AsText(), static_cast<std::size_t>(p.Size)));
    }
  }
  return bound;
}

// The text of `value` as an integer, as int.Parse reads it: optional white
// space around an optional sign and decimal digits.
std::int64_t ParseInteger(const Value& value) {
  if (value.Kind() == Platform::Sql::ValueKind::Integer) return value.AsInteger();
  const std::string text = value.ToText();
  std::size_t begin = text.find_first_not_of(" \t\r\n");
  const std::size_t end = text.find_last_not_of(" \t\r\n");
  std::int64_t number = 0;
  if (begin != std::string::npos) {
    if (text[begin] == '+') ++begin;
    const auto [ptr, ec] = std::from_chars(text.data() + begin, text.data() + end + 1, number);
    if (ec == std::errc{} && ptr == text.data() + end + 1 && begin <= end) return number;
  }
  throw FormatError("the value \"" + text + "\" is not an integer");
}

std::optional<Value> FirstValue(const ExecuteResult& result) {
  if (!result.Rows || result.Rows->RowCount() == 0 || result.Rows->Columns().Count() == 0) return std::nullopt;
  const Value& value = result.Rows->Rows()[0][0];
  if (value.IsNull()) return std::nullopt;
  return value;
}

struct ProcedureRun {
  ExecuteResult Result;
  int ReturnValue = 0;
};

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

DbHelperSQLP::DbHelperSQLP(std::string connectionString)
    : connectionString_(std::move(connectionString)), pool_(SharedPool(connectionString_)) {}

int DbHelperSQLP::ExecuteSql(std::string_view SQLString, Parameters cmdParms) const {
  const std::vector<Parameter> bound = Prepare(cmdParms);
  auto connection = pool_->Acquire();
  return static_cast<int>(connection->Execute(SQLString, bound).RowsAffected);
}

std::optional<Value> DbHelperSQLP::GetSingle(std::string_view SQLString, Parameters cmdParms) const {
  const std::vector<Parameter> bound = Prepare(cmdParms);
  auto connection = pool_->Acquire();
  return FirstValue(connection->Execute(SQLString, bound));
}

bool DbHelperSQLP::Exists(std::string_view strSql, Parameters cmdParms) const {
  const std::optional<Value> value = GetSingle(strSql, cmdParms);
  return value && ParseInteger(*value) != 0;
}

int DbHelperSQLP::GetMaxID(std::string_view FieldName, std::string_view TableName) const {
  const std::string sql = "SELECT MAX(" + std::string(FieldName) + ") + 1 FROM " + std::string(TableName);
  const std::optional<Value> value = GetSingle(sql);
  return value ? static_cast<int>(ParseInteger(*value)) : 1;
}

DataSet DbHelperSQLP::Query(std::string_view SQLString, Parameters cmdParms) const {
  DataSet set;
  try {
    const std::vector<Parameter> bound = Prepare(cmdParms);
    auto connection = pool_->Acquire();
    ExecuteResult result = connection->Execute(SQLString, bound);
    set.Tables.push_back(result.Rows ? std::move(*result.Rows) : DataTable());
  } catch (const DatabaseError& e) {
    // Callers of Query see a general error that carries the same message.
    throw std::runtime_error(e.what());
  }
  set.Tables.front().TableName = "ds";
  return set;
}

namespace {

ProcedureRun Run(ConnectionPool& pool, std::string_view name, Parameters parameters) {
  const std::optional<Procedure> procedure = ProcedureRegistry::Find(name);
  if (!procedure) throw DatabaseError("no stored procedure named " + std::string(name));
  const std::vector<Parameter> bound = Prepare(parameters);
  ProcedureRun run;
  {
    auto connection = pool.Acquire();
    run.Result = connection->Execute(procedure->Statement, bound);
  }
  const std::optional<Value> first = FirstValue(run.Result);
  if (procedure->Kind == ProcedureKind::Exists) {
    run.ReturnValue = first && ParseInteger(*first) > 0 ? 1 : 0;
  } else if (procedure->Kind == ProcedureKind::Insert && first) {
    for (std::optional<Parameter>& entry : parameters) {
      if (entry && (entry->Direction == ParameterDirection::Output ||
                    entry->Direction == ParameterDirection::InputOutput)) {
        entry->Value = *first;
        break;
      }
    }
  }
  for (std::optional<Parameter>& entry : parameters) {
    if (entry && entry->Direction == ParameterDirection::ReturnValue) entry->Value = run.ReturnValue;
  }
  return run;
}

}  // namespace

DataSet DbHelperSQLP::RunProcedure(std::string_view storedProcName, Parameters parameters,
                                   std::string_view tableName) const {
  ProcedureRun run = Run(*pool_, storedProcName, parameters);
  DataSet set;
  set.Tables.push_back(run.Result.Rows ? std::move(*run.Result.Rows) : DataTable());
  set.Tables.front().TableName = std::string(tableName);
  return set;
}

int DbHelperSQLP::RunProcedure(std::string_view storedProcName, Parameters parameters, int& rowsAffected) const {
  const ProcedureRun run = Run(*pool_, storedProcName, parameters);
  rowsAffected = static_cast<int>(run.Result.RowsAffected);
  return run.ReturnValue;
}

void DbHelperSQLP::BulkToDatabase(const DataTable& table, std::string_view tableName) const {
  auto connection = pool_->Acquire();
  connection->BulkInsert(tableName, table);
}

std::shared_ptr<const DbHelperSQLP> DbHelperSQL::Instance() {
  static std::mutex mutex;
  static std::shared_ptr<const DbHelperSQLP> instance;
  const std::string current = PubConstant::ConnectionString();  // throws the decided error
  std::lock_guard lock(mutex);
  if (instance == nullptr || instance->connectionString() != current) {
    instance = std::make_shared<const DbHelperSQLP>(current);
  }
  return instance;
}

std::string DbHelperSQL::connectionString() { return PubConstant::ConnectionString(); }

int DbHelperSQL::ExecuteSql(std::string_view SQLString, Parameters cmdParms) {
  return Instance()->ExecuteSql(SQLString, cmdParms);
}

std::optional<Value> DbHelperSQL::GetSingle(std::string_view SQLString, Parameters cmdParms) {
  return Instance()->GetSingle(SQLString, cmdParms);
}

bool DbHelperSQL::Exists(std::string_view strSql, Parameters cmdParms) { return Instance()->Exists(strSql, cmdParms); }

int DbHelperSQL::GetMaxID(std::string_view FieldName, std::string_view TableName) {
  return Instance()->GetMaxID(FieldName, TableName);
}

DataSet DbHelperSQL::Query(std::string_view SQLString, Parameters cmdParms) {
  return Instance()->Query(SQLString, cmdParms);
}

DataSet DbHelperSQL::RunProcedure(std::string_view storedProcName, Parameters parameters,
                                  std::string_view tableName) {
  return Instance()->RunProcedure(storedProcName, parameters, tableName);
}

int DbHelperSQL::RunProcedure(std::string_view storedProcName, Parameters parameters, int& rowsAffected) {
  return Instance()->RunProcedure(storedProcName, parameters, rowsAffected);
}

void DbHelperSQL::BulkToDatabase(const DataTable& table, std::string_view tableName) {
  Instance()->BulkToDatabase(table, tableName);
}

}  // namespace Quon::Plenthor::DataAccess::Utility
