#include "quon/rules/site_info.hpp"

#include <gtest/gtest.h>

#include "quon/rules/constants.hpp"

namespace Quon::Plenthor::RulesEngine {
namespace {

TEST(SiteInfoTest, UrlString) {
  struct {
    Protoco protoco;
    std::string_view childDomain, rootDomain;
    int port;
    std::string_view protocoString, urlString;
  } const cases[] = {
      {Protoco::Http, "www", "example.com", 80, "http://", "http://www.example.com"},
      {Protoco::Https, "", "example.com", 444, "https://", "https://example.com:444"},
      {Protoco::Https, "www", "example.com", 443, "https://", "https://www.example.com"},
      {Protoco::Http, "", "example.com", 443, "http://", "http://example.com:443"},
      {Protoco::Https, "a.b", "example.com", 80, "https://", "https://a.b.example.com:80"},
      // Any other value reads as http but has no default port.
      {static_cast<Protoco>(7), "", "example.com", 80, "http://", "http://example.com:80"},
  };
  for (const auto& c : cases) {
    SiteInfo site;
    site.Protoco = c.protoco;
    site.ChildDomain = c.childDomain;
    site.RootDomain = c.rootDomain;
    site.Port = c.port;
    EXPECT_EQ(site.ProtocoString(), c.protocoString) << c.urlString;
    EXPECT_EQ(site.UrlString(), c.urlString);
  }
}

TEST(SiteInfoTest, StartsWithEmptyLists) {
  const SiteInfo site;
  EXPECT_TRUE(site.CacheServer.empty());
  EXPECT_TRUE(site.MultiSite.empty());
  EXPECT_TRUE(site.ForbiddenDomain.empty());
  EXPECT_EQ(site.Protoco, Protoco::Http);
  EXPECT_EQ(static_cast<int>(Protoco::Https), 1);
}

TEST(ConstantsTest, ListsAndTexts) {
  EXPECT_EQ(Constants::ImageTypes.size(), 17u);
  for (auto type : Constants::ImageTypes) {
    for (char c : type) EXPECT_TRUE(c >= 'a' && c <= 'z') << type;
  }
  EXPECT_EQ(Constants::RegexSymbols.size(), 15u);
  EXPECT_EQ(Constants::RegexSymbols.front(), "\\");  // escaped first, so later escapes stay single
  for (auto symbol : Constants::RegexSymbols) EXPECT_EQ(symbol.size(), 1u);
  EXPECT_EQ(Constants::EMPTY_CHILD_DOMAIN, "default_");
  EXPECT_EQ(Constants::QUERY_AND_MARK_ESCAPE, "&amp;");
  EXPECT_EQ(Constants::LINE_BREAKER, "\n");
  EXPECT_EQ(Constants::BACK_SLASH, "\\");
}

}  // namespace
}  // namespace Quon::Plenthor::RulesEngine
