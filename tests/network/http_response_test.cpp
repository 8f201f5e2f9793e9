#include "quon/network/http_response.hpp"

#include "quon/network/http.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Network {
namespace {

TEST(HttpResponseTest, ResponseTypeFromContentType) {
  const struct {
    const char* contentType;
    HttpResponseType type;
  } cases[] = {
      {"", HttpResponseType::Binary},
      {"TEXT/CSS", HttpResponseType::Css},
      {"text/css; charset=utf-8", HttpResponseType::Css},
      {"text/css ;charset=x", HttpResponseType::Text},  // the blank is part of the media type
      {"text/html ;charset=x", HttpResponseType::Text},
      {"text/javascript", HttpResponseType::Javascript},
      {"application/javascript", HttpResponseType::Javascript},
      {"application/x-javascript", HttpResponseType::Javascript},
      {"text/html", HttpResponseType::Html},
      {"Text/HTML; charset=gbk", HttpResponseType::Html},
      {"text/xml", HttpResponseType::Xml},
      {"text/plain", HttpResponseType::Text},
      {"text/", HttpResponseType::Text},
      {"application/xml", HttpResponseType::Binary},
      {"application/xhtml+xml", HttpResponseType::Binary},
      {"image/png", HttpResponseType::Binary},
      {" text/html", HttpResponseType::Binary},
  };
  for (const auto& c : cases) {
    HttpResponse response;
    response.ContentType = c.contentType;
    EXPECT_EQ(response.ResponseType(), c.type) << c.contentType;
  }
  EXPECT_EQ(static_cast<int>(HttpResponseType::Html), 0);
  EXPECT_EQ(static_cast<int>(HttpResponseType::Binary), 5);
}

TEST(HttpResponseTest, ResponseTypeFollowsEveryChange) {
  HttpResponse response;
  response.ContentType = "text/css";
  EXPECT_EQ(response.ResponseType(), HttpResponseType::Css);
  response.ContentType = "image/gif";
  EXPECT_EQ(response.ResponseType(), HttpResponseType::Binary);
}

TEST(HttpPresetsTest, ThreeBrowsersSharingOneLanguage) {
  const auto& presets = Http::HeaderPresets();
  const char* agents[] = {"Chrome/131.0.0.0", "Firefox/133.0", "Version/18.1 Safari"};
  for (std::size_t i = 0; i < presets.size(); ++i) {
    EXPECT_NE(presets[i].UserAgent.find(agents[i]), std::string::npos) << i;
    EXPECT_TRUE(presets[i].Referer.empty());
    ASSERT_TRUE(presets[i].Headers);
    EXPECT_EQ(*presets[i].Headers, (std::map<std::string, std::string>{{"Accept-Language", "zh-CN,zh;q=0.9,en;q=0.8"}}));
  }
  EXPECT_NE(presets[0].Accept, presets[1].Accept);
  EXPECT_EQ(presets[1].Accept, presets[2].Accept);
}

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

}  // namespace
}  // namespace Quon::Plenthor::Network
