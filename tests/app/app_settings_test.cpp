#include "quon/app/app_settings.hpp"

#include "quon/testing/temp_dir.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::App {
namespace {

using Platform::Config::ConfigError;
using Platform::Config::Snapshot;

AppSettings Read(const std::string& json, const std::filesystem::path& folder) {
  return ReadAppSettings(Snapshot(nlohmann::json::parse(json), folder));
}

TEST(AppSettingsTest, DefaultsOfAMinimalFile) {
  const std::filesystem::path folder = "/srv/quon/etc";
  const AppSettings settings = Read(R"({"ConnectionString": "sqlite:quon.db"})", folder);
  EXPECT_EQ(settings.DataFolder, "/srv/quon/var");
  EXPECT_EQ(settings.StaticFolder, "/srv/quon/var/static");
  EXPECT_EQ(settings.ConnectionString, "sqlite:/srv/quon/var/quon.db");
  EXPECT_FALSE(settings.LogConfig.has_value());
  ASSERT_EQ(settings.Server.Listeners.size(), 1u);
  EXPECT_EQ(settings.Server.Listeners[0].Address, "127.0.0.1");
  EXPECT_EQ(settings.Server.Listeners[0].Port, 8080);
  EXPECT_EQ(settings.Server.Listeners[0].Scheme, "http");
  const Platform::Web::ServerSettings platform;
  EXPECT_EQ(settings.Server.WorkerThreads, platform.WorkerThreads);
  EXPECT_EQ(settings.Server.QueueCapacity, platform.QueueCapacity);
  EXPECT_EQ(settings.Server.MaxTargetBytes, 8u * 1024);
  EXPECT_EQ(settings.Server.MaxHeaderBytes, 16u * 1024);
  EXPECT_EQ(settings.Server.MaxBodyBytes, 8u * 1024 * 1024);
  EXPECT_EQ(settings.Server.HeaderReadTimeout, std::chrono::seconds(30));
  EXPECT_EQ(settings.Server.IdleTimeout, std::chrono::seconds(60));
  EXPECT_EQ(settings.Server.StopTimeout, std::chrono::seconds(10));
  EXPECT_TRUE(settings.Memcache.Servers.empty());  // the in-process store
  EXPECT_EQ(settings.Http.ConnectTimeout, std::chrono::seconds(10));
  EXPECT_EQ(settings.Http.TotalTimeout, std::chrono::seconds(30));
  EXPECT_TRUE(settings.Outside.NewsAddress.empty());
}

TEST(AppSettingsTest, ReadsEveryStartUpKey) {
  const AppSettings settings = Read(R"({
    "ConnectionString": "postgresql:///quon",
    "DataFolder": "data", "StaticFolder": "/var/cache/quon", "LogConfig": "log.xml",
    "Listen": [{"Address": "::1", "Port": 0},
               {"Address": "0.0.0.0", "Port": 8443, "Scheme": "https", "Certificate": "tls/cert.pem",
                "PrivateKey": "/keys/key.pem"}],
    "ServerWorkerThreads": 4, "ServerQueueCapacity": 8, "ServerMaxBodyBytes": 1024, "ServerIdleTimeout": 5,
    "MemcachedServers": ["127.0.0.1:11211", "cache.internal:11212"], "MemcachedInProcessMaxBytes": 4096,
    "HttpTimeout": 7, "ResolveOverrides": {"www.target.test:80": "127.0.0.1:9000"},
    "NewsAddress": "https://news.example/feed"
  })", "/srv/etc");
  EXPECT_EQ(settings.DataFolder, "/srv/etc/data");
  EXPECT_EQ(settings.StaticFolder, "/var/cache/quon");
  EXPECT_EQ(settings.LogConfig, std::filesystem::path("/srv/etc/log.xml"));
  EXPECT_EQ(settings.ConnectionString, "postgresql:///quon");
  ASSERT_EQ(settings.Server.Listeners.size(), 2u);
  EXPECT_EQ(settings.Server.Listeners[0].Address, "::1");
  EXPECT_EQ(settings.Server.Listeners[0].Port, 0);
  EXPECT_EQ(settings.Server.Listeners[1].Certificate, "/srv/etc/tls/cert.pem");
  EXPECT_EQ(settings.Server.Listeners[1].PrivateKey, "/keys/key.pem");
  EXPECT_EQ(settings.Server.WorkerThreads, 4u);
  EXPECT_EQ(settings.Server.QueueCapacity, 8u);
  EXPECT_EQ(settings.Server.MaxBodyBytes, 1024u);
  EXPECT_EQ(settings.Server.IdleTimeout, std::chrono::seconds(5));
  EXPECT_EQ(settings.Memcache.Servers.size(), 2u);
  EXPECT_EQ(settings.Memcache.InProcessMaxBytes, 4096u);
  EXPECT_EQ(settings.Http.TotalTimeout, std::chrono::seconds(7));
  EXPECT_EQ(settings.Http.ResolveOverrides.at("www.target.test:80"), "127.0.0.1:9000");
  EXPECT_EQ(settings.Outside.NewsAddress, "https://news.example/feed");
}

TEST(AppSettingsTest, BadValuesNameTheirKey) {
  struct {
    const char* json;
    const char* key;
  } const cases[] = {
      {R"({})", "\"ConnectionString\""},
      {R"({"ConnectionString": "mysql://x"})", "\"ConnectionString\""},
      {R"({"ConnectionString": "sqlite:q", "Nope": 1})", "\"Nope\""},
      {R"({"ConnectionString": "sqlite:q", "Listen": ["127.0.0.1:8080"]})", "\"Listen\""},
      {R"({"ConnectionString": "sqlite:q", "Listen": "127.0.0.1:8080"})", "\"Listen\""},
      {R"({"ConnectionString": "sqlite:q", "Listen": []})", "\"Listen\""},
      {R"({"ConnectionString": "sqlite:q", "Listen": [{"Address": "localhost"}]})", "\"Listen[0].Address\""},
      {R"({"ConnectionString": "sqlite:q", "Listen": [{}, {"Port": 65536}]})", "\"Listen[1].Port\""},
      {R"({"ConnectionString": "sqlite:q", "Listen": [{"Port": "80"}]})", "\"Listen[0].Port\""},
      {R"({"ConnectionString": "sqlite:q", "Listen": [{"Scheme": "ftp"}]})", "\"Listen[0].Scheme\""},
      {R"({"ConnectionString": "sqlite:q", "Listen": [{"Scheme": "https"}]})", "\"Listen[0]\""},
      {R"({"ConnectionString": "sqlite:q", "Listen": [{"Host": "x"}]})", "\"Listen[0].Host\""},
      {R"({"ConnectionString": "sqlite:q", "ServerWorkerThreads": 0})", "\"ServerWorkerThreads\""},
      {R"({"ConnectionString": "sqlite:q", "ServerIdleTimeout": 0})", "\"ServerIdleTimeout\""},
      {R"({"ConnectionString": "sqlite:q", "ServerMaxTargetBytes": "8 KiB"})", "\"ServerMaxTargetBytes\""},
      {R"({"ConnectionString": "sqlite:q", "MemcachedServers": ["localhost"]})", "\"MemcachedServers\""},
      {R"({"ConnectionString": "sqlite:q", "MemcachedServers": "127.0.0.1:11211"})", "\"MemcachedServers\""},
      {R"({"ConnectionString": "sqlite:q", "ResolveOverrides": {"a.test:80": "a.test:80"}})",
       "\"ResolveOverrides\""},
      {R"({"ConnectionString": "sqlite:q", "HttpTimeout": -1})", "\"HttpTimeout\""},
      {R"({"ConnectionString": "sqlite:q", "UploadFolder": "upload"})", "\"UploadFolder\""},
      {R"({"ConnectionString": "sqlite:q", "UploadFolder": "/a/../b/"})", "\"UploadFolder\""},
  };
  for (const auto& c : cases) {
    try {
      Read(c.json, "/srv/etc");
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const ConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << c.json << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace Quon::Plenthor::App
