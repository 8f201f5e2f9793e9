#include "quon/common/log_util.hpp"

#include <log4cxx/helpers/exception.h>
#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/propertyconfigurator.h>
#include <log4cxx/xml/domconfigurator.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace Quon::Plenthor::Common::Utilities {
namespace {

constexpr std::string_view kOwnLogger = "Quon.Plenthor.Common.Utilities.LogUtil";

std::mutex& ConfigureMutex() {
  static std::mutex mutex;
  return mutex;
}

// Before the first logger is fetched, mark the repository configured and
// switch the root off: otherwise log4cxx runs its default configurator, which
// reads log4cxx.xml / log4j.properties from the working directory, and warns
// on stderr about loggers without appenders.
void EnsureQuietDefault() {
  static const bool done = [] {
    auto repository = log4cxx::LogManager::getLoggerRepository();
    repository->setConfigured(true);
    repository->getRootLogger()->setLevel(log4cxx::Level::getOff());
    return true;
  }();
  (void)done;
}

}  // namespace

void LogUtil::Configure(const std::filesystem::path& path) {
  EnsureQuietDefault();
  std::lock_guard lock(ConfigureMutex());
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    throw std::runtime_error("logging configuration not found: " + path.string());
  }
  log4cxx::spi::ConfigurationStatus status = log4cxx::spi::ConfigurationStatus::NotConfigured;
  try {
    log4cxx::LogManager::resetConfiguration();
    if (path.extension() == ".xml") {
      status = log4cxx::xml::DOMConfigurator::configure(path.string());
    } else {
      status = log4cxx::PropertyConfigurator::configure(log4cxx::File(path.string()));
    }
  } catch (const log4cxx::helpers::Exception& e) {
    throw std::runtime_error("logging configuration " + path.string() + " failed: " + e.what());
  }
  if (status != log4cxx::spi::ConfigurationStatus::Configured) {
    throw std::runtime_error("logging configuration " + path.string() + " could not be loaded");
  }
}

void LogUtil::Log(std::string_view loggerName, std::string_view message) {
  EnsureQuietDefault();
  auto logger = log4cxx::Logger::getLogger(std::string(loggerName));
  if (logger->isDebugEnabled()) {
    logger->debug(std::string(message));
  }
}

void LogUtil::Log(std::string_view message) { Log(kOwnLogger, message); }

}  // namespace Quon::Plenthor::Common::Utilities
