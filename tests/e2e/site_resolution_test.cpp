// The whole server as a process: site resolution, child sites, closed sites,
// host checks, page hits and stopping, on a SQLite file and the test memcached.
#include "quon/common/md5.hpp"
#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/platform/sql/connection.hpp"
#include "quon/testing/server_process.hpp"
#include "quon/testing/services.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/web/runtime/current_site.hpp"
#include "quon/web/runtime/database_installer.hpp"
#include "quon/web/runtime/unaccessible_handler.hpp"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <future>

namespace Quon::Plenthor {
namespace {

using namespace std::chrono_literals;
using Web::Business::CurrentSite;
using Web::Business::UnaccessibleHandler;

std::uint16_t FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

struct Answer {
  int Status = 0;
  std::string Head;
  std::string Body;
};

class SiteResolutionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUON_REQUIRE_SERVICE(Testing::FindMemcached(), memcached_);
    port_ = FreePort();
    connectionString_ = "sqlite:" + (dir_.Path() / "quon.db").string();
    const auto script =
        Web::Business::SiteDataScript::Load(Web::Business::SiteDataScript::PathOf(Platform::Sql::Dialect::Sqlite));
    ASSERT_TRUE(Web::Business::DatabaseInstaller::InstallIfEmpty(connectionString_, script));
    const std::string p = std::to_string(port_);
    Run("INSERT INTO SiteUser (UserName, Password, UserType, IsActive) "
        "VALUES ('admin', '21232f297a57a5a743894a0e4a801fc3', 0, 1)");
    Run("INSERT INTO Site (SiteId, SiteName, SiteProtoco, SitePort, SiteChildDomain, SiteRootDomain, "
        "TargetSiteProtoco, TargetSitePort, TargetSiteChildDomain, TargetSiteRootDomain, SiteStatus) VALUES "
        "(1, 'Mirror', 'http', " + p + ", 'www', 'mirror.test', 'http', 80, 'www', 'target.test', 1), "
        "(2, 'Shop', 'http', " + p + ", 'shop', 'other.test', 'http', 80, 'shop', 'target.test', 0)");
    Run("INSERT INTO SiteSetting (SiteId, Name, IsActive, Charset, StaticExtension, CacheExpireTime, "
        "ForbiddenFileType, CollectImage) VALUES (1, 'Default', 1, 'utf-8', 'html', 60, ' exe; msi', 0), "
        "(2, 'Default', 1, 'utf-8', 'html', 60, NULL, 1)");
    memcache_ = Platform::Memcache::MemcacheClient::Create({.Servers = {memcached_}});
    Start();
  }

  void Start() {
    const auto config = dir_.Write(
        "quon.json", R"({"ConnectionString": ")" + connectionString_ + R"(", "DataFolder": ".", "MemcachedServers": [")" +
                         memcached_ + R"("], "Listen": [{"Address": "127.0.0.1", "Port": )" + std::to_string(port_) +
                         "}]}");
    server_ = std::make_unique<Testing::ServerProcess>(std::vector<std::string>{"--config", config.string()}, dir_.Path());
    ASSERT_EQ(server_->WaitForListeners().size(), 1u) << server_->StandardError();
  }

  void Stop() {
    server_->Signal(SIGTERM);
    EXPECT_EQ(server_->WaitForExit(15s), 0) << server_->StandardError();
  }

  void TearDown() override {
    if (server_ != nullptr && !server_->WaitForExit(0ms)) Stop();
  }

  void Run(const std::string& sql) const { Platform::Sql::Open(connectionString_)->Execute(sql, {}); }

  std::int64_t Count(const std::string& sql) const {
    return Platform::Sql::Open(connectionString_)->Execute(sql, {}).Rows->Rows().at(0)[0].AsInteger();
  }

  // One request with `hostLine` ("Host: ...\r\n", or "" for none).
  Answer Get(const std::string& hostLine, const std::string& target = "/index.html") const {
    const std::string raw =
        Testing::HttpExchange(port_, "GET " + target + " HTTP/1.1\r\n" + hostLine + "Connection: close\r\n\r\n");
    Answer answer;
    const std::size_t end = raw.find("\r\n\r\n");
    answer.Head = raw.substr(0, end);
    answer.Body = end == std::string::npos ? "" : raw.substr(end + 4);
    if (raw.size() > 12) answer.Status = std::stoi(raw.substr(9, 3));
    return answer;
  }

  Answer GetHost(const std::string& host) const { return Get("Host: " + host + "\r\n"); }

  std::string P() const { return std::to_string(port_); }
  std::string SiteKey(const std::string& host) const { return "SiteUrl_http://" + host + ":" + P(); }

  Testing::TempDir dir_;
  std::string memcached_;
  std::uint16_t port_ = 0;
  std::string connectionString_;
  std::unique_ptr<Platform::Memcache::MemcacheClient> memcache_;
  std::unique_ptr<Testing::ServerProcess> server_;
};

TEST_F(SiteResolutionTest, ResolvesTheSiteIgnoringCaseAndCachesItsId) {
  for (const std::string& host : std::vector<std::string>{"www.mirror.test:" + P(), "WWW.MIRROR.TEST:" + P()}) {
    const Answer answer = GetHost(host);
    EXPECT_EQ(answer.Status, 501) << host << "\n" << answer.Head;
    EXPECT_EQ(answer.Body, UnaccessibleHandler::NotMirroredText);
  }
  EXPECT_EQ(memcache_->Get(SiteKey("www.mirror.test")), "1");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Site"), 2);
}

TEST_F(SiteResolutionTest, AClosedSiteAnswersTheClosedText) {
  const Answer answer = GetHost("shop.other.test:" + P());
  EXPECT_EQ(answer.Status, 200);
  EXPECT_EQ(answer.Body, UnaccessibleHandler::SiteClosedText);
}

TEST_F(SiteResolutionTest, ASubDomainBecomesOneChildSiteWithItsProfile) {
  for (int i = 0; i < 2; ++i) EXPECT_EQ(GetHost("bbs.mirror.test:" + P()).Status, 501);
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
  EXPECT_EQ(first.get(), 501);
  EXPECT_EQ(second.get(), 501);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Site WHERE SiteChildDomain = 'new'"), 1);
}

TEST_F(SiteResolutionTest, AnAddressOfNoSiteIsAFixed500AndWritesNothing) {
  const std::string longLabel(61, 'a');
  for (const std::string& host : std::vector<std::string>{"evilmirror.test:" + P(), "unknown.example:" + P(), longLabel + ".mirror.test:" + P()}) {
    const Answer answer = GetHost(host);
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
  EXPECT_EQ(GetHost("www.mirror.test:" + P()).Status, 501);  // cached: SiteUrl_..www.. = 1
  Stop();
  Run("UPDATE Site SET SiteChildDomain = 'web' WHERE SiteId = 1");
  Start();
  const Answer answer = GetHost("www.mirror.test:" + P());
  EXPECT_EQ(answer.Status, 301) << answer.Head;
  EXPECT_NE(answer.Head.find("\r\nLocation: http://web.mirror.test:" + P() + "\r\n"), std::string::npos) << answer.Head;
}

TEST_F(SiteResolutionTest, PagesAreServedFromMemcachedOrTheirStaticCopy) {
  const std::string site = "http://www.mirror.test:" + P();
  const auto key = [&](const std::string& path) { return "SiteContent_1_" + Common::Crypto::MD5::EncryptString(site + path); };
  memcache_->Set(key("/news/"), "<p>cached news</p>", 60s);
  memcache_->Set(key("/news/") + "_ContentType", "text/html; charset=gb2312", 60s);
  memcache_->Set(key("/later.html"), "<p>later</p>", 60s);
  memcache_->Set(key("/later.html") + "_ContentType", "text/html", 60s);
  memcache_->SetTime(key("/later.html") + "_Expire",
                     std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) + 1000s, 60s);
  memcache_->Set(key("/evicted.html"), "<p>no type</p>", 60s);  // its type entry is gone: a miss
  const auto folder = dir_.Path() / "static" / ("http_www.mirror.test_" + P()) / "css";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "a.css", std::ios::binary) << "b{color:red}";

  const std::string host = "Host: www.mirror.test:" + P() + "\r\n";
  Answer answer = Get(host, "/news/");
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
      {"/evicted.html", 501, UnaccessibleHandler::NotMirroredText},
      {"/so_!!!.html", 500, UnaccessibleHandler::ServerErrorText},  // no Base64: never decoded
      {"/so_5pCc57Si.html", 500, UnaccessibleHandler::ServerErrorText},
      {"/article/12_3.html", 500, UnaccessibleHandler::ServerErrorText},
      {"/%2e%2e/%2e%2e/quon.json", 501, UnaccessibleHandler::NotMirroredText},
  };
  for (const auto& other : others) {
    answer = Get(host, other.target);
    EXPECT_EQ(answer.Status, other.status) << other.target;
    EXPECT_EQ(answer.Body, other.body) << other.target;
  }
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
  EXPECT_NE(idle.ReceiveUntil(std::string(UnaccessibleHandler::NotMirroredText)).find("HTTP/1.1 501"), std::string::npos);  // the answer; the connection stays
  const auto asked = std::chrono::steady_clock::now();
  Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
  const auto check = Platform::Sql::Open(connectionString_)->Execute("PRAGMA integrity_check", {});
  EXPECT_EQ(check.Rows->Rows().at(0)[0].AsText(), "ok");
}

}  // namespace
}  // namespace Quon::Plenthor
