// Rules saved through the console reach the mirrored pages: the console test
// server with sites 1 (www.one.test) and 2 (www.two.test) on one port, both
// keeping pages in memcached, a fake target on 127.0.0.1 (both target names
// resolved to it) that counts what it is asked, and console postbacks
// written by hand as a browser sends them.
#include "console_visitor.hpp"
#include "mirror_installation.hpp"
#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/platform/text/regex.hpp"
#include "quon/testing/http_test_server.hpp"
#include "quon/testing/services.hpp"
#include "quon/testing/site_builder.hpp"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Quon::Plenthor {
namespace {

using Testing::HttpAnswer;
using Testing::HttpTestRequest;
using Testing::HttpTestResponse;
using Browser = Testing::ConsoleVisitor;
using Fields = Testing::FormFields;

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

class ConsoleRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUON_REQUIRE_SERVICE(Testing::FindMemcached(), memcached_);
    id_ = Testing::MirrorInstallation::UniqueSiteId();
    server_.SetBinary(QUON_CONSOLE_SERVER_BINARY);
    target_.SetHandler([this](const HttpTestRequest& request) {
      {
        std::lock_guard lock(mutex_);
        ++asked_[request.Target];
      }
      if (request.Target == "/framed.html") {
        return HttpTestResponse::Text(200,
                                      "<html><head></head><body><iframe src=\"http://www.target-one.test:" +
                                          std::to_string(target_.Port()) + "/inner.html\"></iframe></body></html>",
                                      "text/html; charset=utf-8");
      }
      return HttpTestResponse::Text(200, "<html><head></head><body><p>Hello target</p></body></html>", "text/html; charset=utf-8");
    });
    const std::string q = std::to_string(target_.Port());
    server_.Start(memcached_, [&](std::uint16_t) {
      return R"("InstallationSecret": "console-rules-secret", "HttpTimeout": 5, "ResolveOverrides": {"www.target-one.test:)" + q +
             R"(": "127.0.0.1:)" + q + R"(", "www.target-two.test:)" + q + R"(": "127.0.0.1:)" + q + R"("})";
    });
    if (HasFatalFailure()) return;
    const auto memcache = Platform::Memcache::MemcacheClient::Create({.Servers = {memcached_}});
    for (const char* host : {"www.one.test", "www.two.test"}) memcache->Remove("SiteUrl_http://" + std::string(host) + ":" + P());
    for (int offset : {0, 1}) {
      auto site = Testing::SiteBuilder(server_.ConnectionString())
                      .Id(id_ + offset)
                      .Port(server_.Port())
                      .RootDomain(offset == 0 ? "one.test" : "two.test")
                      .TargetRootDomain(offset == 0 ? "target-one.test" : "target-two.test")
                      .TargetPort(target_.Port())
                      .WorkMode(2)
                      .CacheExpireTime(600)
                      .EnableStatisticalCode(false);
      if (offset == 0) site.Administrator("admin", "pw");
      site.Add();
    }
    const auto found = Platform::Text::Regex("verification answer: ([0-9]+)").Match(server_.Output());
    ASSERT_TRUE(found.Success()) << server_.Output();
    code_ = found.Group(1).Value;
  }

  void TearDown() override {
    if (server_.Running()) server_.Stop();
  }

  std::string P() const { return std::to_string(server_.Port()); }
  std::string Host(const char* site) const { return std::string("www.") + site + ".test:" + P(); }
  HttpAnswer Page(const char* site, const std::string& path) const { return server_.Get(Host(site), path); }
  int Asked(const std::string& path) {
    std::lock_guard lock(mutex_);
    return asked_[path];
  }

  void LogIn(Browser& browser) { browser.LogIn(code_); }

  // Saves a node rule on site 1 that appends `mark` to every paragraph.
  void SaveNodeRule(Browser& browser, const std::string& route, const std::string& mark) {
    const HttpAnswer page = browser.Get(route);
    ASSERT_EQ(page.Status, 200);
    const HttpAnswer saved = browser.PostBack(route, page,
                                              {{"tbName", mark}, {"tbExpression", "//p"}, {"ddlOperationType", "3"},
                                               {"tbAttributeName", ""}, {"tbOperationValue", mark}, {"tbOperationIndex", "0"},
                                               {"tbPriority", "1"}, {"cbIsEnable", "on"}, {"tbUrl", ""}, {"__event", "lbSubmit_Click"}});
    ASSERT_EQ(saved.Status, 200) << saved.Body;
    ASSERT_TRUE(Contains(saved.Body, "node rule was added")) << saved.Body;
  }

  std::string memcached_;
  int id_ = 0;
  Testing::MirrorInstallation server_;
  Testing::HttpTestServer target_;
  std::string code_;
  std::mutex mutex_;
  std::map<std::string, int> asked_;
};

// A site replace rule: new pages get it at once (the site's cache object is
// rebuilt), kept pages stay as stored until the frame's home refresh drops
// the home page, which is then fetched again.
TEST_F(ConsoleRulesTest, AReplaceRuleReachesNewPagesAndTheRefreshedHome) {
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(Contains(Page("one", "/").Body, "Hello target"));
  EXPECT_TRUE(Contains(Page("one", "/a.html").Body, "Hello target"));
  ASSERT_EQ(Asked("/"), 1);
  ASSERT_EQ(Asked("/a.html"), 1);

  Browser browser(server_, Host("one"));
  LogIn(browser);
  ASSERT_FALSE(HasFatalFailure());
  const HttpAnswer page = browser.Get("/manage/replace-rules");
  ASSERT_EQ(page.Status, 200);
  const HttpAnswer saved = browser.PostBack("/manage/replace-rules", page,
                                            {{"hfReplaceRuleId", ""}, {"tbName", "words"}, {"tbOldValue", "target"},
                                             {"tbNewValue", "mirror"}, {"tbPriority", "1"}, {"cbIsEnable", "on"}, {"tbUrl", ""},
                                             {"__event", "lbSubmit_Click"}});
  ASSERT_EQ(saved.Status, 200) << saved.Body;
  ASSERT_EQ(server_.Count("SELECT COUNT(*) FROM ReplaceRule WHERE IsDefault = 0 AND SiteId = " + std::to_string(id_)), 1);

  const HttpAnswer fresh = Page("one", "/b.html");
  EXPECT_TRUE(Contains(fresh.Body, "Hello mirror")) << fresh.Body;
  const HttpAnswer kept = Page("one", "/a.html");
  EXPECT_TRUE(Contains(kept.Body, "Hello target")) << kept.Body;
  EXPECT_EQ(Asked("/a.html"), 1);
  EXPECT_TRUE(Contains(Page("one", "/").Body, "Hello target"));
  EXPECT_EQ(Asked("/"), 1);

  const HttpAnswer framed = browser.Get("/manage/replace-rules");
  const HttpAnswer refreshed = browser.PostBack("/manage/replace-rules", framed, {{"__event", "lbRefreshIndexPage"}});
  ASSERT_EQ(refreshed.Status, 200);
  const HttpAnswer home = Page("one", "/");
  EXPECT_TRUE(Contains(home.Body, "Hello mirror")) << home.Body;
  EXPECT_EQ(Asked("/"), 2);
}

// Node rules saved on site 1: a global one applies on site 2's next new
// page although site 2 had built its cache object before; a site one does
// not (and applies on site 1).
TEST_F(ConsoleRulesTest, AGlobalNodeRuleReachesTheOtherSiteAndASiteRuleDoesNot) {
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(Contains(Page("two", "/x.html").Body, "Hello target"));
  Browser browser(server_, Host("one"));
  LogIn(browser);
  ASSERT_FALSE(HasFatalFailure());

  SaveNodeRule(browser, "/manage/node-rules/global", " +global");
  ASSERT_FALSE(HasFatalFailure());
  const HttpAnswer second = Page("two", "/y.html");
  EXPECT_TRUE(Contains(second.Body, "Hello target +global")) << second.Body;

  SaveNodeRule(browser, "/manage/node-rules", " +site");
  ASSERT_FALSE(HasFatalFailure());
  const HttpAnswer third = Page("two", "/z.html");
  EXPECT_TRUE(Contains(third.Body, "+global")) << third.Body;
  EXPECT_FALSE(Contains(third.Body, "+site")) << third.Body;
  const HttpAnswer own = Page("one", "/z.html");
  EXPECT_TRUE(Contains(own.Body, "+global")) << own.Body;
  EXPECT_TRUE(Contains(own.Body, "+site")) << own.Body;
  EXPECT_EQ(server_.Count("SELECT COUNT(*) FROM NodeRule WHERE IsDefault = 1 AND SiteId = " + std::to_string(id_)), 1);
}

// A URL encoding rule saved in the console is used for the next page
// fetched from the target: the frame's address points at the site.
TEST_F(ConsoleRulesTest, AUrlEncodingRuleIsUsedForTheNextFetchedPage) {
  ASSERT_FALSE(HasFatalFailure());
  const std::string inner = "www.target-one.test:" + std::to_string(target_.Port()) + "/inner.html";
  EXPECT_TRUE(Contains(Page("one", "/").Body, "Hello target"));
  Browser browser(server_, Host("one"));
  LogIn(browser);
  ASSERT_FALSE(HasFatalFailure());
  const HttpAnswer page = browser.Get("/manage/url-encoding-rules");
  const HttpAnswer saved = browser.PostBack("/manage/url-encoding-rules", page,
                                            {{"tbTagName", "iframe"}, {"tbAttributeName", "src"}, {"tbDefaultFileType", "html"},
                                             {"tbPriority", "1"}, {"cbIsEnable", "on"}, {"__event", "lbSubmit_Click"}});
  ASSERT_EQ(saved.Status, 200) << saved.Body;
  const HttpAnswer framed = Page("one", "/framed.html");
  EXPECT_TRUE(Contains(framed.Body, "src=\"http://" + Host("one") + "/inner.html\"")) << framed.Body;
  EXPECT_FALSE(Contains(framed.Body, inner)) << framed.Body;
}

}  // namespace
}  // namespace Quon::Plenthor
