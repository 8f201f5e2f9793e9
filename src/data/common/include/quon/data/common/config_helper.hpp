#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Quon::Plenthor::DataAccess::Common {

// Application settings of the process's configuration file, read on every
// call from its current snapshot (Configuration::ProcessSnapshot()), so a
// changed file is seen within a second, as by every other settings reader.
// Nothing is kept in the web cache. Thread-safe; never throws.
class ConfigHelper {
 public:
  // The setting's text: texts as they are, integers in decimal, booleans
  // "True" or "False". Nothing when no configuration is installed, the key
  // is not a known key or the file does not set it and it has no default.
  // An empty text is a value.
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
