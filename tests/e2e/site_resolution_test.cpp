// The whole server as a process: site resolution, child sites, closed sites,
// host checks, page hits and stopping, on a SQLite file and the test memcached.
#include "mirror_installation.hpp"
#include "quon/common/md5.hpp"
#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/platform/sql/connection.hpp"
#include "quon/testing/http_test_server.hpp"
#include "quon/testing/services.hpp"
#include "quon/testing/site_builder.hpp"
#include "quon/web/runtime/current_site.hpp"
#include "quon/web/runtime/article_pages.hpp"
#include "quon/web/runtime/unaccessible_handler.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

namespace Quon::Plenthor {
namespace {

using namespace std::chrono_literals;
using Web::Business::ArticlePages;
using Web::Business::CurrentSite;
using Web::Business::UnaccessibleHandler;

using Testing::HttpAnswer;

// The target of every site here, on the site's own port (work mode 1 keeps
// it): "/index.html" is a plain-text page, any other address is missing.
// Each target host the tests reach is routed to it.
Testing::HttpTestResponse TargetPage(const Testing::HttpTestRequest& request) {
  if (request.Target == "/index.html") return Testing::HttpTestResponse::Text(200, "target page");
  return Testing::HttpTestResponse::Text(404, "no such page");
}

class SiteResolutionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUON_REQUIRE_SERVICE(Testing::FindMemcached(), memcached_);
    Start();
    if (HasFatalFailure()) return;
    Testing::SiteBuilder(site_.ConnectionString())
        .Administrator()
        .Id(id_)
        .Name("Mirror")
        .Port(port_)
        .TargetPort(port_)
        .StaticExtension("html")
        .CacheExpireTime(60)
        .ForbiddenFileType(" exe; msi")
        .CollectImage(false)
        .Add();
    Testing::SiteBuilder(site_.ConnectionString())
        .Id(id_ + 1)
        .Name("Shop")
        .Port(port_)
        .ChildDomain("shop")
        .RootDomain("other.test")
        .TargetChildDomain("shop")
        .Status(false)
        .StaticExtension("html")
        .CacheExpireTime(60)
        .CollectImage(true)
        .Add();
    memcache_ = Platform::Memcache::MemcacheClient::Create({.Servers = {memcached_}});
    // Entries an earlier test on the same port may have left.
    for (const char* host : {"www.mirror.test", "web.mirror.test", "shop.other.test", "bbs.mirror.test", "new.mirror.test"}) {
      memcache_->Remove(SiteKey(host));
    }
  }

  // Starts the server on its port of the first start (a free one then).
  void Start() {
    const std::string to = "\"127.0.0.1:" + std::to_string(target_.Port()) + "\"";
    site_.Start(
        memcached_,
        [&](std::uint16_t port) {
          const std::string p = std::to_string(port);
          return R"("ResolveOverrides": {"www.target.test:)" + p + R"(": )" + to + R"(, "bbs.target.test:)" + p +
                 R"(": )" + to + R"(, "new.target.test:)" + p + R"(": )" + to + "}";
        },
        port_);
    port_ = site_.Port();
  }

  void Stop() { site_.Stop(); }

  void TearDown() override {
    if (site_.Running()) Stop();
  }

  void Run(const std::string& sql) const { site_.Run(sql); }
  std::int64_t Count(const std::string& sql) const { return site_.Count(sql); }

  // One request with `hostLine` ("Host: ...\r\n", or "" for none).
  HttpAnswer Get(const std::string& hostLine, const std::string& target = "/index.html") const {
    return Testing::ParseHttpAnswer(
        Testing::HttpExchange(port_, "GET " + target + " HTTP/1.1\r\n" + hostLine + "Connection: close\r\n\r\n"));
  }

  HttpAnswer GetHost(const std::string& host) const { return Get("Host: " + host + "\r\n"); }

  std::string Id(int offset = 0) const { return std::to_string(id_ + offset); }
  std::string P() const { return std::to_string(port_); }
  std::string SiteKey(const std::string& host) const { return "SiteUrl_http://" + host + ":" + P(); }

  Testing::HttpTestServer target_{&TargetPage};
  Testing::MirrorInstallation site_;
  std::string memcached_;
  std::uint16_t port_ = 0;
  const int id_ = Testing::MirrorInstallation::UniqueSiteId();
  std::unique_ptr<Platform::Memcache::MemcacheClient> memcache_;
};

TEST_F(SiteResolutionTest, ResolvesTheSiteIgnoringCaseAndCachesItsId) {
  for (const std::string& host : std::vector<std::string>{"www.mirror.test:" + P(), "WWW.MIRROR.TEST:" + P()}) {
    const HttpAnswer answer = GetHost(host);
    EXPECT_EQ(answer.Status, 200) << host << "\n" << answer.Head;
    EXPECT_EQ(answer.Body, "target page");
  }
  EXPECT_EQ(memcache_->Get(SiteKey("www.mirror.test")), Id());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Site"), 2);
}

TEST_F(SiteResolutionTest, AClosedSiteAnswersTheClosedText) {
  const HttpAnswer answer = GetHost("shop.other.test:" + P());
  EXPECT_EQ(answer.Status, 200);
  EXPECT_EQ(answer.Body, UnaccessibleHandler::SiteClosedText);
}

TEST_F(SiteResolutionTest, ASubDomainBecomesOneChildSiteWithItsProfile) {
  for (int i = 0; i < 2; ++i) EXPECT_EQ(GetHost("bbs.mirror.test:" + P()).Status, 200);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Site WHERE SiteChildDomain = 'bbs' AND TargetSiteChildDomain = 'bbs' AND "
                  "SiteRootDomain = 'mirror.test' AND TargetSiteRootDomain = 'target.test' AND SitePort = " + P() +
                  " AND TargetSitePort = " + P() + " AND SiteProtoco = 'http'"),
            1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM SiteSetting s JOIN Site t ON s.SiteId = t.SiteId "
                  "WHERE t.SiteChildDomain = 'bbs' AND s.IsActive = 1 AND s.Charset = 'utf-8'"),
            1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM SiteUser"), 1);  // the administrator exists already

  auto first = std::async(std::launch::async, [&] { return GetHost("new.mirror.test:" + P()).Status; });
  auto second = std::async(std::launch::async, [&] { return GetHost("new.mirror.test:" + P()).Status; });
  EXPECT_EQ(first.get(), 200);
  EXPECT_EQ(second.get(), 200);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Site WHERE SiteChildDomain = 'new'"), 1);
}

TEST_F(SiteResolutionTest, AnAddressOfNoSiteIsAFixed500AndWritesNothing) {
  const std::string longLabel(61, 'a');
  for (const std::string& host : std::vector<std::string>{"evilmirror.test:" + P(), "unknown.example:" + P(), longLabel + ".mirror.test:" + P()}) {
    const HttpAnswer answer = GetHost(host);
    EXPECT_EQ(answer.Status, 500) << host;
    EXPECT_EQ(answer.Body, CurrentSite::NoSiteText) << host;
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Site"), 2);
  EXPECT_EQ(memcache_->Get(SiteKey("evilmirror.test")), std::nullopt);
}

TEST_F(SiteResolutionTest, AnInvalidHostIs400BeforeAnyLookup) {
  const std::string longHost = std::string(250, 'a') + ".test";  // 255 characters
  for (const std::string& line : std::vector<std::string>{"Host: a!b.mirror.test\r\n", "Host: x..mirror.test\r\n", "Host: " + longHost + "\r\n",
                                 "Host: www.mirror.test:99999\r\n", ""}) {
    EXPECT_EQ(Get(line).Status, 400) << line;
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Site"), 2);
  EXPECT_EQ(memcache_->Get("SiteUrl_http://x..mirror.test:80"), std::nullopt);
}

TEST_F(SiteResolutionTest, AnotherHostOfTheSiteIsSentToItsOwnAddress) {
  EXPECT_EQ(GetHost("www.mirror.test:" + P()).Status, 200);  // cached: SiteUrl_..www.. = the site id
  Stop();
  Run("UPDATE Site SET SiteChildDomain = 'web' WHERE SiteId = " + Id());
  Start();
  const HttpAnswer answer = GetHost("www.mirror.test:" + P());
  EXPECT_EQ(answer.Status, 301) << answer.Head;
  EXPECT_NE(answer.Head.find("\r\nLocation: http://web.mirror.test:" + P() + "\r\n"), std::string::npos) << answer.Head;
}

TEST_F(SiteResolutionTest, PagesAreServedFromMemcachedOrTheirStaticCopy) {
  const std::string site = "http://www.mirror.test:" + P();
  const auto key = [&](const std::string& path) { return "SiteContent_" + Id() + "_" + Common::Crypto::MD5::EncryptString(site + path); };
  memcache_->Set(key("/news/"), "<p>cached news</p>", 60s);
  memcache_->Set(key("/news/") + "_ContentType", "text/html; charset=gb2312", 60s);
  memcache_->Set(key("/later.html"), "<p>later</p>", 60s);
  memcache_->Set(key("/later.html") + "_ContentType", "text/html", 60s);
  memcache_->SetTime(key("/later.html") + "_Expire",
                     std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) + 1000s, 60s);
  memcache_->Set(key("/evicted.html"), "<p>no type</p>", 60s);  // its type entry is gone: a miss
  const auto folder = site_.Folder() / "static" / ("http_www.mirror.test_" + P()) / "css";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "a.css", std::ios::binary) << "b{color:red}";

  const std::string host = "Host: www.mirror.test:" + P() + "\r\n";
  HttpAnswer answer = Get(host, "/news/");
  EXPECT_EQ(answer.Status, 200) << answer.Head;
  EXPECT_EQ(answer.Body, "<p>cached news</p>");
  EXPECT_NE(answer.Head.find("Content-Type: text/html; charset=gb2312"), std::string::npos) << answer.Head;
  EXPECT_NE(answer.Head.find("max-age=60"), std::string::npos) << answer.Head;

  answer = Get(host, "/later.html");
  EXPECT_EQ(answer.Body, "<p>later</p>");
  EXPECT_TRUE(answer.Head.find("max-age=99") != std::string::npos || answer.Head.find("max-age=100") != std::string::npos)
      << answer.Head;

  answer = Get(host, "/css/a.css");
  EXPECT_EQ(answer.Status, 200) << answer.Head;
  EXPECT_EQ(answer.Body, "b{color:red}");
  EXPECT_NE(answer.Head.find("Content-Type: text/css"), std::string::npos) << answer.Head;
  EXPECT_EQ(answer.Head.find("max-age"), std::string::npos) << answer.Head;

  const std::string head = Testing::HttpExchange(
      port_, "HEAD /news/ HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
  EXPECT_NE(head.find("HTTP/1.1 200"), std::string::npos) << head;
  EXPECT_TRUE(head.ends_with("\r\n\r\n")) << head;

  struct {
    const char* target;
    int status;
    std::string_view body;
  } const others[] = {
      {"/evicted.html", 404, UnaccessibleHandler::NotFoundText},  // fetched: the target has none
      {"/so_!!!.html", 500, UnaccessibleHandler::ServerErrorText},  // no Base64: never decoded
      {"/%2e%2e/%2e%2e/quon.json", 404, UnaccessibleHandler::NotFoundText},  // "/quon.json" of the target
  };
  for (const auto& other : others) {
    answer = Get(host, other.target);
    EXPECT_EQ(answer.Status, other.status) << other.target;
    EXPECT_EQ(answer.Body, other.body) << other.target;
  }
  // Search addresses reach the search page; a missing article the error page.
  answer = Get(host, "/so_5pCc57Si.html");
  EXPECT_EQ(answer.Status, 200) << answer.Head;
  EXPECT_NE(answer.Body.find("<title>\xE6\x90\x9C\xE7\xB4\xA2 - "), std::string::npos) << answer.Body;
  answer = Get(host, "/article/12_3.html");
  EXPECT_EQ(answer.Status, 404) << answer.Head;
  EXPECT_NE(answer.Body.find("<p class=\"error\">" + std::string(ArticlePages::MissingArticleText) + "</p>"),
            std::string::npos)
      << answer.Body;
  // Forbidden file types and, without image collection, images go to the target.
  for (const char* target : {"/setup.EXE?x=1", "/img/a.png"}) {
    answer = Get(host, target);
    EXPECT_EQ(answer.Status, 302) << target;
    EXPECT_NE(answer.Head.find("\r\nLocation: http://www.target.test:" + P() + target + "\r\n"), std::string::npos)
        << answer.Head;
  }
}

TEST_F(SiteResolutionTest, StopsWithAnIdleKeepAliveConnectionOpen) {
  const Testing::TcpConnection idle(port_);
  idle.Send("GET / HTTP/1.1\r\nHost: www.mirror.test:" + P() + "\r\n\r\n");
  EXPECT_NE(idle.ReceiveUntil(std::string(UnaccessibleHandler::NotFoundText)).find("HTTP/1.1 404"), std::string::npos);  // the answer; the connection stays
  const auto asked = std::chrono::steady_clock::now();
  Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
  const auto check = Platform::Sql::Open(site_.ConnectionString())->Execute("PRAGMA integrity_check", {});
  EXPECT_EQ(check.Rows->Rows().at(0)[0].AsText(), "ok");
}

}  // namespace
}  // namespace Quon::Plenthor
