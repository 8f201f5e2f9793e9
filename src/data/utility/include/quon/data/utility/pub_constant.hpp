#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Quon::Plenthor::DataAccess::Utility {

// The process's connection string, from the configuration key
// "ConnectionString" of the process-wide configuration
// (Platform::Config::Configuration::Process()). Its value is
// "sqlite:PATH", PATH absolute or relative to the configuration's
// DataFolder, or a libpq URI "postgresql://..."; the result is
// "sqlite:ABSOLUTE-PATH" or the URI unchanged.
//
// The first call decides for the whole process: the connection string, or
// the error (no configuration installed, the key missing, a value of
// another form), which every later call throws again, even after the
// configuration has been mended, until Reset. Errors are
// Platform::Config::ConfigError; they never hold the value, which may carry
// a password. Thread-safe.
class PubConstant {
 public:
  static constexpr std::string_view ConnectionStringKey = "ConnectionString";

  static std::string ConnectionString();

  // The MySQL helper's connection string: the same configuration key, which
  // must then hold "mysql://..." (unchanged); decided once like
  // ConnectionString(), which refuses that form. Errors are ConfigError.
  static std::string MySqlConnectionString();

  // ConnectionString() when `configName` is "ConnectionString"; any other
  // name throws Platform::Config::ConfigError naming it.
  static std::string GetConnectionString(std::string_view configName);

  // Forgets the decided outcome, so that the next call reads the
  // configuration again: the installer's configuration writer calls it in
  // place of a restart.
  static void Reset();

  // The rule above for one value; throws Platform::Config::ConfigError.
  static std::string Resolve(std::string_view value, const std::filesystem::path& dataFolder);
};

}  // namespace Quon::Plenthor::DataAccess::Utility
