#include "quon/network/http_client_settings.hpp"

#include "quon/network/http.hpp"
#include "quon/platform/config/configuration.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Network {
namespace {

TEST(HttpClientSettingsTest, BadValuesNameThemselves) {
  const auto tryWith = [](auto change) -> std::string {
    HttpClientSettings settings;
    change(settings);
    try {
      settings.Validate();
    } catch (const HttpException& e) {
      EXPECT_EQ(e.Kind(), HttpErrorKind::Settings);
      return e.what();
    }
    return "";
  };
  EXPECT_EQ(tryWith([](HttpClientSettings&) {}), "");
  EXPECT_NE(tryWith([](HttpClientSettings& s) { s.ConnectTimeout = std::chrono::milliseconds(0); })
                .find("ConnectTimeout"),
            std::string::npos);
  EXPECT_NE(tryWith([](HttpClientSettings& s) { s.TotalTimeout = std::chrono::milliseconds(-1); }).find("TotalTimeout"),
            std::string::npos);
  EXPECT_NE(tryWith([](HttpClientSettings& s) { s.MaxBodyBytes = 0; }).find("MaxBodyBytes"), std::string::npos);

  const struct {
    const char *from, *to;
    bool good;
  } overrides[] = {
      {"www.target.test:80", "127.0.0.1:8081", true},
      {"www.target.test:443", "[::1]:8443", true},
      {"10.0.0.1:80", "127.0.0.1:80", true},
      {"www.target.test", "127.0.0.1:8081", false},       // no port
      {"www.target.test:0", "127.0.0.1:8081", false},     // port out of range
      {"www.target.test:80", "localhost:8081", false},    // not an IP literal
      {"www.target.test:80", "::1:8081", false},          // IPv6 without brackets
      {"www.target.test:80", "127.0.0.1:70000", false},
      {"www.target.test:80", "127.0.0.1", false},
      {"bad host:80", "127.0.0.1:80", false},
      {"a.test:80:b", "127.0.0.1:80", false},
  };
  for (const auto& o : overrides) {
    const std::string message =
        tryWith([&](HttpClientSettings& s) { s.ResolveOverrides[o.from] = o.to; });
    if (o.good) {
      EXPECT_EQ(message, "") << o.from << " " << o.to;
    } else {
      EXPECT_NE(message.find(std::string("ResolveOverrides entry \"") + o.from + "\""), std::string::npos)
          << o.from << " " << o.to << ": " << message;
    }
  }
}

TEST(HttpClientSettingsTest, RefusedSettingsLeaveTheCurrentOnes) {
  HttpClientSettings settings;
  settings.MaxBodyBytes = 1234;
  Http::Configure(settings);
  settings.MaxBodyBytes = 0;
  EXPECT_THROW(Http::Configure(settings), HttpException);
  EXPECT_EQ(Http::Settings()->MaxBodyBytes, 1234u);
  const auto snapshot = Http::Settings();
  Http::Configure({});
  EXPECT_EQ(snapshot->MaxBodyBytes, 1234u);  // a fetch under way keeps the set it started with
  EXPECT_EQ(Http::Settings()->MaxBodyBytes, 16u * 1024u * 1024u);
}

TEST(HttpClientSettingsTest, ConfigurationKeysDefaultToTheSettingsDefaults) {
  using namespace Platform::Config;
  const Snapshot snapshot(nlohmann::json::object(), "/");
  const HttpClientSettings defaults;
  EXPECT_EQ(snapshot.Integer("HttpConnectTimeout"),
            std::chrono::duration_cast<std::chrono::seconds>(defaults.ConnectTimeout).count());
  EXPECT_EQ(snapshot.Integer("HttpTimeout"), std::chrono::duration_cast<std::chrono::seconds>(defaults.TotalTimeout).count());
  EXPECT_EQ(snapshot.Integer("HttpMaxBodyBytes"), static_cast<std::int64_t>(defaults.MaxBodyBytes));
  ASSERT_NE(snapshot.Json("ResolveOverrides"), nullptr);
  EXPECT_EQ(*snapshot.Json("ResolveOverrides"), nlohmann::json::object());

  const Snapshot set(nlohmann::json{{"ResolveOverrides", {{"www.target.test:80", "127.0.0.1:8081"}}}}, "/");
  EXPECT_EQ(set.Json("ResolveOverrides")->at("www.target.test:80"), "127.0.0.1:8081");
}

}  // namespace
}  // namespace Quon::Plenthor::Network
