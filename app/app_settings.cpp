#include "quon/app/app_settings.hpp"

#include "quon/data/utility/pub_constant.hpp"
#include "quon/network/http_exception.hpp"
#include "quon/web/runtime/configurations.hpp"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <limits>
#include <stdexcept>

namespace Quon::Plenthor::App {
namespace {

using Platform::Config::ConfigError;
using Platform::Config::Snapshot;

[[noreturn]] void Bad(std::string_view key, std::string_view what) {
  throw ConfigError("configuration key \"" + std::string(key) + "\" " + std::string(what));
}

// An Integer key that must be at least `minimum`.
std::int64_t AtLeast(const Snapshot& snapshot, std::string_view key, std::int64_t minimum) {
  const std::int64_t value = snapshot.Integer(key).value_or(minimum);
  if (value < minimum) Bad(key, "must be at least " + std::to_string(minimum));
  return value;
}

std::size_t Count(const Snapshot& snapshot, std::string_view key) {
  return static_cast<std::size_t>(AtLeast(snapshot, key, 1));
}

std::chrono::milliseconds Seconds(const Snapshot& snapshot, std::string_view key) {
  const std::int64_t seconds = AtLeast(snapshot, key, 1);
  if (seconds > 24 * 3600) Bad(key, "must be at most 86400 seconds");
  return std::chrono::seconds(seconds);
}

bool IsIpLiteral(const std::string& address) {
  std::array<unsigned char, 16> bytes{};
  return ::inet_pton(AF_INET, address.c_str(), bytes.data()) == 1 ||
         ::inet_pton(AF_INET6, address.c_str(), bytes.data()) == 1;
}

std::filesystem::path PathMember(const Snapshot& snapshot, const nlohmann::json& value, const std::string& name) {
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) Bad(name, "must be a path text");
  const std::filesystem::path path(value.get<std::string>());
  return (path.is_absolute() ? path : snapshot.Folder() / path).lexically_normal();
}

Platform::Web::ListenerSettings ReadListener(const Snapshot& snapshot, const nlohmann::json& entry,
                                            std::size_t index) {
  const std::string prefix = "Listen[" + std::to_string(index) + "]";
  Platform::Web::ListenerSettings listener;
  for (const auto& [member, value] : entry.items()) {
    const std::string name = prefix + "." + member;
    if (member == "Address") {
      if (!value.is_string() || !IsIpLiteral(value.get<std::string>())) Bad(name, "must be an IPv4 or IPv6 literal");
      listener.Address = value.get<std::string>();
    } else if (member == "Port") {
      if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 65535) {
        Bad(name, "must be a whole number from 0 to 65535");
      }
      listener.Port = static_cast<std::uint16_t>(value.get<std::int64_t>());
    } else if (member == "Scheme") {
      if (value != "http" && value != "https") Bad(name, "must be \"http\" or \"https\"");
      listener.Scheme = value.get<std::string>();
    } else if (member == "Certificate") {
      listener.Certificate = PathMember(snapshot, value, name);
    } else if (member == "PrivateKey") {
      listener.PrivateKey = PathMember(snapshot, value, name);
    } else {
      Bad(name, "is not a listener setting (Address, Port, Scheme, Certificate, PrivateKey)");
    }
  }
  if (listener.Scheme == "https" && (listener.Certificate.empty() || listener.PrivateKey.empty())) {
    Bad(prefix, "is https and needs both Certificate and PrivateKey");
  }
  return listener;
}

void CheckMemcachedServer(const std::string& server) {
  const std::size_t colon = server.rfind(':');
  unsigned port = 0;
  const char* end = server.data() + server.size();
  const bool ok = colon != std::string::npos && colon > 0 && colon + 1 < server.size() &&
                  std::from_chars(server.data() + colon + 1, end, port).ptr == end && port >= 1 && port <= 65535;
  if (!ok) Bad("MemcachedServers", "must list \"host:port\" texts with ports 1-65535");
}

}  // namespace

AppSettings ReadAppSettings(const Snapshot& snapshot) {
  AppSettings settings;

  settings.DataFolder = *snapshot.Path("DataFolder");
  if (const auto upload = snapshot.Text(Web::Business::Configurations::UploadFolderKey);
      upload && !upload->empty() && !Web::Business::Configurations::IsUploadFolder(*upload)) {
    Bad(Web::Business::Configurations::UploadFolderKey, Web::Business::Configurations::UploadFolderRule);
  }
  settings.StaticFolder = snapshot.Path("StaticFolder").value_or(settings.DataFolder / "static");
  settings.LogConfig = snapshot.Path("LogConfig");

  const std::optional<std::string> connection = snapshot.Text("ConnectionString");
  if (!connection || connection->empty()) Bad("ConnectionString", "is missing");
  settings.ConnectionString = DataAccess::Utility::PubConstant::Resolve(*connection, settings.DataFolder);

  const nlohmann::json* listen = snapshot.Json("Listen");
  if (listen == nullptr || listen->empty()) Bad("Listen", "must list at least one listener");
  for (std::size_t i = 0; i < listen->size(); ++i) {
    settings.Server.Listeners.push_back(ReadListener(snapshot, (*listen)[i], i));
  }

  auto& server = settings.Server;
  server.IoThreads = Count(snapshot, "ServerIoThreads");
  server.WorkerThreads = Count(snapshot, "ServerWorkerThreads");
  server.QueueCapacity = Count(snapshot, "ServerQueueCapacity");
  server.MaxTargetBytes = Count(snapshot, "ServerMaxTargetBytes");
  server.MaxHeaderBytes = Count(snapshot, "ServerMaxHeaderBytes");
  server.MaxBodyBytes = Count(snapshot, "ServerMaxBodyBytes");
  server.HeaderReadTimeout = Seconds(snapshot, "ServerHeaderReadTimeout");
  server.BodyReadTimeout = Seconds(snapshot, "ServerBodyReadTimeout");
  server.IdleTimeout = Seconds(snapshot, "ServerIdleTimeout");
  server.WriteTimeout = Seconds(snapshot, "ServerWriteTimeout");
  server.BodyBudgetBytes = Count(snapshot, "ServerBodyBudgetBytes");
  server.StopTimeout = std::chrono::seconds(10);
  server.Sessions.IdleTimeout = std::chrono::minutes(AtLeast(snapshot, "SessionIdleMinutes", 1));
  server.Sessions.MaxSessions = Count(snapshot, "SessionMaxCount");

  settings.Background.Threads = Count(snapshot, "BackgroundThreads");
  settings.Background.QueueCapacity = Count(snapshot, "BackgroundQueueCapacity");
  settings.FetchThreads = Count(snapshot, "FetchThreads");

  settings.Memcache.Servers = snapshot.TextList("MemcachedServers").value_or(std::vector<std::string>{});
  for (const std::string& entry : settings.Memcache.Servers) CheckMemcachedServer(entry);
  settings.Memcache.InProcessMaxBytes = Count(snapshot, "MemcachedInProcessMaxBytes");
  settings.HotCopyBytes = static_cast<std::size_t>(AtLeast(snapshot, "HotCopyBytes", 0));

  auto& http = settings.Http;
  http.ConnectTimeout = Seconds(snapshot, "HttpConnectTimeout");
  http.TotalTimeout = Seconds(snapshot, "HttpTimeout");
  http.MaxBodyBytes = Count(snapshot, "HttpMaxBodyBytes");
  if (const nlohmann::json* overrides = snapshot.Json("ResolveOverrides")) {
    for (const auto& [from, to] : overrides->items()) {
      if (!to.is_string()) Bad("ResolveOverrides", "must map \"host:port\" to \"address:port\" texts");
      http.ResolveOverrides[from] = to.get<std::string>();
    }
  }
  http.AllowPrivateTargets = snapshot.Boolean("AllowPrivateTargets").value_or(false);
  try {
    http.Validate();
  } catch (const Network::HttpException&) {
    Bad("ResolveOverrides", "must map \"host:port\" to \"IP-literal:port\" texts with ports 1-65535");
  }

  auto& outside = settings.Outside;
  const auto text = [&](std::string_view key) { return snapshot.Text(key).value_or(std::string()); };
  outside.CnzzCompanionAddress = text("CnzzCompanionAddress");
  outside.CnzzCounterAddress = text("CnzzCounterAddress");
  outside.CnzzKey = text("CnzzKey");
  outside.CnzzAccountId = text("CnzzAccountId");
  outside.BaiduSiteKey = text("BaiduSiteKey");
  outside.NewsAddress = text("NewsAddress");
  outside.BugsAddress = text("BugsAddress");
  outside.HelpAddress = text("HelpAddress");
  outside.NoticeAddress = text("NoticeAddress");
  return settings;
}

}  // namespace Quon::Plenthor::App
