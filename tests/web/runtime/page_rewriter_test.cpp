#include "quon/web/runtime/page_rewriter.hpp"

#include "quon/common/log_util.hpp"
#include "quon/common/md5.hpp"
#include "quon/data/utility/pub_constant.hpp"
#include "quon/network/http.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/testing/http_test_server.hpp"
#include "quon/testing/site_builder.hpp"
#include "quon/testing/sql_backend.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/testing/test_runtime.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/database_installer.hpp"
#include "quon/web/runtime/site_data_script.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

namespace Quon::Plenthor::Web::Business {
namespace {

using Platform::Config::Configuration;
using Testing::HttpTestRequest;
using Testing::HttpTestResponse;

const std::string kNews = "http://www.target.test/news/a.html";
const std::string kOther = "http://www.target.test/about.html";

class PageRewriterTest : public Testing::SqlBackendTest {
 protected:
  void SetUp() override {
    SqlBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const auto script = SiteDataScript::Load(SiteDataScript::PathOf(Database().Backend()));
    ASSERT_TRUE(DatabaseInstaller::InstallIfEmpty(Database().ConnectionString(), script));
    const auto site = Testing::SiteBuilder(Database().ConnectionString())
                          .Charset("utf-8")
                          .WorkMode(0)
                          .EnableErrorLog(true)
                          .Add();
    ASSERT_EQ(site.SiteId, 1);
    nlohmann::json settings{{"ConnectionString", Database().ConnectionString()}, {"MemcachedExpireTime", 60}};
    runtime_ = Testing::InstallRuntime(folder_.Write("quon.json", settings.dump()));
  }

  void TearDown() override {
    runtime_.reset();
    DataAccess::Utility::PubConstant::Reset();
  }

  std::unique_ptr<Runtime> runtime_;

  void Run(const std::string& sql) const { Database().Run(sql); }

  std::int64_t Count(const std::string& sql) const {
    return Database().Connect()->Execute(sql, {}).Rows->Rows().at(0)[0].AsInteger();
  }

  std::string Text(const std::string& sql) const {
    return Database().Connect()->Execute(sql, {}).Rows->Rows().at(0)[0].AsText();
  }

  // A rewriter over a fresh cache object, so that it reads the rows as they are now.
  PageRewriter Rewriter(PageRewriter::RandomSource random = {}) const {
    return PageRewriter(std::make_shared<Entities::CacheObject>(1), 1, std::move(random));
  }

  Testing::TempDir folder_;
};

// The groups run one after another, whatever the priorities say across
// them: every chain below only comes out as expected in group order.
TEST_P(PageRewriterTest, RuleGroupsRunInTurnAndOnlyFilteredRulesLookAtTheUrl) {
  Run("INSERT INTO DeleteRule (SiteId, StartWord, EndWord, IncludeStartWord, IncludeEndWord, DeleteType, Priority, "
      "MatchUrl, Url) VALUES "
      "(1, '<x>', '</x>', 1, 1, 2, 9, 1, '/news/'),"
      "(1, '<x>', '<y>', 1, 1, 2, 1, 0, NULL),"
      "(1, '<y>', '<y>', 1, 1, 2, 1, 1, '/elsewhere/'),"
      "(2, '<y>', '<y>', 1, 1, 2, 1, 0, NULL);"
      "INSERT INTO ReplaceRule (SiteId, OldValue, NewValue, Priority, MatchUrl, Url, IsDefault) VALUES "
      "(0, 'a', 'b', 9, 1, '/nowhere/', 1),"
      "(1, 'b', 'c', 5, 1, '/NEWS/', 0),"
      "(1, 'c', 'd', 1, 0, NULL, 0),"
      "(2, 'd', 'e', 1, 0, NULL, 0);"
      "INSERT INTO NodeRule (SiteId, Expression, OperationValue, OperationType, MatchUrl, Url, Priority, IsDefault) "
      "VALUES "
      "(0, '//p', '1', 3, 0, NULL, 5, 1),"
      "(0, '//p', '2', 3, 1, '/news/', 6, 1),"
      "(1, '//p', '3', 3, 1, '/news/', 2, 0),"
      "(1, '//p', '4', 3, 0, NULL, 1, 0),"
      "(2, '//p', '5', 3, 0, NULL, 1, 0);");
  const PageRewriter rewriter = Rewriter();
  enum Family { Delete, Replace, Node };
  struct {
    Family family;
    const std::string& url;
    std::string input, expected;
  } const cases[] = {
      {Delete, kNews, "<x>1</x><y>", "<y>"},
      {Delete, kOther, "<x>1</x><y>", ""},
      {Delete, "no url", "<x>1</x><y>", ""},
      {Replace, kNews, "a", "d"},
      {Replace, kOther, "a", "b"},
      {Replace, kOther, "c", "d"},
      {Node, kNews, "<p></p>", "<p>1234</p>"},
      {Node, kOther, "<p></p>", "<p>14</p>"},
      {Node, kNews, "<?xml version=\"1.0\"?><rss><p>x</p></rss>", "<?xml version=\"1.0\"?><rss><p>x1234</p></rss>"},
      {Node, kOther, "<div>no paragraph</div>", "<div>no paragraph</div>"},
  };
  for (const auto& c : cases) {
    std::string output;
    switch (c.family) {
      case Delete:
        output = rewriter.ApplyDeleteRules(c.url, c.input);
        break;
      case Replace:
        output = rewriter.ApplyReplaceRules(c.url, c.input);
        break;
      case Node:
        output = rewriter.ApplyNodeRules(c.url, c.input);
        break;
    }
    EXPECT_EQ(output, c.expected) << c.family << " " << c.url << " " << c.input;
  }
}

TEST_P(PageRewriterTest, NoRulesLeaveEveryTextAsItWas) {
  const PageRewriter rewriter = Rewriter();
  const std::string page = "<html><title> T </title><p a='1'>x</html>";
  EXPECT_EQ(rewriter.ApplyDeleteRules(kNews, page), page);
  EXPECT_EQ(rewriter.ApplyReplaceRules(kNews, page), page);
  EXPECT_EQ(rewriter.ApplyNodeRules(kNews, page), page);
  EXPECT_EQ(rewriter.ApplyTranslation(kNews, page), page);
  EXPECT_EQ(rewriter.RewordTitle(kNews, page), page);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM PageTitle"), 0);
}

// --- Titles -------------------------------------------------------------

std::string Page(const std::string& title) {
  return "<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body><p>x</p></body></html>";
}

// Always the last candidate: with three words and Count 2 the draws are
// word 3, then of the words 2 and 1 left in draw order, word 1.
std::size_t Last(std::size_t bound) { return bound - 1; }

TEST_P(PageRewriterTest, TitleTable) {
  // Category 1: two words of the site; category 2: three shared ones.
  Run("INSERT INTO TitleOriginal (SiteId, CategoryId, Vocabulary) VALUES "
      "(1, 1, 'w1'), (1, 1, 'w2'), (0, 2, 'v1'), (0, 2, 'v2'), (0, 2, 'v3'), (2, 1, 'other site');");
  struct {
    int ruleType;
    std::string delimiter;
    int count, category;
    std::string title, expected, mainPart;
  } const cases[] = {
      {0, "|", 2, 1, "Alpha | Beta", "w1 w2 | Beta", "Beta"},
      {1, "|", 2, 1, "Alpha | Beta", "Alpha | w1 w2", "Alpha"},
      {2, "|", 2, 1, "Alpha | Beta", "w1 w2", "Alpha | Beta"},
      {0, "|", 2, 1, "  A | B | C \n", "w1 w2 | B", "B"},
      {1, "|", 2, 1, "A | B | C", "A | w1 w2", "A"},
      {0, "|", 2, 1, "| Beta", "w1 w2 | | Beta", "| Beta"},
      {0, "|", 2, 1, "Plain", "w1 w2 | Plain", "Plain"},
      {1, "|", 2, 1, "Plain", "Plain | w1 w2", "Plain"},
      {0, "", 2, 1, "Alpha | Beta", "w1 w2  Alpha | Beta", "Alpha | Beta"},
      {0, " - ", 2, 1, "Alpha - Beta", "w1 w2  -  Beta", "Beta"},
      {2, "|", 5, 2, "T", "v1 v2 v3", "T"},
      {2, "|", 3, 2, "T", "v1 v2 v3", "T"},
      {2, "|", 2, 2, "T", "v3 v1", "T"},
      {2, "|", 0, 2, "T", "", "T"},
      {2, "|", 1, 2, "<b>T</b>", "v3", "<b>T</b>"},
  };
  int n = 0;
  for (const auto& c : cases) {
    ++n;
    Run("DELETE FROM TitleOriginalRule; INSERT INTO TitleOriginalRule (SiteId, RuleType, Delimiter, Count, "
        "CategoryId, MatchUrl) VALUES (1, " + std::to_string(c.ruleType) + ", '" + c.delimiter + "', " +
        std::to_string(c.count) + ", " + std::to_string(c.category) + ", 0);");
    const std::string url = "http://www.target.test/case" + std::to_string(n) + ".html";
    EXPECT_EQ(Rewriter(Last).RewordTitle(url, Page(c.title)), Page(c.expected)) << n << " " << c.title;
    const std::string where = " FROM PageTitle WHERE PageIdentity = '" + Common::Crypto::MD5::EncryptString(url) + "'";
    EXPECT_EQ(Text("SELECT Title" + where), c.expected) << n;
    EXPECT_EQ(Text("SELECT TitleMainPart" + where), c.mainPart) << n;
    EXPECT_EQ(Count("SELECT SiteId" + where), 1) << n;
  }
}

TEST_P(PageRewriterTest, WordsAreDrawnWithoutRepetition) {
  Run("INSERT INTO TitleOriginal (SiteId, CategoryId, Vocabulary) VALUES (1, 1, 'a'), (1, 1, 'b'), (1, 1, 'c');"
      "INSERT INTO TitleOriginalRule (SiteId, RuleType, Delimiter, Count, CategoryId, MatchUrl) "
      "VALUES (1, 2, '', 2, 1, 0);");
  std::vector<std::size_t> bounds;
  Rewriter([&](std::size_t bound) {
    bounds.push_back(bound);
    return std::size_t{0};
  }).RewordTitle(kNews, Page("T"));
  EXPECT_EQ(bounds, (std::vector<std::size_t>{3, 2}));  // each draw among the words still left

  std::mt19937 generator(20261231);
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const std::string url = "http://www.target.test/seeded" + std::to_string(i) + ".html";
    Rewriter([&](std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(generator); })
        .RewordTitle(url, Page("T"));
    const std::string title =
        Text("SELECT Title FROM PageTitle WHERE PageIdentity = '" + Common::Crypto::MD5::EncryptString(url) + "'");
    const auto space = title.find(' ');
    ASSERT_NE(space, std::string::npos) << title;
    EXPECT_NE(title.substr(0, space), title.substr(space + 1)) << title;
    seen.insert(title);
  }
  EXPECT_GT(seen.size(), 1u);  // not one fixed pair

  // The rewriter's own generator draws two different words as well.
  const std::string page = Rewriter().RewordTitle(kOther, Page("T"));
  const std::string title = page.substr(page.find("<title>") + 7, 3);
  EXPECT_TRUE(std::set<std::string>({"a b", "a c", "b a", "b c", "c a", "c b"}).contains(title)) << page;
}

TEST_P(PageRewriterTest, FilteredTitleRuleWinsOverTheFallback) {
  Run("INSERT INTO TitleOriginal (SiteId, CategoryId, Vocabulary) VALUES (1, 1, 'plain'), (1, 2, 'news'), (1, 3, 'x');"
      "INSERT INTO TitleOriginalRule (SiteId, RuleType, Delimiter, Count, CategoryId, MatchUrl, Url, Priority) VALUES "
      "(1, 2, '', 1, 3, 1, '/elsewhere/', 1),"
      "(1, 2, '', 1, 1, 0, NULL, 2),"
      "(1, 2, '', 1, 4, 0, NULL, 3),"
      "(1, 2, '', 1, 2, 1, '/news/', 4);");
  EXPECT_EQ(Rewriter().RewordTitle(kNews, Page("T")), Page("news"));
  EXPECT_EQ(Rewriter().RewordTitle(kOther, Page("T")), Page("plain"));
  // A rule whose category has no words leaves the title alone.
  Run("DELETE FROM TitleOriginalRule WHERE CategoryId <> 4");
  EXPECT_EQ(Rewriter().RewordTitle("http://www.target.test/third.html", Page("T")), Page("T"));
}

// The title table on each database the system runs on.
class PageTitleTest : public PageRewriterTest {};

TEST_P(PageTitleTest, StoredTitleIsReusedUntilTheTargetTitleChanges) {
  Run("INSERT INTO TitleOriginal (SiteId, CategoryId, Vocabulary) VALUES (1, 1, 'first');"
      "INSERT INTO TitleOriginalRule (SiteId, RuleType, Delimiter, Count, CategoryId, MatchUrl) "
      "VALUES (1, 0, '-', 3, 1, 0);");
  const std::string url = "http://www.target.test/p%7Eq.html?id=1";
  EXPECT_EQ(Rewriter().RewordTitle(url, Page("Shop - Item")), Page("first - Item"));

  // New words, another spelling of the same address: the stored title stays.
  Run("UPDATE TitleOriginal SET Vocabulary = 'second'");
  EXPECT_EQ(Rewriter().RewordTitle("HTTP://WWW.Target.test:80/p~q.html?id=1", Page(" Shop - Item ")),
            Page("first - Item"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM PageTitle"), 1);
  EXPECT_EQ(Text("SELECT PageIdentity FROM PageTitle"),
            Common::Crypto::MD5::EncryptString("http://www.target.test/p~q.html?id=1"));

  // Another site keeps its own record for the same page.
  const PageRewriter otherSite(std::make_shared<Entities::CacheObject>(1), 2);
  EXPECT_EQ(otherSite.RewordTitle(url, Page("Shop - Item")), Page("second - Item"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM PageTitle"), 2);

  // The target's title changes: a new title replaces the stored one.
  EXPECT_EQ(Rewriter().RewordTitle(url, Page("Shop - Other")), Page("second - Other"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM PageTitle WHERE SiteId = 1"), 1);
  EXPECT_EQ(Text("SELECT OldTitle FROM PageTitle WHERE SiteId = 1"), "Shop - Other");
  EXPECT_EQ(Text("SELECT TitleMainPart FROM PageTitle WHERE SiteId = 1"), "Other");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM PageTitle WHERE SiteId = 1 AND UpdatedOn IS NOT NULL"), 1);

  // No title element, an empty one, or one longer than the table holds: unchanged, nothing stored.
  const std::string pages[] = {"<html><body>no title</body></html>", Page(""), "<title></title>", ""};
  for (const std::string& page : pages) {
    EXPECT_EQ(Rewriter().RewordTitle("http://www.target.test/none.html", page), page);
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM PageTitle"), 2);
}

// The table holds 2000 characters a title: a title that fits is reworded and
// stored whole; a longer one keeps the page's own title on every fetch (a cut
// copy would never match the page again, and each fetch would draw anew).
TEST_P(PageTitleTest, TitlesLongerThanTheTableHoldsKeepThePagesOwnTitle) {
  Run("INSERT INTO TitleOriginal (SiteId, CategoryId, Vocabulary) VALUES (1, 1, 'w');"
      "INSERT INTO TitleOriginalRule (SiteId, RuleType, Delimiter, Count, CategoryId, MatchUrl) "
      "VALUES (1, 1, '|', 1, 1, 0);");
  std::string longest;
  for (int i = 0; i < 1996; ++i) longest += "\xC3\xA9";  // 2000 characters with " | w"
  EXPECT_EQ(Rewriter().RewordTitle(kNews, Page(longest)), Page(longest + " | w"));
  EXPECT_EQ(Text("SELECT Title FROM PageTitle"), longest + " | w");
  const std::string over = longest + "xyz";  // the new title would be 2003 characters
  for (int fetch = 0; fetch < 2; ++fetch) {
    EXPECT_EQ(Rewriter().RewordTitle(kOther, Page(over)), Page(over)) << fetch;
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM PageTitle WHERE PageIdentity = '" + Common::Crypto::MD5::EncryptString(kOther) +
                  "'"),
            0);
}

TEST_P(PageTitleTest, TitleDatabaseErrorsReachTheCaller) {
  Run("INSERT INTO TitleOriginal (SiteId, CategoryId, Vocabulary) VALUES (1, 1, 'w');"
      "INSERT INTO TitleOriginalRule (SiteId, RuleType, Delimiter, Count, CategoryId, MatchUrl) "
      "VALUES (1, 2, '', 1, 1, 0);");
  const PageRewriter rewriter = Rewriter();
  EXPECT_EQ(rewriter.RewordTitle(kNews, Page("T")), Page("w"));  // lists loaded
  Run("DROP TABLE PageTitle");
  EXPECT_ANY_THROW(rewriter.RewordTitle(kOther, Page("T")));
}

// --- Translation --------------------------------------------------------

class TranslationTest : public PageRewriterTest {
 protected:
  void SetUp() override {
    PageRewriterTest::SetUp();
    if (HasFatalFailure()) return;
    log_ = folder_.Path() / "error.log";
    Common::Utilities::LogUtil::Configure(folder_.Write(
        "log.properties", "log4j.logger." + std::string(Utilities::CommonHelper::LoggerName) + "=DEBUG, F\n"
                          "log4j.appender.F=org.apache.log4j.FileAppender\n"
                          "log4j.appender.F.File=" + log_.string() + "\n"
                          "log4j.appender.F.layout=org.apache.log4j.PatternLayout\n"
                          "log4j.appender.F.layout.ConversionPattern=%m%n\n"));
    server_.SetHandler([this](const HttpTestRequest& request) { return Answer(request); });
    // The translator is the test server, reached at its own loopback address.
    Network::HttpClientSettings http;
    http.AllowPrivateTargets = true;
    Network::Http::Configure(std::move(http));
  }

  // The translator: /t?u=... is a frame page whose frame (a relative
  // address with an escaped "&") names a page that sends a Location on to
  // the translated page.
  HttpTestResponse Answer(const HttpTestRequest& request) const {
    const std::string& target = request.Target;
    if (target.starts_with("/t?u=")) {
      return HttpTestResponse::Text(200, "<html><frameset><frame src=\"frame?x=1&amp;y=2\"></frameset></html>",
                                    "text/html");
    }
    if (target == "/frame?x=1&y=2") {
      HttpTestResponse response = HttpTestResponse::Text(200, "moved", "text/html");
      response.Headers.emplace_back("Location", "/final");
      return response;
    }
    if (target == "/final") return HttpTestResponse::Text(200, Translated(), "text/html; charset=utf-8");
    if (target.starts_with("/plain")) return HttpTestResponse::Text(200, "<p>plain " + target + "</p>", "text/html");
    return HttpTestResponse::Text(500, "broken", "text/html");
  }

  std::string Translated() const {
    return "<a href=\"" + server_.Url("/t?u=http%3A%2F%2Fwww.target.test%2Fa+b.html") + "\">Foo</a>\n"
           "<A HREF=\"" + server_.Url("/t?u=http%3a%2f%2fwww.target.test%2fc.html") + "\">line2</A>\n"
           "<img src=\"x.png\">";
  }

  void Rule(const std::string& translateUrl, const std::string& redirect, const std::string& extract,
            const std::string& operations, bool matchUrl = false, const std::string& url = "") {
    Run("INSERT INTO TranslateRule (SiteId, TranslateUrl, RedirectExpression, RawUrlExtractExpression, "
        "OperationExpression, MatchUrl, Url, Priority, IsEnable) VALUES (1, '" + translateUrl + "', '" + redirect +
        "', '" + extract + "', '" + operations + "', " + (matchUrl ? "1" : "0") + ", '" + url + "', 1, 1);");
  }

  std::string Log() const { return std::filesystem::exists(log_) ? Testing::ReadFile(log_) : ""; }

  std::vector<std::string> Targets() const {
    std::vector<std::string> targets;
    for (const auto& request : server_.Requests()) targets.push_back(request.Target);
    return targets;
  }

  Testing::HttpTestServer server_;
  std::filesystem::path log_;
};

const std::string kExtract = "http://127\\.0\\.0\\.1:\\d+/t\\?u=(?<url>[^\"]+)\"";

TEST_P(TranslationTest, FollowsStepsRestoresLinksAndAppliesOperations) {
  Rule(server_.Url("/t?u={0}"), "||//frame##src||", kExtract, "foo##Bar||>line2(</a>)$##>L2$1||^<IMG[^>]*>##");
  const std::string page = "<p>untranslated</p>";
  EXPECT_EQ(Rewriter().ApplyTranslation(kNews, page),
            "<a href=\"http://www.target.test/a b.html\">Bar</a>\n"
            "<A HREF=\"http://www.target.test/c.html\">L2</A>\n");
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/t?u=" + kNews, "/frame?x=1&y=2", "/final"}));
  EXPECT_EQ(Log(), "");
}

TEST_P(TranslationTest, EmptyExpressionsTakeTheTranslatorPageAsItIs) {
  Rule(server_.Url("/plain?a={0}&b={0}"), "", "", "");
  EXPECT_EQ(Rewriter().ApplyTranslation(kNews, "in"), "<p>plain /plain?a=" + kNews + "&b=" + kNews + "</p>");
}

TEST_P(TranslationTest, FirstMatchingRuleElseFirstCommonOne) {
  Rule(server_.Url("/plain/common1"), "", "", "");
  Rule(server_.Url("/plain/common2"), "", "", "");
  Rule(server_.Url("/plain/news1"), "", "", "", true, "/news/");
  Rule(server_.Url("/plain/news2"), "", "", "", true, "/news/");
  Rule(server_.Url("/plain/elsewhere"), "", "", "", true, "/elsewhere/");
  EXPECT_EQ(Rewriter().ApplyTranslation(kNews, "in"), "<p>plain /plain/news1</p>");
  EXPECT_EQ(Rewriter().ApplyTranslation(kOther, "in"), "<p>plain /plain/common1</p>");
  EXPECT_EQ(server_.RequestCount(), 2u);
}

// Failures: before the translator's page is taken the input stands; after,
// the text as far as it got. Only errors are logged, and only with EnableErrorLog.
TEST_P(TranslationTest, FailuresKeepTheTextSoFarAndAreLoggedOnlyWhenAsked) {
  struct {
    std::string translateUrl, redirect, extract, operations;
    bool errorLog;
    std::string expected;
    bool logged;
  } const cases[] = {
      {"/t?u={0}", "//iframe##src", "", "", true, "in", false},              // XPath finds nothing
      {"/t?u={0}", "//frame##data-src", "", "", true, "in", false},          // no such attribute
      {"/t?u={0}", "//frame", "", "", true, "in", false},                    // empty inner text
      {"/missing?u={0}", "", "", "", true, "in", true},                      // translator answers 500
      {"/missing?u={0}", "", "", "", false, "in", false},                    // the same, not logged
      {"/t?u={0}", "//frame[", "", "", true, "in", true},                    // bad XPath
      {"/plain", "", "(?<url>", "", true, "<p>plain /plain</p>", true},      // bad pattern after step 4
      {"/plain", "", "", "plain##X||(##Y", true, "<p>X /X</p>", true},       // a later operation fails
      {"/plain", "", "", "", false, "<p>plain /plain</p>", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    ++n;
    Run("DELETE FROM TranslateRule; UPDATE SiteSetting SET EnableErrorLog = " + std::string(c.errorLog ? "1" : "0"));
    Rule(server_.Url(c.translateUrl), c.redirect, c.extract, c.operations);
    const std::string before = Log();
    EXPECT_EQ(Rewriter().ApplyTranslation(kNews, "in"), c.expected) << n;
    const std::string logged = Log().substr(before.size());
    EXPECT_EQ(!logged.empty(), c.logged) << n << ": " << logged;
    if (!logged.empty()) {
      EXPECT_NE(logged.find(kNews), std::string::npos) << logged;
    }
  }
}

TEST_P(TranslationTest, AnUnreachableTranslatorReturnsTheInput) {
  Rule("http://127.0.0.1:1/t?u={0}", "", "", "");
  EXPECT_EQ(Rewriter().ApplyTranslation(kNews, "in"), "in");
  EXPECT_NE(Log().find("translation of " + kNews), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(Sqlite, PageRewriterTest, ::testing::Values(Testing::SqlBackend::Sqlite),
                         Testing::BackendName);
INSTANTIATE_TEST_SUITE_P(Sqlite, TranslationTest, ::testing::Values(Testing::SqlBackend::Sqlite),
                         Testing::BackendName);
QUON_INSTANTIATE_BACKENDS(PageTitleTest);

}  // namespace
}  // namespace Quon::Plenthor::Web::Business
