#include "quon/web/runtime/current_site.hpp"

#include "quon/data/utility/pub_constant.hpp"
#include "quon/platform/cache/object_cache.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/platform/web/http_error.hpp"
#include "quon/testing/site_builder.hpp"
#include "quon/testing/sql_backend.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/testing/test_runtime.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/database_installer.hpp"
#include "quon/web/runtime/unaccessible_handler.hpp"
#include "quon/web/runtime/web_services.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace Quon::Plenthor::Web::Business {
namespace {

using Platform::Config::Configuration;
using Platform::Web::RawRequest;
using Platform::Web::RequestContext;

RequestContext Context(const std::string& host, const std::string& scheme = "http") {
  RawRequest request;
  request.Scheme = scheme;
  request.Headers.emplace_back("Host", host);
  return RequestContext(std::move(request));
}

class CurrentSiteTest : public Testing::SqlBackendTest {
 protected:
  void SetUp() override {
    SqlBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const auto script = SiteDataScript::Load(SiteDataScript::PathOf(GetParam()));
    ASSERT_TRUE(DatabaseInstaller::InstallIfEmpty(Database().ConnectionString(), script));
    const auto site = Testing::SiteBuilder(Database().ConnectionString())
                          .Administrator("retired", "retired", false)
                          .Administrator()
                          .Port(8080)
                          .RootDomain("Mirror.Test")
                          .TargetProtocol("https")
                          .TargetPort(443)
                          .Charset("gbk")
                          .WorkMode(2)
                          .Add();
    ASSERT_EQ(site.SiteId, 1);
    nlohmann::json settings{{"ConnectionString", Database().ConnectionString()}, {"MemcachedExpireTime", 60}};
    runtime_ = Testing::InstallRuntime(folder_.Write("quon.json", settings.dump()));
    memcache_ = runtime_->MemcachePointer();
  }

  void TearDown() override {
    memcache_.reset();
    runtime_.reset();
    DataAccess::Utility::PubConstant::Reset();
  }

  std::int64_t Count(const std::string& sql) const {
    return Database().Connect()->Execute(sql, {}).Rows->Rows().at(0)[0].AsInteger();
  }

  std::int64_t SiteIdOf(const std::string& host) {
    RequestContext context = Context(host);
    return CurrentSite::SiteId(context);
  }

  Testing::TempDir folder_;
  std::unique_ptr<Runtime> runtime_;
  std::shared_ptr<Platform::Memcache::MemcacheClient> memcache_;
};

TEST_P(CurrentSiteTest, ResolvesFromTheDatabaseThenFromMemcached) {
  RequestContext context = Context("WWW.mirror.test:8080");
  EXPECT_EQ(Utilities::CommonHelper::GetCurrentSiteUrlString(context), "http://www.mirror.test:8080");
  EXPECT_EQ(CurrentSite::SiteId(context), 1);
  EXPECT_EQ(memcache_->Get("SiteUrl_http://www.mirror.test:8080"), "1");

  // Each call reads the address's entry: a cached site costs no database read.
  memcache_->Set("SiteUrl_http://www.mirror.test:8080", "7", std::chrono::seconds(60));
  EXPECT_EQ(CurrentSite::SiteId(context), 7);
  EXPECT_EQ(SiteIdOf("www.mirror.test:8080"), 7);

  // Anything but a decimal id is a miss, and the database answer replaces it.
  for (const char* garbage : {"abc", "", "1x", "-1", "0"}) {
    memcache_->Set("SiteUrl_http://www.mirror.test:8080", garbage, std::chrono::seconds(60));
    EXPECT_EQ(SiteIdOf("www.mirror.test:8080"), 1) << garbage;
    EXPECT_EQ(memcache_->Get("SiteUrl_http://www.mirror.test:8080"), "1");
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Site"), 1);
}

// A child site takes the label from the visitor, never the scheme or port:
// it exists only on the parent's own scheme and port, and mirrors the
// parent's target scheme and port (a visitor-chosen port was fetched).
TEST_P(CurrentSiteTest, ChildSitesTakeTheLabelOnceAndKeepTheParentsTarget) {
  const std::int64_t bbs = SiteIdOf("bbs.mirror.test:8080");
  EXPECT_GT(bbs, 1);
  EXPECT_EQ(SiteIdOf("bbs.mirror.test:8080"), bbs);
  memcache_->Remove("SiteUrl_http://bbs.mirror.test:8080");
  EXPECT_EQ(SiteIdOf("bbs.mirror.test:8080"), bbs);  // found in the database, not created again
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Site WHERE SiteChildDomain = 'bbs' AND TargetSiteChildDomain = 'bbs' AND "
                  "SiteProtoco = 'http' AND TargetSiteProtoco = 'https' AND SitePort = 8080 AND TargetSitePort = 443 "
                  "AND TargetSiteRootDomain = 'target.test'"),
            1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM SiteSetting WHERE IsActive = 1 AND Charset = 'utf-8' AND SiteId = " +
                  std::to_string(bbs)),
            1);
  // The root itself gets the empty label.
  EXPECT_GT(SiteIdOf("mirror.test:8080"), bbs);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Site WHERE SiteChildDomain = '' AND SitePort = 8080"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM SiteUser"), 2);

  // Another port or scheme of a known root domain is no site, and nothing is written.
  const std::int64_t sites = Count("SELECT COUNT(*) FROM Site");
  for (const auto& [host, scheme] : std::vector<std::pair<std::string, std::string>>{
           {"www.mirror.test:46380", "http"}, {"bbs.mirror.test:80", "http"}, {"bbs.mirror.test:8080", "https"}}) {
    RequestContext context = Context(host, scheme);
    try {
      CurrentSite::SiteId(context);
      ADD_FAILURE() << scheme << "://" << host;
    } catch (const Platform::Web::HttpError& e) {
      EXPECT_EQ(e.Status(), 500) << host;
    }
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Site"), sites);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Site WHERE SitePort <> 8080 OR TargetSitePort <> 443"), 0);
}

TEST_P(CurrentSiteTest, AParentGetsAtMostChildSiteLimitChildren) {
  nlohmann::json settings{{"ConnectionString", Database().ConnectionString()}, {"ChildSiteLimit", 2}};
  memcache_.reset();
  runtime_.reset();
  runtime_ = Testing::InstallRuntime(folder_.Write("quon.json", settings.dump()));
  memcache_ = runtime_->MemcachePointer();
  const std::int64_t a = SiteIdOf("a.mirror.test:8080");
  const std::int64_t b = SiteIdOf("b.mirror.test:8080");
  EXPECT_NE(a, b);
  RequestContext third = Context("c.mirror.test:8080");
  EXPECT_THROW(CurrentSite::SiteId(third), Platform::Web::HttpError);
  EXPECT_EQ(SiteIdOf("a.mirror.test:8080"), a);  // the children there stay served
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Site"), 3);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM SiteSetting"), 3);

  settings["ChildSiteLimit"] = 0;
  memcache_.reset();
  runtime_.reset();
  runtime_ = Testing::InstallRuntime(folder_.Write("quon.json", settings.dump()));
  memcache_ = runtime_->MemcachePointer();
  RequestContext none = Context("d.mirror.test:8080");
  EXPECT_THROW(CurrentSite::SiteId(none), Platform::Web::HttpError);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Site"), 3);
}

TEST_P(CurrentSiteTest, ConcurrentFirstRequestsMakeOneChildSite) {
  std::vector<std::thread> threads;
  std::vector<std::int64_t> ids(8);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    threads.emplace_back([&, i] { ids[i] = SiteIdOf("new.mirror.test:8080"); });
  }
  for (auto& thread : threads) thread.join();
  for (const std::int64_t id : ids) EXPECT_EQ(id, ids[0]);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Site WHERE SiteChildDomain = 'new'"), 1);
}

TEST_P(CurrentSiteTest, HostsOfNoSiteWriteNothing) {
  for (const std::string& host : std::vector<std::string>{"evilmirror.test:8080", "unknown.example:8080", std::string(61, 'a') + ".mirror.test:8080"}) {
    RequestContext context = Context(host);
    try {
      CurrentSite::SiteId(context);
      ADD_FAILURE() << host;
    } catch (const Platform::Web::HttpError& e) {
      EXPECT_EQ(e.Status(), 500);
      EXPECT_EQ(e.Message(), CurrentSite::NoSiteText);
    }
  }
  EXPECT_EQ(SiteIdOf(std::string(60, 'a') + ".mirror.test:8080"), 2);  // 60 characters still fit
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Site"), 2);
}

TEST_P(CurrentSiteTest, WithoutAnAdministratorNothingIsWritten) {
  Database().Run("UPDATE SiteUser SET IsActive = 0");
  EXPECT_ANY_THROW(SiteIdOf("bbs.mirror.test:8080"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Site"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM SiteSetting"), 1);
}

TEST_P(CurrentSiteTest, AFailingInitialDataBatchKeepsTheRowAndIsNotRunAgain) {
  Database().Run("DROP TABLE SiteSetting");
  EXPECT_ANY_THROW(SiteIdOf("bbs.mirror.test:8080"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Site WHERE SiteChildDomain = 'bbs'"), 1);
  EXPECT_EQ(SiteIdOf("bbs.mirror.test:8080"), 2);  // the row is found; the batch does not run again
}

TEST_P(CurrentSiteTest, TheCacheObjectLoadsOnceForConcurrentFirstReads) {
  RequestContext context = Context("www.mirror.test:8080");
  const auto object = CurrentSite::CacheObject(context);
  EXPECT_EQ(CurrentSite::CacheObject(context), object);  // one object per site in the web cache
  std::vector<std::thread> threads;
  std::vector<const void*> settings(32), sites(32);
  for (std::size_t i = 0; i < settings.size(); ++i) {
    threads.emplace_back([&, i] {
      settings[i] = object->SiteSetting().get();
      sites[i] = object->Site().get();
    });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t i = 0; i < settings.size(); ++i) {
    EXPECT_EQ(settings[i], settings[0]);
    EXPECT_EQ(sites[i], sites[0]);
  }
  ASSERT_NE(settings[0], nullptr);
  EXPECT_EQ(object->SiteSetting()->Charset, "gbk");

  // An empty list stays loaded: rows added later are not read while the object lives.
  EXPECT_TRUE(object->CacheServers()->empty());
  Database().Run("INSERT INTO CacheServer (SiteId, ServerName, IsEnable) VALUES (1, 'cache.target.test', 1)");
  EXPECT_TRUE(object->CacheServers()->empty());
}

TEST_P(CurrentSiteTest, TheTwoEndsOfTheMapping) {
  Database().Run("INSERT INTO DomainSetting (SiteId, Domain, IsEnable) VALUES (1, 'http://on.test', 1), "
                 "(1, 'http://off.test', 0);"
                 "INSERT INTO MultiSite (SiteId, RootDomain, IsEnable) VALUES (1, 'sister.test', 1), (1, 'gone.test', 0);"
                 "INSERT INTO CacheServer (SiteId, ServerName, IsEnable) VALUES (1, 'c1.test', 1), (1, 'c2.test', 0)");
  RequestContext context = Context("www.mirror.test:8080");
  const RulesEngine::SiteInfo self = CurrentSite::SelfSiteFromCache(context);
  EXPECT_EQ(self.UrlString(), "http://www.Mirror.Test:8080");
  EXPECT_EQ(self.WorkMode, 2);
  EXPECT_EQ(self.RedirectUrlName, "");
  const RulesEngine::SiteInfo target = CurrentSite::TargetSiteFromCache(context);
  EXPECT_EQ(target.UrlString(), "https://www.target.test");
  EXPECT_EQ(target.Encoding, "gbk");
  EXPECT_EQ(target.ForbiddenDomain, std::vector<std::string>{"http://off.test"});
  EXPECT_EQ(target.CacheServer, std::vector<std::string>{"c1.test"});
  ASSERT_EQ(target.MultiSite.size(), 1u);
  EXPECT_EQ(target.MultiSite[0].Value, "sister.test");

  // The plain variants read the database now; the cached ones keep what they loaded.
  Database().Run("UPDATE Site SET TargetSiteChildDomain = 'web' WHERE SiteId = 1");
  EXPECT_EQ(CurrentSite::TargetSite(context).UrlString(), "https://web.target.test");
  EXPECT_EQ(CurrentSite::TargetSiteFromCache(context).UrlString(), "https://www.target.test");
  EXPECT_EQ(CurrentSite::SelfSite(context).UrlString(), self.UrlString());
  Database().Run("UPDATE SiteSetting SET IsActive = 0");
  EXPECT_THROW(CurrentSite::SelfSite(context), std::runtime_error);
  EXPECT_EQ(CurrentSite::SelfSiteFromCache(context).WorkMode, 2);
  Database().Run("UPDATE SiteSetting SET IsActive = 1, ConvertToRedirectLink = 1");
  EXPECT_EQ(CurrentSite::SelfSiteOf(CurrentSite::Site(context), *CurrentSite::SiteSetting(context)).RedirectUrlName,
            "go.aspx?url=");
}

TEST_P(CurrentSiteTest, ProxyChoice) {
  RequestContext context = Context("www.mirror.test:8080");
  EXPECT_EQ(Utilities::CommonHelper::GetSiteProxy(context), std::nullopt);  // no proxies
  Database().Run("INSERT INTO Proxy (SiteId, Address, Domain, UserName, Password, IsEnable) VALUES "
                 "(1, 'http://proxy.test:3128', '', 'user', 'secret', 1), (1, 'off.test:1', 'd', 'u', 'p', 0)");
  runtime_->WebCache().Clear();
  EXPECT_EQ(Utilities::CommonHelper::GetSiteProxy(context), std::nullopt);  // UseProxy off
  Database().Run("UPDATE SiteSetting SET UseProxy = 1");
  runtime_->WebCache().Clear();
  const auto proxy = Utilities::CommonHelper::GetSiteProxy(context);
  ASSERT_TRUE(proxy.has_value());
  EXPECT_EQ(proxy->Address, "http://proxy.test:3128");
  EXPECT_EQ(proxy->UserName, std::nullopt);  // no domain: no credentials
  EXPECT_EQ(proxy->Password, std::nullopt);

  Database().Run("UPDATE Proxy SET Domain = 'CORP' WHERE Address = 'http://proxy.test:3128';"
                 "INSERT INTO Proxy (SiteId, Address, Domain, UserName, Password, IsEnable) VALUES "
                 "(1, '10.0.0.2:8080', 'CORP', 'user', 'secret', 1)");
  runtime_->WebCache().Clear();
  std::set<std::string> seen;
  for (int i = 0; i < 200 && seen.size() < 2; ++i) {
    const auto chosen = Utilities::CommonHelper::GetSiteProxy(context);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->Domain, "CORP");
    EXPECT_EQ(chosen->UserName, "user");
    seen.insert(chosen->Address);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(seen, (std::set<std::string>{"http://proxy.test:3128", "10.0.0.2:8080"}));
}

TEST_P(CurrentSiteTest, ListSelections) {
  Database().Run(
      "INSERT INTO ReplaceRule (SiteId, Name, Priority, MatchUrl, IsDefault, IsEnable) VALUES "
      "(1, 'c2', 2, 0, 0, 1), (1, 'c1', 1, 0, 0, 1), (1, 'm', 1, 1, 0, 1), (1, 'g', 5, 0, 1, 1), (2, 'g2', 3, 1, 1, 1), "
      "(1, 'off', 0, 0, 0, 0);"
      "INSERT INTO TitleOriginal (SiteId, CategoryId, Vocabulary) VALUES (1, 7, 'a'), (0, 7, 'shared'), (1, 8, 'b'), "
      "(2, 7, 'other')");
  RequestContext context = Context("www.mirror.test:8080");
  const auto object = CurrentSite::CacheObject(context);
  auto names = [](const auto& rules) {
    std::vector<std::string> out;
    for (const auto& rule : *rules) out.push_back(rule.Name.value_or(""));
    return out;
  };
  EXPECT_EQ(names(object->CommonReplaceRules()), (std::vector<std::string>{"c1", "c2"}));
  EXPECT_EQ(names(object->MatchReplaceRules()), std::vector<std::string>{"m"});
  EXPECT_EQ(names(object->DefaultReplaceRules()), (std::vector<std::string>{"g2", "g"}));
  const auto words = object->CategoryTitleOriginals();
  ASSERT_EQ(words->size(), 2u);
  ASSERT_EQ(words->at(7).size(), 2u);
  EXPECT_EQ(words->at(7)[0].Vocabulary, "a");
  EXPECT_EQ(words->at(7)[1].Vocabulary, "shared");
  EXPECT_EQ(words->at(8).size(), 1u);
}

TEST_P(CurrentSiteTest, RedirectRulesFirstMatchWithATargetWins) {
  Database().Run(
      "INSERT INTO RedirectRule (RuleName, RuleExpression, RedirectUrl, Priority, ExactMatch, IsRegex, IsEnable) VALUES "
      "('empty', '/old/', '', 0, 0, 0, 1), ('off', '/old/', 'http://off.test/', 0, 0, 0, 0), "
      "('part', '/old/', 'http://new.test/', 2, 0, 0, 1), ('regex', 'Old/[0-9]+', 'http://regex.test/', 1, 0, 1, 1), "
      "('exact', 'http://a.test/x', 'http://exact.test/', 3, 1, 0, 1)");
  struct {
    const char* url;
    const char* location;
  } const cases[] = {
      {"http://a.test/old/1.html", "http://new.test/"},
      {"http://a.test/Old/12.html", "http://regex.test/"},
      {"http://a.test/x", "http://exact.test/"},
      {"http://a.test/x/y", ""},
      {"http://a.test/OLD/a.html", ""},  // case-sensitive
  };
  for (const auto& c : cases) {
    Platform::Web::Response response;
    EXPECT_EQ(UnaccessibleHandler::ApplyRedirectRules(c.url, response), *c.location != '\0') << c.url;
    EXPECT_EQ(response.Location(), c.location) << c.url;
    if (*c.location != '\0') {
      EXPECT_EQ(response.Status(), 302);
    }
  }
}

QUON_INSTANTIATE_BACKENDS(CurrentSiteTest);

}  // namespace
}  // namespace Quon::Plenthor::Web::Business
