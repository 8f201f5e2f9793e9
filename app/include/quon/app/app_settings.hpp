#pragma once

#include "quon/constant/settings.hpp"
#include "quon/network/http_client_settings.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/platform/web/background_tasks.hpp"
#include "quon/platform/web/server_settings.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace Quon::Plenthor::App {

// Everything the server takes from its configuration at start-up; keys read
// again while running (MemcachedExpireTime, UploadFolder,
// ArticleLinkExpression) are read through the runtime's Configurations.
struct AppSettings {
  Platform::Web::ServerSettings Server;
  Platform::Web::BackgroundTaskSettings Background;
  Platform::Memcache::MemcacheSettings Memcache;
  Network::HttpClientSettings Http;
  Constant::OutsideSettings Outside;
  std::filesystem::path DataFolder;    // absolute
  std::filesystem::path StaticFolder;  // absolute; <DataFolder>/static unless set
  std::optional<std::filesystem::path> LogConfig;
  std::string ConnectionString;  // resolved: "sqlite:ABSOLUTE-PATH" or the URI
  std::size_t HotCopyBytes = 256 * 1024 * 1024;  // page copies kept in the process; 0 none
  std::size_t FetchThreads = 16;                 // threads fetching and rewriting missed pages
};

// Reads and checks every start-up key of `snapshot`. Throws
// Platform::Config::ConfigError naming the first bad key (for a listener
// "Listen[1].Port"), never its value: a missing ConnectionString; a Listen
// that is empty or has an entry with an unknown member, an Address that is
// not an IP literal, a Port outside 0..65535, a Scheme other than "http" or
// "https", or an https entry without both Certificate and PrivateKey; a
// thread count, capacity or size below 1; a timeout below 1 s; a malformed
// MemcachedServers entry; HTTP client settings that Http::Configure refuses
// (ResolveOverrides entries, timeouts, body cap). The outside settings are
// checked when they are installed (Constant::Settings::Install).
AppSettings ReadAppSettings(const Platform::Config::Snapshot& snapshot);

}  // namespace Quon::Plenthor::App
