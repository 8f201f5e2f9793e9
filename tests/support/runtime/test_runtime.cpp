#include "quon/testing/test_runtime.hpp"

#include "quon/data/utility/pub_constant.hpp"

namespace Quon::Plenthor::Testing {

std::unique_ptr<Web::Business::Runtime> InstallRuntime(Web::Business::RuntimeOptions options) {
  auto runtime = std::make_unique<Web::Business::Runtime>(std::move(options));
  runtime->Install();
  // The connection string taken from an earlier configuration is forgotten.
  DataAccess::Utility::PubConstant::Reset();
  return runtime;
}

std::unique_ptr<Web::Business::Runtime> InstallRuntime(const std::filesystem::path& configFile,
                                                       Web::Business::RuntimeOptions options) {
  options.Configuration = std::make_shared<Platform::Config::Configuration>(configFile);
  if (options.ConnectionString.empty()) {
    // The database the application would open for this file; a value it
    // would refuse leaves the runtime without one (its readers report why).
    const auto snapshot = options.Configuration->Current();
    const auto value = snapshot->Text(DataAccess::Utility::PubConstant::ConnectionStringKey);
    if (value && !value->starts_with("mysql://")) {
      try {
        options.ConnectionString = DataAccess::Utility::PubConstant::Resolve(
            *value, snapshot->Path("DataFolder").value_or(snapshot->Folder()));
      } catch (const Platform::Config::ConfigError&) {
      }
    }
  }
  return InstallRuntime(std::move(options));
}

}  // namespace Quon::Plenthor::Testing
