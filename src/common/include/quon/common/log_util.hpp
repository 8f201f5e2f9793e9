#pragma once

#include <filesystem>
#include <string_view>

namespace Quon::Plenthor::Common::Utilities {

// The system's one logging call: a message at debug level to a named logger.
// Which targets receive it is decided by the logging configuration file that
// Configure loads. Until then nothing is written anywhere (stderr included),
// and the logging library never looks for a configuration of its own in the
// working directory. Thread-safe.
class LogUtil {
 public:
  // Loads the logging configuration: a ".xml" file as XML, any other as a
  // properties file. Replaces an earlier configuration. Throws
  // std::runtime_error if the file cannot be read or parsed.
  static void Configure(const std::filesystem::path& path);

  // Writes `message` at debug level to the logger `loggerName`. Reports
  // nothing: a logger with no target simply drops the message.
  static void Log(std::string_view loggerName, std::string_view message);

  // Writes to the logger "Quon.Plenthor.Common.Utilities.LogUtil".
  static void Log(std::string_view message);
};

}  // namespace Quon::Plenthor::Common::Utilities
