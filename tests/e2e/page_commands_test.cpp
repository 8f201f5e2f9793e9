// Page commands and article pages through the whole server: two sites that
// mirror www.target.test, keyword boards from kw.source.test, content
// extraction from data.source.test (both fake hosts on 127.0.0.1, counting
// what they are asked), articles in the site's database and the test
// memcached.
#include "mirror_installation.hpp"
#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/testing/http_test_server.hpp"
#include "quon/testing/services.hpp"
#include "quon/testing/site_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace Quon::Plenthor {
namespace {

using Testing::HttpAnswer;
using Testing::HttpTestRequest;
using Testing::HttpTestResponse;

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

HttpTestResponse Html(std::string body, int status = 200) {
  return HttpTestResponse::Text(status, std::move(body), "text/html; charset=utf-8");
}

std::string Page(std::string_view body) { return "<html><head><title>T</title></head><body>" + std::string(body) + "</body></html>"; }

class PageCommandsServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUON_REQUIRE_SERVICE(Testing::FindMemcached(), memcached_);
    target_.SetHandler([](const HttpTestRequest& request) {
      if (request.Target == "/") return Html(Page("<p>[*ContentExtract<5,0,0,a&b=c/../x>*]</p>"));
      if (request.Target == "/down.html") return Html(Page("<p>[*ContentExtract<5,0,0,down>*]</p>"));
      if (request.Target == "/empty.html") return Html(Page("<p>[*ContentExtract<5,0,0,empty>*]</p>"));
      return Html(Page("plain"), 404);
    });
    sources_.SetHandler([](const HttpTestRequest& request) {
      const std::string host = request.Header("Host").value_or("");
      if (host.starts_with("kw.source.test") && request.Target == "/hot.html") {
        return Html("<html><body><ul class=\"hot\"><li>alpha</li><li>Tom&amp;Jerry</li><li>&lt;b&gt;x&lt;/b&gt;</li>"
                    "<li>beta</li><li>gamma</li><li>delta</li><li>epsilon</li><li>zeta</li></ul></body></html>");
      }
      if (host.starts_with("data.source.test") && request.Target.starts_with("/s?q=")) {
        const std::string q = request.Target.substr(5);
        if (q == "down") return Html("down", 500);
        if (q == "empty") return Html("<ul></ul>");
        return Html("<ul><li><b>" + q + "</b></li><li><i>no field</i></li></ul>");
      }
      return Html("none", 404);
    });
    const std::string q = std::to_string(target_.Port());
    const std::string s = std::to_string(sources_.Port());
    site_.Start(memcached_, [&](std::uint16_t) {
      return R"("HttpTimeout": 5, "ResolveOverrides": {"www.target.test:)" + q + R"(": "127.0.0.1:)" + q +
             R"(", "kw.source.test:)" + s + R"(": "127.0.0.1:)" + s + R"(", "data.source.test:)" + s +
             R"(": "127.0.0.1:)" + s + R"("})";
    });
    if (HasFatalFailure()) return;
    memcache_ = Platform::Memcache::MemcacheClient::Create({.Servers = {memcached_}});
    const std::string p = std::to_string(site_.Port());
    for (const char* host : {"www.mirror.test", "shop.mirror.test"}) {
      memcache_->Remove("SiteUrl_http://" + std::string(host) + ":" + p);
    }
    for (int article = 1; article <= 4; ++article) {
      for (const char* suffix : {"", "_SiteId"}) memcache_->Remove("Article_" + A(article) + "_11" + suffix);
    }
    const std::string kw = "http://kw.source.test:" + s + "/hot.html";
    const auto site = [&](int offset, const std::string& label, const std::string& bodyCode) {
      Testing::SiteBuilder(site_.ConnectionString())
          .Id(id_ + offset)
          .Port(site_.Port())
          .ChildDomain(label)
          .TargetPort(target_.Port())
          .WorkMode(0)
          .CacheExpireTime(60)
          .EnableStatisticalCode(false)
          .EnableBillboard(true)
          .BodyCode(bodyCode)
          .Add();
    };
    site(0, "www", "[*Billboard<1,5>*] [*Billboard<9>*] [*ContentExtract<5,3,1,id>*] [*ArticleList<3,10,5,11>*]");
    site(1, "shop", "<div>[*Billboard<2>*]</div>");
    site_.Run("INSERT INTO Billboard (BillboardId, SiteId, Name, Url, DataType) VALUES "
              "(1, " + Id() + ", 'Hot', '" + kw + "', 1), (2, " + Id(1) + ", 'Hot too', '" + kw + "', 1)");
    site_.Run("INSERT INTO BillboardExtractionRule (BillboardId, RuleName, ExtractionRule, IsEnable) VALUES "
              "(1, 'Hot', '//ul[@class=''hot'']/li', 1), (2, 'Hot', '//li', 1)");
    site_.Run("INSERT INTO ContentExtractionRule (RuleId, SiteId, Name, Url, ContentExpression, ChildExpression, "
              "NoResultText, ContentTemplate, IsConvertToLocalUrl) VALUES (5, " + Id() + ", 'Data', "
              "'http://data.source.test:" + s + "/s?q={0}', '//li', 'v;//b', 'no data', "
              "'<span class=\"item\">[*ContentValue(v)*]</span>', 0)");
    site_.Run("INSERT INTO Article (Id, SiteId, CategoryId, Title, OrderValue, IsEnable) VALUES "
              "(" + A(1) + ", 0, 3, 'Shared', 1, 1), (" + A(2) + ", " + Id() + ", 3, 'Mine', 2, 1), "
              "(" + A(3) + ", " + Id(1) + ", 3, 'Theirs', 3, 1), (" + A(4) + ", " + Id() + ", 3, 'Off', 4, 0)");
    site_.Run("INSERT INTO ArticleTemplate (Id, SiteId, Name, TemplateType, Template) VALUES "
              "(10, 0, 'List', 0, '<a href=\"[*Article(Link)*]\">[*Article(title)*]</a>[*Article(Description)*]'), "
              "(11, 0, 'Page', 1, '<h1>[*Article(Title)*]</h1>[*Article(Body)*][*Article(title)*]')");
    site_.Run("INSERT INTO ArticleContent (ArticleId, OrderValue, ContentValue) VALUES "
              "(" + A(2) + ", 0, '<p>Body of two</p>'), (" + A(2) + ", 1, '<p>later</p>'), (" + A(1) + ", 0, 'one')");
  }

  void TearDown() override {
    if (site_.Running()) site_.Stop();
  }

  std::string Id(int offset = 0) const { return std::to_string(id_ + offset); }
  // The id of article `n` of this test: unique in the run, as memcached keys hold no site.
  std::string A(int n) const { return std::to_string(id_ + n); }
  std::string Host(int site = 0) const {
    return std::string(site == 0 ? "www" : "shop") + ".mirror.test:" + std::to_string(site_.Port());
  }
  HttpAnswer Get(const std::string& path, int site = 0) const { return site_.Get(Host(site), path); }

  std::size_t Asked(std::string_view host, std::string_view target) const {
    const auto requests = sources_.Requests();
    return static_cast<std::size_t>(std::ranges::count_if(requests, [&](const HttpTestRequest& r) {
      return r.Header("Host").value_or("").starts_with(host) && r.Target == target;
    }));
  }

  static std::string Link(std::string_view keyword, std::string_view text) {
    return "<a href=\"/so_" + RulesEngine::UrlParser::EncryptString(keyword) + ".html\">" + std::string(text) + "</a>";
  }

  Testing::HttpTestServer target_;
  Testing::HttpTestServer sources_;
  Testing::MirrorInstallation site_;
  std::string memcached_;
  const int id_ = Testing::MirrorInstallation::UniqueSiteId();
  std::unique_ptr<Platform::Memcache::MemcacheClient> memcache_;
};

TEST_F(PageCommandsServerTest, TheHomePageRunsItsBoardsExtractionsAndArticleLists) {
  const HttpAnswer home = Get("/");
  ASSERT_EQ(home.Status, 200) << home.Head << "\n" << site_.Log();
  const std::string& body = home.Body;
  EXPECT_TRUE(Contains(body, Link("alpha", "alpha") + "&nbsp;" + Link("Tom&Jerry", "Tom&amp;Jerry") + "&nbsp;" +
                                 Link("<b>x</b>", "&lt;b&gt;x&lt;/b&gt;") + "&nbsp;" + Link("beta", "beta") +
                                 "&nbsp;" + Link("gamma", "gamma") + " [*Billboard<9>*] "))
      << body;
  EXPECT_FALSE(Contains(body, "delta")) << body;
  EXPECT_FALSE(Contains(body, "<b>x")) << body;
  // The extraction written in the target's page, its argument escaped; the body code's, by query value.
  EXPECT_EQ(Asked("data.source.test", "/s?q=a%26b%3Dc%2F..%2Fx"), 1u);
  EXPECT_TRUE(Contains(body, "<p><span class=\"item\">a%26b%3Dc%2F..%2Fx</span></p>")) << body;
  EXPECT_TRUE(Contains(body, "<span class=\"item\">id</span>")) << body;
  EXPECT_TRUE(Contains(body, "<a href=\"/article/" + A(1) + "_11.html\">Shared</a>"
                             "<a href=\"/article/" + A(2) + "_11.html\">Mine</a>")) << body;
  EXPECT_FALSE(Contains(body, "/article/" + A(3) + "_")) << body;
  EXPECT_FALSE(Contains(body, "/article/" + A(4) + "_")) << body;
  EXPECT_EQ(Asked("kw.source.test", "/hot.html"), 1u);

  // The other site's board reads the same source from the web cache.
  const HttpAnswer other = Get("/", 1);
  ASSERT_EQ(other.Status, 200) << other.Head;
  EXPECT_TRUE(Contains(other.Body, "<div>" + Link("alpha", "alpha") + "&nbsp;")) << other.Body;
  EXPECT_TRUE(Contains(other.Body, Link("zeta", "zeta") + "</div>")) << other.Body;
  EXPECT_EQ(Asked("kw.source.test", "/hot.html"), 1u);

  // A failed or empty source gives the rule's no-result text.
  for (const char* path : {"/down.html", "/empty.html"}) {
    const HttpAnswer page = Get(path);
    ASSERT_EQ(page.Status, 200) << path << page.Head;
    EXPECT_TRUE(Contains(page.Body, "<p>no data</p>")) << path << page.Body;
  }
  EXPECT_EQ(Asked("data.source.test", "/s?q=down"), 1u);
}

TEST_F(PageCommandsServerTest, ArticlePagesAreKeptInMemcachedAndServedFromThere) {
  const std::string path = "/article/" + A(2) + "_11.html";
  const std::string page = "<h1>Mine</h1><p>Body of two</p>[*Article(title)*]";
  const HttpAnswer first = Get(path);
  ASSERT_EQ(first.Status, 200) << first.Head << "\n" << site_.Log();
  EXPECT_EQ(first.Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(first.Header("Cache-Control"), "max-age=60");
  EXPECT_EQ(first.Body, page);
  EXPECT_EQ(memcache_->Get("Article_" + A(2) + "_11"), page);
  EXPECT_EQ(memcache_->Get("Article_" + A(2) + "_11_SiteId"), Id());

  // Wrong template kind first, while the article still exists.
  const HttpAnswer wrongType = Get("/article/" + A(2) + "_10.html");
  EXPECT_EQ(wrongType.Status, 404);
  EXPECT_TRUE(Contains(wrongType.Body, "<p class=\"error\">The article template is not a content template.</p>"))
      << wrongType.Body;

  site_.Run("DELETE FROM Article WHERE Id = " + A(2));
  EXPECT_EQ(Get(path).Body, page);
  EXPECT_EQ(Get("/article/00" + A(2) + "_11.html").Body, page);  // the same entry

  // A shared article disabled while it is kept is still served.
  const std::string shared = "/article/" + A(1) + "_11.html";
  ASSERT_EQ(Get(shared).Body, "<h1>Shared</h1>one[*Article(title)*]");
  site_.Run("UPDATE Article SET IsEnable = 0 WHERE Id = " + A(1));
  EXPECT_EQ(Get(shared).Body, "<h1>Shared</h1>one[*Article(title)*]");
}

TEST_F(PageCommandsServerTest, ArticlesOfAnotherSiteDisabledOnesAndBadAddressesAnswer404) {
  const std::string theirs = "/article/" + A(3) + "_11.html";
  ASSERT_EQ(Get(theirs, 1).Status, 200);
  EXPECT_EQ(memcache_->Get("Article_" + A(3) + "_11_SiteId"), Id(1));
  struct {
    std::string path, text;
  } const cases[] = {
      {theirs, "The article does not exist."},
      {"/article/" + A(4) + "_11.html", "The article does not exist."},
      {"/article/_11.html", "The article address is not valid."},
  };
  for (const auto& c : cases) {
    const HttpAnswer answer = Get(c.path);
    EXPECT_EQ(answer.Status, 404) << c.path << answer.Head;
    // The error page shows the fixed text and leads back to the site root.
    EXPECT_TRUE(Contains(answer.Body, "<p class=\"error\">" + c.text + "</p>")) << c.path << answer.Body;
    EXPECT_TRUE(Contains(answer.Body, "<meta http-equiv=\"refresh\" content=\"5;url=http://" + Host() + "/\">"))
        << answer.Body;
    EXPECT_TRUE(Contains(answer.Body, "You will be taken to the home page in 5 seconds.")) << answer.Body;
  }
}

}  // namespace
}  // namespace Quon::Plenthor
