// The search page, the refresh call-back and the small endpoints through the
// whole server: sites that mirror www.target.test, search sources on
// s1.source.test and s2.source.test and feeds on feeds.test (fake hosts on
// 127.0.0.1 that count what they are asked), the test memcached.
#include "mirror_installation.hpp"
#include "quon/platform/text/regex.hpp"
#include "quon/common/md5.hpp"
#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/testing/http_test_server.hpp"
#include "quon/testing/services.hpp"
#include "quon/testing/site_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

namespace Quon::Plenthor {
namespace {

using namespace std::chrono_literals;
using Testing::HttpAnswer;
using Testing::HttpTestRequest;
using Testing::HttpTestResponse;

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

HttpTestResponse Html(std::string body, int status = 200) {
  return HttpTestResponse::Text(status, std::move(body), "text/html; charset=utf-8");
}

std::string Rss(int items, const std::string& firstTitle = "Item 1") {
  std::string rss = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Feed</title>";
  for (int i = 1; i <= items; ++i) {
    rss += "<item><title>" + (i == 1 ? firstTitle : "Item " + std::to_string(i)) + "</title><link>http://feeds.test/" +
           std::to_string(i) + "</link></item>";
  }
  return rss + "</channel></rss>";
}

std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Local "YYYY-MM-DD HH:MM:SS" of epoch seconds, as the server writes it.
std::string LocalText(std::int64_t seconds) {
  const std::time_t t = seconds;
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

class SearchEndpointsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUON_REQUIRE_SERVICE(Testing::FindMemcached(), memcached_);
    target_.SetHandler([this](const HttpTestRequest& request) {
      const std::string v = std::to_string(version_.load());
      if (request.Target == "/" || request.Target == "/p.html") {
        return Html("<html><head><title>T</title></head><body><p>v" + v + "</p></body></html>");
      }
      if (request.Target == "/a.css" || request.Target == "/b.css") {
        return HttpTestResponse::Text(200, "p{v:" + v + "}", "text/css");
      }
      if (request.Target.starts_with("/slow/")) {
        std::this_thread::sleep_for(1500ms);
        return Html("<html><body>slow</body></html>");
      }
      return Html("none", 404);
    });
    sources_.SetHandler([this](const HttpTestRequest& request) {
      const std::string host = request.Header("Host").value_or("");
      if (host.starts_with("s1.source.test") && request.Target.starts_with("/s?q=")) {
        if (request.Target == "/s?q=fail") return Html("down", 500);
        return Html("<ul><li><a href=\"http://www.target.test:" + std::to_string(target_.Port()) +
                    "/r/1.html\">first</a></li><li><a href=\"/r/2\">second</a></li></ul>"
                    "<p class=\"rel\"><span>more</span></p>");
      }
      if (host.starts_with("s2.source.test") && request.Target.starts_with("/f?")) {
        return Html("<div class=\"img\"><b>pic</b></div>");
      }
      if (host.starts_with("feeds.test")) {
        if (request.Target == "/news.xml") return HttpTestResponse::Text(200, Rss(3, "&lt;script&gt;x&lt;/script&gt;"), "application/rss+xml");
        if (request.Target == "/bugs.xml") return HttpTestResponse::Text(200, Rss(10), "application/rss+xml");
        if (request.Target == "/notice.txt") {
          const int mode = notice_.load();
          if (mode == 0) return HttpTestResponse::Text(500, "down");
          return HttpTestResponse::Text(200, mode == 1 ? "news: quon-update-available" : "nothing new");
        }
      }
      return Html("none", 404);
    });
    memcache_ = Platform::Memcache::MemcacheClient::Create({.Servers = {memcached_}});
    const std::string q = std::to_string(target_.Port());
    const std::string s = std::to_string(sources_.Port());
    Testing::SiteBuilder(site_.ConnectionString())
        .Id(id_).Name("Mirror").Port(0).ChildDomain("www").TargetPort(target_.Port()).WorkMode(0).CacheExpireTime(60)
        .EnableStatisticalCode(false).Add();
    const auto other = [&](int offset, const std::string& label, int cacheExpireTime) {
      Testing::SiteBuilder(site_.ConnectionString())
          .Id(id_ + offset).Port(0).ChildDomain(label).TargetPort(target_.Port()).WorkMode(0)
          .CacheExpireTime(cacheExpireTime).EnableStatisticalCode(false).Add();
    };
    other(1, "bad", 60);
    other(2, "gone", 60);
    other(3, "never", 0);
    site_.Run("UPDATE SiteSetting SET InternalSearchTemplate = '../etc/quon.json' WHERE SiteId = " + Id(1));
    site_.Run("UPDATE SiteSetting SET InternalSearchTemplate = 'missing.html' WHERE SiteId = " + Id(2));
    site_.Run("INSERT INTO InternalSiteSearch (SiteId, Name, Url, ContentExpression, ChildExpression, ContentTemplate, "
              "ContentOutTemplate, RelatedKeywordExpression, IsEnable, IsDefault, Priority) VALUES "
              "(" + Id() + ", 'Main', 'http://s1.source.test:" + s + "/s?q={0}', '//li', 't;//a||h;//a;href', "
              "'<a href=\"[*ContentValue(h)*]\">[*ContentValue(t)*]</a>', ' ', '//p[@class=''rel'']/span', 1, 1, 1), "
              "(" + Id() + ", 'Images', 'http://s2.source.test:" + s + "/f?k={0}&d={1}', '//div', 'b;//b', "
              "'<i>[*ContentValue(b)*]</i>', '<section>[*Content*]</section>', '', 1, 0, 2), "
              "(" + Id() + ", 'Off', 'http://s2.source.test:" + s + "/off?k={0}', '//div', 'b;//b', 'x', '', '', 0, 0, 3)");
    site_.Run("INSERT INTO StaticType (SiteId, Name, TypeIdentity, IdentityType) VALUES (" + Id() + ", 'Style', 'text/css', 0)");
    site_.Run("INSERT INTO NotUpdatePage (SiteId, FilePath) VALUES (" + Id() + ", 'b.css')");
    std::filesystem::create_directories(site_.Folder() / "etc");
    std::ofstream(site_.Folder() / "etc" / "quon.json") << "SECRET-OUTSIDE";
  }

  void StartServer(const std::string& extra = "") {
    const std::string q = std::to_string(target_.Port());
    const std::string s = std::to_string(sources_.Port());
    site_.Start(memcached_, [&](std::uint16_t port) {
      for (const std::string host : {"www", "bad", "gone", "never"}) {
        site_.Run("UPDATE Site SET SitePort = " + std::to_string(port) + " WHERE SiteChildDomain = '" + host + "'");
        memcache_->Remove("SiteUrl_http://" + host + ".mirror.test:" + std::to_string(port));
      }
      return R"("HttpTimeout": 5, "NewsAddress": "http://feeds.test:)" + s + R"(/news.xml", "BugsAddress": "http://feeds.test:)" +
             s + R"(/bugs.xml", "HelpAddress": "http://feeds.test:)" + s + R"(/help.xml", "NoticeAddress": "http://feeds.test:)" +
             s + R"(/notice.txt", "ResolveOverrides": {"www.target.test:)" + q + R"(": "127.0.0.1:)" + q +
             R"(", "s1.source.test:)" + s + R"(": "127.0.0.1:)" + s + R"(", "s2.source.test:)" + s + R"(": "127.0.0.1:)" +
             s + R"(", "feeds.test:)" + s + R"(": "127.0.0.1:)" + s + R"("})" + extra;
    });
    for (const char* page : {"/", "/a.css", "/b.css", "/p.html"}) {
      memcache_->Remove(Key(page));
      for (const char* suffix : {"_ContentType", "_Charset", "_Expire"}) memcache_->Remove(Key(page) + suffix);
    }
    for (const char* word : {"abc", "xyz", "q2"}) memcache_->Remove(SearchKey(word));
  }

  void TearDown() override {
    if (site_.Running()) site_.Stop();
  }

  std::string Id(int offset = 0) const { return std::to_string(id_ + offset); }
  std::string P() const { return std::to_string(site_.Port()); }
  std::string Host(const std::string& label = "www") const { return label + ".mirror.test:" + P(); }
  std::string Origin() const { return "http://" + Host(); }
  HttpAnswer Get(const std::string& path, const std::string& label = "www") const { return site_.Get(Host(label), path); }
  std::string Key(const std::string& path) const {
    return "SiteContent_" + Id() + "_" + Common::Crypto::MD5::EncryptString(Origin() + path);
  }
  std::string SearchKey(const std::string& word) const {
    return Key("/so_" + RulesEngine::UrlParser::EncryptString(word) + ".html");
  }
  std::string Refresh(const std::string& page) const {
    return "/quon-refresh?u=" + RulesEngine::UrlParser::EncryptString(page);
  }
  std::size_t Asked(std::string_view host, std::string_view targetStart) const {
    const auto requests = sources_.Requests();
    return static_cast<std::size_t>(std::ranges::count_if(requests, [&](const HttpTestRequest& r) {
      return r.Header("Host").value_or("").starts_with(host) && r.Target.starts_with(targetStart);
    }));
  }
  std::size_t Fetched(std::string_view target) const {
    const auto requests = target_.Requests();
    return static_cast<std::size_t>(std::ranges::count_if(requests, [&](const HttpTestRequest& r) { return r.Target == target; }));
  }
  // Waits up to `timeout` for the target to have been asked `count` times for `target`.
  bool WaitForFetches(std::string_view target, std::size_t count, std::chrono::milliseconds timeout = 5s) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (Fetched(target) < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  Testing::HttpTestServer target_;
  Testing::HttpTestServer sources_;
  Testing::MirrorInstallation site_;
  std::string memcached_;
  const int id_ = Testing::MirrorInstallation::UniqueSiteId();
  std::unique_ptr<Platform::Memcache::MemcacheClient> memcache_;
  std::atomic<int> version_{1};
  std::atomic<int> notice_{0};
};

// A form post: the body goes after the header block.
HttpAnswer PostForm(const Testing::MirrorInstallation& site, const std::string& host, const std::string& path,
                    const std::string& body) {
  return Testing::ParseHttpAnswer(Testing::HttpExchange(
      site.Port(), "POST " + path + " HTTP/1.1\r\nHost: " + host +
                       "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body));
}

TEST_F(SearchEndpointsTest, SearchPagesAskEverySourceOnceAndAreKeptPerKeyword) {
  StartServer();
  if (HasFatalFailure()) return;
  const HttpAnswer first = Get("/so_YWJj.html");  // "abc"
  ASSERT_EQ(first.Status, 200) << first.Head << "\n" << site_.Log();
  EXPECT_EQ(first.Header("Content-Type"), "text/html; charset=utf-8");
  const std::string& body = first.Body;
  EXPECT_TRUE(Contains(body, "<ul class=\"tabs\"><li>Web</li><li>Images</li></ul>")) << body;
  // The default source's items with their links on the site; the other's wrapped by its out-template.
  // (A target address on the site, by the work-0 mapping of a file name the profile does not keep
  // as it is; an address of the source's own host stays as written.)
  EXPECT_TRUE(Contains(body, "<div class=\"result\"><a href=\"" + Origin() + "/r/" +
                                 RulesEngine::UrlParser::EncryptString("1.html") +
                                 ".html\">first</a><a href=\"/r/2\">second</a></div>"))
      << body;
  EXPECT_TRUE(Contains(body, "<div class=\"result\"><section><i>pic</i></section></div>")) << body;
  EXPECT_TRUE(Contains(body, "<title>abc - ")) << body;
  EXPECT_TRUE(Contains(body, "<p class=\"related\"><a href=\"/so_" + RulesEngine::UrlParser::EncryptString("more") +
                                 ".html\">more</a></p>"))
      << body;
  EXPECT_EQ(Asked("s1.source.test", "/s?q=abc"), 1u);
  EXPECT_EQ(Asked("s2.source.test", "/f?k=abc&d=mirror.test"), 1u);
  EXPECT_EQ(Asked("s2.source.test", "/off"), 0u);
  EXPECT_EQ(memcache_->Get(SearchKey("abc")), body);

  // The same keyword by address, query, form or cookie: the kept page, no source asked.
  EXPECT_EQ(Get("/so_YWJj.html").Body, body);
  EXPECT_EQ(Get("/Search/?wd=abc").Body, body);
  EXPECT_EQ(PostForm(site_, Host(), "/Search/", "wd=abc").Body, body);
  EXPECT_EQ(Asked("s1.source.test", "/s?q="), 1u);

  const HttpAnswer posted = PostForm(site_, Host(), "/Search/", "wd=xyz");
  EXPECT_TRUE(Contains(posted.Body, "<title>xyz - ")) << posted.Body;
  const HttpAnswer cookie = site_.Request("GET", Host(), "/Search/", "Cookie: wd=q2\r\n");
  EXPECT_TRUE(Contains(cookie.Body, "<title>q2 - ")) << cookie.Body;
  EXPECT_EQ(Asked("s1.source.test", "/s?q=xyz"), 1u);
  EXPECT_EQ(Asked("s1.source.test", "/s?q=q2"), 1u);
  EXPECT_TRUE(memcache_->Get(SearchKey("xyz")).has_value());
  EXPECT_TRUE(memcache_->Get(SearchKey("q2")).has_value());
}

TEST_F(SearchEndpointsTest, KeywordsAreEncodedForSourcesEscapedInPagesAndCut) {
  StartServer();
  if (HasFatalFailure()) return;
  EXPECT_EQ(Get("/Search/?wd=a%26b%3Dc+d").Status, 200);
  EXPECT_EQ(Asked("s1.source.test", "/s?q=a%26b%3Dc%20d"), 1u);

  const HttpAnswer script = Get("/Search/?wd=%3Cscript%3Ex%3C%2Fscript%3E");
  EXPECT_TRUE(Contains(script.Body, "<title>&lt;script&gt;x&lt;/script&gt; - ")) << script.Body;
  EXPECT_TRUE(Contains(script.Body, "value=\"&lt;script&gt;x&lt;/script&gt;\"")) << script.Body;
  EXPECT_FALSE(Contains(script.Body, "<script>x")) << script.Body;

  const std::string longWord(150, 'k');
  EXPECT_EQ(Get("/Search/?wd=" + longWord).Status, 200);
  EXPECT_EQ(Asked("s1.source.test", "/s?q=" + std::string(100, 'k')), 1u);
  EXPECT_EQ(Asked("s1.source.test", "/s?q=" + std::string(101, 'k')), 0u);
}

TEST_F(SearchEndpointsTest, WithoutKeywordOrWithAFailingSourceThePageStillShows) {
  StartServer();
  if (HasFatalFailure()) return;
  const HttpAnswer empty = Get("/Search/");
  ASSERT_EQ(empty.Status, 200) << empty.Head;
  EXPECT_TRUE(Contains(empty.Body, "<title>Search - Mirror</title>")) << empty.Body;
  EXPECT_TRUE(Contains(empty.Body, "<h1>Mirror</h1>")) << empty.Body;
  EXPECT_TRUE(Contains(empty.Body, "<ul class=\"tabs\"></ul>")) << empty.Body;
  EXPECT_TRUE(Platform::Text::Regex("<p class=\"notice\">\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d</p>").IsMatch(empty.Body))
      << empty.Body;
  EXPECT_EQ(sources_.Requests().size(), 0u);

  const HttpAnswer failed = Get("/Search/?wd=fail");
  EXPECT_TRUE(Contains(failed.Body, "<ul class=\"tabs\"><li>No results</li><li>Images</li></ul>")) << failed.Body;
  EXPECT_TRUE(Contains(failed.Body, "<div class=\"result\">Nothing was found.</div>")) << failed.Body;
}

TEST_F(SearchEndpointsTest, ATemplateOutsideItsFolderOrMissingGivesTheErrorPage) {
  StartServer();
  if (HasFatalFailure()) return;
  for (const char* label : {"bad", "gone"}) {
    const HttpAnswer answer = Get("/Search/?wd=abc", label);
    EXPECT_EQ(answer.Status, 500) << label << answer.Head;
    EXPECT_TRUE(Contains(answer.Body, "<p class=\"error\">The search page template is missing.</p>")) << answer.Body;
    EXPECT_FALSE(Contains(answer.Body, "SECRET")) << answer.Body;
    EXPECT_FALSE(Contains(answer.Body, ".json")) << answer.Body;
    EXPECT_EQ(Get("/so_YWJj.html", label).Status, 500) << label;
  }
  EXPECT_EQ(sources_.Requests().size(), 0u);
}

TEST_F(SearchEndpointsTest, AnExpiredPageIsRefreshedOnceInTheBackground) {
  StartServer();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Contains(Get("/").Body, "v1"));
  const auto past = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) - 120s;
  ASSERT_TRUE(memcache_->SetTime(Key("/") + "_Expire", past, 600s));
  version_ = 2;

  const HttpAnswer answer = Get(Refresh(Origin() + "/"));
  ASSERT_EQ(answer.Status, 200) << answer.Head << answer.Body;
  EXPECT_EQ(answer.Body, LocalText(past.time_since_epoch().count()));
  ASSERT_TRUE(WaitForFetches("/", 2)) << site_.Log();
  for (int i = 0; i < 100 && !Contains(Get("/").Body, "v2"); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(Contains(Get("/").Body, "v2"));
  EXPECT_EQ(Fetched("/"), 2u);
}

TEST_F(SearchEndpointsTest, RefreshesComeOncePerPageAndOnlyWhenDue) {
  StartServer();
  if (HasFatalFailure()) return;
  ASSERT_EQ(Get("/p.html").Status, 200);
  const auto past = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) - 120s;
  ASSERT_TRUE(memcache_->SetTime(Key("/p.html") + "_Expire", past, 600s));
  std::vector<std::future<HttpAnswer>> calls;
  for (int i = 0; i < 10; ++i) {
    calls.push_back(std::async(std::launch::async, [&] { return Get(Refresh(Origin() + "/p.html")); }));
  }
  for (auto& call : calls) EXPECT_EQ(call.get().Status, 200);
  ASSERT_TRUE(WaitForFetches("/p.html", 2));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(Fetched("/p.html"), 2u);  // the visit, then one refresh

  // Expiry ahead: the time is answered, nothing fetched.
  ASSERT_EQ(Get("/").Status, 200);
  const std::string ahead = Get(Refresh(Origin() + "/")).Body;
  EXPECT_TRUE(Platform::Text::Regex("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").IsMatch(ahead)) << ahead;
  // A site without CacheExpireTime: never refreshed (no entry: the earliest time).
  EXPECT_EQ(Get(Refresh("http://" + Host("never") + "/"), "never").Body, "0001-01-01 00:00:00");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(Fetched("/"), 1u);
}

TEST_F(SearchEndpointsTest, StaticCopiesAreRenewedUnlessTheyMayNotBe) {
  StartServer();
  if (HasFatalFailure()) return;
  ASSERT_EQ(Get("/a.css").Body, "p{v:1}");
  ASSERT_EQ(Get("/b.css").Body, "p{v:1}");
  version_ = 2;
  EXPECT_EQ(Get(Refresh(Origin() + "/a.css")).Body, "0001-01-01 00:00:00");
  ASSERT_TRUE(WaitForFetches("/a.css", 2)) << site_.Log();
  for (int i = 0; i < 100 && Get("/a.css").Body != "p{v:2}"; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Get("/a.css").Body, "p{v:2}");

  EXPECT_EQ(Get(Refresh(Origin() + "/b.css")).Status, 200);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(Fetched("/b.css"), 1u);
  EXPECT_EQ(Get("/b.css").Body, "p{v:1}");
}

TEST_F(SearchEndpointsTest, RefreshAddressesOfOtherHostsOrGarbageAreRefused) {
  StartServer();
  if (HasFatalFailure()) return;
  for (const std::string& target : {Refresh("http://www.other.test:" + P() + "/"), Refresh("http://" + Host() + "x/"),
                                    Refresh("https://" + Host() + "/"), std::string("/quon-refresh?u=!!!"),
                                    std::string("/quon-refresh")}) {
    const HttpAnswer answer = Get(target);
    EXPECT_EQ(answer.Status, 400) << target;
    EXPECT_TRUE(Contains(answer.Body, "<p class=\"error\">The refresh address is not valid.</p>")) << answer.Body;
  }
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(target_.Requests().size(), 0u);
}

TEST_F(SearchEndpointsTest, AFullBackgroundQueueDropsRefreshesAndSaysSo) {
  StartServer(R"(, "BackgroundThreads": 1, "BackgroundQueueCapacity": 1)");
  if (HasFatalFailure()) return;
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(Get(Refresh(Origin() + "/slow/" + std::to_string(i) + ".html")).Status, 200);
  }
  std::this_thread::sleep_for(4s);
  std::size_t slow = 0;
  for (const auto& request : target_.Requests()) slow += request.Target.starts_with("/slow/") ? 1 : 0;
  EXPECT_GE(slow, 1u);
  EXPECT_LE(slow, 2u);
  EXPECT_TRUE(Contains(site_.Log(), "dropped")) << site_.Log();
}

TEST_F(SearchEndpointsTest, InterstitialAndRedirectGoOnlyToWebAddresses) {
  StartServer();
  if (HasFatalFailure()) return;
  const HttpAnswer page = Get("/go.aspx?url=http%3a%2f%2fwww.other.example%2fx");
  ASSERT_EQ(page.Status, 200) << page.Head;
  EXPECT_TRUE(Contains(page.Body, "<a href=\"http://www.other.example/x\" rel=\"nofollow noopener noreferrer\">"))
      << page.Body;
  EXPECT_TRUE(Contains(page.Body, "content=\"3;url=http://www.other.example/x\"")) << page.Body;
  for (const char* target : {"/go.aspx", "/go.aspx?url=", "/go.aspx?url=javascript:alert(1)",
                             "/go.aspx?url=%2F%2Fevil.example%2F"}) {
    const HttpAnswer home = Get(target);
    EXPECT_EQ(home.Status, 302) << target;
    EXPECT_EQ(home.Header("Location"), Origin() + "/") << target;
  }

  const HttpAnswer away = Get("/quon-redirect?url=http%253A%252F%252Fexample.org%252F");
  EXPECT_EQ(away.Status, 302) << away.Head;
  EXPECT_EQ(away.Header("Location"), "http://example.org/");
  for (const char* target : {"/quon-redirect", "/quon-redirect?url=javascript%253Ax",
                             "/quon-redirect?url=http%253A%252F%252Fexample.org%252F%250D%250ASet-Cookie:x"}) {
    const HttpAnswer refused = Get(target);
    EXPECT_EQ(refused.Status, 400) << target;
    EXPECT_TRUE(Contains(refused.Body, "<p class=\"error\">The redirect address is not valid.</p>")) << refused.Body;
    EXPECT_FALSE(refused.Header("Set-Cookie").has_value()) << refused.Head;
    EXPECT_FALSE(refused.Header("Location").has_value()) << refused.Head;
  }
  EXPECT_EQ(target_.Requests().size(), 0u);
}

TEST_F(SearchEndpointsTest, VerificationCodesArePicturesInTheSession) {
  StartServer();
  if (HasFatalFailure()) return;
  const HttpAnswer code = Get("/quon-code?name=login");
  ASSERT_EQ(code.Status, 200) << code.Head;
  EXPECT_EQ(code.Header("Content-Type"), "image/gif");
  ASSERT_GE(code.Body.size(), 10u);
  EXPECT_EQ(code.Body.substr(0, 4), "GIF8");
  // Logical screen width and height, little-endian (GIF89a).
  EXPECT_EQ(static_cast<unsigned char>(code.Body[6]) | (static_cast<unsigned char>(code.Body[7]) << 8), 150);
  EXPECT_EQ(static_cast<unsigned char>(code.Body[8]) | (static_cast<unsigned char>(code.Body[9]) << 8), 25);
  EXPECT_EQ(code.Header("Cache-Control"), "no-cache, no-store, must-revalidate");
  EXPECT_EQ(code.Header("Pragma"), "no-cache");
  EXPECT_EQ(code.Header("Expires"), "0");
  ASSERT_TRUE(code.Header("Set-Cookie").has_value());
  EXPECT_TRUE(code.Header("Set-Cookie")->starts_with("QuonSession=")) << *code.Header("Set-Cookie");

  for (const std::string& target : {std::string("/quon-code?name="), "/quon-code?name=" + std::string(40, 'a'),
                                    std::string("/quon-code?name=a%20b")}) {
    const HttpAnswer none = Get(target);
    EXPECT_EQ(none.Status, 200) << target;
    EXPECT_TRUE(none.Body.empty()) << target;
    EXPECT_FALSE(none.Header("Set-Cookie").has_value()) << target;
  }
}

TEST_F(SearchEndpointsTest, TheDashboardListsFeedsAndTheNotice) {
  StartServer();
  if (HasFatalFailure()) return;
  const HttpAnswer news = Get("/quon-async?action=news");
  ASSERT_EQ(news.Status, 200) << news.Head;
  EXPECT_EQ(Count(news.Body, "<li>"), 3u) << news.Body;
  EXPECT_TRUE(Contains(news.Body, "<li><a href=\"http://feeds.test/1\" target=\"_blank\">&lt;script&gt;x&lt;/script&gt;</a></li>"))
      << news.Body;
  EXPECT_EQ(Count(Get("/quon-async?action=bugs").Body, "<li>"), 6u);
  EXPECT_EQ(Get("/quon-async?action=news").Body, news.Body);
  EXPECT_EQ(Asked("feeds.test", "/news.xml"), 1u);  // kept for five minutes

  EXPECT_EQ(Get("/quon-async?action=help").Body, "The list could not be loaded.");
  EXPECT_EQ(Get("/quon-async?action=notice").Body, "The notice could not be read.");
  notice_ = 1;
  EXPECT_EQ(Get("/quon-async?action=notice").Body, "A new version is available.");
  EXPECT_TRUE(Get("/quon-async?action=x").Body.empty());
  EXPECT_TRUE(Get("/quon-async").Body.empty());

  // Answers are kept per process: a new start reads the notice anew.
  site_.Stop();
  notice_ = 2;
  StartServer();
  if (HasFatalFailure()) return;
  EXPECT_EQ(Get("/quon-async?action=notice").Body, "This version is up to date.");
}

TEST_F(SearchEndpointsTest, TheErrorPageShowsFixedTextsAndLeadsHome) {
  StartServer();
  if (HasFatalFailure()) return;
  const HttpAnswer article = Get("/article/_11.html");
  EXPECT_EQ(article.Status, 404) << article.Head;
  EXPECT_TRUE(Contains(article.Body, "<p class=\"error\">The article address is not valid.</p>")) << article.Body;
  EXPECT_TRUE(Contains(article.Body, "<meta http-equiv=\"refresh\" content=\"5;url=" + Origin() + "/\">")) << article.Body;
  EXPECT_TRUE(Contains(article.Body, "You will be taken to the home page in 5 seconds.")) << article.Body;

  const HttpAnswer direct = Get("/quon-error");
  EXPECT_EQ(direct.Status, 200);
  EXPECT_FALSE(Contains(direct.Body, "class=\"error\"")) << direct.Body;
}

}  // namespace
}  // namespace Quon::Plenthor
