#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Quon::Plenthor::DataAccess::Common {

// Application settings of the process's configuration file
// (Platform::Config::Configuration::Process()), read through the web cache:
// a value found is kept there under "Config:" + key for 180 minutes
// (absolute), so a changed setting is seen at the latest 180 minutes later.
// Thread-safe; never throws.
class ConfigHelper {
 public:
  static constexpr std::string_view CachePrefix = "Config:";
  static constexpr int CacheMinutes = 180;

  // The setting's text: texts as they are, integers in decimal, booleans
  // "True" or "False". Nothing (and nothing cached) when no configuration is
  // installed, the key is not a known key or the file does not set it and it
  // has no default. An empty text is a value and is cached like any other.
  static std::optional<std::string> GetConfigString(std::string_view key);

  // "True" or "False" in any case (surrounding blanks ignored); false
  // otherwise, also when missing or empty.
  static bool GetConfigBool(std::string_view key);
  // A decimal number in the C locale ("1.5", "-2"); 0 otherwise.
  static double GetConfigDecimal(std::string_view key);
  // An optional sign and decimal digits within int's range; 0 otherwise.
  static int GetConfigInt(std::string_view key);
};

}  // namespace Quon::Plenthor::DataAccess::Common
