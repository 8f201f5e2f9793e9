#include "quon/data/utility/pub_constant.hpp"

#include "quon/platform/config/configuration.hpp"

#include <exception>
#include <memory>
#include <mutex>

namespace Quon::Plenthor::DataAccess::Utility {
namespace {

using Platform::Config::ConfigError;
using Platform::Config::Configuration;

// The decided outcome: the connection string or the error taking it raised.
struct Outcome {
  std::string Value;
  std::exception_ptr Error;
};

std::mutex& HolderMutex() {
  static std::mutex mutex;
  return mutex;
}

// The two outcomes: the system's connection string and the MySQL helper's.
enum class Form { System, MySql };

std::shared_ptr<const Outcome>& Holder(Form form) {
  static std::shared_ptr<const Outcome> holders[2];
  return holders[static_cast<int>(form)];
}

std::string Take(Form form) {
  const std::shared_ptr<Configuration> configuration = Configuration::Process();
  if (configuration == nullptr) throw ConfigError("no configuration is loaded, so there is no ConnectionString");
  const auto snapshot = configuration->Current();
  const std::optional<std::string> value = snapshot->Text(PubConstant::ConnectionStringKey);
  if (!value) {
    throw ConfigError("the configuration key \"ConnectionString\" is missing in " + configuration->File().string() +
                      (form == Form::MySql ? "; the MySQL helper needs mysql://..."
                                           : "; set it to sqlite:PATH or postgresql://..."));
  }
  if (form == Form::MySql) {
    if (!value->starts_with("mysql://")) {
      throw ConfigError("the MySQL helper needs a configuration key \"ConnectionString\" of the form "
                        "mysql://user[:password]@host[:port]/database[?socket=PATH]");
    }
    return *value;
  }
  const std::optional<std::filesystem::path> dataFolder = snapshot->Path("DataFolder");
  return PubConstant::Resolve(*value, dataFolder.value_or(snapshot->Folder()));
}

// Never throws: a failure becomes the outcome.
std::shared_ptr<const Outcome> Decide(Form form) noexcept {
  auto outcome = std::make_shared<Outcome>();
  try {
    outcome->Value = Take(form);
  } catch (...) {
    outcome->Error = std::current_exception();
  }
  return outcome;
}

}  // namespace

std::string PubConstant::Resolve(std::string_view value, const std::filesystem::path& dataFolder) {
  if (value.starts_with("postgresql://") || value.starts_with("postgres://")) return std::string(value);
  if (value.starts_with("sqlite:") && value.size() > 7) {
    const std::filesystem::path path(value.substr(7));
    return "sqlite:" + (path.is_absolute() ? path : dataFolder / path).lexically_normal().string();
  }
  throw ConfigError("the configuration key \"ConnectionString\" must be sqlite:PATH or postgresql://...");
}

namespace {

std::string Decided(Form form) {
  std::shared_ptr<const Outcome> outcome;
  {
    std::lock_guard lock(HolderMutex());
    if (Holder(form) == nullptr) Holder(form) = Decide(form);
    outcome = Holder(form);
  }
  if (outcome->Error) std::rethrow_exception(outcome->Error);
  return outcome->Value;
}

}  // namespace

std::string PubConstant::ConnectionString() { return Decided(Form::System); }

std::string PubConstant::MySqlConnectionString() { return Decided(Form::MySql); }

std::string PubConstant::GetConnectionString(std::string_view configName) {
  if (configName != ConnectionStringKey) {
    throw ConfigError("no connection string named \"" + std::string(configName) + "\"; the one key is ConnectionString");
  }
  return ConnectionString();
}

void PubConstant::Reset() {
  std::lock_guard lock(HolderMutex());
  Holder(Form::System).reset();
  Holder(Form::MySql).reset();
}

}  // namespace Quon::Plenthor::DataAccess::Utility
