// The mirror road through the whole server: a site www.mirror.test that
// mirrors www.target.test, a fake target on 127.0.0.1 counting what it is
// asked, the test memcached and the static tree on disk.
#include "mirror_installation.hpp"
#include "quon/common/gzip_util.hpp"
#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/testing/http_test_server.hpp"
#include "quon/testing/services.hpp"
#include "quon/testing/site_builder.hpp"
#include "quon/web/runtime/site_resolver.hpp"
#include "quon/web/runtime/unaccessible_handler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <thread>

namespace Quon::Plenthor {
namespace {

using namespace std::chrono_literals;
using Testing::HttpAnswer;
using Testing::HttpTestRequest;
using Testing::HttpTestResponse;
using Web::Business::UnaccessibleHandler;

// Raw byte escapes keep the comparisons independent of the charset the compiler assumes. A
// character here takes three bytes in UTF-8 and two in GBK, so text answered in the wrong charset
// fails a byte comparison.
constexpr std::string_view kZhongWen = "\xE4\xB8\xAD\xE6\x96\x87";     // the two characters the replace rule finds, UTF-8
constexpr std::string_view kHanZi = "\xE6\xB1\x89\xE5\xAD\x97";        // their replacement, UTF-8
constexpr std::string_view kZhongWenGbk = "\xD6\xD0\xCE\xC4";           // the same two, GBK
constexpr std::string_view kHanZiGbk = "\xBA\xBA\xD7\xD6";              // the replacement, GBK
constexpr std::string_view kBianMa = "\xE7\xBC\x96\xE7\xA0\x81";       // two characters no rule touches, UTF-8
constexpr std::string_view kBianMaGbk = "\xB1\xE0\xC2\xEB";             // the same two, GBK

// The site address of a target file in work mode 0: the folder, the encoded
// file part and `extension`.
std::string SitePath(std::string_view folder, std::string_view file, std::string_view extension = "html") {
  // Nothing is inserted between the folder and the name, so the folder needs its slashes at both
  // ends. "/css/", "ab.css" and "css" give /css/YWIuY3Nz.css.
  return std::string(folder) + RulesEngine::UrlParser::EncryptString(file) + "." + std::string(extension);
}

std::string Lower(std::string text) {
  // The unsigned parameter is needed: tolower on a negative char is undefined, and the pages hold
  // bytes above 127.
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

HttpTestResponse Typed(std::string body, std::string contentType, int status = 200) {
  return HttpTestResponse::Text(status, std::move(body), std::move(contentType));
}

// Each part of the page gives one rewrite something to do: the title for the title rule, the style
// sheet and news links for address encoding, the foreign link for the redirect address, the form
// for the url encoding rule, the ad comments for the delete rule, the banner for the node rule and
// the last paragraph for the replace rule. Changing a part breaks the test of its rule.
std::string HomePage() {
  return "<html><head><title>Target Home</title>"
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"
         "<link rel=\"stylesheet\" href=\"/css/ab.css\" /></head><body>"
         "<a href=\"/news/list.aspx?id=12\">news</a> <a href=\"http://www.elsewhere.test/x?a=1&amp;b=2\">away</a>"
         "<form action=\"/search/find.aspx?x=1\"></form>"
         "<!--ad-->ADVERT<!--/ad--><div class=\"banner\">BANNER</div><p>" +
         std::string(kZhongWen) + "</p></body></html>";
}

// The charset stands in the meta tag alone; the target sends these pages as plain "text/html", so
// the server has to find it in the markup.
std::string GbkPage(std::string_view text) {
  return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" /></head><body><p>" +
         std::string(text) + "</p></body></html>";
}

std::string PlainPage(std::string_view text) {
  return "<html><head></head><body><p>" + std::string(text) + "</p></body></html>";
}

// Every test gets its own target, server process and database, while memcached may be shared with
// other test processes. The target runs inside the test process and its handler reads pages_ from
// there, so the map is filled before the server starts and left alone afterwards.
class MirrorServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUON_REQUIRE_SERVICE(Testing::FindMemcached(), memcached_);
    StartMirror(memcached_);
  }

  void TearDown() override {
    // The server may not be running when the set-up stopped early or the process died, and Stop
    // needs one to signal.
    if (site_.Running()) site_.Stop();
  }

  // Installs the fake target's pages, starts the server with `memcached` and
  // fills the database (the server reads it at the first request).
  void StartMirror(const std::string& memcached) {
    // The order matters. The target's port is known from the start and goes into the
    // configuration, but the server's port is settled in Start, so P() and whatever is built from
    // it, such as cache keys and site rows, must wait until port_ is set.
    const std::string q = Q();
    InstallTargetPages();
    const std::string v = std::to_string(listener_.Port());
    site_.Start(memcached, [&](std::uint16_t) {
      return ServerMembers() + R"("ResolveOverrides": {"www.target.test:)" + q + R"(": "127.0.0.1:)" + q +
             R"(", "www.target.test:)" + v + R"(": "127.0.0.1:)" + v + R"("})";
    });
    // A failed Start returns here like a successful one; without this check the rows would be
    // written for a server that is not there.
    if (HasFatalFailure()) return;
    port_ = site_.Port();
    memcache_ = Platform::Memcache::MemcacheClient::Create({.Servers = {memcached}});
    const std::string p = P();
    // Ports get reused, so a shared memcached can still hold the entry of an earlier run with the
    // same address, which would lead to that run's site id.
    for (const char* host : {"www.mirror.test", "shop.other.test"}) memcache_->Remove("SiteUrl_http://" + std::string(host) + ":" + p);
    // The open site most tests use. Several expectations rest on these values: the 60 seconds
    // appear as max-age=60, "exe" makes /setup.exe a redirect, and the body code prints the site
    // address and the current address into the page.
    Testing::SiteBuilder(site_.ConnectionString())
        .Id(id_)
        .Name("Mirror")
        .Port(port_)
        .TargetPort(target_.Port())
        .WorkMode(0)
        .Charset("utf-8")
        .StaticExtension("html")
        .CacheExpireTime(60)
        .ForbiddenFileType("exe")
        .CollectImage(true)
        .SupportPandomain(true)
        .ConvertToRedirectLink(true)
        .EnableStatisticalCode(false)
        .BodyCode("<p>[*SiteUrl*] [*CurrentUrl*]</p>")
        .Add();
    // The second site takes the next id of this process's block. It is closed, and answers with
    // the fixed closed text.
    Testing::SiteBuilder(site_.ConnectionString())
        .Id(id_ + 1)
        .Name("Shop")
        .Port(port_)
        .ChildDomain("shop")
        .RootDomain("other.test")
        .TargetPort(target_.Port())
        .TargetChildDomain("shop")
        .Status(false)
        .WorkMode(0)
        .Charset("utf-8")
        .StaticExtension("html")
        .CacheExpireTime(60)
        .CollectImage(true)
        .SupportPandomain(false)
        .ConvertToRedirectLink(false)
        .EnableStatisticalCode(false)
        .Add();
    // This row sends style sheets to files on disk in place of memcached; the static copy tests
    // depend on it.
    site_.Run("INSERT INTO StaticType (SiteId, Name, TypeIdentity, IdentityType) VALUES (" + Id() + ", 'Style', 'text/css', 0)");
    site_.Run("INSERT INTO NonStaticUrl (SiteId, Name, Url) VALUES (" + Id() + ", 'Live', 'http://www.target.test:" + q +
              "/live.html')");
    site_.Run("INSERT INTO RedirectRule (RuleName, RuleExpression, RedirectUrl, Priority, ExactMatch, IsRegex) "
              "VALUES ('Old', '/old-page', 'http://www.target.test:" + q + "/new-page.html', 1, 0, 0)");
    site_.Run("INSERT INTO DeleteRule (SiteId, Name, StartWord, EndWord, IncludeStartWord, IncludeEndWord, "
              "DeleteType) VALUES (" + Id() + ", 'Ad', '<!--ad-->', '<!--/ad-->', 1, 1, 2)");
    site_.Run("INSERT INTO ReplaceRule (SiteId, Name, OldValue, NewValue, CaseSensitive, IsRegex) VALUES "
              "(" + Id() + ", 'Words', '" + std::string(kZhongWen) + "', '" + std::string(kHanZi) + "', 1, 0)");
    // The doubled quotes are SQL escapes; the stored expression is //div[@class='banner'].
    site_.Run("INSERT INTO NodeRule (SiteId, Name, Expression, OperationIndex, OperationType, Priority) VALUES "
              "(" + Id() + ", 'Banner', '//div[@class=''banner'']', 0, 0, 1)");
    site_.Run("INSERT INTO UrlEncodingRule (SiteId, TagName, AttributeName, DefaultFileType, KeepOriginalFileType) "
              "VALUES (" + Id() + ", 'form', 'action', 'html', 0)");
    site_.Run("INSERT INTO TitleOriginalRule (SiteId, Name, RuleType, Delimiter, Count, CategoryId, Priority) "
              "VALUES (" + Id() + ", 'Title', 2, '-', 5, 7, 1)");
    // Category 7 ties these words to the title rule above. They are the whole vocabulary, which is
    // why the new title can be predicted as "Mirror Words".
    site_.Run("INSERT INTO TitleOriginal (SiteId, CategoryId, Vocabulary) VALUES (" + Id() + ", 7, 'Mirror'), (" + Id() + ", 7, 'Words')");
  }

  // The server's timeouts and threads in the configuration.
  virtual std::string ServerMembers() const {
    // The limits are chosen against the target's pages: 2 seconds is shorter than the 3 second
    // stall, and 4194304 bytes lie between the big page (3 MiB) and the huge one (5 MiB). The 72
    // workers outnumber the 64 simultaneous visitors of the shared fetch test. The text must end
    // in a comma, because StartMirror appends another member.
    return R"("HttpTimeout": 2, "HttpConnectTimeout": 2, "HttpMaxBodyBytes": 4194304, "ServerWorkerThreads": 72, )";
  }

  // The fake target's pages; any other style sheet is "x{}", any other page a plain one.
  void InstallTargetPages() {
    pages_["/"] = Typed(HomePage(), "text/html; charset=utf-8");
    // The placeholder stands in a style sheet here and in the image below: it is to be filled in
    // the first and left alone in the second.
    pages_["/css/ab.css"] = Typed("body{background:url([*SiteUrl*]/bg.png)}", "text/css");
    pages_["/css/words.css"] = Typed("p{content:'" + std::string(kZhongWen) + "'}", "text/css");
    HttpTestResponse gzip = Typed(Common::Utilities::GZipUtil::Compress(PlainPage(std::string(kBianMa) + " gz")),
                                  "text/html; charset=utf-8");
    gzip.Headers.emplace_back("Content-Encoding", "gzip");
    pages_["/gzip.html"] = gzip;
    pages_["/gbk.html"] = Typed(GbkPage(kBianMaGbk), "text/html");
    pages_["/gbk-words.html"] = Typed(GbkPage(kZhongWenGbk), "text/html");
    pages_["/missing.html"] = Typed("no such page", "text/plain", 404);
    pages_["/gone.html"] = Typed("gone", "text/plain", 410);
    pages_["/broken.html"] = Typed("broken", "text/plain", 500);
    HttpTestResponse stall = Typed(PlainPage("late"), "text/html");
    // The 3000 ms delay outlasts the HttpTimeout of 2 seconds, so the fetch is given up.
    stall.BodyPace = HttpTestResponse::Pace{.Bytes = 1 << 16, .Delay = 3000ms};
    pages_["/stall.html"] = stall;
    // 5 << 20 is 5242880 bytes, above the body limit of 4194304; the 3145728 of the next page stay
    // below it, even with the markup around them.
    pages_["/huge.html"] = Typed(PlainPage(std::string(5 << 20, 'h')), "text/html");
    pages_["/big.html"] = Typed(PlainPage(std::string(3 << 20, 'b') + "</p><p>END"), "text/html");
    pages_["/live.html"] = Typed(PlainPage("live"), "text/html");
    pages_["/img/logo.png"] = Typed(LogoBytes(), "image/png");
    pages_["/shared.html"] = Typed(PlainPage("shared"), "text/html");
    pages_["/held.html"] = Typed(PlainPage("held"), "text/html");
    // Pages are found by the exact request target, query included. The lookup uses find and not
    // operator[], which would insert into a map that other requests may be reading.
    target_.SetHandler([this](const HttpTestRequest& request) {
      if (request.Target == "/shared.html") std::this_thread::sleep_for(500ms);  // every visitor arrives meanwhile
      // The limit of 20 seconds lets the target answer even when a test ends without releasing the
      // page.
      if (request.Target == "/held.html") held_.wait_for(20s);  // until the test lets it go
      if (const auto page = pages_.find(request.Target); page != pages_.end()) return page->second;
      if (request.Target.ends_with(".css")) return Typed("x{}", "text/css");
      return Typed(PlainPage("plain page"), "text/html; charset=utf-8");
    });
  }

  // The explicit length of 24 is needed because the text contains zero bytes, at which a plain C
  // string would end. The placeholder inside must come back unchanged, which shows that images
  // skip the text rewriting.
  static std::string LogoBytes() { return std::string("\x89PNG\r\n\x1A\n\0\0[*SiteUrl*]\xFF\x00\x01", 24); }

  std::string Id(int offset = 0) const { return std::to_string(id_ + offset); }
  std::string P() const { return std::to_string(port_); }
  std::string Q() const { return std::to_string(target_.Port()); }
  std::string Host() const { return "www.mirror.test:" + P(); }
  std::string Self() const { return "http://www.mirror.test:" + P(); }
  HttpAnswer Get(const std::string& path) const { return site_.Get(Host(), path); }

  // Builds the key with the server's own function from the absolute address, so that the tests
  // look at the very entries the server writes. It needs port_, so it is usable after StartMirror.
  std::string Key(const std::string& path) const {
    return UnaccessibleHandler::ContentCacheKey(id_, Platform::Uri::Uri::Parse(Self() + path));
  }
  std::optional<std::string> Entry(const std::string& key) const { return memcache_->Get(key); }

  // Compares the whole target, query included, with what the fake target has recorded. The caching
  // tests rest on this count: an unchanged number means the answer came from a copy.
  std::size_t Fetches(const std::string& targetPath) const {
    const auto requests = target_.Requests();
    return static_cast<std::size_t>(
        std::ranges::count_if(requests, [&](const HttpTestRequest& r) { return r.Target == targetPath; }));
  }

  // For port 8080 this is static/http_www.mirror.test_8080 below the installation folder.
  std::filesystem::path SiteFolder() const { return site_.Folder() / "static" / ("http_www.mirror.test_" + P()); }

  // Every file below the installation folder.
  std::set<std::filesystem::path> Files() const {
    std::set<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(site_.Folder())) {
      if (entry.is_regular_file()) files.insert(entry.path());
    }
    return files;
  }

  void ExpectNothingStored(const std::string& path) const {
    // A stored page is a body under the bare key plus these siblings; a leftover sibling counts as
    // stored too.
    for (const char* suffix : {"", "_ContentType", "_Charset", "_Expire"}) {
      EXPECT_EQ(Entry(Key(path) + suffix), std::nullopt) << path << suffix;
    }
  }

  // Members are destroyed in reverse order, so the server goes first, then the target, and the
  // promise and the pages last. The target's handler uses both, so they must stay declared before
  // it.
  std::promise<void> release_;  // lets the target answer /held.html
  std::shared_future<void> held_ = release_.get_future().share();
  std::map<std::string, HttpTestResponse> pages_;
  Testing::HttpTestServer target_;
  Testing::HttpTestServer listener_;  // a port that only a leaking address would reach
  Testing::MirrorInstallation site_;
  std::string memcached_;
  std::uint16_t port_ = 0;
  const int id_ = Testing::MirrorInstallation::UniqueSiteId();
  std::unique_ptr<Platform::Memcache::MemcacheClient> memcache_;
};

// Follows one page through its life: fetched and rewritten, stored under its key, served from the
// store, then served with a changed and with an expired expiry time. The fetch count stays at 1
// while the entries are changed directly in memcached.
TEST_F(MirrorServerTest, TheHomePageIsFetchedRewrittenStoredAndThenServedFromMemcached) {
  const HttpAnswer first = Get("/");
  ASSERT_EQ(first.Status, 200) << first.Head << "\n" << site_.Log();
  const std::string& body = first.Body;
  // The folder stays readable, while the file name and its query are encoded together and get the
  // site's static extension; the style sheet below keeps its own extension.
  EXPECT_TRUE(Contains(body, "/news/bGlzdC5hc3B4P2lkPTEy.html\"")) << body;
  EXPECT_TRUE(Contains(body, "/css/YWIuY3Nz.css\"")) << body;
  EXPECT_TRUE(Contains(body, "/search/" + RulesEngine::UrlParser::EncryptString("find.aspx?x=1") + ".html\"")) << body;
  EXPECT_TRUE(Contains(body, Self() + "/go.aspx?url=")) << body;
  EXPECT_FALSE(Contains(body, "href=\"http://www.elsewhere.test")) << body;
  // The two addresses come from the placeholders of the body code: the site address has no slash
  // at its end, the current address has the path "/".
  EXPECT_TRUE(Contains(body, "<p>" + Self() + " " + Self() + "/</p>")) << body;
  // The expected snippet is built from the server's own template: {0} becomes the site address and
  // {1} the encoded address of the page. Each placeholder is three characters long, hence the 3.
  std::string snippet(UnaccessibleHandler::RefreshSnippet);
  snippet.replace(snippet.find("{0}"), 3, Self());
  snippet.replace(snippet.find("{1}"), 3, RulesEngine::UrlParser::EncryptString(Self() + "/"));
  EXPECT_TRUE(Contains(body, snippet)) << body;
  EXPECT_TRUE(Contains(first.Head, "max-age=60")) << first.Head;
  EXPECT_TRUE(Contains(Lower(first.Header("Content-Type").value_or("")), "text/html")) << first.Head;
  EXPECT_TRUE(Contains(Lower(first.Header("Content-Type").value_or("")), "charset=utf-8")) << first.Head;
  ASSERT_EQ(Fetches("/"), 1u);
  const auto requests = target_.Requests();
  const auto home = std::ranges::find_if(requests, [](const HttpTestRequest& r) { return r.Target == "/"; });
  // The visitor sent no referrer, so the target sees its own address, without a path.
  EXPECT_EQ(home->Header("Referer"), "http://www.target.test:" + Q());
  EXPECT_EQ(home->Header("Host"), "www.target.test:" + Q());

  const std::string key = Key("/");
  EXPECT_EQ(Entry(key), body);
  EXPECT_EQ(Entry(key + "_ContentType"), "text/html; charset=utf-8");
  EXPECT_EQ(Entry(key + "_Charset"), "utf-8");
  const auto expire = memcache_->GetTime(key + "_Expire");
  ASSERT_TRUE(expire.has_value());
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  // The entry is in whole seconds and the clock moves on between storing and reading, so a window
  // around the 60 seconds is accepted rather than one value.
  EXPECT_LE(*expire, now + 61s);
  EXPECT_GE(*expire, now + 50s);

  // Again: the stored bytes, no fetch.
  HttpAnswer again = Get("/");
  EXPECT_EQ(again.Status, 200);
  EXPECT_EQ(again.Body, body);
  EXPECT_EQ(Fetches("/"), 1u);

  // Changing the expiry entry alone shows that max-age is counted down from it; 29 is accepted for
  // a second that passes on the way.
  memcache_->SetTime(key + "_Expire", now + 30s, 60s);
  again = Get("/");
  EXPECT_EQ(again.Body, body);
  EXPECT_TRUE(Contains(again.Head, "max-age=30") || Contains(again.Head, "max-age=29")) << again.Head;
  EXPECT_EQ(Fetches("/"), 1u);

  // With the expiry 100 seconds in the past a countdown would be negative; the answer carries the
  // site's full 60 seconds again.
  memcache_->SetTime(key + "_Expire", now - 100s, 60s);
  again = Get("/");
  EXPECT_EQ(again.Status, 200);
  EXPECT_EQ(again.Body, body);  // an expired copy is still served
  EXPECT_TRUE(Contains(again.Head, "max-age=60")) << again.Head;

  // HEAD on a hit: the headers only.
  const HttpAnswer head = site_.Request("HEAD", Host(), "/");
  EXPECT_EQ(head.Status, 200) << head.Head;
  EXPECT_EQ(head.Body, "");
}

TEST_F(MirrorServerTest, EachRuleFamilyRewritesFetchedPages) {
  const HttpAnswer home = Get("/");
  ASSERT_EQ(home.Status, 200) << home.Head << "\n" << site_.Log();
  EXPECT_FALSE(Contains(home.Body, "ADVERT")) << home.Body;  // delete rule
  EXPECT_FALSE(Contains(home.Body, "BANNER")) << home.Body;  // node rule
  EXPECT_TRUE(Contains(home.Body, "<p>" + std::string(kHanZi) + "</p>")) << home.Body;  // replace rule
  EXPECT_TRUE(Contains(home.Body, "<title>Mirror Words</title>")) << home.Body;  // title rule
  // The new title is also written to the database next to the old one.
  EXPECT_EQ(site_.Count("SELECT COUNT(*) FROM PageTitle WHERE SiteId = " + Id() + " AND OldTitle = 'Target Home' AND "
                        "Title = 'Mirror Words'"),
            1);
  // The stored copy is the page after the rules, not the fetched one, so a later hit needs no
  // rewriting.
  EXPECT_EQ(Entry(Key("/")), home.Body);

  // Style sheets get the replace rules; a GBK page is replaced in its decoded text.
  EXPECT_EQ(Get(SitePath("/css/", "words.css", "css")).Body, "p{content:'" + std::string(kHanZi) + "'}");
  // The rule was entered as UTF-8 and the page arrives as GBK. Their bytes differ, so the match
  // can happen only after decoding, and the replacement has to be encoded again for the answer.
  const HttpAnswer gbk = Get(SitePath("/", "gbk-words.html"));
  EXPECT_TRUE(Contains(gbk.Body, "<p>" + std::string(kHanZiGbk) + "</p>")) << gbk.Body;
}

TEST_F(MirrorServerTest, AStaticTypedStyleSheetGoesToItsFileOnlyAndIsServedFromThere) {
  const std::string path = "/css/YWIuY3Nz.css";
  const std::string expected = "body{background:url(" + Self() + "/bg.png)}";
  const HttpAnswer first = Get(path);
  ASSERT_EQ(first.Status, 200) << first.Head << "\n" << site_.Log();
  EXPECT_EQ(first.Body, expected);
  EXPECT_TRUE(Contains(first.Header("Content-Type").value_or(""), "text/css")) << first.Head;
  // The file on disk has the name from the site address, not the target's ab.css, and holds the
  // text with its placeholder already filled.
  EXPECT_EQ(Testing::ReadFile(SiteFolder() / "css" / "YWIuY3Nz.css"), expected);
  ExpectNothingStored(path);

  const HttpAnswer second = Get(path);
  EXPECT_EQ(second.Status, 200);
  EXPECT_EQ(second.Body, expected);
  EXPECT_TRUE(second.Header("Content-Type").value_or("").starts_with("text/css")) << second.Head;
  // The missing max-age tells the file's answer from one out of memcached, which carries the
  // header.
  EXPECT_FALSE(Contains(second.Head, "max-age")) << second.Head;
  EXPECT_EQ(Fetches("/css/ab.css"), 1u);
}

// The static copy is kept in the process too, and every request sees its
// file and sidecar as they are.
TEST_F(MirrorServerTest, AKeptStaticCopyFollowsItsFileAndSidecarAtOnce) {
  const std::string path = SitePath("/css/", "kept.css", "css");
  const std::filesystem::path file = SiteFolder() / "css" / (RulesEngine::UrlParser::EncryptString("kept.css") + ".css");
  const std::filesystem::path sidecar = file.string() + ".des";
  // Writes the new bytes beside the file and renames them over it, so the server sees the old or
  // the new content and no half-written one. The stream is a temporary, closed at the end of its
  // statement and therefore complete before the rename.
  const auto replace = [](const std::filesystem::path& target, const std::string& bytes) {
    const std::filesystem::path next = target.string() + ".next";
    std::ofstream(next, std::ios::binary) << bytes;
    std::filesystem::rename(next, target);
  };
  ASSERT_EQ(Get(path).Body, "x{}") << site_.Log();
  ASSERT_TRUE(std::filesystem::exists(file));
  // Repeated so that the copy is held in the process before the file changes; otherwise the next
  // check would prove nothing about a kept copy.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Get(path).Body, "x{}");

  replace(file, "y{}");
  EXPECT_EQ(Get(path).Body, "y{}");
  EXPECT_EQ(Get(path).Body, "y{}");
  // The three leading bytes are a UTF-8 byte order mark. The type sent to the visitor must begin
  // with "text/plain", so the mark may not end up in the header.
  replace(sidecar, "\xEF\xBB\xBFtext/plain");
  HttpAnswer typed = Get(path);
  EXPECT_EQ(typed.Body, "y{}");
  EXPECT_TRUE(typed.Header("Content-Type").value_or("").starts_with("text/plain")) << typed.Head;
  typed = Get(path);
  EXPECT_TRUE(typed.Header("Content-Type").value_or("").starts_with("text/plain")) << typed.Head;
  // Without the sidecar the type is text/css again, so a type read earlier may not stick to the
  // copy.
  std::filesystem::remove(sidecar);
  typed = Get(path);
  EXPECT_TRUE(typed.Header("Content-Type").value_or("").starts_with("text/css")) << typed.Head;
  EXPECT_FALSE(Contains(typed.Head, "max-age")) << typed.Head;
  EXPECT_EQ(Fetches("/css/kept.css"), 1u);

  // A stored page comes first.
  ASSERT_TRUE(memcache_->Set(Key(path) + "_ContentType", "text/css", 600s));
  ASSERT_TRUE(memcache_->Set(Key(path), "z{}", 600s));
  EXPECT_EQ(Get(path).Body, "z{}");
  // Removing the body uncovers the file again, with the "y{}" written above; the static copy was
  // not touched by the stored page.
  ASSERT_TRUE(memcache_->Remove(Key(path)));
  EXPECT_EQ(Get(path).Body, "y{}");
  EXPECT_EQ(Get(path).Body, "y{}");

  // Gone: fetched again.
  std::filesystem::remove(file);
  EXPECT_EQ(Get(path).Body, "x{}");
  EXPECT_EQ(Fetches("/css/kept.css"), 2u);
}

// A clear on another server leaves a new token under the site's key: the
// page kept in the process goes with the site's records at once.
TEST_F(MirrorServerTest, AClearOnAnotherServerReachesAKeptPageAtOnce) {
  const std::string path = SitePath("/", "cleared.html");
  const HttpAnswer first = Get(path);
  ASSERT_EQ(first.Status, 200) << site_.Log();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Get(path).Body, first.Body);
  // The change in the database alone goes unnoticed, since the server works with the site records
  // it already holds; the next request shows that.
  site_.Run("UPDATE Site SET SiteStatus = 0 WHERE SiteId = " + Id());
  EXPECT_EQ(Get(path).Body, first.Body);  // the records this server holds say open
  // A different value under the generation key is what tells the server to drop those records. It
  // then reads the site again, finds it closed and answers the closed text without a fetch.
  ASSERT_TRUE(memcache_->Set(Web::Business::SiteResolver::GenerationKey(id_), "cleared by another server", 0s));
  EXPECT_EQ(Get(path).Body, UnaccessibleHandler::SiteClosedText);
  EXPECT_EQ(Fetches("/cleared.html"), 1u);
}

TEST_F(MirrorServerTest, GzipAndGbkPagesAreDecodedAndAnsweredInTheirCharset) {
  const std::string gzipPath = SitePath("/", "gzip.html");
  const HttpAnswer gzip = Get(gzipPath);
  ASSERT_EQ(gzip.Status, 200) << gzip.Head << "\n" << site_.Log();
  EXPECT_TRUE(Contains(gzip.Body, "<p>" + std::string(kBianMa) + " gz</p>")) << gzip.Body;
  EXPECT_EQ(Entry(Key(gzipPath) + "_Charset"), "utf-8");

  const std::string gbkPath = SitePath("/", "gbk.html");
  const HttpAnswer gbk = Get(gbkPath);
  ASSERT_EQ(gbk.Status, 200) << gbk.Head;
  // A page declared as gbk is answered under the name gb2312, and the header, the meta tag and the
  // stored charset entry have to agree on it.
  EXPECT_TRUE(Contains(Lower(gbk.Header("Content-Type").value_or("")), "charset=gb2312")) << gbk.Head;
  EXPECT_TRUE(Contains(gbk.Body, "<p>" + std::string(kBianMaGbk) + "</p>")) << gbk.Body;  // decoded and encoded again
  EXPECT_TRUE(Contains(gbk.Body, "charset=gb2312")) << gbk.Body;
  EXPECT_FALSE(Contains(gbk.Body, "charset=gbk")) << gbk.Body;
  EXPECT_EQ(Entry(Key(gbkPath) + "_Charset"), "gb2312");
  EXPECT_EQ(Entry(Key(gbkPath)), gbk.Body);
}

TEST_F(MirrorServerTest, ClosedSitesRedirectRulesAndForbiddenTypesFetchNothing) {
  const HttpAnswer closed = site_.Get("shop.other.test:" + P(), "/");
  EXPECT_EQ(closed.Status, 200);
  // The closed text goes out with status 200, so the body is what identifies it.
  EXPECT_EQ(closed.Body, UnaccessibleHandler::SiteClosedText);

  const HttpAnswer old = Get("/old-page");
  EXPECT_EQ(old.Status, 302) << old.Head;
  EXPECT_EQ(old.Header("Location"), "http://www.target.test:" + Q() + "/new-page.html");

  const HttpAnswer forbidden = Get("/setup.exe");
  EXPECT_EQ(forbidden.Status, 302) << forbidden.Head;
  EXPECT_EQ(forbidden.Header("Location"), "http://www.target.test:" + Q() + "/setup.exe");
  // None of the three requests above may reach the target: the decisions are made before a fetch
  // starts.
  EXPECT_EQ(target_.RequestCount(), 0u);
}

TEST_F(MirrorServerTest, FailedFetchesAnswerFixedTextsAndKeepOldCopies) {
  // Maps what goes wrong at the target to what the visitor gets: 404 and 410 both become 404,
  // while a server error, a timeout and an oversized body become 502.
  struct {
    const char* file;
    int status;
    std::string_view body;
  } const cases[] = {
      {"missing.html", 404, UnaccessibleHandler::NotFoundText},
      {"gone.html", 404, UnaccessibleHandler::NotFoundText},
      {"broken.html", 502, UnaccessibleHandler::BadGatewayText},
      {"stall.html", 502, UnaccessibleHandler::BadGatewayText},  // past HttpTimeout
      {"huge.html", 502, UnaccessibleHandler::BadGatewayText},   // past HttpMaxBodyBytes
  };
  for (const auto& c : cases) {
    const std::string path = SitePath("/", c.file);
    // An old copy whose type entry memcached has evicted: a miss that must stay as it was.
    memcache_->Set(Key(path), "old copy", 60s);
    const auto asked = std::chrono::steady_clock::now();
    const HttpAnswer answer = Get(path);
    EXPECT_EQ(answer.Status, c.status) << c.file << "\n" << answer.Head;
    EXPECT_EQ(answer.Body, c.body) << c.file;
    // A generous bound: the stalled page should end with the 2 second timeout, and the rest of the
    // time is room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s) << c.file;
    // Exactly one request per page also shows that a failed fetch is not tried again for the same
    // visitor.
    EXPECT_EQ(Fetches(std::string("/") + c.file), 1u) << c.file;
    EXPECT_EQ(Entry(Key(path)), "old copy") << c.file;
    for (const char* suffix : {"_ContentType", "_Charset", "_Expire"}) {
      EXPECT_EQ(Entry(Key(path) + suffix), std::nullopt) << c.file << suffix;
    }
  }
  // No failure text was saved as a static copy; even the site's folder was not created.
  EXPECT_FALSE(std::filesystem::exists(SiteFolder()));
}

TEST_F(MirrorServerTest, ConcurrentFirstRequestsForOnePageShareOneFetch) {
  const std::string path = SitePath("/", "shared.html");
  std::vector<std::future<HttpAnswer>> visitors;
  // The async policy forces a thread per visitor; the default one may run the calls one after
  // another in get(), and then nothing would be concurrent. The target holds its answer for 500 ms
  // so that the 64 requests can meet.
  for (int i = 0; i < 64; ++i) visitors.push_back(std::async(std::launch::async, [&] { return Get(path); }));
  std::vector<HttpAnswer> answers;
  for (auto& visitor : visitors) answers.push_back(visitor.get());
  EXPECT_EQ(Fetches("/shared.html"), 1u);
  // Collecting into sets checks the visitors against each other: one status and one body must
  // remain from 64 answers.
  std::set<int> statuses;
  std::set<std::string> bodies;
  for (const HttpAnswer& answer : answers) {
    statuses.insert(answer.Status);
    bodies.insert(answer.Body);
  }
  EXPECT_EQ(statuses, std::set<int>{200}) << site_.Log();
  EXPECT_EQ(bodies.size(), 1u);
  EXPECT_TRUE(Contains(answers.front().Body, "<p>shared</p>")) << answers.front().Body;
}

// Two request workers and two fetch threads.
class MirrorServerFewWorkersTest : public MirrorServerTest {
 protected:
  std::string ServerMembers() const override {
    // HttpTimeout is raised to 20 seconds so that the server does not give up the held page while
    // the test still checks the others. Of the two fetch threads the held page takes one, which
    // leaves one for the other miss.
    return R"("HttpTimeout": 20, "HttpConnectTimeout": 2, "HttpMaxBodyBytes": 4194304, )"
           R"("ServerWorkerThreads": 2, "FetchThreads": 2, )";
  }
};

// Requests waiting for a shared fetch used to hold a worker each: with as
// many waiting as there were workers, every other request stood in the
// queue behind them, cache hits too.
TEST_F(MirrorServerFewWorkersTest, RequestsWaitingOnAFetchHoldNoWorkerAndHitsAnswerMeanwhile) {
  const std::string kept = SitePath("/", "kept.html");
  ASSERT_EQ(Get(kept).Status, 200) << site_.Log();
  const HttpAnswer hit = Get(kept);  // a memcached hit: now kept in the process as well
  ASSERT_EQ(hit.Status, 200) << site_.Log();

  const std::string held = SitePath("/", "held.html");
  std::vector<std::future<HttpAnswer>> waiting;
  for (int i = 0; i < 6; ++i) {
    // The client waits 40 seconds, longer than the server's fetch timeout, so a slow release shows
    // up as a server answer and not as a client timeout.
    waiting.push_back(std::async(std::launch::async, [&] { return site_.Request("GET", Host(), held, "", 40s); }));
  }
  // Waits until the fetch has really reached the target; checking earlier could find the workers
  // idle merely because nothing had started.
  const auto asked = std::chrono::steady_clock::now();
  while (Fetches("/held.html") == 0 && std::chrono::steady_clock::now() - asked < 10s) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(Fetches("/held.html"), 1u);
  std::this_thread::sleep_for(500ms);  // the other five join the fetch

  // Six requests wait on the fetch, three times the workers. A hit answers
  // from the process's copy, and through a worker (body framing, even an
  // empty body, takes a request the workers' way); another page's miss is
  // fetched on the second fetch thread.
  for (const std::string headers : {"", "Content-Length: 0\r\n"}) {
    const auto sent = std::chrono::steady_clock::now();
    const HttpAnswer answer = site_.Request("GET", Host(), kept, headers, 5s);
    EXPECT_EQ(answer.Status, 200) << headers << answer.Head;
    EXPECT_EQ(answer.Body, hit.Body) << headers;
    // The held page is still unreleased here, so an answer that had to queue behind it would miss
    // the 2 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 2s) << headers;
  }
  const HttpAnswer other = site_.Request("GET", Host(), SitePath("/", "other.html"), "", 5s);
  EXPECT_EQ(other.Status, 200) << other.Head;
  EXPECT_TRUE(Contains(other.Body, "plain page")) << other.Body;

  // The release must come before the answers are collected, or get() would sit there until the
  // target's own limit ran out.
  release_.set_value();
  for (auto& visitor : waiting) {
    const HttpAnswer answer = visitor.get();
    EXPECT_EQ(answer.Status, 200) << answer.Head;
    EXPECT_TRUE(Contains(answer.Body, "<p>held</p>")) << answer.Body;
  }
  EXPECT_EQ(Fetches("/held.html"), 1u);
  EXPECT_EQ(Fetches("/kept.html"), 1u);
}

// Pages over memcached's item size used to be answered but never kept, so
// every view fetched and rewrote them again.
TEST_F(MirrorServerTest, AThreeMebibytePageIsKeptInPartsAndHitOnItsSecondRequest) {
  const std::string path = SitePath("/", "big.html");
  const HttpAnswer first = Get(path);
  ASSERT_EQ(first.Status, 200) << first.Head << "\n" << site_.Log();
  EXPECT_GT(first.Body.size(), std::size_t{3} << 20);
  // On failure the last 200 characters are printed, not the whole page; the comparisons in the
  // loop below report a size for the same reason.
  EXPECT_TRUE(Contains(first.Body, "<p>END</p>")) << first.Body.substr(first.Body.size() - 200);
  const std::string key = Key(path);
  const auto parts = Entry(key + "_Parts");
  ASSERT_TRUE(parts) << site_.Log();
  // The entry holds the number of parts and the total size. The page is a little over 3145728
  // bytes, and three parts of just under 1048576 bytes cannot hold it, hence 4.
  EXPECT_EQ(*parts, "4 " + std::to_string(first.Body.size()));  // parts of just under 1 MiB
  for (int i = 0; i < 3; ++i) {
    const HttpAnswer again = Get(path);
    EXPECT_EQ(again.Status, 200);
    EXPECT_TRUE(again.Body == first.Body) << again.Body.size();
  }
  EXPECT_EQ(Fetches("/big.html"), 1u);
}

TEST_F(MirrorServerTest, NoAddressWritesOutsideTheSiteFolderOrServesTheConfiguration) {
  // The files present before the requests are the baseline; what appears later must lie in the
  // site's folder.
  const auto before = Files();
  const std::string config = Testing::ReadFile(site_.Folder() / "quon.json");
  // Different spellings of a way out of the folder: escaped dots, escaped slashes, a backslash,
  // and the configuration file asked for directly and through a parent folder.
  for (const char* path : {"/%2e%2e/%2e%2e/x.css", "/a/..%2F..%2Fb.css", "/..\\c.css", "/%2e%2e/quon.json",
                           "/quon.json", "/..%2fquon.json"}) {
    const HttpAnswer answer = Get(path);
    EXPECT_FALSE(Contains(answer.Body, "ConnectionString")) << path;
    EXPECT_FALSE(Contains(answer.Body, "MemcachedServers")) << path;
  }
  // Both sides are made canonical, so a symbolic link in the temporary path cannot make a file
  // inside look as if it lay outside.
  const auto site = std::filesystem::weakly_canonical(SiteFolder());
  for (const auto& file : Files()) {
    const std::string name = file.filename().string();
    // The server's captured output and the database files, including side files whose names begin
    // with quon.db, may appear or change during a run and are not pages.
    if (before.contains(file) || name == "server.out" || name == "server.err" || name.starts_with("quon.db")) continue;
    // A path that starts with ".." leads out of the folder: for the site folder /t/static/s the
    // file /t/x.css is ../../x.css.
    const auto relative = std::filesystem::weakly_canonical(file).lexically_relative(site);
    EXPECT_FALSE(relative.empty() || *relative.begin() == "..") << file << " lies outside " << site;
  }
  EXPECT_EQ(Testing::ReadFile(site_.Folder() / "quon.json"), config);
  // The dot segments went before the address reached the disk: the copies lie at the site folder's top.
  EXPECT_TRUE(std::filesystem::is_regular_file(SiteFolder() / "x.css"));
  EXPECT_TRUE(std::filesystem::is_regular_file(SiteFolder() / "c.css"));
}

TEST_F(MirrorServerTest, EscapedSlashesAndScriptInTheQueryStayApart) {
  // An escaped slash is part of a name, not a folder separator. The two addresses must reach the
  // target as they were sent and have separate entries, or one page would be served for the other.
  const HttpAnswer escaped = Get("/a%2Fb.html");
  const HttpAnswer plain = Get("/a/b.html");
  EXPECT_EQ(escaped.Status, 200) << escaped.Head << "\n" << site_.Log();
  EXPECT_EQ(plain.Status, 200) << plain.Head;
  EXPECT_EQ(Fetches("/a%2Fb.html"), 1u);
  EXPECT_EQ(Fetches("/a/b.html"), 1u);
  EXPECT_NE(Key("/a%2Fb.html"), Key("/a/b.html"));
  EXPECT_NE(Entry(Key("/a%2Fb.html")), std::nullopt);
  EXPECT_NE(Entry(Key("/a/b.html")), std::nullopt);

  // The body code prints the current address into the page, so the query comes back to the
  // visitor. It has to stay percent-encoded there, otherwise its text would become markup.
  const HttpAnswer query = Get("/?q=%3Cscript%3E");
  EXPECT_EQ(query.Status, 200) << query.Head;
  EXPECT_FALSE(Contains(Lower(query.Body), "<script")) << query.Body;
  EXPECT_TRUE(Contains(query.Body, "q=%3Cscript%3E</p>")) << query.Body;
  const HttpAnswer quotes = Get("/?q=%22x%27");
  EXPECT_TRUE(Contains(quotes.Body, "q=%22x%27</p>")) << quotes.Body;
  // Checks the decoded form as well: a quote that came back unescaped could end an attribute in
  // which the address stands.
  EXPECT_FALSE(Contains(quotes.Body, "x'")) << quotes.Body;
}

TEST_F(MirrorServerTest, AVisitorsReferrerOnTheSiteIsMappedToTheTargetAndOthersAreDropped) {
  // This is how the news page is called on the mirror. As a referrer it has to be decoded back to
  // the target's own name, /news/list.aspx?id=12.
  const std::string news = SitePath("/news/", "list.aspx?id=12");
  EXPECT_EQ(site_.Request("GET", Host(), SitePath("/", "one.html"), "Referer: " + Self() + news + "\r\n").Status, 200);
  EXPECT_EQ(site_.Request("GET", Host(), SitePath("/", "two.html"), "Referer: http://www.elsewhere.test/a\r\n").Status,
            200);
  std::map<std::string, std::optional<std::string>> referrers;
  // The map keeps the last referrer per target address, which is enough because each of the two
  // pages is asked for once.
  for (const HttpTestRequest& request : target_.Requests()) referrers[request.Target] = request.Header("Referer");
  EXPECT_EQ(referrers["/one.html"], "http://www.target.test:" + Q() + "/news/list.aspx?id=12");
  // The foreign referrer is replaced with the target's bare address, the same value a visitor
  // without a referrer gets.
  EXPECT_EQ(referrers["/two.html"], "http://www.target.test:" + Q());
}

TEST_F(MirrorServerTest, PrefixedAddressesReachNoOtherHostOrPort) {
  // The paths carry this port where a host and port might be read out of them. If the server did
  // so, the connection would arrive at listener_.
  const std::string v = std::to_string(listener_.Port());
  for (const std::string& path : {"/cache/127_0_0_1/0/" + v + "/", "/cdm/www/0/" + v + "/"}) {
    const HttpAnswer answer = Get(path);
    // Status 0 means no HTTP answer at all; which status comes back is left open, as the rule is
    // about where the request goes.
    EXPECT_NE(answer.Status, 0) << path;
    // Fetched, if at all, as that very path of the target.
    for (const HttpTestRequest& request : target_.Requests()) {
      EXPECT_EQ(request.Header("Host"), "www.target.test:" + Q()) << path;
      EXPECT_TRUE(request.Target.starts_with("/cache/127_0_0_1/0/" + v + "/") ||
                  request.Target.starts_with("/cdm/www/0/" + v + "/"))
          << request.Target;
    }
  }
  EXPECT_EQ(listener_.RequestCount(), 0u);
  // Connections are counted besides requests, so one that is opened without sending anything is
  // noticed too.
  EXPECT_EQ(listener_.ConnectionCount(), 0u);
}

TEST_F(MirrorServerTest, NonStaticPagesImagesBadHostsAndHead) {
  const std::string live = SitePath("/", "live.html");
  const HttpAnswer page = Get(live);
  ASSERT_EQ(page.Status, 200) << page.Head << "\n" << site_.Log();
  EXPECT_TRUE(Contains(page.Body, "<p>live</p>")) << page.Body;
  // The address is listed in NonStaticUrl, so each view is fetched and leaves nothing behind; the
  // count of 2 below confirms it.
  ExpectNothingStored(live);
  EXPECT_EQ(Get(live).Body, page.Body);
  EXPECT_EQ(Fetches("/live.html"), 2u);

  const std::string logo = SitePath("/img/", "logo.png", "png");
  const HttpAnswer image = Get(logo);
  ASSERT_EQ(image.Status, 200) << image.Head;
  // The comparison covers the zero bytes and the placeholder in the middle: the image must pass
  // through without being decoded or rewritten.
  EXPECT_EQ(image.Body, LogoBytes());
  EXPECT_EQ(Entry(Key(logo)), LogoBytes());
  EXPECT_EQ(Entry(Key(logo) + "_ContentType"), "image/png");
  // An image has no charset, so that entry is left out rather than stored empty.
  EXPECT_EQ(Entry(Key(logo) + "_Charset"), std::nullopt);
  EXPECT_EQ(Get(logo).Body, LogoBytes());
  EXPECT_EQ(Fetches("/img/logo.png"), 1u);

  // The exclamation mark is not valid in a host name, and the request is refused before a site is
  // looked up at the target.
  EXPECT_EQ(site_.Get("a!b.mirror.test", "/").Status, 400);
  // Two fetches of the live page and one of the logo; the refused request added none.
  EXPECT_EQ(target_.RequestCount(), 3u);
}

// The same installation on a memcached of this test, which goes away and comes back.
class MirrorServerOutageTest : public MirrorServerTest {
 protected:
  // Replaces the base set-up, so these tests do not need the shared memcached. The private one
  // must be running before StartMirror, which puts its address into the configuration and opens
  // the test's own client on it.
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/memcached"));
    ASSERT_TRUE(private_.Start());
    StartMirror(private_.Address());
  }

  // As a member of the derived class it is destroyed before the base members. TearDown has stopped
  // the server by then.
  Testing::PrivateMemcached private_;
};

TEST_F(MirrorServerOutageTest, PagesAreFetchedWhileMemcachedIsDownAndHitAgainAfterItReturns) {
  const std::string path = SitePath("/", "plain.html");
  const HttpAnswer first = Get(path);
  ASSERT_EQ(first.Status, 200) << first.Head << "\n" << site_.Log();
  // The second request is the one that puts the page into the process; after the fetch alone the
  // outage below would find no copy to answer from.
  EXPECT_EQ(Get(path).Body, first.Body);
  ASSERT_EQ(Fetches("/plain.html"), 1u);

  private_.Stop();
  // The copy kept in the process is younger than its expiry: answered as it is.
  const HttpAnswer down = Get(path);
  EXPECT_EQ(down.Status, 200) << down.Head;
  EXPECT_EQ(down.Body, first.Body);
  EXPECT_EQ(Fetches("/plain.html"), 1u);
  // A page not kept anywhere is fetched.
  const std::string other = SitePath("/", "other.html");
  EXPECT_EQ(Get(other).Status, 200);
  EXPECT_EQ(Fetches("/other.html"), 1u);
  const std::string log = site_.Log();
  EXPECT_TRUE(Contains(log, "memcache") && Contains(log, "failed")) << log;
  // The log has to report both the failed calls and the switch to answering from the copies, so
  // that an outage can be recognised from it.
  EXPECT_TRUE(Contains(log, "answering copies younger than their expiry")) << log;

  ASSERT_TRUE(private_.Start());
  // The server is skipped until its back-off runs out.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // A hit is recognised by the count standing still. While memcached is skipped, each request for
  // this page adds a fetch; once the page is stored again, the next request leaves the number as
  // it was.
  std::size_t fetches = Fetches("/other.html");
  bool hit = false;
  while (!hit && std::chrono::steady_clock::now() < deadline) {
    const HttpAnswer answer = Get(other);
    EXPECT_EQ(answer.Status, 200) << answer.Head;
    const std::size_t now = Fetches("/other.html");
    hit = now == fetches;
    fetches = now;
    if (!hit) std::this_thread::sleep_for(250ms);
  }
  EXPECT_TRUE(hit) << "no memcached hit after the restart\n" << site_.Log();
}

// A memcached that hangs (SIGSTOP) once held every call for its 1 s timeout,
// four in a row per request, and every request fetched the page again.
TEST_F(MirrorServerOutageTest, AHangingMemcachedHoldsNoAnswerAndPagesAreFetchedOnceASecond) {
  const std::string kept = SitePath("/", "kept.html");
  ASSERT_EQ(Get(kept).Status, 200) << site_.Log();
  const HttpAnswer hit = Get(kept);  // a memcached hit: now kept in the process
  ASSERT_EQ(Fetches("/kept.html"), 1u);

  private_.Pause();
  const auto paused = std::chrono::steady_clock::now();
  const std::string cold = SitePath("/", "cold.html");
  std::vector<std::future<HttpAnswer>> answers;
  std::vector<std::future<std::chrono::steady_clock::time_point>> done;
  for (int i = 0; i < 20; ++i) {
    // Requests 0, 4, 8, 12 and 16 ask for the page with a copy in the process, the other fifteen
    // for one that has none.
    const std::string& path = i % 4 == 0 ? kept : cold;
    // The finishing time is taken inside the task. The loop below collects the answers in order,
    // so a clock read there would add the waiting for earlier requests to later ones.
    std::promise<std::chrono::steady_clock::time_point> when;
    done.push_back(when.get_future());
    answers.push_back(std::async(std::launch::async, [this, path, when = std::move(when)]() mutable {
      HttpAnswer answer = site_.Request("GET", Host(), path, "", 10s);
      when.set_value(std::chrono::steady_clock::now());
      return answer;
    }));
    // The spacing spreads the twenty requests over two seconds, long enough to show whether the
    // cold page is fetched per request or about once a second.
    std::this_thread::sleep_for(100ms);
  }
  for (int i = 0; i < 20; ++i) {
    const HttpAnswer answer = answers[i].get();
    EXPECT_EQ(answer.Status, 200) << i << "\n" << answer.Head;
    if (i % 4 == 0) {
      EXPECT_EQ(answer.Body, hit.Body) << i;
    }
    // Within 2 s of the request (sent 100 ms apart from the pause on).
    const auto took = done[i].get() - paused;
    // Request i is sent about 100 * i ms after the pause, so its limit moves along: request 5 has
    // to be answered within 2500 ms.
    EXPECT_LT(took, 2s + std::chrono::milliseconds(100 * i)) << "request " << i << " answered "
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms after the pause";
  }
  // Fifteen requests for the cold page over two seconds.
  EXPECT_LE(Fetches("/cold.html"), 3u);
  EXPECT_EQ(Fetches("/kept.html"), 1u);
  private_.Resume();
}

// The copy in the process is checked against memcached on every request.
TEST_F(MirrorServerOutageTest, AReStoreOrARemovalInMemcachedIsSeenOnTheNextRequest) {
  const std::string path = SitePath("/", "checked.html");
  const HttpAnswer first = Get(path);
  ASSERT_EQ(first.Status, 200) << site_.Log();
  ASSERT_EQ(Get(path).Body, first.Body);  // kept in the process from here on
  ASSERT_EQ(Get(path).Body, first.Body);
  const std::string key = Key(path);

  // Another server (or the console) stores the page anew.
  ASSERT_TRUE(memcache_->Set(key, "<p>stored by another server</p>", 600s));
  EXPECT_EQ(Get(path).Body, "<p>stored by another server</p>");
  EXPECT_EQ(Get(path).Body, "<p>stored by another server</p>");
  EXPECT_EQ(Fetches("/checked.html"), 1u);

  // Each entry a hit reads, removed: the next request does not get the copy.
  for (const std::string suffix : {"", "_ContentType"}) {
    // Counted afresh in each round, because the round before has already added a fetch.
    const std::size_t before = Fetches("/checked.html");
    ASSERT_TRUE(memcache_->Set(key, "<p>kept again</p>", 600s));
    ASSERT_EQ(Get(path).Body, "<p>kept again</p>");
    ASSERT_EQ(Get(path).Body, "<p>kept again</p>");
    // The first round removes the body, the second the type. Either one missing makes the page a
    // miss, even though the process still holds a copy of both.
    ASSERT_TRUE(memcache_->Remove(key + suffix)) << suffix;
    const HttpAnswer after = Get(path);
    EXPECT_EQ(after.Body, first.Body) << suffix;  // fetched again
    EXPECT_EQ(Fetches("/checked.html"), before + 1) << suffix;
  }
  // The site entry of the address: the road resolves the site again and writes it back.
  ASSERT_EQ(Get(path).Body, first.Body);
  const std::string siteKey = "SiteUrl_http://www.mirror.test:" + P();
  // The page's own entries stay, so the answer is the same and what changes is the lookup of the
  // site. The entry that comes back holds the site id as text.
  ASSERT_TRUE(memcache_->Remove(siteKey));
  EXPECT_EQ(Get(path).Body, first.Body);
  EXPECT_EQ(Entry(siteKey), Id());
}

// CAS numbers start over when memcached restarts: the copies go with them.
TEST_F(MirrorServerOutageTest, AMemcachedRestartDropsTheCopies) {
  const std::string path = SitePath("/", "restart.html");
  const HttpAnswer first = Get(path);
  ASSERT_EQ(first.Status, 200) << site_.Log();
  ASSERT_EQ(Get(path).Body, first.Body);
  ASSERT_EQ(Get(path).Body, first.Body);
  const std::string key = Key(path);
  // Saved before the stop: the restarted memcached is empty, and the type has to be put back
  // exactly as the server wrote it.
  const auto type = Entry(key + "_ContentType");
  ASSERT_TRUE(type);

  private_.Stop();
  ASSERT_TRUE(private_.Start());
  // The same entries stored again on the new server, with a new body (the
  // test's own client waits out its back-off first).
  const auto store = [&](const std::string& k, const std::string& v) {
    const auto until = std::chrono::steady_clock::now() + 30s;
    // Setting and reading back must both work before the entry counts as stored. The 30 seconds
    // bound the wait for the client to use the server again.
    while (!(memcache_->Set(k, v, 600s) && memcache_->Get(k) == v) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(100ms);
    }
    return memcache_->Get(k) == v;
  };
  ASSERT_TRUE(store("SiteUrl_http://www.mirror.test:" + P(), Id()));
  ASSERT_TRUE(store(key + "_ContentType", *type));
  // The body goes last, when the site and type entries are already in place, so the page turns
  // into a complete hit in one step.
  ASSERT_TRUE(store(key, "<p>after the restart</p>"));
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  std::string body;
  // The server under test has a back-off of its own and may answer from its old copy until that
  // ends. The loop waits for the first different body, and the check below then demands the stored
  // text, so a freshly fetched page would fail.
  while (std::chrono::steady_clock::now() < deadline) {
    body = Get(path).Body;
    if (body != first.Body) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(body, "<p>after the restart</p>") << site_.Log();
}

}  // namespace
}  // namespace Quon::Plenthor
