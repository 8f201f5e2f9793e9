#include "command_runner.hpp"

#include "quon/data/utility/procedure_registry.hpp"
#include "quon/platform/sql/transaction.hpp"

#include <charconv>
#include <map>
#include <mutex>

namespace Quon::Plenthor::DataAccess::Utility::Internal {
namespace {

using Platform::Sql::Transaction;
using Platform::Sql::ValueKind;

bool IsInput(const Parameter& p) {
  return p.Direction == ParameterDirection::Input || p.Direction == ParameterDirection::InputOutput;
}

bool IsOutput(const Parameter& p) {
  return p.Direction == ParameterDirection::Output || p.Direction == ParameterDirection::InputOutput;
}

std::string_view BareName(std::string_view name) { return name.starts_with('@') ? name.substr(1) : name; }

}  // namespace

std::shared_ptr<ConnectionPool> SharedPool(const std::string& connectionString) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<ConnectionPool>> pools;
  std::lock_guard lock(mutex);
  auto& pool = pools[connectionString];
  if (pool == nullptr) pool = std::make_shared<ConnectionPool>(connectionString);
  return pool;
}

std::shared_ptr<const DbHelperSQLP> HelperSlot::Get(const std::string& connectionString) {
  std::lock_guard lock(mutex_);
  if (helper_ == nullptr || helper_->connectionString() != connectionString) {
    helper_ = std::make_shared<const DbHelperSQLP>(connectionString);
  }
  return helper_;
}

std::vector<Parameter> Prepare(Parameters parameters, MissingValue missing) {
  std::vector<Parameter> bound;
  bound.reserve(parameters.size());
  for (const std::optional<Parameter>& entry : parameters) {
    if (!entry) continue;
    if (missing == MissingValue::Refuse && IsInput(*entry) && entry->Value.IsNull()) {
      throw DatabaseError("the parameter " + entry->Name + " has no value");
    }
    bound.push_back(*entry);
    Parameter& p = bound.back();
    if (IsInput(p) && Platform::Sql::IsTextType(p.Type) && p.Size > 0 && p.Value.Kind() == ValueKind::Text) {
      p.Value = Value(CutToCodePoints(p.Value.AsText(), static_cast<std::size_t>(p.Size)));
    }
  }
  return bound;
}

void FillOutputs(Parameters parameters, const ExecuteResult& result) {
  if (!result.Rows || result.Rows->RowCount() == 0) return;
  const DataRow& row = result.Rows->Rows().front();
  for (std::optional<Parameter>& entry : parameters) {
    if (!entry || !IsOutput(*entry)) continue;
    if (const auto column = row.Columns().Find(BareName(entry->Name))) entry->Value = row[*column];
  }
}

ExecuteResult RunText(Connection& connection, std::string_view sql, Parameters parameters, int timeoutSeconds,
                      MissingValue missing) {
  const std::vector<Parameter> bound = Prepare(parameters, missing);
  ExecuteResult result = connection.Execute(sql, bound, timeoutSeconds);
  FillOutputs(parameters, result);
  return result;
}

std::optional<Value> FirstValue(const ExecuteResult& result) {
  if (!result.Rows || result.Rows->RowCount() == 0 || result.Rows->Columns().Count() == 0) return std::nullopt;
  const Value& value = result.Rows->Rows()[0][0];
  if (value.IsNull()) return std::nullopt;
  return value;
}

std::int64_t ParseInteger(const Value& value) {
  if (value.Kind() == ValueKind::Integer) return value.AsInteger();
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

std::string ProcedureStatement(std::string_view name) {
  const std::optional<Procedure> procedure = ProcedureRegistry::Find(name);
  if (!procedure) throw DatabaseError("no stored procedure named " + std::string(name));
  return procedure->Statement;
}

ProcedureRun RunProcedure(Connection& connection, std::string_view name, Parameters parameters, int timeoutSeconds,
                          MissingValue missing) {
  const std::optional<Procedure> procedure = ProcedureRegistry::Find(name);
  if (!procedure) throw DatabaseError("no stored procedure named " + std::string(name));
  const std::vector<Parameter> bound = Prepare(parameters, missing);
  ProcedureRun run;
  run.Result = connection.Execute(procedure->Statement, bound, timeoutSeconds);
  const std::optional<Value> first = FirstValue(run.Result);
  if (procedure->Kind == ProcedureKind::Exists) {
    run.ReturnValue = first && ParseInteger(*first) > 0 ? 1 : 0;
  } else if (procedure->Kind == ProcedureKind::Insert && first) {
    for (std::optional<Parameter>& entry : parameters) {
      if (entry && IsOutput(*entry)) {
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

namespace {

bool Significant(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t\r\n\f\v");
  if (begin == std::string_view::npos) return false;
  const std::size_t end = text.find_last_not_of(" \t\r\n\f\v");
  return end - begin + 1 > 1;
}

// The count of a counting command: nothing or NULL is 0.
std::int64_t Count(const ExecuteResult& result) {
  const std::optional<Value> value = FirstValue(result);
  return value ? ParseInteger(*value) : 0;
}

bool HasCountMarker(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.find("count(") != std::string::npos;
}

}  // namespace

int RunTextBatch(ConnectionPool& pool, const std::vector<std::string>& texts) {
  auto connection = pool.Acquire();
  Transaction transaction(*connection);
  std::int64_t total = 0;
  for (const std::string& text : texts) {
    if (Significant(text)) total += connection->Execute(text, {}).RowsAffected;
  }
  transaction.Commit();
  return static_cast<int>(total);
}

void RunPairBatch(ConnectionPool& pool, SqlCommandList& commands) {
  auto connection = pool.Acquire();
  Transaction transaction(*connection);
  for (auto& [text, parameters] : commands) RunText(*connection, text, parameters);
  transaction.Commit();
}

int RunCommandBatch(ConnectionPool& pool, std::vector<CommandInfo>& commands) {
  auto connection = pool.Acquire();
  Transaction transaction(*connection);
  std::int64_t total = 0;
  for (CommandInfo& command : commands) {
    const EffentNextType type = command.EffentNextType;
    if (type == EffentNextType::WhenHaveContine || type == EffentNextType::WhenNoHaveContine) {
      if (!HasCountMarker(command.CommandText)) return 0;  // the transaction rolls back
      const std::int64_t count = Count(RunText(*connection, command.CommandText, command.Parameters));
      if (type == EffentNextType::WhenHaveContine && count <= 0) return 0;
      if (type == EffentNextType::WhenNoHaveContine && count != 0) return 0;
      continue;
    }
    const std::int64_t rows = RunText(*connection, command.CommandText, command.Parameters).RowsAffected;
    total += rows;
    if (type == EffentNextType::ExcuteEffectRows && rows == 0) return 0;
  }
  transaction.Commit();
  return static_cast<int>(total);
}

namespace {

void RunWithRunningKey(Connection& connection, const std::string& text, ParameterArray& parameters,
                       std::int64_t& running) {
  for (std::optional<Parameter>& entry : parameters) {
    if (entry && entry->Direction == ParameterDirection::InputOutput) entry->Value = running;
  }
  RunText(connection, text, parameters);
  for (const std::optional<Parameter>& entry : parameters) {
    if (entry && entry->Direction == ParameterDirection::Output) running = ParseInteger(entry->Value);
  }
}

}  // namespace

void RunIdentityBatch(ConnectionPool& pool, std::vector<CommandInfo>& commands) {
  auto connection = pool.Acquire();
  Transaction transaction(*connection);
  std::int64_t running = 0;
  for (CommandInfo& command : commands) RunWithRunningKey(*connection, command.CommandText, command.Parameters, running);
  transaction.Commit();
}

void RunIdentityBatch(ConnectionPool& pool, SqlCommandList& commands) {
  auto connection = pool.Acquire();
  Transaction transaction(*connection);
  std::int64_t running = 0;
  for (auto& [text, parameters] : commands) RunWithRunningKey(*connection, text, parameters, running);
  transaction.Commit();
}

}  // namespace Quon::Plenthor::DataAccess::Utility::Internal
