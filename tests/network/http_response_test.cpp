/*
 * Checks how a response's content type is turned into an HttpResponseType and what the built-in
 * header presets hold. The type tests set ContentType on a plain HttpResponse and read
 * ResponseType() back, so no request is made. The preset test walks the list from
 * Http::HeaderPresets() and compares its entries by position.
 */
#include "quon/network/http_response.hpp"

#include "quon/network/http.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Network {
namespace {

TEST(HttpResponseTest, ResponseTypeFromContentType) {
  // Letter case is ignored and the part before ';' must match exactly. Other text/ types give
  // Text; whatever does not begin with "text/" gives Binary, apart from the two application
  // JavaScript names.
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
  // The numbers themselves are fixed here, so reordering the enum fails even though the code still
  // compiles.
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
  // The index pairs a preset with its browser, so the order of the presets matters, and agents
  // needs an entry for each of them.
  for (std::size_t i = 0; i < presets.size(); ++i) {
    EXPECT_NE(presets[i].UserAgent.find(agents[i]), std::string::npos) << i;
    EXPECT_TRUE(presets[i].Referer.empty());
    ASSERT_TRUE(presets[i].Headers);
    EXPECT_EQ(*presets[i].Headers, (std::map<std::string, std::string>{{"Accept-Language", "zh-CN,zh;q=0.9,en;q=0.8"}}));
  }
  EXPECT_NE(presets[0].Accept, presets[1].Accept);
  EXPECT_EQ(presets[1].Accept, presets[2].Accept);
}

}  // namespace
}  // namespace Quon::Plenthor::Network
