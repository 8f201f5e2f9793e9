// The miss road inside one process: a SQLite site, the in-process memcached
// store, and a loopback HTTP server as the target site.
#include "quon/web/runtime/unaccessible_handler.hpp"

#include "quon/constant/settings.hpp"
#include "quon/data/utility/pub_constant.hpp"
#include "quon/network/http.hpp"
#include "quon/platform/cache/object_cache.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/platform/memcache/memcache_codec.hpp"
#include "quon/platform/memcache/memcache_store.hpp"
#include "quon/platform/sql/connection.hpp"
#include "quon/platform/web/http_error.hpp"
#include "quon/web/runtime/page_store.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/testing/http_test_server.hpp"
#include "quon/testing/site_builder.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/testing/test_runtime.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/database_installer.hpp"
#include "quon/web/runtime/site_data_script.hpp"
#include "quon/web/runtime/web_services.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace Quon::Plenthor::Web::Business {
namespace {

using namespace std::chrono_literals;
using Platform::Config::Configuration;
using Platform::Web::RawRequest;
using Platform::Web::RequestContext;
using Platform::Web::Response;
using Testing::HttpTestRequest;
using Testing::HttpTestResponse;

constexpr std::string_view kPage =
    "<html><head><title>T</title></head><body><a href=\"/list.aspx?id=12\">x</a>[*CurrentUrl*]</body></html>";

class MirrorRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    target_.SetHandler([this](const HttpTestRequest& request) { return Answer(request); });
    connectionString_ = "sqlite:" + (dir_.Path() / "quon.db").string();
    const auto script = SiteDataScript::Load(SiteDataScript::PathOf(Platform::Sql::Dialect::Sqlite));
    ASSERT_TRUE(DatabaseInstaller::InstallIfEmpty(connectionString_, script));
    const std::string q = std::to_string(target_.Port());
    const auto site = Testing::SiteBuilder(connectionString_)
                          .Port(8080)
                          .TargetPort(target_.Port())
                          .CnzzCredentials("4242|secret")
                          .Charset("utf-8")
                          .StaticExtension("html")
                          .CacheExpireTime(60)
                          .WorkMode(0)
                          .CollectImage(true)
                          .HeadCode("<meta name=\"h\">")
                          .BodyCode("<p>body code</p>")
                          .EnableStatisticalCode(true)
                          .SynchronizeIECookie(false)
                          .CookieString("sid=7")
                          .Administrator()
                          .Add();
    ASSERT_EQ(site.SiteId, 1);
    Run("INSERT INTO StaticType (SiteId, Name, TypeIdentity, IdentityType, IsEnable) VALUES "
        "(1, 'css', 'text/css', 0, 1)");
    Run("INSERT INTO NonStaticUrl (SiteId, Name, Url, IsEnable) VALUES "
        "(1, 'live', 'HTTP://WWW.TARGET.TEST:" + q + "/live.aspx', 1), (1, 'broken', 'not a url', 1)");
    nlohmann::json settings{{"ConnectionString", connectionString_},
                            {"MemcachedExpireTime", 600},
                            {"StaticFolder", (dir_.Path() / "static").string()},
                            {"ArticleLinkExpression", "/article/{0}_{1}\\.html"}};
    RuntimeOptions options;
    options.Http.ResolveOverrides["www.target.test:" + q] = "127.0.0.1:" + q;
    options.Http.TotalTimeout = 5s;
    options.Outside.CnzzCounterAddress = "https://counter.example";
    runtime_ = Testing::InstallRuntime(dir_.Write("quon.json", settings.dump()), std::move(options));
    memcache_ = runtime_->MemcachePointer();
  }

  void TearDown() override {
    memcache_.reset();
    runtime_.reset();
    DataAccess::Utility::PubConstant::Reset();
  }

  HttpTestResponse Answer(const HttpTestRequest& request) {
    {
      const std::lock_guard lock(mutex_);
      ++fetches_[request.Target];
    }
    const auto it = pages_.find(request.Target);
    if (it == pages_.end()) return HttpTestResponse::Text(404, "gone");
    if (delay_ > 0ms) std::this_thread::sleep_for(delay_);
    return it->second;
  }

  void Serve(const std::string& path, std::string body, std::string contentType) {
    pages_[path] = HttpTestResponse::Text(200, std::move(body), std::move(contentType));
  }

  int Fetches(const std::string& path) {
    const std::lock_guard lock(mutex_);
    return fetches_[path];
  }

  void Run(const std::string& sql) const { Platform::Sql::Open(connectionString_)->Execute(sql, {}); }

  static RequestContext Context(const std::string& target, const std::string& referrer = {}) {
    RawRequest request;
    request.Target = target;
    request.Headers.emplace_back("Host", "www.mirror.test:8080");
    if (!referrer.empty()) request.Headers.emplace_back("Referer", referrer);
    RequestContext context(std::move(request));
    context.Items()["URL"] = "http://www.mirror.test:8080" + target;
    return context;
  }

  Response Get(const std::string& target, bool refresh = false, const std::string& referrer = {}) {
    RequestContext context = Context(target, referrer);
    if (refresh) context.Items()["refresh"] = std::string("1");
    Response response;
    runtime_->MirrorHandler().ProcessRequest(context, response);
    return response;
  }

  static std::string Key(const std::string& target) {
    return UnaccessibleHandler::ContentCacheKey(1, Platform::Uri::Uri::Parse("http://www.mirror.test:8080" + target));
  }

  Testing::TempDir dir_;
  Testing::HttpTestServer target_;
  std::string connectionString_;
  std::unique_ptr<Runtime> runtime_;
  std::shared_ptr<Platform::Memcache::MemcacheClient> memcache_;
  std::map<std::string, HttpTestResponse> pages_;
  std::chrono::milliseconds delay_{0};
  std::mutex mutex_;
  std::map<std::string, int> fetches_;
};

TEST_F(MirrorRoadTest, AFetchedPageIsRewrittenAnsweredAndKept) {
  Serve("/", std::string(kPage), "text/html; charset=utf-8");
  const Response first = Get("/");
  ASSERT_EQ(first.Status(), 200) << first.Body();
  EXPECT_EQ(first.ContentTypeHeader(), "text/html; charset=utf-8");
  EXPECT_EQ(first.MaxAge(), 60s);
  const std::string& body = first.Body();
  EXPECT_NE(body.find("href=\"http://www.mirror.test:8080/" + RulesEngine::UrlParser::EncryptString("list.aspx?id=12") +
                      ".html\""),
            std::string::npos)
      << body;
  EXPECT_NE(body.find("</a>http://www.mirror.test:8080/\n"), std::string::npos) << body;  // [*CurrentUrl*]
  EXPECT_NE(body.find("<meta name=\"h\">"), std::string::npos);
  EXPECT_NE(body.find("<p>body code</p>"), std::string::npos);
  EXPECT_NE(body.find("/quon-refresh?u=" + RulesEngine::UrlParser::EncryptString("http://www.mirror.test:8080/")),
            std::string::npos);
  EXPECT_NE(body.find("counter.example"), std::string::npos);  // the site's own counter
  EXPECT_NE(body.find("4242"), std::string::npos);
  EXPECT_EQ(body.find("secret"), std::string::npos);

  const std::string key = Key("/");
  EXPECT_EQ(memcache_->Get(key), body);
  EXPECT_EQ(memcache_->Get(key + "_ContentType"), "text/html; charset=utf-8");
  EXPECT_EQ(memcache_->Get(key + "_Charset"), "utf-8");
  EXPECT_TRUE(memcache_->GetTime(key + "_Expire").has_value());

  const Response second = Get("/");
  EXPECT_EQ(second.Body(), body);
  EXPECT_EQ(Fetches("/"), 1);
}

// Hits read the address's site entry and the page's entries together; every
// hit sees what memcached holds at that moment: a re-stored or removed page,
// and an address moved to another site.
TEST_F(MirrorRoadTest, EveryHitSeesTheSiteAndPageEntriesMemcachedHoldsNow) {
  Serve("/p.html", "<html><body>origin</body></html>", "text/html; charset=utf-8");
  const auto second = Testing::SiteBuilder(connectionString_)
                            .Port(8080)
                            .TargetPort(target_.Port())
                            .Charset("utf-8")
                            .StaticExtension("html")
                            .CacheExpireTime(60)
                            .WorkMode(0)
                            .CollectImage(true)
                            .Add();
  ASSERT_EQ(second.SiteId, 2);
  const auto pageKey = [](std::int64_t site) {
    return UnaccessibleHandler::ContentCacheKey(site, Platform::Uri::Uri::Parse("http://www.mirror.test:8080/p.html"));
  };
  const auto store = [&](std::int64_t site, const std::string& body) {
    ASSERT_TRUE(memcache_->Set(pageKey(site), body, 600s));
    ASSERT_TRUE(memcache_->Set(pageKey(site) + "_ContentType", "text/html", 600s));
  };
  const std::string siteKey =
      std::string(Constants::SITE_URL_MEMCACHED_KEY) + Utilities::CommonHelper::GetCurrentSiteUrlString(Context("/"));
  store(1, "one");
  store(2, "two");

  EXPECT_EQ(Get("/p.html").Body(), "one");  // the address resolved from the database
  EXPECT_EQ(memcache_->Get(siteKey), "1");
  EXPECT_EQ(Get("/p.html").Body(), "one");
  store(1, "one again");
  EXPECT_EQ(Get("/p.html").Body(), "one again");

  ASSERT_TRUE(memcache_->Set(siteKey, "2", 600s));  // the address now belongs to site 2
  EXPECT_EQ(Get("/p.html").Body(), "two");
  EXPECT_EQ(Get("/p.html").Body(), "two");
  ASSERT_TRUE(memcache_->Set(siteKey, "1", 600s));
  EXPECT_EQ(Get("/p.html").Body(), "one again");

  ASSERT_TRUE(memcache_->Remove(pageKey(1)));
  const Response fetched = Get("/p.html");
  EXPECT_NE(fetched.Body().find("origin"), std::string::npos) << fetched.Body();
  EXPECT_EQ(Fetches("/p.html"), 1);
  ASSERT_TRUE(memcache_->Remove(siteKey));
  EXPECT_NE(Get("/p.html").Body().find("origin"), std::string::npos);  // resolved again, served from the new copy
  EXPECT_EQ(memcache_->Get(siteKey), "1");
  EXPECT_EQ(Fetches("/p.html"), 1);
}

TEST_F(MirrorRoadTest, APageWithoutBodyGetsOnlyTheSnippetAtItsEnd) {
  Serve("/frag.html", "<div>only a fragment</div>", "text/html");
  const Response response = Get("/frag.html");
  ASSERT_EQ(response.Status(), 200) << response.Body();
  const std::string snippetStart = "<img src=\"http://www.mirror.test:8080/quon-refresh?u=";
  EXPECT_EQ(response.Body().find("<div>only a fragment</div>"), 0u) << response.Body();
  EXPECT_NE(response.Body().find(snippetStart), std::string::npos) << response.Body();
  EXPECT_TRUE(response.Body().ends_with("style=\"display:none\" />")) << response.Body();
  EXPECT_EQ(response.Body().find("body code"), std::string::npos);
  EXPECT_EQ(response.Body().find("counter.example"), std::string::npos);
  EXPECT_EQ(response.Body().find("<meta"), std::string::npos);
}

TEST_F(MirrorRoadTest, RefreshModeStoresWithoutAnsweringAndRenewsStaticCopies) {
  Serve("/", "<html><body>new</body></html>", "text/html");
  const std::string key = Key("/");
  memcache_->Set(key, "old", 600s);
  memcache_->Set(key + "_ContentType", "text/html", 600s);

  const Response refreshed = Get("/", true);
  EXPECT_EQ(refreshed.Status(), 200);
  EXPECT_TRUE(refreshed.Body().empty());
  EXPECT_FALSE(refreshed.MaxAge().has_value());
  EXPECT_EQ(Fetches("/"), 1);  // the memcached copy was skipped
  ASSERT_TRUE(memcache_->Get(key).has_value());
  EXPECT_NE(memcache_->Get(key)->find("new"), std::string::npos);

  Serve("/a.css", "a{}", "text/css");
  EXPECT_EQ(Get("/a.css").Body(), "a{}");
  Serve("/a.css", "b{}", "text/css");
  const Response renewed = Get("/a.css", true);
  EXPECT_TRUE(renewed.Body().empty());
  EXPECT_EQ(Fetches("/a.css"), 2);  // the static copy does not answer a refresh: it is fetched again
  EXPECT_EQ(Get("/a.css").Body(), "b{}");
  EXPECT_EQ(Fetches("/a.css"), 2);
}

TEST_F(MirrorRoadTest, StaticTypesGoToDiskAndNonStaticPagesAreNeverKept) {
  Serve("/s.css", "body{background:url([*SiteUrl*]/x.png)}", "text/css");
  const Response css = Get("/s.css");
  EXPECT_EQ(css.Body(), "body{background:url(http://www.mirror.test:8080/x.png)}");
  EXPECT_FALSE(memcache_->Get(Key("/s.css")).has_value());
  const std::string file = Utilities::CommonHelper::GetFullFileName("http://www.mirror.test:8080/s.css", "html");
  EXPECT_TRUE(std::filesystem::exists(file)) << file;

  Serve("/live.aspx", "<html><body>live</body></html>", "text/html");
  for (int i = 0; i < 2; ++i) EXPECT_NE(Get("/live.aspx").Body().find("live"), std::string::npos);
  EXPECT_EQ(Fetches("/live.aspx"), 2);
  EXPECT_FALSE(memcache_->Get(Key("/live.aspx")).has_value());
  EXPECT_FALSE(std::filesystem::exists(
      Utilities::CommonHelper::GetFullFileName("http://www.mirror.test:8080/live.aspx", "html")));
}

TEST_F(MirrorRoadTest, FailedFetchesAnswerFixedTextsAndKeepOldCopies) {
  const std::string key = Key("/gone.html");
  struct {
    HttpTestResponse answer;
    int status;
    std::string_view text;
  } const cases[] = {
      {HttpTestResponse::Text(404, "no"), 404, UnaccessibleHandler::NotFoundText},
      {HttpTestResponse::Text(410, "no"), 404, UnaccessibleHandler::NotFoundText},
      {HttpTestResponse::Text(500, "boom"), 502, UnaccessibleHandler::BadGatewayText},
      {HttpTestResponse::Hangup(), 502, UnaccessibleHandler::BadGatewayText},
  };
  for (const auto& c : cases) {
    pages_["/gone.html"] = c.answer;
    memcache_->Set(key + "_Charset", "kept", 600s);
    const Response response = Get("/gone.html", true);  // a refresh: the old copy is not read first
    EXPECT_EQ(response.Status(), c.status);
    EXPECT_EQ(response.Body(), c.text);
    EXPECT_EQ(memcache_->Get(key + "_Charset"), "kept");
    EXPECT_FALSE(memcache_->Get(key).has_value());
  }
}

TEST_F(MirrorRoadTest, CookieAndReferrerGoToTheTargetOnlyAsConfigured) {
  Serve("/c.html", "<html><body>c</body></html>", "text/html");
  Get("/c.html", true, "http://www.mirror.test:8080/" + RulesEngine::UrlParser::EncryptString("from.aspx?a=1") +
                           ".html");
  Run("UPDATE SiteSetting SET SynchronizeIECookie = 1");
  runtime_->WebCache().Clear();
  Get("/c.html", true, "http://elsewhere.test/page");
  Run("UPDATE SiteSetting SET CookieString = ''");
  runtime_->WebCache().Clear();
  Get("/c.html", true);

  const auto requests = target_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  const std::string origin = "http://www.target.test:" + std::to_string(target_.Port());
  EXPECT_EQ(requests[0].Header("Referer"), origin + "/from.aspx?a=1");  // a page of the site, mapped
  EXPECT_EQ(requests[0].HeaderCount("Cookie"), 0u);
  EXPECT_EQ(requests[1].Header("Referer"), origin);  // a foreign referrer is not passed on
  EXPECT_EQ(requests[1].Header("Cookie"), "sid=7");
  EXPECT_EQ(requests[2].HeaderCount("Cookie"), 0u);
}

TEST_F(MirrorRoadTest, ConcurrentMissesShareOneFetch) {
  Serve("/hot.html", "<html><body>hot</body></html>", "text/html");
  delay_ = 300ms;
  std::vector<std::string> bodies(16);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    threads.emplace_back([&, i] { bodies[i] = Get("/hot.html").Body(); });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(Fetches("/hot.html"), 1);
  for (const auto& body : bodies) EXPECT_EQ(body, bodies[0]);
  EXPECT_NE(bodies[0].find("hot"), std::string::npos);
}

TEST(MirrorRoadTextTest, PlaceholderUrlsAreInertInAnyContext) {
  struct {
    const char* url;
    const char* expected;
  } const cases[] = {
      {"http://www.mirror.test/?q=%3Cscript%3E", "http://www.mirror.test/?q=%3Cscript%3E"},
      {"http://www.mirror.test/a'b", "http://www.mirror.test/a%27b"},
      {"http://www.mirror.test/%E4%B8%AD", "http://www.mirror.test/%E4%B8%AD"},  // decoded by the text form, re-encoded
      {"http://www.mirror.test/a%2Fb%5Cc", "http://www.mirror.test/a%2Fb%5Cc"},
      {"HTTP://WWW.Mirror.Test:80/%7Ex", "http://www.mirror.test/~x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnaccessibleHandler::PlaceholderUrl(Platform::Uri::Uri::Parse(c.url)), c.expected) << c.url;
  }
}

// A store that refuses one key, to show the order in which page entries are kept.
class RefusingStore : public Platform::Memcache::MemcacheStore {
 public:
  explicit RefusingStore(std::string refused) : refused_(std::move(refused)) {}
  std::optional<std::string> Get(const std::string& key) override {
    const auto it = values_.find(key);
    return it == values_.end() ? std::nullopt : std::optional(it->second);
  }
  std::vector<std::optional<std::string>> GetMany(const std::vector<std::string>& keys) override {
    std::vector<std::optional<std::string>> values;
    for (const auto& key : keys) values.push_back(Get(key));
    return values;
  }
  void Set(const std::string& key, std::string_view value, std::int64_t) override {
    if (key.ends_with(refused_)) throw Platform::Memcache::MemcacheError("refused " + key);
    values_[key] = value;
  }
  bool Remove(const std::string& key) override { return values_.erase(key) > 0; }
  void Flush() override { values_.clear(); }
  std::map<std::string, std::string> values_;

 private:
  std::string refused_;
};

TEST(MirrorRoadStoreTest, CompanionsFirstAndNoBodyWithoutThem) {
  const auto now = std::chrono::system_clock::now();
  UnaccessibleHandler::FetchedPage page;
  page.ContentType = "text/html";
  page.Charset = "gb2312";
  page.Body = "<p>x</p>";
  {
    auto store = std::make_unique<RefusingStore>("_Expire");
    RefusingStore& entries = *store;
    Platform::Memcache::MemcacheClient memcache(std::move(store));
    EXPECT_FALSE(UnaccessibleHandler::StoreInMemcached(memcache, "K", page, 30, 600s, now));
    EXPECT_FALSE(entries.values_.contains("K"));
    EXPECT_TRUE(UnaccessibleHandler::StoreInMemcached(memcache, "K", page, std::nullopt, 600s, now));
    EXPECT_EQ(entries.values_.at("K"), "<p>x</p>");
    EXPECT_EQ(entries.values_.at("K_Charset"), "gb2312");
  }
  {
    auto store = std::make_unique<RefusingStore>("never");
    RefusingStore& entries = *store;
    Platform::Memcache::MemcacheClient memcache(std::move(store));
    ASSERT_TRUE(UnaccessibleHandler::StoreInMemcached(memcache, "K", page, 30, 600s, now));
    EXPECT_EQ(Platform::Memcache::MemcacheCodec::DecodeTime(entries.values_.at("K_Expire")),
              std::chrono::floor<std::chrono::seconds>(now) + 30s);
    UnaccessibleHandler::FetchedPage binary;
    binary.Body = "GIF89a";
    ASSERT_TRUE(UnaccessibleHandler::StoreInMemcached(memcache, "K", binary, std::nullopt, 600s, now));
    EXPECT_FALSE(entries.values_.contains("K_Charset"));  // a re-store replaces every entry
    EXPECT_FALSE(entries.values_.contains("K_Expire"));
    EXPECT_EQ(entries.values_.at("K_ContentType"), "");

    // Over the largest value: parts of just under 1 MiB, K_Parts last.
    UnaccessibleHandler::FetchedPage large;
    large.ContentType = "text/html";
    large.Body = std::string(Platform::Memcache::kMaxValueBytes, 'x') + std::string(1000, 'y');
    EXPECT_TRUE(UnaccessibleHandler::StoreInMemcached(memcache, "L", large, 30, 600s, now));
    const std::size_t part = Platform::Memcache::kMaxValueBytes - 64 * 1024;
    EXPECT_EQ(entries.values_.at("L").size(), part);
    EXPECT_EQ(entries.values_.at("L_1").size(), large.Body.size() - part);
    EXPECT_EQ(entries.values_.at("L_Parts"), "2 " + std::to_string(large.Body.size()));
    std::vector<std::optional<std::string>> read = memcache.GetMany(PageStore::EntryKeys("L"));
    PageStore::JoinParts(memcache, "L", read);
    EXPECT_TRUE(read[0] == large.Body);
    // A later page in one piece removes K_Parts.
    ASSERT_TRUE(UnaccessibleHandler::StoreInMemcached(memcache, "L", page, 30, 600s, now));
    EXPECT_FALSE(entries.values_.contains("L_Parts"));
    // A missing part is a miss, not a short page.
    ASSERT_TRUE(UnaccessibleHandler::StoreInMemcached(memcache, "L", large, 30, 600s, now));
    entries.values_.erase("L_1");
    read = memcache.GetMany(PageStore::EntryKeys("L"));
    PageStore::JoinParts(memcache, "L", read);
    EXPECT_FALSE(read[0]);
  }
}

// A page extension's own failure (an article that does not exist) reaches the
// error page with its text; it used to end as the road's fixed 500.
TEST_F(MirrorRoadTest, AnErrorPageErrorOfAnExtensionReachesTheErrorPage) {
  struct MissingArticles : PageExtensions {
    void ServeArticle(const SiteRequest&, Response&) const override {
      throw Platform::Web::ErrorPageError(404, "The article does not exist.");
    }
    void ServeSearch(const SiteRequest&, Response&, const std::string&) const override {
      throw std::runtime_error("search source down");
    }
  };
  RuntimeOptions options;
  options.Extensions = std::make_shared<const MissingArticles>();
  memcache_.reset();
  runtime_ = Testing::InstallRuntime(dir_.Path() / "quon.json", std::move(options));
  runtime_->MountRoutes();
  runtime_->Router().Map("/Error", [](RequestContext& context, Response& response) {
    std::string text;
    try {
      std::rethrow_exception(context.PendingError());
    } catch (const std::exception& error) {
      text = error.what();
    }
    response.AnswerText(response.Status(), "error page: " + text);
  });
  runtime_->Router().SetErrorPage("/Error");

  RequestContext article = Context("/article/2_11.html");
  Response articleResponse;
  runtime_->Router().Dispatch(article, articleResponse);
  EXPECT_EQ(articleResponse.Body(), "error page: The article does not exist.");

  // Any other failure of an extension stays the road's fixed answer.
  RequestContext search = Context("/so_YQ.html");
  Response searchResponse;
  runtime_->Router().Dispatch(search, searchResponse);
  EXPECT_EQ(searchResponse.Status(), 500);
  EXPECT_EQ(searchResponse.Body(), UnaccessibleHandler::ServerErrorText);
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Business
