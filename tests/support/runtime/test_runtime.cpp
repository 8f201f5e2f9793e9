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
  return InstallRuntime(std::move(options));
}

}  // namespace Quon::Plenthor::Testing
