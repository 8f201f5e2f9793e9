#include "quon/app/application.hpp"

#include "quon/app/app_settings.hpp"
#include "quon/common/log_util.hpp"
#include "quon/data/business/error_reporter.hpp"
#include "quon/data/utility/db_helper_sql.hpp"
#include "quon/rules/error_reporter.hpp"
#include "quon/rules/replace_engine.hpp"
#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/platform/web/http_server.hpp"
#include "quon/platform/crypto/digest.hpp"
#include "quon/platform/crypto/random_bytes.hpp"
#include "quon/platform/web/router.hpp"
#include "quon/web/console/install.hpp"
#include "quon/web/runtime/database_installer.hpp"
#include "quon/web/runtime/site_data_script.hpp"
#include "quon/web/runtime/runtime.hpp"
#include "quon/web/runtime/site_page_extensions.hpp"
#include "quon/web/runtime/so.hpp"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

namespace Quon::Plenthor::App {
namespace {

using Common::Utilities::LogUtil;
using Platform::Config::ConfigError;
using Platform::Config::Configuration;

// The logger of the server's own messages.
constexpr std::string_view kLogger = "Quon.Plenthor.App";

void Log(std::string_view message) { LogUtil::Log(kLogger, message); }

// A failure that ends start-up with `status`.
struct StartError {
  int Status;
  std::string Message;
};

void Usage(std::ostream& out) {
  out << "usage: quon-plenthor [--config FILE]\n"
         "  --config FILE  the configuration file (default: etc/quon.json)\n";
}

std::filesystem::path ParseOptions(int argc, char** argv) {
  std::filesystem::path file(Platform::Config::kDefaultFile);
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--config" && i + 1 < argc) {
      file = argv[++i];
    } else if (option.starts_with("--config=")) {
      file = std::string(option.substr(9));
    } else if (option == "--help" || option == "-h") {
      Usage(std::cout);
      std::exit(kExitStopped);
    } else {
      Usage(std::cerr);
      throw StartError{kExitBadConfig, "unknown option " + std::string(option)};
    }
  }
  return file;
}

void ApplyLogging(const AppSettings& settings) {
  if (settings.LogConfig) {
    try {
      LogUtil::Configure(*settings.LogConfig);
    } catch (const std::exception& e) {
      throw StartError{kExitBadConfig, "configuration key \"LogConfig\": " + std::string(e.what())};
    }
  }
}

void PrepareDatabase(const AppSettings& settings) {
  std::error_code error;
  std::filesystem::create_directories(settings.DataFolder, error);
  if (error) {
    throw StartError{kExitFailed, "cannot create the data folder " + settings.DataFolder.string() + ": " +
                                      error.message()};
  }
  const auto dialect = Platform::Sql::DialectOf(settings.ConnectionString);
  if (!dialect) throw StartError{kExitBadConfig, "configuration key \"ConnectionString\" names no known database"};
  try {
    const auto script = Web::Business::SiteDataScript::Load(Web::Business::SiteDataScript::PathOf(*dialect));
    if (Web::Business::DatabaseInstaller::InstallIfEmpty(settings.ConnectionString, script)) {
      Log("installed the tables on the empty database");
    }
  } catch (const std::exception& e) {
    throw StartError{kExitFailed, std::string("cannot prepare the database: ") + e.what()};
  }
}

// The search template installed with the system, copied into the data
// folder when it has none of that name (an edited copy stays).
void InstallSearchTemplate(const AppSettings& settings) {
  try {
    if (Web::So::InstallDefaultTemplate(Web::Business::SiteDataScript::ShareFolder(), settings.DataFolder)) {
      Log("installed the default search template");
    }
  } catch (const std::exception& e) {
    Log(std::string("the default search template was not installed: ") + e.what());
  }
}

// The settings of install mode: every default, one listener on 127.0.0.1
// at `port`, the folders beside the configuration path.
AppSettings InstallModeSettings(const std::filesystem::path& file, std::uint16_t port) {
  const std::filesystem::path folder = std::filesystem::absolute(file).lexically_normal().parent_path();
  nlohmann::json listener = {{"Address", "127.0.0.1"}, {"Port", port}, {"Scheme", "http"}};
  nlohmann::json values = nlohmann::json::object();
  values["ConnectionString"] = "sqlite:installer-has-none";
  values["Listen"] = nlohmann::json::array();
  values["Listen"].push_back(std::move(listener));
  AppSettings settings = ReadAppSettings(Platform::Config::Snapshot(std::move(values), folder));
  settings.ConnectionString.clear();
  const std::filesystem::path logConfig = folder / "log.properties";
  if (std::filesystem::exists(logConfig)) settings.LogConfig = logConfig;
  return settings;
}

int Serve(int argc, char** argv, const StartupHooks& hooks) {
  // Signals are taken by sigwait below; every thread started from here on
  // inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  const std::filesystem::path file = ParseOptions(argc, argv);
  std::error_code missing;
  const bool installing = !std::filesystem::exists(file, missing);
  std::shared_ptr<Configuration> configuration;
  AppSettings settings;
  try {
    if (installing) {
      settings = InstallModeSettings(file, hooks.InstallPort);
    } else {
      configuration = std::make_shared<Configuration>(file);
      settings = ReadAppSettings(*configuration->Current());
    }
  } catch (const ConfigError& e) {
    throw StartError{kExitBadConfig, e.what()};
  }
  ApplyLogging(settings);
  Configuration::SetReporter([](std::string_view message) { Log(message); });
  DataAccess::Utility::DbHelperSQLP::SetErrorReporter([](std::string_view message) { Log(message); });
  RulesEngine::SetErrorReporter([](std::string_view message) { Log(message); });
  RulesEngine::ReplaceEngine::SetFallbackReporter([](std::string_view message) { Log(message); });
  DataAccess::Business::SetErrorReporter([](std::string_view message) { Log(message); });

  const Platform::Web::LogHook log = [](std::string_view message) { Log(message); };
  Web::Business::RuntimeOptions options;
  options.Configuration = configuration;
  options.ConnectionString = settings.ConnectionString;
  options.AwaitsDatabase = installing;
  try {
    options.Memcache = Platform::Memcache::MemcacheClient::Create(settings.Memcache, log);
  } catch (const std::invalid_argument& e) {
    throw StartError{kExitBadConfig, "configuration key \"MemcachedServers\": " + std::string(e.what())};
  }
  options.Http = settings.Http;
  options.Outside = settings.Outside;
  options.Background = settings.Background;
  options.Log = log;
  options.Extensions = std::make_shared<const Web::Business::SitePageExtensions>();
  options.HotCopyBytes = settings.HotCopyBytes;
  options.FetchThreads = settings.FetchThreads;
  options.CodeRandom = hooks.CodeRandom;
  std::unique_ptr<Web::Business::Runtime> runtime;
  try {
    runtime = std::make_unique<Web::Business::Runtime>(std::move(options));
  } catch (const std::exception& e) {
    throw StartError{kExitBadConfig, "HTTP client settings: " + std::string(e.what())};
  }
  try {
    runtime->Install();
  } catch (const std::invalid_argument& e) {
    throw StartError{kExitBadConfig, "configuration key " + std::string(e.what())};
  }
  std::shared_ptr<Web::Install> installer;
  Web::Management::ConsoleOptions console = hooks.Console;
  if (installing) {
    std::error_code error;
    std::filesystem::create_directories(settings.DataFolder, error);
    if (error) {
      throw StartError{kExitFailed, "cannot create the data folder " + settings.DataFolder.string() + ": " +
                                        error.message()};
    }
    Web::InstallOptions install = hooks.Install;
    install.ConfigFile = std::filesystem::absolute(file).lexically_normal();
    install.DataFolder = settings.DataFolder;
    install.StaticFolder = settings.StaticFolder;
    install.ShareFolder = hooks.Console.ShareFolder;
    install.Secret = Platform::Crypto::ToHex(Platform::Crypto::RandomBytes(32));
    install.Log = [](std::string_view message) { Log(message); };
    console.Secret = install.Secret;
    try {
      installer = Web::Install::Mount(*runtime, std::move(install));
    } catch (const std::exception& e) {
      throw StartError{kExitFailed, std::string("cannot mount the installer: ") + e.what()};
    }
  } else {
    PrepareDatabase(settings);
  }
  InstallSearchTemplate(settings);
  if (hooks.AfterDatabase) hooks.AfterDatabase(*runtime);
  runtime->MountRoutes();
  if (runtime->HasDatabase() || installing) {
    try {
      Web::Management::Mount(*runtime, console);
    } catch (const std::exception& e) {
      throw StartError{kExitFailed, std::string("cannot mount the console: ") + e.what()};
    }
  }
  Platform::Web::Router& router = runtime->Router();
  settings.Server.RouteOf = [&router](std::string_view rawPath) { return router.OptionsFor(rawPath); };

  // One router, set up above and only read from here on; until the
  // installer is done, its flag keeps every other route closed.
  Platform::Web::HttpServer server(
      settings.Server,
      [&router, installer](Platform::Web::RequestContext& context, Platform::Web::Response& response) {
        if (installer && !installer->Installed() && !Web::Install::Serves(context.RawPath())) {
          return Web::Install::AnswerNotInstalled(response);
        }
        router.Dispatch(context, response);
      },
      log);
  if (!installing) server.SetFastPath(runtime->HitRoadPointer());
  try {
    server.Start();
  } catch (const std::exception& e) {
    throw StartError{kExitFailed, std::string("cannot listen: ") + e.what()};
  }
  for (const auto& listener : server.Listeners()) {
    const bool v6 = listener.Address.find(':') != std::string::npos;
    std::cout << "listening on " << listener.Scheme << "://" << (v6 ? "[" : "") << listener.Address
              << (v6 ? "]" : "") << ":" << listener.Port << std::endl;
    Log("listening on " + listener.Scheme + "://" + listener.Address + ":" + std::to_string(listener.Port));
  }
  if (installer && !server.Listeners().empty()) {
    const auto port = server.Listeners().front().Port;
    installer->SetListenPort(port);
    std::cout << "open http://127.0.0.1:" << port << "/install/ to install" << std::endl;
    Log("no configuration file at " + std::filesystem::absolute(file).lexically_normal().string() +
        ": serving the installer");
  }

  int signal = 0;
  while (sigwait(&stopSignals, &signal) != 0) {
  }
  Log(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
  const auto report = server.Stop();
  if (report.UnfinishedRequests > 0) {
    Log("stopped with " + std::to_string(report.UnfinishedRequests) + " requests unfinished");
  }
  const std::size_t dropped = runtime->Background().Stop(std::chrono::seconds(1));
  if (dropped > 0) Log("dropped " + std::to_string(dropped) + " background tasks at stop");
  runtime.reset();
  return kExitStopped;
}

}  // namespace

int Run(int argc, char** argv, const StartupHooks& hooks) {
  try {
    return Serve(argc, argv, hooks);
  } catch (const StartError& e) {
    std::cerr << "quon-plenthor: " << e.Message << std::endl;
    Log(e.Message);
    return e.Status;
  } catch (const std::exception& e) {
    std::cerr << "quon-plenthor: " << e.what() << std::endl;
    Log(e.what());
    return kExitFailed;
  }
}

}  // namespace Quon::Plenthor::App
