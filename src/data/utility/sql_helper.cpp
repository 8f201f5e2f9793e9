#include "quon/data/utility/sql_helper.hpp"

#include "command_runner.hpp"
#include "quon/data/utility/pub_constant.hpp"
#include "quon/platform/config/configuration.hpp"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace Quon::Plenthor::DataAccess::Utility {
namespace {

using Internal::MissingValue;
using Platform::Sql::Connection;
using Platform::Sql::DataReader;

// One setting: its value, or why there is none.
struct Setting {
  std::optional<std::string> Value;
  std::string Error;
};

Setting ReadSetting(std::string_view key) {
  Setting setting;
  try {
    const auto configuration = Platform::Config::Configuration::Process();
    if (configuration == nullptr) {
      setting.Error = "no configuration is loaded, so there is no setting \"" + std::string(key) + "\"";
      return setting;
    }
    const auto snapshot = configuration->Current();
    const std::optional<std::string> value = snapshot->Text(key);
    if (!value) {
      setting.Error = "the connection-string setting \"" + std::string(key) + "\" is missing";
      return setting;
    }
    if (value->starts_with("mysql://")) {
      setting.Value = *value;
    } else {
      setting.Value = PubConstant::Resolve(*value, snapshot->Path("DataFolder").value_or(snapshot->Folder()));
    }
  } catch (const std::exception& e) {
    setting.Error = "the connection-string setting \"" + std::string(key) + "\" cannot be used: " + e.what();
  }
  return setting;
}

struct Settings {
  Setting LocalTransaction = ReadSetting("ConnectionStringLocalTransaction");
  Setting InventoryDistributedTransaction = ReadSetting("ConnectionStringInventoryDistributedTransaction");
  Setting OrderDistributedTransaction = ReadSetting("ConnectionStringOrderDistributedTransaction");
  Setting Profile = ReadSetting("ConnectionStringProfile");
};

const Settings& ReadOnce() {
  static const Settings settings;
  return settings;
}

std::string ValueOf(const Setting& setting) {
  if (!setting.Value) throw DatabaseError(setting.Error);
  return *setting.Value;
}

std::shared_mutex& CacheMutex() {
  static std::shared_mutex mutex;
  return mutex;
}

std::map<std::string, ParameterArray, std::less<>>& Cache() {
  static std::map<std::string, ParameterArray, std::less<>> cache;
  return cache;
}

Platform::Sql::ExecuteResult Run(Connection& connection, CommandType cmdType, std::string_view cmdText,
                                 Parameters parameters) {
  if (cmdType == CommandType::StoredProcedure) {
    return Internal::RunProcedure(connection, cmdText, parameters, 0, MissingValue::Refuse).Result;
  }
  return Internal::RunText(connection, cmdText, parameters, 0, MissingValue::Refuse);
}

std::optional<Value> Scalar(const Platform::Sql::ExecuteResult& result) {
  if (!result.Rows || result.Rows->RowCount() == 0 || result.Rows->Columns().Count() == 0) return std::nullopt;
  return result.Rows->Rows()[0][0];
}

// The statement text and bound parameters of a reader.
std::pair<std::string, std::vector<Parameter>> ReaderCommand(CommandType cmdType, std::string_view cmdText,
                                                             Parameters parameters) {
  std::string text = cmdType == CommandType::StoredProcedure ? Internal::ProcedureStatement(cmdText)
                                                             : std::string(cmdText);
  return {std::move(text), Internal::Prepare(parameters, MissingValue::Refuse)};
}

}  // namespace

std::string SqlHelper::ConnectionStringLocalTransaction() { return ValueOf(ReadOnce().LocalTransaction); }
std::string SqlHelper::ConnectionStringInventoryDistributedTransaction() {
  return ValueOf(ReadOnce().InventoryDistributedTransaction);
}
std::string SqlHelper::ConnectionStringOrderDistributedTransaction() {
  return ValueOf(ReadOnce().OrderDistributedTransaction);
}
std::string SqlHelper::ConnectionStringProfile() { return ValueOf(ReadOnce().Profile); }

int SqlHelper::ExecuteNonQuery(std::string_view connectionString, CommandType cmdType, std::string_view cmdText,
                               Parameters commandParameters) {
  auto connection = Internal::SharedPool(std::string(connectionString))->Acquire();
  return ExecuteNonQuery(*connection, cmdType, cmdText, commandParameters);
}

int SqlHelper::ExecuteNonQuery(Connection& connection, CommandType cmdType, std::string_view cmdText,
                               Parameters commandParameters) {
  return static_cast<int>(Run(connection, cmdType, cmdText, commandParameters).RowsAffected);
}

int SqlHelper::ExecuteNonQuery(Platform::Sql::Transaction& trans, CommandType cmdType, std::string_view cmdText,
                               Parameters commandParameters) {
  return ExecuteNonQuery(trans.GetConnection(), cmdType, cmdText, commandParameters);
}

DataReader SqlHelper::ExecuteReader(std::string_view connectionString, CommandType cmdType, std::string_view cmdText,
                                    Parameters commandParameters) {
  const auto [text, bound] = ReaderCommand(cmdType, cmdText, commandParameters);
  return DataReader(Internal::SharedPool(std::string(connectionString))->Acquire(), text, bound);
}

DataReader SqlHelper::ExecuteReader(Connection& connection, CommandType cmdType, std::string_view cmdText,
                                    Parameters commandParameters) {
  const auto [text, bound] = ReaderCommand(cmdType, cmdText, commandParameters);
  return DataReader(connection, text, bound);
}

std::optional<Value> SqlHelper::ExecuteScalar(std::string_view connectionString, CommandType cmdType,
                                              std::string_view cmdText, Parameters commandParameters) {
  auto connection = Internal::SharedPool(std::string(connectionString))->Acquire();
  return ExecuteScalar(*connection, cmdType, cmdText, commandParameters);
}

std::optional<Value> SqlHelper::ExecuteScalar(Connection& connection, CommandType cmdType, std::string_view cmdText,
                                              Parameters commandParameters) {
  return Scalar(Run(connection, cmdType, cmdText, commandParameters));
}

void SqlHelper::CacheParameters(std::string cacheKey, ParameterArray commandParameters) {
  std::unique_lock lock(CacheMutex());
  Cache().insert_or_assign(std::move(cacheKey), std::move(commandParameters));
}

std::optional<ParameterArray> SqlHelper::GetCachedParameters(std::string_view cacheKey) {
  std::shared_lock lock(CacheMutex());
  const auto it = Cache().find(cacheKey);
  if (it == Cache().end()) return std::nullopt;
  return it->second;  // a copy: parameters are values
}

}  // namespace Quon::Plenthor::DataAccess::Utility
