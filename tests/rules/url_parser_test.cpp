#include "quon/rules/url_parser.hpp"

#include <gtest/gtest.h>

#include <random>

namespace Quon::Plenthor::RulesEngine {
namespace {

using Platform::Uri::UriFormatException;

// Self site http://www.example.net (work mode 0) mirroring
// http://www.example.com, which has the cache server static.example and the
// multi site (5, example.org).
class UrlParserTest : public ::testing::Test {
 protected:
  UrlParserTest() {
    self_.ChildDomain = "www";
    self_.RootDomain = "example.net";
    target_.ChildDomain = "www";
    target_.RootDomain = "example.com";
    target_.CacheServer.push_back("static.example");
    target_.MultiSite.push_back({5, "example.org"});
  }

  std::string Site(std::string_view url) { return UrlParser::ConvertToSiteUrl(url, self_, target_, "html"); }
  std::string Raw(std::string_view url) { return UrlParser::ConvertToRawUrl(url, self_, target_, "html"); }

  SiteInfo self_;
  SiteInfo target_;
};

TEST_F(UrlParserTest, WorkedExamplesMapBothWays) {
  struct {
    std::string_view target, self;
  } const cases[] = {
      {"http://www.example.com/news/list.aspx?id=12", "http://www.example.net/news/bGlzdC5hc3B4P2lkPTEy.html"},
      {"http://bbs.example.com/forum/", "http://www.example.net/cdm/bbs/0/80/forum/"},
      {"http://a.b.example.com/x/index.php", "http://www.example.net/cdm/a_b/0/80/x/aW5kZXgucGhw.html"},
      {"https://example.com/about.htm", "http://www.example.net/cdm/default_/1/443/YWJvdXQuaHRt.html"},
      {"http://static.example:8080/js/", "http://www.example.net/cache/static_example/0/8080/js/.html"},
      {"http://news.example.org/a/b.html", "http://www.example.net/multi/news_5/0/80/a/Yi5odG1s.html"},
      {"http://example.org/", "http://www.example.net/multi/default__5/0/80/.html"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Site(c.target), c.self) << c.target;
    EXPECT_EQ(Raw(c.self), c.target) << c.self;
  }
}

TEST_F(UrlParserTest, ConvertToRawUrl) {
  struct {
    std::string_view url, raw;
  } const cases[] = {
      {"http://www.example.net/news/bGlzdC5hc3B4P2lkPTEy.html?page=2",
       "http://www.example.com/news/list.aspx?id=12&page=2"},
      {"http://www.example.net/news/YS5odG1s.html?page=2", "http://www.example.com/news/a.html?page=2"},
      // Valid Base64 but no UTF-8 text: stays a name of the target site.
      {"http://www.example.net/news/home.html", "http://www.example.com/news/home.html"},
      {"http://www.example.net/news/list.html?x=1", "http://www.example.com/news/list.html?x=1"},
      {"http://www.example.net/a.js", "http://www.example.com/a.js"},
      {"http://www.example.net/", "http://www.example.com/"},
      // Prefixes that do not qualify stay in the folder under the target.
      {"http://www.example.net/cache/127_0_0_1/0/8080/admin", "http://www.example.com/cache/127_0_0_1/0/8080/admin"},
      {"http://www.example.net/cdm/www/0/6379/", "http://www.example.com/cdm/www/0/6379/"},
      {"http://www.example.net/cdm/a%3F/0/80/", "http://www.example.com/cdm/a%3F/0/80/"},
      {"http://www.example.net/multi/news_99/0/80/", "http://www.example.com/multi/news_99/0/80/"},
      {"http://www.example.net/cdm/bbs/2/80/", "http://www.example.com/cdm/bbs/2/80/"},
      {"http://www.example.net/cdm/bbs/0/0/", "http://www.example.com/cdm/bbs/0/0/"},
      {"http://www.example.net/cdm/bbs/0/99999/", "http://www.example.com/cdm/bbs/0/99999/"},
      {"http://www.example.net/cdm/bbs/0/x/", "http://www.example.com/cdm/bbs/0/x/"},
      {"http://www.example.net/cdm/bbs/0/", "http://www.example.com/cdm/bbs/0/"},
      {"http://www.example.net/cdm//0/80/", "http://www.example.com/cdm//0/80/"},
      {"http://www.example.net/cache/evilstatic_example/0/80/", "http://www.example.com/cache/evilstatic_example/0/80/"},
      {"http://www.example.net/multi/x__5/0/80/", "http://www.example.com/multi/x__5/0/80/"},
      {"http://www.example.net/cdm/bbs/ftp/21/", "http://www.example.com/cdm/bbs/ftp/21/"},
      // Sound prefixes.
      {"http://www.example.net/CDM/bbs/0/80/x/", "http://bbs.example.com/x/"},
      {"http://www.example.net/cdm/bbs/0/80", "http://bbs.example.com/"},  // ends after the port field
      {"http://www.example.net/cdm/bbs/0/80?x=1", "http://bbs.example.com/?x=1"},
      {"http://www.example.net/cdm/default_/1/443/", "https://example.com/"},
      {"http://www.example.net/cache/sub_static_example/1/443/x/", "https://sub.static.example/x/"},
      {"http://www.example.net/cache/static_example/0/8080/js/a.js", "http://static.example:8080/js/a.js"},
      {"http://www.example.net/multi/a_b_5/1/443/", "https://a.b.example.org/"},
      // Other hosts come back trimmed and otherwise unchanged.
      {"http://other.test/a.html", "http://other.test/a.html"},
      {"  http://other.test/cdm/x/0/80/%zz  ", "http://other.test/cdm/x/0/80/%zz"},
      {"https://www.example.com/news/x.html", "https://www.example.com/news/x.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(Raw(c.url), c.raw) << c.url;
}

TEST_F(UrlParserTest, DecodedNamesNeverLeaveTheTargetHostOrArriveRaw) {
  struct {
    std::string_view name, raw;
  } const cases[] = {
      {"../../etc/passwd?a b", "http://www.example.com/etc/passwd?a%20b"},
      {"x.html#frag", "http://www.example.com/news/x.html"},
      {"\\\\evil.example/x", "http://www.example.com/news///evil.example/x"},
      {"@evil.example/x", "http://www.example.com/news/@evil.example/x"},
      {"a\r\nHost: evil.example", "http://www.example.com/news/aHost:%20evil.example"},
      {"\xE4\xB8\xAD.html", "http://www.example.com/news/%E4%B8%AD.html"},
  };
  for (const auto& c : cases) {
    const std::string url = "http://www.example.net/news/" + UrlParser::EncryptString(c.name) + ".html";
    EXPECT_EQ(Raw(url), c.raw) << c.name;
  }
}

// Whatever path a visitor sends, the reverse mapping yields only addresses
// the site may fetch: prefixes naming other hosts or ports never take effect.
TEST_F(UrlParserTest, ReverseMappingOfAnyPathStaysOnMirroredHosts) {
  const std::string evil[] = {"http://127.0.0.1:6379/", "//evil.example/", "@evil.example", "\\\\evil.example\\x",
                              "../../../x", "a\r\nHost: evil", "x#y", "%2e%2e/"};
  std::vector<std::string> segments = {"cdm", "cache", "multi", "CDM", "0", "1", "2", "80", "443", "8080", "6379",
                                       "0x50", "65536", "default_", "default__5", "news_5", "x__5", "static_example",
                                       "sub_static_example", "127_0_0_1", "evil_example", "a%3F", "..", "%2e%2e",
                                       "\\", "@", "a?b", "a.html", "", "x.y"};
  for (const auto& e : evil) segments.push_back(UrlParser::EncryptString(e) + ".html");
  std::mt19937 random(20240501);
  for (int round = 0; round < 3000; ++round) {
    std::string url = "http://www.example.net";
    const int count = 1 + static_cast<int>(random() % 7);
    for (int i = 0; i < count; ++i) url += "/" + segments[random() % segments.size()];
    if (random() % 4 == 0) url += "?q=" + segments[random() % segments.size()];
    const std::string raw = Raw(url);
    EXPECT_TRUE(UrlParser::IsMirroredUrl(raw, target_, true)) << url << " -> " << raw;
    EXPECT_EQ(raw.find_first_of(" \r\n\t#"), std::string::npos) << raw;
    EXPECT_EQ(raw.substr(0, raw.find('?')).find('\\'), std::string::npos) << raw;
  }
}

TEST_F(UrlParserTest, WorkModes) {
  self_.WorkMode = 2;
  EXPECT_EQ(Site("http://www.example.com/news/list.aspx?id=12"), "http://www.example.net/news/list.aspx?id=12");
  EXPECT_EQ(Raw("http://www.example.net/news/list.aspx?id=12"), "http://www.example.com/news/list.aspx?id=12");
  EXPECT_EQ(Site("http://bbs.example.com/a/b.php?x=1"), "http://www.example.net/cdm/bbs/0/80/a/b.php?x=1");
  self_.WorkMode = 1;
  EXPECT_EQ(Site("http://www.example.com/news/list.aspx?id=12"), "http://www.example.net/news/");
  EXPECT_EQ(Raw("http://www.example.net/news/bGlzdC5hc3B4P2lkPTEy.html"),
            "http://www.example.com/news/bGlzdC5hc3B4P2lkPTEy.html");
}

TEST_F(UrlParserTest, ConvertToSiteUrlEdges) {
  struct {
    std::string_view target, self;
  } const cases[] = {
      // Already a self-site URL: only trimmed and normalised.
      {" http://www.example.net/a.html?x=1&amp;y=2 ", "http://www.example.net/a.html?x=1&y=2"},
      // "&amp;" in an attribute value stands for "&".
      {"http://www.example.com/list.aspx?a=1&amp;b=2",
       "http://www.example.net/bGlzdC5hc3B4P2E9MSZiPTI~.html"},
      // Fragments never survive.
      {"http://www.example.com/a/b.html#top", "http://www.example.net/a/Yi5odG1s.html"},
      // A root folder under the root domain gets no token; a cache or multi root does.
      {"http://www.example.com/news/", "http://www.example.net/news/"},
      {"http://static.example/", "http://www.example.net/cache/static_example/0/80/.html"},
      {"https://static.example/", "http://www.example.net/cache/static_example/1/443/.html"},
      // Foreign: the self base and the folder only.
      {"http://other.test/a/b.html?x=1", "http://www.example.net/a/"},
      {"http://notexample.com/a/b.html", "http://www.example.net/a/"},
      // Another scheme's protocol tag is its name.
      {"ftp://static.example/pub/", "http://www.example.net/cache/static_example/ftp/21/pub/.html"},
      // The target's own host on another port is a child-domain origin.
      {"http://www.example.com:8080/", "http://www.example.net/cdm/www/0/8080/"},
  };
  for (const auto& c : cases) EXPECT_EQ(Site(c.target), c.self) << c.target;
  EXPECT_EQ(Raw("http://www.example.net/cache/static_example/0/80/.html"), "http://static.example/");
  EXPECT_EQ(Raw("http://www.example.net/a/Yi5odG1s.html#top"), "http://www.example.com/a/b.html");
}

TEST_F(UrlParserTest, LongTokensAreSplitAndJoinedAgain) {
  const std::string longQuery = "http://www.example.com/a/list.aspx?q=" + std::string(200, 'x');
  const std::string site = Site(longQuery);
  EXPECT_NE(site.find("/DE_LI_MIT_ER"), std::string::npos);
  EXPECT_EQ(Raw(site), longQuery);

  const std::string t(230, 't');
  struct {
    std::string text, delimited;
  } const cases[] = {
      {std::string(100, 'a'), std::string(100, 'a')},
      {std::string(101, 'a'), std::string(100, 'a') + "/DE_LI_MIT_ER" + "a"},
      {t, t.substr(0, 100) + "/DE_LI_MIT_ER" + t.substr(100, 100) + "/DE_LI_MIT_ER" + t.substr(200)},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UrlParser::AddDelimiterToLongUrl(c.text), c.delimited) << c.text.size();
    EXPECT_EQ(UrlParser::DeleteDelimiterFromLongUrl(c.delimited), c.text) << c.text.size();
  }
}

TEST_F(UrlParserTest, RoundTripsEveryMappedUrl) {
  for (std::string_view url : {
           "http://www.example.com/", "http://www.example.com/a/b/c.html?x=1&y=%E4%B8%AD",
           "http://bbs.example.com/%E4%B8%AD/x?", "https://a-b.example.com:8443/p?q#f",
           "http://static.example/css/site.css?v=3", "https://news.example.org/", "http://x.y.example.org/z",
           "http://www.example.com/a%2Fb.html?q=a%26b"}) {
    const std::string expected = [&] {
      const auto uri = Platform::Uri::Uri::Parse(url);
      return uri.Origin() + uri.PathAndQuery();
    }();
    if (expected == "https://a-b.example.com:8443/p?q") {
      // The port is neither the target's nor the default: refused on the way back.
      EXPECT_EQ(Raw(Site(url)), "http://www.example.com/cdm/a-b/1/8443/p?q") << url;
      continue;
    }
    EXPECT_EQ(Raw(Site(url)), expected) << url;
  }
}

TEST_F(UrlParserTest, Predicates) {
  struct {
    std::string_view url;
    bool sameRoot, child, cache, multi;
  } const cases[] = {
      {"http://www.example.com/", true, false, false, false},
      {"https://www.example.com/", true, true, false, false},  // the other scheme
      {"http://www.example.com:81/", true, true, false, false},
      {"http://WWW.EXAMPLE.COM/", true, false, false, false},
      {"http://example.com/", true, true, false, false},
      {"http://notexample.com/", false, true, false, false},
      {"http://static.example/", false, true, true, false},
      {"http://img.static.example/", false, true, true, false},
      {"http://evilstatic.example/", false, true, false, false},
      {"http://example.org/", false, true, false, true},
      {"http://a.example.org/", false, true, false, true},
      {"http://badexample.org/", false, true, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UrlParser::IsSameRootDomain(c.url, target_), c.sameRoot) << c.url;
    EXPECT_EQ(UrlParser::IsChildDomain(c.url, target_), c.child) << c.url;
    EXPECT_EQ(UrlParser::IsCacheServer(c.url, target_), c.cache) << c.url;
    EXPECT_EQ(UrlParser::IsMultiSite(c.url, target_), c.multi) << c.url;
  }
  MultiSitePair pair{9, "junk"};
  EXPECT_TRUE(UrlParser::IsMultiSite("http://a.example.org/", target_, pair));
  EXPECT_EQ(pair, (MultiSitePair{5, "example.org"}));
  EXPECT_FALSE(UrlParser::IsMultiSite("http://a.example.net/", target_, pair));
  EXPECT_EQ(pair, MultiSitePair{});
  EXPECT_THROW(UrlParser::IsMultiSite("no url", target_, pair), UriFormatException);
}

TEST_F(UrlParserTest, SameDomainAndFolders) {
  struct {
    std::string_view url1, url2;
    bool same;
  } const cases[] = {
      {"http://www.example.com/", "http://example.com/", true},
      {"http://example.com/", "http://www.example.com/", false},
      {"http://www.example.com/", "http://www.example.com:8080/", false},
      {"http://www.example.com/", "https://www.example.com/", false},
      {"http://wwwexample.com/", "http://example.com/", true},  // no label boundary check
  };
  for (const auto& c : cases) EXPECT_EQ(UrlParser::IsSameDomain(c.url1, c.url2), c.same) << c.url1 << " " << c.url2;

  struct {
    std::string_view url;
    bool root;
    int k;
  } const folders[] = {
      {"http://x/", true, 0},          {"http://x/a/", true, 2},        {"http://x/a/b", false, 2},
      {"http://x/a/?q", false, 2},     {"http://x/a?b/c", false, 0},    {"http://x", true, 0},
  };
  for (const auto& c : folders) {
    EXPECT_EQ(UrlParser::IsRootFolder(c.url), c.root) << c.url;
    EXPECT_EQ(UrlParser::GetContentStartIndex(Platform::Uri::Uri::Parse(c.url)), c.k) << c.url;
  }
}

TEST_F(UrlParserTest, Extensions) {
  struct {
    std::string_view url, extension;
    bool image, js, css;
  } const cases[] = {
      {"http://www.example.com/a.b/c", "", false, false, false},
      {"http://www.example.com/a/b.HTML?x=1.2", "HTML", false, false, false},
      {"http://www.example.com/a/b.JPG", "JPG", true, false, false},
      {"http://www.example.com/a/b.svg?x", "svg", true, false, false},
      {"http://www.example.com/a/b.webp", "webp", true, false, false},
      {"http://www.example.com/a/b.Js", "Js", false, true, false},
      {"http://www.example.com/a/b.min.css", "css", false, false, true},
      {"http://www.example.com/a/", "", false, false, false},
      {"not a url.jpg", "", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UrlParser::GetExtensionName(c.url), c.extension) << c.url;
    EXPECT_EQ(UrlParser::IsImageType(c.url), c.image) << c.url;
    EXPECT_EQ(UrlParser::IsJSType(c.url), c.js) << c.url;
    EXPECT_EQ(UrlParser::IsCSSType(c.url), c.css) << c.url;
  }
}

TEST_F(UrlParserTest, FileNameCodec) {
  // Tokens from `printf '%s' TEXT | base64` with + / = written - _ ~.
  struct {
    std::string_view text, token;
  } const cases[] = {
      {"", ""},
      {"list.aspx?id=12", "bGlzdC5hc3B4P2lkPTEy"},
      {"a.js", "YS5qcw~~"},
      {"?\?>", "Pz8-"},
      {"?\?\?", "Pz8_"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "5Lit5paH"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UrlParser::EncryptString(c.text), c.token) << c.text;
    EXPECT_EQ(UrlParser::DecryptString(c.token), c.text) << c.token;
  }
  // Invalid UTF-8 is written as U+FFFD, so every token decodes again.
  EXPECT_EQ(UrlParser::DecryptString(UrlParser::EncryptString("a\xFF")), "a\xEF\xBF\xBD");
  for (std::string_view token : {"home", "news", "list", "YR~~", "Pz8", "a", "!!!!", "YS5qcw~", "~~~~"}) {
    EXPECT_THROW(UrlParser::DecryptString(token), UrlParserException) << token;
  }
}

TEST_F(UrlParserTest, IsUrlMatch) {
  struct {
    std::string_view url1, url2;
    bool exact, match;
  } const cases[] = {
      {"http://x/a?b#c", "http://u@X:80/a?b", true, true},
      {"http://x/%7e", "http://x/~", true, true},
      {"http://x/a", "http://x/b", true, false},
      {"bad", "bad", true, false},
      {"http://x/a", "bad", true, false},
      {"http://www.example.com/News/%E4%B8%AD.html", "news/\xE4\xB8\xAD", false, true},
      {"http://x/a%2Fb", "a/b", false, true},
      {"http://x/a#frag", "frag", false, false},
      {"not a url", "not", false, false},
      {"http://x/", "", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UrlParser::IsUrlMatch(c.url1, c.url2, c.exact), c.match) << c.url1 << " " << c.url2;
  }
}

TEST_F(UrlParserTest, IsValidUrlAndGetRawUrlByRefer) {
  struct {
    std::string_view url;
    int workMode;
    bool valid;
  } const cases[] = {
      {"http://www.example.net/news/", 0, true},
      {"http://www.example.net/news/index.html", 0, true},
      {"http://www.example.net/news/INDEX.HTML?x", 2, true},
      {"http://www.example.net/news/bGlzdC5hc3B4P2lkPTEy.html", 0, true},
      {"http://www.example.net/news/bGlzdC5hc3B4P2lkPTEy.html", 2, false},
      {"http://www.example.net/news/home.html", 0, false},
      {"http://www.example.net/news/list", 0, false},
      {"not a url", 0, false},
  };
  for (const auto& c : cases) {
    self_.WorkMode = c.workMode;
    EXPECT_EQ(UrlParser::IsValidUrl(c.url, self_, "html"), c.valid) << c.url;
  }
  self_.WorkMode = 0;
  const std::string refer = "http://www.example.net/news/bGlzdC5hc3B4P2lkPTEy.html";
  EXPECT_EQ(UrlParser::GetRawUrlByRefer("../img/a.png#x", refer, self_, target_, "html"),
            "http://www.example.com/img/a.png");
  EXPECT_EQ(UrlParser::GetRawUrlByRefer("?page=3", refer, self_, target_, "html"),
            "http://www.example.com/news/list.aspx?page=3");
  EXPECT_EQ(UrlParser::GetRawUrlByRefer("http://other.test/x", refer, self_, target_, "html"), "http://other.test/x");
}

TEST_F(UrlParserTest, IsMirroredUrl) {
  struct {
    std::string_view url;
    bool plain, pandomain;
  } const cases[] = {
      {"http://www.example.com/a", true, true},
      {"https://www.example.com/a", true, true},  // the scheme's default port
      {"http://www.example.com:8080/a", false, false},
      {"http://bbs.example.com/", false, true},
      {"http://example.com/", false, true},
      {"http://bbs.example.com:6379/", false, false},
      {"http://static.example:8080/js/", true, true},
      {"http://news.example.org/", true, true},
      {"http://news.example.org:6379/", false, false},
      {"http://evilexample.com/", false, false},
      {"http://127.0.0.1:6379/", false, false},
      {"ftp://www.example.com/", false, false},
      {"not a url", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UrlParser::IsMirroredUrl(c.url, target_, false), c.plain) << c.url;
    EXPECT_EQ(UrlParser::IsMirroredUrl(c.url, target_, true), c.pandomain) << c.url;
  }
}

TEST_F(UrlParserTest, TextThatIsNoUrlIsAnError) {
  EXPECT_THROW(Site("not a url"), UriFormatException);
  EXPECT_THROW(Raw("/relative/path.html"), UriFormatException);
  EXPECT_THROW(UrlParser::IsRootFolder("x"), UriFormatException);
  EXPECT_THROW(UrlParser::IsSameDomain("http://x/", "y"), UriFormatException);
  self_.RootDomain = "";
  self_.ChildDomain = "";
  EXPECT_THROW(Site("http://www.example.com/"), UriFormatException);
}

}  // namespace
}  // namespace Quon::Plenthor::RulesEngine
