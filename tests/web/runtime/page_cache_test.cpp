#include "quon/common/md5.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/platform/memcache/in_process_store.hpp"
#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/testing/test_runtime.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/web/runtime/page_fetcher.hpp"
#include "quon/web/runtime/unaccessible_handler.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace Quon::Plenthor::Web::Business {
namespace {

using Platform::Memcache::MemcacheClient;
using namespace std::chrono_literals;

TEST(PageCacheTest, KeyIsTheSiteAndTheDigestOfTheTextForm) {
  const auto key = [](const char* url) {
    return UnaccessibleHandler::ContentCacheKey(7, Platform::Uri::Uri::Parse(url));
  };
  EXPECT_EQ(key("http://www.mirror.test/news/"),
            "SiteContent_7_" + Common::Crypto::MD5::EncryptString("http://www.mirror.test/news/"));
  EXPECT_EQ(key("HTTP://WWW.Mirror.test:80/%6Eews/"), key("http://www.mirror.test/news/"));  // one address
  EXPECT_NE(key("http://www.mirror.test/a%2Fb.html"), key("http://www.mirror.test/a/b.html"));
  EXPECT_NE(UnaccessibleHandler::ContentCacheKey(8, Platform::Uri::Uri::Parse("http://www.mirror.test/")),
            key("http://www.mirror.test/"));
}

TEST(PageCacheTest, MemcachedHitTakesTypeAndLifetimeFromItsEntries) {
  const auto now = std::chrono::system_clock::time_point(std::chrono::sys_seconds(1'800'000'000s));
  struct {
    const char* name;
    std::optional<std::string> contentType;
    std::optional<std::chrono::seconds> expireIn;  // K_Expire relative to now
    std::optional<std::int64_t> cacheExpireTime;
    bool hit;
    std::string expectedType;
    std::optional<std::chrono::seconds> expectedMaxAge;
  } const cases[] = {
      {"expiry ahead", "text/html; charset=gbk", 30s, 60, true, "text/html; charset=gbk", 30s},
      {"expiry passed", "text/html", -5s, 60, true, "text/html", 60s},
      {"no expiry entry", "text/css", std::nullopt, 60, true, "text/css", 60s},
      {"passed, no profile lifetime", "text/html", -5s, std::nullopt, true, "text/html", std::nullopt},
      {"empty type still hits", "", 10s, std::nullopt, true, "", 10s},
      {"type evicted: a miss", std::nullopt, 30s, 60, false, "", std::nullopt},
  };
  for (const auto& c : cases) {
    std::shared_ptr<MemcacheClient> memcache = MemcacheClient::Create({});
    const std::string key = "SiteContent_1_abc";
    memcache->Set(key, std::string("<p>\0body</p>", 12), 60s);
    if (c.contentType) memcache->Set(key + "_ContentType", *c.contentType, 60s);
    if (c.expireIn) memcache->SetTime(key + "_Expire", std::chrono::sys_seconds(1'800'000'000s) + *c.expireIn, 60s);
    Platform::Web::Response response;
    EXPECT_EQ(UnaccessibleHandler::ServeFromMemcached(*memcache, key, c.cacheExpireTime, now, response), c.hit)
        << c.name;
    if (!c.hit) {
      EXPECT_EQ(response.Body(), "") << c.name;
      continue;
    }
    EXPECT_EQ(response.Body(), std::string("<p>\0body</p>", 12)) << c.name;
    EXPECT_EQ(response.ContentType(), c.expectedType) << c.name;
    EXPECT_EQ(response.MaxAge(), c.expectedMaxAge) << c.name;
    EXPECT_TRUE(response.Ended()) << c.name;
  }
}

TEST(PageCacheTest, NoBodyIsAMiss) {
  std::shared_ptr<MemcacheClient> memcache = MemcacheClient::Create({});
  memcache->Set("K_ContentType", "text/html", 60s);
  Platform::Web::Response response;
  EXPECT_FALSE(UnaccessibleHandler::ServeFromMemcached(*memcache, "K", 60, std::chrono::system_clock::now(), response));
}

// The in-process store, noting where the bytes of each value it hands out lie.
class PointerNotingStore final : public Platform::Memcache::MemcacheStore {
 public:
  std::optional<std::string> Get(const std::string& key) override { return store_.Get(key); }
  std::vector<std::optional<std::string>> GetMany(const std::vector<std::string>& keys) override {
    auto values = store_.GetMany(keys);
    handedOut_.clear();
    for (const auto& value : values) handedOut_.push_back(value ? value->data() : nullptr);
    return values;
  }
  void Set(const std::string& key, std::string_view value, std::int64_t expiration) override {
    store_.Set(key, value, expiration);
  }
  bool Remove(const std::string& key) override { return store_.Remove(key); }
  void Flush() override { store_.Flush(); }
  const std::vector<const char*>& HandedOut() const { return handedOut_; }

 private:
  Platform::Memcache::InProcessStore store_;
  std::vector<const char*> handedOut_;
};

TEST(PageCacheTest, MemcachedHitHandsTheReadBufferToTheAnswer) {
  auto store = std::make_unique<PointerNotingStore>();
  const PointerNotingStore& noted = *store;
  MemcacheClient memcache(std::move(store));
  const std::string body(100 * 1024, 'b');
  memcache.Set("K", body, 60s);
  memcache.Set("K_ContentType", "text/html", 60s);
  Platform::Web::Response response;
  ASSERT_TRUE(UnaccessibleHandler::ServeFromMemcached(memcache, "K", 60, std::chrono::system_clock::now(), response));
  ASSERT_FALSE(noted.HandedOut().empty());
  EXPECT_EQ(response.Body().data(), noted.HandedOut().front());
  EXPECT_EQ(response.Body(), body);
}

TEST(PageCacheTest, UnreachableMemcachedIsAMiss) {
  // A port on loopback that nothing listens on: the read fails and is logged.
  std::string logged;
  Platform::Memcache::MemcacheSettings settings;
  settings.Servers = {"127.0.0.1:1"};
  settings.Timeout = 200ms;
  std::shared_ptr<MemcacheClient> memcache =
      MemcacheClient::Create(settings, [&](std::string_view message) { logged += message; });
  Platform::Web::Response response;
  EXPECT_FALSE(UnaccessibleHandler::ServeFromMemcached(*memcache, "K", 60, std::chrono::system_clock::now(), response));
  EXPECT_NE(logged.find("failed"), std::string::npos);
}

TEST(PageCacheTest, StaticHitServesTheFileWithoutLifetime) {
  Testing::TempDir dir;
  auto runtime = Testing::InstallRuntime(
      dir.Write("quon.json", R"({"StaticFolder": ")" + (dir.Path() / "static").string() + R"("})"));
  const RulesEngine::SiteInfo self;
  const std::string page = "http://www.mirror.test:8080";
  UnaccessibleHandler::WriteStaticFile(page + "/css/a.css", "b{}", self, "html", "text/css");
  UnaccessibleHandler::WriteStaticFile(page + "/list?id=3", "{\"a\":1}", self, "html", "application/json");
  struct {
    std::string url;
    bool hit;
    std::string type;
    std::string body;
  } const cases[] = {
      {page + "/css/a.css", true, "text/css", "b{}"},
      {page + "/list?id=3", true, "application/json", "{\"a\":1}"},
      {page + "/list?id=4", false, "", ""},
      {page + "/", false, "", ""},
  };
  for (const auto& c : cases) {
    Platform::Web::Response response;
    EXPECT_EQ(UnaccessibleHandler::ServeFromStaticFile(c.url, "html", response), c.hit) << c.url;
    EXPECT_EQ(response.ContentType(), c.type) << c.url;
    EXPECT_EQ(response.Body(), c.body) << c.url;
    EXPECT_EQ(response.MaxAge(), std::nullopt) << c.url;
  }
  // A sidecar that cannot be read ends the request with an error.
  const auto sidecar = dir.Path() / "static/http_www.mirror.test_8080/quon_dynamic/bGlzdD9pZD0z.html.des";
  std::filesystem::remove(sidecar);
  std::filesystem::create_directory(sidecar);
  Platform::Web::Response response;
  EXPECT_THROW(UnaccessibleHandler::ServeFromStaticFile(page + "/list?id=3", "html", response), std::runtime_error);
}

TEST(PageCacheTest, ForbiddenFileTypes) {
  EXPECT_EQ(UnaccessibleHandler::SplitForbiddenFileTypes(" exe, rar;zip|msi\t\n7z ,,"),
            (std::vector<std::string>{"exe", "rar", "zip", "msi", "7z"}));
  struct {
    const char* url;
    const char* types;
    bool expected;
  } const cases[] = {
      {"http://t.test/setup.EXE", "exe", true},  {"http://t.test/a.zip?x=1", "rar; zip", true},
      {"http://t.test/setup.exe/", "exe", false}, {"http://t.test/setup.exe", "", false},
      {"http://t.test/exe", "exe", false},         {"http://t.test/a.exe.txt", "exe", false},
  };
  for (const auto& c : cases) EXPECT_EQ(UnaccessibleHandler::IsForbiddenFileType(c.url, c.types), c.expected) << c.url;
}

// On the site's own host a page lies on the target's host and port: with
// the site's port kept, every page of a site on another port than its target
// was sent away as not mirrored.
TEST(PageCacheTest, WorkModeOneReplacesTheHostAndPort) {
  RulesEngine::SiteInfo self;
  self.ChildDomain = "www";
  self.RootDomain = "mirror.test";
  self.Port = 8080;
  RulesEngine::SiteInfo target;
  target.ChildDomain = " ";
  target.RootDomain = "target.test";
  target.Port = 8081;
  struct {
    const char* url;
    int mode;
    const char* expected;
  } const cases[] = {
      {"http://WWW.mirror.test:8080/www.mirror.test/?q=www.mirror.test", 1,
       "http://target.test:8081/www.mirror.test/?q=www.mirror.test"},  // path and query kept
      {"http://www.mirror.test/a", 1, "http://target.test:8081/a"},
      {"http://wwwxmirror.test:8080/a", 1, "http://wwwxmirror.test:8080/a"},  // no pattern: "." is literal
      {"http://www.mirror.test:8080/a", 3, ""},
      {"not a url", 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnaccessibleHandler::GetTargetUrl(c.url, self, target, c.mode, "html"), c.expected) << c.url;
  }
}


// A target redirect that the client did not follow sends the visitor to the
// site's own address for it, mapped as links are; one that leaves the
// mirrored hosts and ports, or is no address, names no page.
TEST(PageCacheTest, TargetRedirectsMapOntoTheSite) {
  auto setting = std::make_shared<DataAccess::Model::SiteSetting>();
  setting->SupportPandomain = false;
  SiteRequest request{.SiteId = 1,
                      .Cache = nullptr,
                      .Setting = setting,
                      .Self = {},
                      .Target = {},
                      .Page = Platform::Uri::Uri::Parse("http://www.mirror.test:8080/a.html"),
                      .ContentCacheKey = {},
                      .WorkMode = 0,
                      .FileType = "html",
                      .Refresh = false,
                      .TargetUrl = "http://www.target.test:8081/news/a.html",
                      .TargetUri = std::nullopt,
                      .Proxy = std::nullopt,
                      .Context = nullptr};
  request.Self.ChildDomain = "www";
  request.Self.RootDomain = "mirror.test";
  request.Self.Port = 8080;
  request.Target.ChildDomain = "www";
  request.Target.RootDomain = "target.test";
  request.Target.Port = 8081;
  struct {
    int mode;
    const char* location;
    std::optional<std::string> expected;
  } const cases[] = {
      {0, "/b.html", "http://www.mirror.test:8080/" + RulesEngine::UrlParser::EncryptString("b.html") + ".html"},
      {0, "c.html", "http://www.mirror.test:8080/news/" + RulesEngine::UrlParser::EncryptString("c.html") + ".html"},
      {0, "http://www.target.test:8081/list.aspx?id=1",
       "http://www.mirror.test:8080/" + RulesEngine::UrlParser::EncryptString("list.aspx?id=1") + ".html"},
      {1, "/b.html?x=1", "http://www.mirror.test:8080/b.html?x=1"},
      {0, "http://www.target.test:9999/b.html", std::nullopt},  // another port of the target's host
      {0, "http://www.elsewhere.test/b.html", std::nullopt},
      {0, "ftp://www.target.test:8081/b", std::nullopt},
      {0, "http://[bad", std::nullopt},
  };
  for (const auto& c : cases) {
    request.WorkMode = c.mode;
    EXPECT_EQ(PageFetcher::TargetRedirect(request, c.location), c.expected) << c.location;
  }
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Business
