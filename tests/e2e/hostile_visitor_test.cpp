// The server as a hostile visitor and a broken target meet it: raw requests
// to the real server, fake targets on 127.0.0.1 reached through
// ResolveOverrides. One row per fault: the request sent, the answer
// expected, and what the targets saw or what the static tree and the
// database hold afterwards.
#include "mirror_installation.hpp"
#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/testing/http_test_server.hpp"
#include "quon/testing/services.hpp"
#include "quon/web/runtime/page_fetcher.hpp"
#include "quon/web/runtime/unaccessible_handler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <thread>

namespace Quon::Plenthor {
namespace {

using namespace std::chrono_literals;
using Testing::HttpAnswer;
using Testing::HttpTestRequest;
using Testing::HttpTestResponse;
using Web::Business::PageFetcher;
using Web::Business::UnaccessibleHandler;

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string Page(std::string_view text, std::string_view title = "Target") {
  return "<html><head><title>" + std::string(title) + "</title></head><body><p>" + std::string(text) +
         "</p></body></html>";
}

std::size_t Occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class HostileVisitorTest : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kStaticLimit = 6000;

  void SetUp() override { QUON_REQUIRE_SERVICE(Testing::FindMemcached(), memcached_); }

  void TearDown() override {
    if (site_.Running()) site_.Stop();
  }

  // Starts the server (with `extra` configuration members) and fills the
  // database: www.mirror.test mirrors www.target.test (HTML kept as static
  // files, one non-static page, a title rule), local.test mirrors
  // localhost (no override), fill.test keeps HTML as static files too, and
  // mode1.test mirrors in work mode 1.
  void StartMirror(const std::string& extra = "") {
    target_.SetHandler([this](const HttpTestRequest& request) { return Answer(request); });
    other_.SetHandler([](const HttpTestRequest&) { return HttpTestResponse::Text(200, Page("other port"), "text/html"); });
    const std::string q = Q();
    const std::string v = std::to_string(other_.Port());
    site_.Start(memcached_, [&](std::uint16_t) {
      return R"("HttpTimeout": 5, "HttpConnectTimeout": 2, "ChildSiteLimit": 3, "StaticFolderMaxBytes": )" +
             std::to_string(kStaticLimit) + R"(, "ResolveOverrides": {"www.target.test:)" + q + R"(": "127.0.0.1:)" + q +
             R"(", "www.target.test:)" + v + R"(": "127.0.0.1:)" + v + R"("})" + extra;
    });
    if (HasFatalFailure()) return;
    const std::string p = P();
    memcache_ = Platform::Memcache::MemcacheClient::Create({.Servers = {memcached_}});
    for (const char* host : {"www.mirror.test", "local.test", "fill.test", "mode1.test"}) {
      memcache_->Remove("SiteUrl_http://" + std::string(host) + ":" + p);
    }
    site_.Run("INSERT INTO Site (SiteId, SiteName, SiteProtoco, SitePort, SiteChildDomain, SiteRootDomain, "
              "TargetSiteProtoco, TargetSitePort, TargetSiteChildDomain, TargetSiteRootDomain, SiteStatus) VALUES "
              "(" + Id() + ", 'Mirror', 'http', " + p + ", 'www', 'mirror.test', 'http', " + q + ", 'www', 'target.test', 1), "
              "(" + Id(1) + ", 'Local', 'http', " + p + ", '', 'local.test', 'http', " + q + ", '', 'localhost', 1), "
              "(" + Id(2) + ", 'Fill', 'http', " + p + ", '', 'fill.test', 'http', " + q + ", 'www', 'target.test', 1), "
              "(" + Id(3) + ", 'Mode1', 'http', " + p + ", '', 'mode1.test', 'http', " + q + ", 'www', 'target.test', 1)");
    for (int i = 0; i < 4; ++i) {
      site_.Run("INSERT INTO SiteSetting (SiteId, Name, IsActive, WorkMode, Charset, StaticExtension, CacheExpireTime, "
                "CollectImage, SupportPandomain, EnableStatisticalCode) VALUES (" + Id(i) + ", 'Default', 1, " +
                (i == 3 ? "1" : "0") + ", 'utf-8', 'html', 60, 1, 0, 0)");
    }
    for (int i : {0, 2}) {
      site_.Run("INSERT INTO StaticType (SiteId, Name, TypeIdentity, IdentityType) VALUES (" + Id(i) + ", 'Html', 'text/html', 0)");
    }
    site_.Run("INSERT INTO SiteUser (UserName, Password, UserType, IsActive) VALUES "
              "('admin', '21232f297a57a5a743894a0e4a801fc3', 0, 1)");
    site_.Run("INSERT INTO NonStaticUrl (SiteId, Name, Url) VALUES (" + Id() + ", 'Live', 'http://www.target.test:" + q +
              "/live.html')");
    site_.Run("INSERT INTO TitleOriginalRule (SiteId, Name, RuleType, Delimiter, Count, CategoryId, Priority) "
              "VALUES (" + Id() + ", 'Title', 2, '-', 1, 7, 1)");
    site_.Run("INSERT INTO TitleOriginal (SiteId, CategoryId, Vocabulary) VALUES (" + Id() + ", 7, 'Alpha'), (" + Id() +
              ", 7, 'Beta'), (" + Id() + ", 7, 'Gamma'), (" + Id() + ", 7, 'Delta')");
  }

  HttpTestResponse Answer(const HttpTestRequest& request) const {
    const std::string path = request.Target.substr(0, request.Target.find('?'));
    if (path == "/hop.html") {
      HttpTestResponse hop = HttpTestResponse::Text(302, "", "text/html");
      hop.Headers.emplace_back("Location", "http://www.target.test:" + std::to_string(other_.Port()) + "/x.html");
      return hop;
    }
    if (path == "/nocontent.html") return HttpTestResponse::Text(204, "", "text/html");
    if (path == "/notmodified.html") return HttpTestResponse::Text(304, "", "text/html");
    if (path == "/moved.html") return HttpTestResponse::Text(301, Page("moved, but where"), "text/html");
    if (path == "/huge.html") return HttpTestResponse::Text(200, Page(std::string(15 << 20, 'h')), "text/html");
    if (path == "/long-title.html") return HttpTestResponse::Text(200, Page("long", std::string(2100, 't')), "text/html");
    if (path.starts_with("/fill")) return HttpTestResponse::Text(200, Page(std::string(1000, 'f')), "text/html");
    return HttpTestResponse::Text(200, Page("page " + request.Target), "text/html");
  }

  std::string Id(int offset = 0) const { return std::to_string(id_ + offset); }
  std::string P() const { return std::to_string(site_.Port()); }
  std::string Q() const { return std::to_string(target_.Port()); }
  std::string Host(const std::string& name = "www.mirror.test") const { return name + ":" + P(); }

  // The raw answer bytes of `request` sent as is (the connection read until it closes).
  std::string Raw(const std::string& request) const { return Testing::HttpExchange(site_.Port(), request, 20s); }
  HttpAnswer Get(const std::string& path, const std::string& host = "www.mirror.test") const {
    return site_.Get(Host(host), path);
  }

  std::size_t Fetches(const std::string& path) const {
    const auto requests = target_.Requests();
    return static_cast<std::size_t>(
        std::ranges::count_if(requests, [&](const HttpTestRequest& r) { return r.Target == path; }));
  }

  std::filesystem::path SiteFolder(const std::string& host = "www.mirror.test") const {
    return site_.Folder() / "static" / ("http_" + host + "_" + P());
  }

  std::uint64_t TreeBytes(const std::filesystem::path& folder) const {
    std::uint64_t bytes = 0;
    if (!std::filesystem::exists(folder)) return 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) bytes += entry.file_size();
    }
    return bytes;
  }

  std::int64_t Sites() const { return site_.Count("SELECT COUNT(*) FROM Site"); }

  Testing::HttpTestServer target_;
  Testing::HttpTestServer other_;  // another port of the target's host
  Testing::MirrorInstallation site_;
  std::string memcached_;
  const int id_ = Testing::MirrorInstallation::UniqueSiteId();
  std::unique_ptr<Platform::Memcache::MemcacheClient> memcache_;
};

// One row: what the visitor sends and what must hold afterwards.
struct Row {
  std::string Fault;
  std::function<void()> Check;
};

TEST_F(HostileVisitorTest, EveryRowHolds) {
  // A partial file of a writer that was killed (its process no longer runs).
  const auto leftover = site_.Folder() / "static" / "http_www.mirror.test_80" / "news" / ".quon tmp 4194301-1 a.html";
  std::filesystem::create_directories(leftover.parent_path());
  std::ofstream(leftover) << "partial";
  StartMirror();
  ASSERT_FALSE(HasFatalFailure());
  const std::string self = "http://" + Host();
  const std::string v = std::to_string(other_.Port());

  const std::vector<Row> rows = {
      {"1. a Host with another port makes no child site and fetches nothing there",
       [&] {
         const std::int64_t before = Sites();
         const HttpAnswer answer = site_.Get("www.mirror.test:" + v, "/");
         EXPECT_EQ(answer.Status, 500) << answer.Head;
         EXPECT_EQ(Sites(), before);
         EXPECT_EQ(other_.RequestCount(), 0u);
       }},
      {"1. child sites stop at ChildSiteLimit",
       [&] {
         const std::int64_t before = Sites();
         const std::int64_t profiles = site_.Count("SELECT COUNT(*) FROM SiteSetting");
         std::vector<int> statuses;
         for (int i = 0; i < 6; ++i) statuses.push_back(Get("/", "c" + std::to_string(i) + ".mirror.test").Status);
         // The first three are created (their targets do not resolve: 502), the rest belong to no site.
         EXPECT_EQ(statuses, (std::vector<int>{502, 502, 502, 500, 500, 500}));
         EXPECT_EQ(Sites(), before + 3);
         EXPECT_EQ(site_.Count("SELECT COUNT(*) FROM SiteSetting"), profiles + 3);
         EXPECT_EQ(site_.Count("SELECT COUNT(*) FROM Site WHERE SiteChildDomain LIKE 'c%' AND (SitePort <> " + P() +
                               " OR TargetSitePort <> " + Q() + ")"),
                   0);
         EXPECT_EQ(Occurrences(site_.Log(), "ChildSiteLimit"), 1u) << site_.Log();
       }},
      {"1. a target name resolving to 127.0.0.1 without an override gives 502",
       [&] {
         const HttpAnswer answer = Get("/", "local.test");
         EXPECT_EQ(answer.Status, 502) << answer.Head;
         EXPECT_EQ(answer.Body, UnaccessibleHandler::BadGatewayText);
         EXPECT_EQ(target_.RequestCount(), 0u);
       }},
      {"1. the same target through its override gives 200",
       [&] {
         const HttpAnswer answer = Get("/");
         EXPECT_EQ(answer.Status, 200) << answer.Head << site_.Log();
         EXPECT_EQ(Fetches("/"), 1u);
         EXPECT_EQ(target_.Requests().back().Header("Host"), "www.target.test:" + Q());
       }},
      {"2. a target redirect to another port of its host gives 502 and keeps nothing",
       [&] {
         const std::string path = "/" + RulesEngine::UrlParser::EncryptString("hop.html") + ".html";
         const HttpAnswer answer = Get(path);
         EXPECT_EQ(answer.Status, 502) << answer.Head;
         EXPECT_EQ(Fetches("/hop.html"), 1u);
         EXPECT_EQ(other_.RequestCount(), 0u);
         EXPECT_FALSE(std::filesystem::exists(SiteFolder() / path.substr(1)));
       }},
      {"3. a Transfer-Encoding whose last coding is not chunked is refused and the body never runs",
       [&] {
         for (const char* coding : {"gzip", "xchunked", "identity", "chunked, identity"}) {
           const std::string raw = Raw("POST / HTTP/1.1\r\nHost: " + Host() + "\r\nTransfer-Encoding: " + coding +
                                       "\r\n\r\nGET /smuggled.html HTTP/1.1\r\nHost: " + Host() + "\r\n\r\n");
           EXPECT_EQ(Testing::ParseHttpAnswer(raw).Status, 400) << coding << "\n" << raw;
           EXPECT_EQ(Occurrences(raw, "HTTP/1.1 "), 1u) << coding << "\n" << raw;
         }
         EXPECT_EQ(Fetches("/smuggled.html"), 0u);
       }},
      {"3. mirrored pages answer GET and HEAD only; a body sent is dropped",
       [&] {
         const std::string raw = Raw("POST /post.html HTTP/1.1\r\nHost: " + Host() +
                                     "\r\nContent-Length: 5\r\n\r\nhelloGET /after.html HTTP/1.1\r\nHost: " + Host() +
                                     "\r\nConnection: close\r\n\r\n");
         const HttpAnswer answer = Testing::ParseHttpAnswer(raw);
         EXPECT_EQ(answer.Status, 405) << raw;
         EXPECT_EQ(answer.Header("Allow"), "GET, HEAD");
         EXPECT_EQ(Occurrences(raw, "HTTP/1.1 200"), 1u) << raw;  // the next request on the connection
         EXPECT_EQ(Fetches("/post.html"), 0u);
         EXPECT_EQ(Fetches("/after.html"), 1u);
         const HttpAnswer put = site_.Request("PUT", Host(), "/put.html", "Content-Length: 3\r\n\r\nabc");
         EXPECT_EQ(put.Status, 405);
         EXPECT_EQ(Fetches("/put.html"), 0u);
       }},
      {"3. OPTIONS * gets 405",
       [&] {
         const HttpAnswer answer = site_.Request("OPTIONS", Host(), "*");
         EXPECT_EQ(answer.Status, 405) << answer.Head;
         EXPECT_TRUE(answer.Header("Allow").has_value()) << answer.Head;
       }},
      {"4. quon_dynamic, .des and doubled-slash paths neither read nor replace other pages' copies",
       [&] {
         const HttpAnswer list = Get("/news/list?id=3");
         ASSERT_EQ(list.Status, 200) << list.Head << site_.Log();
         const auto copy = SiteFolder() / "news" / "quon_dynamic" / "bGlzdD9pZD0z.html";
         ASSERT_TRUE(std::filesystem::exists(copy));
         for (const char* path : {"/news/quon_dynamic/bGlzdD9pZD0z.html", "/news/quon_dynamic/bGlzdD9pZD0z.des",
                                  "/news/quon_dynamic/bGlzdD9pZD0z.html.des"}) {
           const std::size_t fetched = target_.RequestCount();
           const HttpAnswer answer = Get(path);
           EXPECT_EQ(answer.Status, 200) << path;
           EXPECT_NE(answer.Body, list.Body) << path;  // fetched, not the copy
           EXPECT_EQ(target_.RequestCount(), fetched + 1) << path;
           EXPECT_EQ(Get(path).Status, 200) << path;
           EXPECT_EQ(target_.RequestCount(), fetched + 2) << path;  // and never kept
         }
         EXPECT_EQ(Testing::ReadFile(copy), list.Body);
         const HttpAnswer again = Get("/news/list?id=3");
         EXPECT_EQ(again.Status, 200) << again.Head;
         EXPECT_EQ(again.Body, list.Body);
         EXPECT_EQ(again.Header("Content-Type"), "text/html");
         EXPECT_EQ(Fetches("/news/list?id=3"), 1u);

         EXPECT_EQ(Get("/css//ab.c.html").Status, 200);
         EXPECT_FALSE(std::filesystem::exists(SiteFolder() / "css" / "ab.c.html"));
         const HttpAnswer single = Get("/css/ab.c.html");
         EXPECT_TRUE(Contains(single.Body, "page /css/ab.c.html")) << single.Body;
         EXPECT_EQ(Fetches("/css//ab.c.html"), 1u);
         EXPECT_EQ(Fetches("/css/ab.c.html"), 1u);
         EXPECT_TRUE(std::filesystem::exists(SiteFolder() / "css" / "ab.c.html"));
       }},
      {"5. a site's static tree stays within StaticFolderMaxBytes; pages past it are answered, not kept",
       [&] {
         for (int i = 0; i < 12; ++i) {
           const HttpAnswer answer =
               Get("/" + RulesEngine::UrlParser::EncryptString("fill.html") + ".html?i=" + std::to_string(i), "fill.test");
           EXPECT_EQ(answer.Status, 200) << i;
           EXPECT_TRUE(Contains(answer.Body, std::string(1000, 'f'))) << i;
         }
         EXPECT_LE(TreeBytes(SiteFolder("fill.test")), kStaticLimit);
         EXPECT_GE(TreeBytes(SiteFolder("fill.test")), kStaticLimit / 2);
         EXPECT_EQ(Occurrences(site_.Log(), "StaticFolderMaxBytes"), 1u) << site_.Log();
       }},
      {"6. 204, 304 and a redirect without Location from the target give 502 and are never kept",
       [&] {
         for (const char* file : {"nocontent.html", "notmodified.html", "moved.html"}) {
           const std::string path = "/" + RulesEngine::UrlParser::EncryptString(file) + ".html";
           const HttpAnswer answer = Get(path);
           EXPECT_EQ(answer.Status, 502) << file << answer.Head;
           EXPECT_EQ(Fetches(std::string("/") + file), 1u) << file;
           EXPECT_FALSE(std::filesystem::exists(SiteFolder() / path.substr(1))) << file;
           EXPECT_EQ(Get(path).Status, 502) << file;  // asked again: fetched again
           EXPECT_EQ(Fetches(std::string("/") + file), 2u) << file;
         }
       }},
      {"8. the refresh snippet's address and the redirect page never reach the target",
       [&] {
         // Both are the server's own pages: the expiry time, the interstitial page.
         const HttpAnswer refresh = Get("/quon-refresh?u=" + RulesEngine::UrlParser::EncryptString(self + "/"));
         EXPECT_EQ(refresh.Status, 200) << refresh.Head;
         const HttpAnswer go = Get("/go.aspx?url=http%3A%2F%2Fwww.elsewhere.test%2F");
         EXPECT_EQ(go.Status, 200) << go.Head;
         EXPECT_TRUE(Contains(go.Body, "href=\"http://www.elsewhere.test/\"")) << go.Body;
         for (const auto& request : target_.Requests()) {
           EXPECT_FALSE(request.Target.starts_with("/quon-refresh")) << request.Target;
           EXPECT_FALSE(request.Target.starts_with("/go.aspx")) << request.Target;
         }
       }},
      {"9. a non-static page carries no max-age",
       [&] {
         const HttpAnswer live = Get("/live.html");
         EXPECT_EQ(live.Status, 200) << live.Head;
         EXPECT_FALSE(Contains(live.Head, "max-age")) << live.Head;
         EXPECT_TRUE(Contains(Get("/plain.html").Head, "max-age=60"));
       }},
      {"9. a title longer than the table holds keeps the page's own title, fetch after fetch",
       [&] {
         // text/html pages are kept as static files: each fetch is a new address.
         for (const char* query : {"?a=1", "?a=1&b=2"}) {
           const HttpAnswer answer = Get(std::string("/long-title.html") + query);
           EXPECT_TRUE(Contains(answer.Body, "<title>" + std::string(2100, 't') + "</title>")) << query;
         }
         EXPECT_EQ(site_.Count("SELECT COUNT(*) FROM PageTitle WHERE LENGTH(OldTitle) > 100"), 0);
       }},
      {"9. partial temporary files of a killed server are gone after start",
       [&] {
         EXPECT_FALSE(std::filesystem::exists(leftover));
         EXPECT_TRUE(std::filesystem::exists(leftover.parent_path()));
       }},
      {"10. work mode 1 fetches the target's own port",
       [&] {
         const HttpAnswer answer = Get("/m1.html", "mode1.test");
         EXPECT_EQ(answer.Status, 200) << answer.Head;
         EXPECT_EQ(Fetches("/m1.html"), 1u);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Fault);
    row.Check();
  }
}

// 7. Eight huge text pages at once: refused before they are decoded, nothing
// kept, and the server's resident memory afterwards stays near its idle size.
TEST_F(HostileVisitorTest, HugePagesAreRefusedAndTheirMemoryIsReturned) {
  StartMirror();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(Get("/plain.html").Status, 200) << site_.Log();
  const std::uint64_t idle = site_.ResidentBytes();
  ASSERT_GT(idle, 0u);
  const std::string path = "/" + RulesEngine::UrlParser::EncryptString("huge.html") + ".html?v=";
  std::vector<std::future<HttpAnswer>> burst;
  for (int i = 0; i < 8; ++i) {
    burst.push_back(std::async(std::launch::async, [&, i] { return Get(path + std::to_string(i)); }));
  }
  for (auto& visitor : burst) {
    const HttpAnswer answer = visitor.get();
    EXPECT_EQ(answer.Status, 502) << answer.Head;
    EXPECT_EQ(answer.Body.size() < 1000 ? answer.Body : std::to_string(answer.Body.size()) + " bytes of page",
              PageFetcher::TooLargeText);
  }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Fetches("/huge.html?v=" + std::to_string(i)), 1u) << i;
  EXPECT_FALSE(std::filesystem::exists(SiteFolder() / "quon_dynamic"));
  for (int i = 0; i < 8; ++i) {
    const auto key = UnaccessibleHandler::ContentCacheKey(
        id_, Platform::Uri::Uri::Parse("http://" + Host() + path + std::to_string(i)));
    EXPECT_EQ(memcache_->Get(key), std::nullopt) << i;
  }
  const std::uint64_t after = site_.ResidentBytes();
  EXPECT_LT(after, 3 * idle + (200u << 20)) << "idle " << idle << " bytes, after the burst " << after;
  std::cout << "resident memory: idle " << (idle >> 20) << " MiB, after the burst " << (after >> 20) << " MiB\n";
}

}  // namespace
}  // namespace Quon::Plenthor
