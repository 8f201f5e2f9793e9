// The bytes the miss road answers for a fixed set of pages and sites, held
// against a manifest of sizes and MD5 digests (pages/outputs.txt). The
// manifest was written by this test itself (QUON_WRITE_PAGE_OUTPUTS=FILE)
// on the road that parsed the page once per tree step; a reshaped road must
// answer every page with the same bytes. Inside one process: a SQLite
// database with three sites, the in-process memcached store and a loopback
// server as the target www.target.test.
#include "quon/web/runtime/unaccessible_handler.hpp"

#include "quon/common/gzip_util.hpp"
#include "quon/common/md5.hpp"
#include "quon/constant/settings.hpp"
#include "quon/data/utility/pub_constant.hpp"
#include "quon/network/http.hpp"
#include "quon/platform/cache/object_cache.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/platform/sql/connection.hpp"
#include "quon/testing/http_test_server.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/testing/test_runtime.hpp"
#include "quon/web/runtime/database_installer.hpp"
#include "quon/web/runtime/site_data_script.hpp"
#include "quon/web/runtime/web_services.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace Quon::Plenthor::Web::Business {
namespace {

using namespace std::chrono_literals;
using Platform::Config::Configuration;
using Testing::HttpTestRequest;
using Testing::HttpTestResponse;

const std::filesystem::path kPages = std::filesystem::path(QUON_SOURCE_DIR) / "tests/web/runtime/pages";

constexpr std::string_view kZhongWen = "\xE4\xB8\xAD\xE6\x96\x87";  // the two characters a replace rule finds
constexpr std::string_view kZhongWenGbk = "\xD6\xD0\xCE\xC4";

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The target's pages: path, content type, body.
struct TargetPage {
  std::string Path;
  std::string ContentType;
  std::string Body;
};

std::vector<TargetPage> TargetPages() {
  const std::string zh(kZhongWen);
  return {
      {"/", "text/html; charset=utf-8",
       "<html><head><title>Target Home</title>"
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"
       "<link rel=\"stylesheet\" href=\"/css/ab.css\" /></head><body>"
       "<a href=\"/news/list.aspx?id=12\">news</a> <a href=\"http://www.elsewhere.test/x?a=1&amp;b=2\">away</a>"
       "<form action=\"/search/find.aspx?x=1\"></form>"
       "<!--ad-->ADVERT<!--/ad--><div class=\"banner\">BANNER</div><p>" + zh + "</p></body></html>"},
      {"/gbk-words.html", "text/html",
       "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" /></head><body><p>" +
           std::string(kZhongWenGbk) + "</p></body></html>"},
      {"/plain.html", "text/html; charset=utf-8", "<html><head></head><body><p>plain page</p></body></html>"},
      {"/nobody.html", "text/html; charset=utf-8",
       "<html><head><title> A - B - C </title></head><p>no body <a href=\"b.html\">b</a></p></html>"},
      {"/bare.html", "text/html; charset=utf-8", "<p>no head <b>nor body</p>"},
      // Nothing closed: every later element lies inside the first div.
      {"/tricky.html", "text/html; charset=utf-8",
       "<html><head><title>Old - Title</title><meta charset=\"gbk\"></head><body><div>open<p>para"
       "<!--ad-->AD<!--/ad--><form action=\"f.aspx\" method=get><table border=0><tr><td style=\"x\">c</td></tr>"
       "</table><h1>h1</h1><h3>h3</h3><img src=\"a.png\" alt=\"p\"><div class=\"banner\">B</div>"
       "<script>if (a < b) document.write(\"</div>\");</script>" + zh + "<a href=\"//www.target.test/x.html\">x</a>"},
      {"/upper.html", "text/html; charset=utf-8",
       "<HTML><HEAD><TITLE>Upper</TITLE></HEAD><BODY BGCOLOR=white><A HREF=\"/a.html\">a</A><BR>"
       "<FORM ACTION=\"/f.aspx\"></FORM></BODY></HTML>"},
      {"/feed.xml", "text/xml",
       "<?xml version=\"1.0\"?><rss><channel><title>Feed - X</title><link>http://www.target.test/a.html</link>"
       "<item><a href=\"/x.html\">" + zh + "</a><form action=\"/f\"/><div class=\"banner\">b</div></item>"
       "</channel></rss>"},
      {"/s.css", "text/css", "body{background:url([*SiteUrl*]/bg.png)} /*" + zh + " color:red*/"},
      {"/app.js", "application/x-javascript", "var u='[*CurrentUrl*]'; // " + zh + " javascript:void(0)"},
      {"/t.txt", "text/plain", "[*RAW_URL*] [*SiteDomain*] [*TargetSiteUrl*] " + zh + " <!--ad-->x<!--/ad-->"},
      {"/miss.html", "text/html; charset=utf-8", Common::Utilities::GZipUtil::Decompress(ReadFile(kPages / "miss.html.gz"))},
      {"/corpus-big.html", "text/html; charset=utf-8",
       Common::Utilities::GZipUtil::Decompress(ReadFile(kPages / "corpus-big.html.gz"))},
  };
}

// The rules of the hit-road benchmark's rules site (bench/hit-road/fixture.py),
// for site `id`; without replace rules when `replace` is false. The title
// rule takes all eight words, so the title does not depend on a draw.
std::string BenchmarkRules(int id, bool replace) {
  const std::string s = std::to_string(id);
  std::string sql =
      "INSERT INTO DeleteRule (SiteId, Name, StartWord, EndWord, IncludeStartWord, IncludeEndWord, CaseSensitive, "
      "DeleteType, Priority) VALUES "
      "(" + s + ", 'd1', '<!-- block 10:', '<!-- block 12:', 1, 0, 1, 2, 1),"
      "(" + s + ", 'd2', '<!-- block 48:', '<!-- block 49:', 1, 0, 1, 2, 2),"
      "(" + s + ", 'd3', '<!-- block 90:', '<!-- block 95:', 1, 0, 1, 2, 3),"
      "(" + s + ", 'd4', '<!-- block 205:', '<!-- block 213:', 1, 0, 1, 2, 4),"
      "(" + s + ", 'd5', '<div class=\"item\" id=\"n178\">', '<div class=\"item\" id=\"n179\">', 1, 0, 1, 2, 5),"
      "(" + s + ", 'd6', '<div class=\"item\" id=\"n301\">', '<div class=\"item\" id=\"n302\">', 1, 0, 1, 2, 6),"
      "(" + s + ", 'd7', '<noscript>', '</noscript>', 1, 1, 1, 2, 7),"
      "(" + s + ", 'd8', '<!-- ad start -->', '<!-- ad end -->', 1, 1, 1, 2, 8),"
      "(" + s + ", 'd9', '</body>', '</body>', 0, 0, 1, 1, 9),"
      "(" + s + ", 'd10', '<html>', '</html>', 0, 0, 1, 3, 10);"
      "INSERT INTO NodeRule (SiteId, Name, Expression, AttributeName, OperationValue, OperationIndex, OperationType, "
      "Priority) VALUES "
      "(" + s + ", 'n1', '//form', '', '', 0, 0, 1),"
      "(" + s + ", 'n2', '//h1', '', 'Mirror', 0, 1, 2),"
      "(" + s + ", 'n3', '//img', 'loading', 'lazy', 0, 4, 3),"
      "(" + s + ", 'n4', '//table', 'width', '98%', 0, 5, 4),"
      "(" + s + ", 'n5', '//td', 'style', '', 0, 6, 5),"
      "(" + s + ", 'n6', '//a', 'title', 'data-title', 0, 7, 6),"
      "(" + s + ", 'n7', '//div[@id=''n243'']', '', '//div[@id=''n252'']', 0, 8, 7),"
      "(" + s + ", 'n8', '//h3', '', '<hr class=\"sep\">', 1, 10, 8),"
      "(" + s + ", 'n9', '//body', '', '<p class=\"footer\">mirror</p>', 0, 3, 9),"
      "(" + s + ", 'n10', '//img', '', '<span>photo</span>', 0, 10, 10);"
      "INSERT INTO TitleCategory (CategoryId, SiteId, CategoryName) VALUES (" + s + ", " + s + ", 'words');"
      "INSERT INTO TitleOriginal (SiteId, CategoryId, Vocabulary) VALUES "
      "(" + s + ", " + s + ", 'news'), (" + s + ", " + s + ", 'daily'), (" + s + ", " + s + ", 'world'), "
      "(" + s + ", " + s + ", 'market'), (" + s + ", " + s + ", 'report'), (" + s + ", " + s + ", 'today'), "
      "(" + s + ", " + s + ", 'review'), (" + s + ", " + s + ", 'guide');"
      "INSERT INTO TitleOriginalRule (SiteId, Name, RuleType, Delimiter, Count, CategoryId, Priority) VALUES "
      "(" + s + ", 'title', 2, ' ', 8, " + s + ", 1);";
  for (const char* tag : {"a:href", "img:src", "link:href", "script:src"}) {
    const std::string pair(tag);
    const std::size_t colon = pair.find(':');
    sql += "INSERT INTO UrlEncodingRule (SiteId, TagName, AttributeName, DefaultFileType, Priority) VALUES (" + s +
           ", '" + pair.substr(0, colon) + "', '" + pair.substr(colon + 1) + "', 'html', 1);";
  }
  if (!replace) return sql;
  const std::pair<const char*, const char*> literal[] = {
      {"&nbsp;", "&#160;"}, {"\xE9\x97\xBB", "\xE8\x81\x9E"}, {"class=\"odd\"", "class=\"even\""},
      {"border=0", "border=\"0\""}, {"cellpadding=\"2\"", "cellpadding=\"3\""}, {"font-size:12px", "font-size:13px"},
      {"color:red", "color:#c00"}, {"<BR>", "<br>"}, {"javascript:void(0)", "#"},
      {"mailto:info@example.com", "mailto:info@example.net"}, {"&copy;", "\xC2\xA9"},
      {"text-decoration: underline", "text-decoration: none"}, {"method=get", "method=post"},
      {"ALIGN=center", "align=\"center\""}};
  int priority = 0;
  for (const auto& [oldValue, newValue] : literal) {
    ++priority;
    sql += "INSERT INTO ReplaceRule (SiteId, Name, OldValue, NewValue, CaseSensitive, IsRegex, Priority) VALUES (" +
           s + ", 'r', '" + oldValue + "', '" + newValue + "', 1, 0, " + std::to_string(priority) + ");";
  }
  const std::tuple<const char*, const char*, int> regex[] = {
      {"<!--\\s*block \\d+:.*?-->", "", 1},
      {"</tr>\\s+", "</tr>", 1},
      {"(?<w>width|height)=(\\d+)", "${w}=\"$2\"", 1},
      {"<font size=(\\d)>", "<font size=\"$1\">", 0},
      {"<span style=\"color:red\">(.*?)</span>", "<em>$1</em>", 1},
      {"[\\u4e00-\\u9fa5]{7,}", "<b>$0</b>", 1}};
  for (const auto& [oldValue, newValue, caseSensitive] : regex) {
    ++priority;
    sql += "INSERT INTO ReplaceRule (SiteId, Name, OldValue, NewValue, CaseSensitive, IsRegex, Priority) VALUES (" +
           s + ", 'r', '" + oldValue + "', '" + newValue + "', " + std::to_string(caseSensitive) + ", 1, " +
           std::to_string(priority) + ");";
  }
  return sql;
}

class PageOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (TargetPage& page : TargetPages()) {
      pages_[page.Path] = HttpTestResponse::Text(200, std::move(page.Body), std::move(page.ContentType));
    }
    target_.SetHandler([this](const HttpTestRequest& request) {
      const auto it = pages_.find(request.Target.substr(0, request.Target.find('?')));
      return it == pages_.end() ? HttpTestResponse::Text(404, "gone") : it->second;
    });
    connectionString_ = "sqlite:" + (dir_.Path() / "quon.db").string();
    const auto script = SiteDataScript::Load(SiteDataScript::PathOf(Platform::Sql::Dialect::Sqlite));
    ASSERT_TRUE(DatabaseInstaller::InstallIfEmpty(connectionString_, script));
    // Three sites of one target: the end-to-end rules with head, body and
    // analytics code; the benchmark's rules; the benchmark's rules without
    // replace rules and with the built-in analytics snippet.
    Run("INSERT INTO Site (SiteId, SiteProtoco, SitePort, SiteChildDomain, SiteRootDomain, TargetSiteProtoco, "
        "TargetSitePort, TargetSiteChildDomain, TargetSiteRootDomain, SiteStatus, CNZZCredentials) VALUES "
        "(1, 'http', 8080, 'www', 'mirror.test', 'http', 80, 'www', 'target.test', 1, '4242|secret'),"
        "(2, 'http', 8080, 'www', 'rules.test', 'http', 80, 'www', 'target.test', 1, NULL),"
        "(3, 'http', 8080, 'www', 'plain.test', 'http', 80, 'www', 'target.test', 1, NULL)");
    Run("INSERT INTO SiteSetting (SiteId, Name, IsActive, Charset, StaticExtension, CacheExpireTime, WorkMode, "
        "CollectImage, SupportPandomain, ConvertToRedirectLink, HeadCode, BodyCode, EnableStatisticalCode) VALUES "
        "(1, 'Default', 1, 'utf-8', 'html', 60, 0, 1, 1, 1, '<meta name=\"h\">', '<p>[*SiteUrl*] [*CurrentUrl*]</p>', 1),"
        "(2, 'Default', 1, 'utf-8', 'html', 3600, 0, 1, 0, 0, NULL, '<p>[*SiteUrl*] [*CurrentUrl*]</p>', 0),"
        "(3, 'Default', 1, 'utf-8', 'html', 3600, 0, 1, 0, 0, '<script>var h = 1;</script>', "
        "'<div id=\"tail\">[*SiteDomain*]<b>open', 1)");
    Run("INSERT INTO DeleteRule (SiteId, Name, StartWord, EndWord, IncludeStartWord, IncludeEndWord, DeleteType) "
        "VALUES (1, 'Ad', '<!--ad-->', '<!--/ad-->', 1, 1, 2)");
    Run("INSERT INTO ReplaceRule (SiteId, Name, OldValue, NewValue, CaseSensitive, IsRegex) VALUES "
        "(1, 'Words', '" + std::string(kZhongWen) + "', '\xE6\xB1\x89\xE5\xAD\x97', 1, 0)");
    Run("INSERT INTO NodeRule (SiteId, Name, Expression, OperationIndex, OperationType, Priority) VALUES "
        "(1, 'Banner', '//div[@class=''banner'']', 0, 0, 1)");
    Run("INSERT INTO UrlEncodingRule (SiteId, TagName, AttributeName, DefaultFileType, KeepOriginalFileType) "
        "VALUES (1, 'form', 'action', 'html', 0)");
    Run("INSERT INTO TitleOriginalRule (SiteId, Name, RuleType, Delimiter, Count, CategoryId, Priority) "
        "VALUES (1, 'Title', 0, '-', 5, 7, 1)");
    Run("INSERT INTO TitleOriginal (SiteId, CategoryId, Vocabulary) VALUES (1, 7, 'Mirror'), (1, 7, 'Words')");
    Run(BenchmarkRules(2, true));
    Run(BenchmarkRules(3, false));

    nlohmann::json settings{{"ConnectionString", connectionString_},
                            {"MemcachedExpireTime", 600},
                            {"StaticFolder", (dir_.Path() / "static").string()},
                            {"ArticleLinkExpression", "/article/{0}_{1}\\.html"}};
    RuntimeOptions options;
    options.Http.ResolveOverrides["www.target.test:80"] = "127.0.0.1:" + std::to_string(target_.Port());
    options.Http.TotalTimeout = 20s;
    options.Outside.CnzzCounterAddress = "https://counter.example";
    options.Outside.CnzzAccountId = "1000";
    runtime_ = Testing::InstallRuntime(dir_.Write("quon.json", settings.dump()), std::move(options));
  }

  void TearDown() override {
    runtime_.reset();
    DataAccess::Utility::PubConstant::Reset();
  }

  std::unique_ptr<Runtime> runtime_;

  void Run(const std::string& sql) const { Platform::Sql::Open(connectionString_)->Execute(sql, {}); }

  Platform::Web::Response Get(const std::string& host, const std::string& path) const {
    Platform::Web::RawRequest raw;
    raw.Target = path;
    raw.Headers.emplace_back("Host", host);
    Platform::Web::RequestContext context(std::move(raw));
    context.Items()["URL"] = "http://" + host + path;
    Platform::Web::Response response;
    runtime_->MirrorHandler().ProcessRequest(context, response);
    return response;
  }

  Testing::TempDir dir_;
  Testing::HttpTestServer target_;
  std::string connectionString_;
  std::map<std::string, HttpTestResponse> pages_;
};

// The site address of a target page in work mode 0 with the "html" file type.
std::string SitePath(const std::string& path) {
  if (path == "/") return path;
  const std::size_t slash = path.rfind('/');
  const std::string file = path.substr(slash + 1);
  return path.substr(0, slash + 1) + (file.find('.') != std::string::npos ? file : file + ".html");
}

TEST_F(PageOutputTest, EveryPageOfEverySiteKeepsItsBytes) {
  std::map<std::string, std::string> expected;  // "host path" -> "size md5"
  std::ifstream manifest(kPages / "outputs.txt");
  for (std::string line; std::getline(manifest, line);) {
    std::istringstream fields(line);
    std::string host, path, size, digest;
    if (fields >> host >> path >> size >> digest) expected[host + " " + path] = size + " " + digest;
  }
  const char* write = std::getenv("QUON_WRITE_PAGE_OUTPUTS");
  std::ostringstream written;
  for (const char* host : {"www.mirror.test:8080", "www.rules.test:8080", "www.plain.test:8080"}) {
    for (const TargetPage& page : TargetPages()) {
      const std::string path = SitePath(page.Path);
      const Platform::Web::Response response = Get(host, path);
      ASSERT_EQ(response.Status(), 200) << host << path << ": " << response.Body();
      const std::string found =
          std::to_string(response.Body().size()) + " " + Common::Crypto::MD5::EncryptString(response.Body());
      written << host << " " << path << " " << found << "\n";
      if (write != nullptr) continue;
      EXPECT_EQ(found, expected[std::string(host) + " " + path]) << host << path;
      if (found != expected[std::string(host) + " " + path]) {
        const std::filesystem::path kept = std::filesystem::temp_directory_path() /
                                           ("page-output-" + std::string(host).substr(4, 5) + "-" +
                                            std::to_string(std::hash<std::string>{}(path)) + ".html");
        std::ofstream(kept, std::ios::binary) << response.Body();
        ADD_FAILURE() << "the answer is kept in " << kept.string();
      }
    }
  }
  if (write != nullptr) std::ofstream(write) << written.str();
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Business
