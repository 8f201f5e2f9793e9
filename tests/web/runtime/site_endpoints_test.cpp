// The search page, the refresh gate, the error page and the dashboard's feed
// reader on a runtime over a SQLite site, with the runtime's log written to a
// file (logging is process-wide: this program has it to itself).
#include "quon/web/runtime/site_endpoints.hpp"

#include "quon/common/log_util.hpp"
#include "quon/platform/web/http_error.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/web/runtime/async_handler.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/error.hpp"
#include "quon/web/runtime/so.hpp"
#include "quon/web/runtime/validate_static_file_handler.hpp"
#include "quon/web/runtime/verification_code_handler.hpp"
#include "site_fixture.hpp"

#include <chrono>
#include <fstream>
#include <stdexcept>

namespace Quon::Plenthor::Web::Business {
namespace {

using namespace std::chrono_literals;
using Platform::Web::Response;

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class EndpointsTest : public SiteFixture {
 protected:
  void SetUp() override {
    SiteFixture::SetUp();
    if (HasFatalFailure()) return;
    log_ = dir_.Path() / "error.log";
    Common::Utilities::LogUtil::Configure(dir_.Write(
        "log.properties", "log4j.logger." + std::string(Utilities::CommonHelper::LoggerName) + "=DEBUG, F\n"
                          "log4j.appender.F=org.apache.log4j.FileAppender\n"
                          "log4j.appender.F.File=" + log_.string() + "\n"
                          "log4j.appender.F.layout=org.apache.log4j.PatternLayout\n"
                          "log4j.appender.F.layout.ConversionPattern=%m%n\n"));
  }

  void StartSites() {
    Start(60, {{"DataFolder", "."}});
    // Routes that fail as told, beside the mounted endpoints.
    runtime_->Router().Map("/", [this](Platform::Web::RequestContext&, Response&) { std::rethrow_exception(failure_); });
    runtime_->Router().Map("/fail", [this](Platform::Web::RequestContext&, Response&) { std::rethrow_exception(failure_); });
  }

  Response Dispatch(const std::string& target, const std::string& host = "www1.mirror.test:8080") {
    RawRequest raw;
    raw.Target = target;
    raw.Headers.emplace_back("Host", host);
    Platform::Web::RequestContext context(std::move(raw));
    Response response;
    runtime_->Router().Dispatch(context, response);
    return response;
  }

  std::string Log() const { return Testing::ReadFile(log_); }

  std::filesystem::path log_;
  std::exception_ptr failure_;
};

// --- Error page ----------------------------------------------------------

TEST_F(EndpointsTest, TheErrorPageRefreshesToTheRootUnlessTheRootFailed) {
  StartSites();
  Run("UPDATE SiteSetting SET EnableErrorLog = 1");  // before the profile is first read
  failure_ = std::make_exception_ptr(Platform::Web::HttpError(503, "Busy now."));
  const std::string meta = "<meta http-equiv=\"refresh\" content=\"5;url=http://www1.mirror.test:8080/\">";
  const std::string wait = "You will be taken to the home page in 5 seconds.";
  struct {
    const char* target;
    bool refresh;
  } const cases[] = {
      {"/", false},
      {"/fail", true},
      {"/fail?x=1", true},
      {"/fail?;http://www1.mirror.test:8080/", false},  // a forwarded failing address: the root
  };
  for (const auto& c : cases) {
    const Response page = Dispatch(c.target);
    EXPECT_EQ(page.Status(), 503) << c.target;
    EXPECT_TRUE(Contains(page.Body(), "<p class=\"error\">Busy now.</p>")) << c.target << page.Body();
    EXPECT_EQ(Contains(page.Body(), meta), c.refresh) << c.target << page.Body();
    EXPECT_EQ(Contains(page.Body(), wait), c.refresh) << c.target;
  }
  // A visit of its own: 200, no message, nothing logged.
  const std::string before = Log();
  const Response direct = Dispatch("/quon-error");
  EXPECT_EQ(direct.Status(), 200);
  EXPECT_FALSE(Contains(direct.Body(), "class=\"error\"")) << direct.Body();
  EXPECT_EQ(Log(), before);
}

TEST_F(EndpointsTest, TheErrorPageShowsOnlyFixedTextsAndLogsTheDetail) {
  StartSites();
  Run("UPDATE SiteSetting SET EnableErrorLog = 1");  // before the profile is first read
  struct {
    std::exception_ptr error;
    int status;
    std::string shown;
  } const cases[] = {
      // wrapped: the inner error's text, one level
      {[] {
         try {
           try {
             throw Platform::Web::HttpError(400, "Inner text.");
           } catch (...) {
             std::throw_with_nested(std::runtime_error("outer"));
           }
         } catch (...) {
           return std::current_exception();
         }
       }(),
       500, "Inner text."},
      {std::make_exception_ptr(Platform::Web::HttpError(500, "Fixed.", "SELECT Password FROM SiteUser")), 500, "Fixed."},
      {std::make_exception_ptr(std::runtime_error("no such table: Secret")), 500, std::string(Web::Error::GenericMessage)},
      {std::make_exception_ptr(Platform::Web::HttpError(404, "<b>&</b>")), 404, "&lt;b&gt;&amp;&lt;/b&gt;"},
  };
  for (const auto& c : cases) {
    failure_ = c.error;
    const Response page = Dispatch("/fail");
    EXPECT_EQ(page.Status(), c.status) << c.shown;
    EXPECT_TRUE(Contains(page.Body(), "<p class=\"error\">" + c.shown + "</p>")) << page.Body();
    EXPECT_FALSE(Contains(page.Body(), "SELECT")) << page.Body();
    EXPECT_FALSE(Contains(page.Body(), "Secret")) << page.Body();
  }
  const std::string log = Log();
  EXPECT_TRUE(Contains(log, "error page for http://www1.mirror.test:8080/fail\n")) << log;
  EXPECT_TRUE(Contains(log, "outer <- Quon::Plenthor::Platform::Web::HttpError: Inner text.")) << log;
  EXPECT_TRUE(Contains(log, "SELECT Password FROM SiteUser")) << log;
  EXPECT_TRUE(Contains(log, "std::runtime_error: no such table: Secret")) << log;
}

TEST_F(EndpointsTest, WithoutErrorLogOnlyRequestsWithoutProfileAreLoggedAndThoseAtMostTenASecond) {
  StartSites();  // EnableErrorLog off
  failure_ = std::make_exception_ptr(std::runtime_error("quiet"));
  EXPECT_EQ(Dispatch("/fail").Status(), 500);
  EXPECT_FALSE(Contains(Log(), "quiet"));

  // No site takes the host: the page still shows, and logs.
  failure_ = std::make_exception_ptr(std::runtime_error("loud"));
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) {
    const Response page = Dispatch("/fail", "nosite.example.test");
    ASSERT_EQ(page.Status(), 500);
    ASSERT_TRUE(Contains(page.Body(), Web::Error::GenericMessage));
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  const std::string log = Log();
  const std::size_t pairs = Count(log, "error page for http://nosite.example.test/fail");
  EXPECT_EQ(Count(log, "std::runtime_error: loud"), pairs);
  EXPECT_GE(pairs, 10u);
  EXPECT_LE(pairs, 10u * static_cast<std::size_t>(seconds + 2)) << seconds << " s";
}

TEST(ErrorLogLimiterTest, TenPairsASecondAndTheDropsAreTold) {
  Web::Error::LogLimiter limiter;
  const auto t0 = std::chrono::steady_clock::now();
  std::size_t dropped = 99;
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(limiter.Admit(t0 + std::chrono::milliseconds(i), dropped)) << i;
  EXPECT_EQ(dropped, 0u);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(limiter.Admit(t0 + 500ms, dropped));
  EXPECT_TRUE(limiter.Admit(t0 + 1001ms, dropped));
  EXPECT_EQ(dropped, 5u);
  EXPECT_TRUE(limiter.Admit(t0 + 1002ms, dropped));
  EXPECT_EQ(dropped, 0u);
}

// --- Refresh gate ----------------------------------------------------------

TEST(RefreshGateTest, OneRefreshPerPageAndNoneAgainWithinThirtySeconds) {
  ValidateStaticFileHandler::Gate gate;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(gate.TryEnter("K", t0));
  EXPECT_FALSE(gate.TryEnter("K", t0 + 60s));  // still busy
  EXPECT_TRUE(gate.TryEnter("L", t0));         // another page
  gate.Leave("K");
  EXPECT_FALSE(gate.TryEnter("K", t0 + 29s));
  EXPECT_TRUE(gate.TryEnter("K", t0 + 30s));
  EXPECT_EQ(gate.Size(), 2u);
}

TEST(RefreshGateTest, ForgetsIdlePagesBeforeItGrowsPastItsBound) {
  ValidateStaticFileHandler::Gate gate;
  const auto t0 = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < ValidateStaticFileHandler::Gate::MaxEntries; ++i) {
    ASSERT_TRUE(gate.TryEnter("K" + std::to_string(i), t0));
    gate.Leave("K" + std::to_string(i));
  }
  EXPECT_FALSE(gate.TryEnter("new", t0 + 1s));  // all recent: nothing to forget
  EXPECT_TRUE(gate.TryEnter("new", t0 + 31s));
  EXPECT_EQ(gate.Size(), 1u);
}

// --- Search page -----------------------------------------------------------

TEST(SoTest, KeywordTexts) {
  struct {
    std::string_view keyword, encoded;
  } const encodings[] = {
      {"abc", "abc"},
      {"a&b=c d", "a%26b%3Dc%20d"},
      {"-._~", "-._~"},  // RFC 3986 unreserved
      {"100%", "100%25"},
      {"a/b?c#d+e", "a%2Fb%3Fc%23d%2Be"},
      {"\xE4\xB8\xAD", "%E4%B8%AD"},
  };
  for (const auto& c : encodings) EXPECT_EQ(Web::So::EncodeKeyword(c.keyword), c.encoded) << c.keyword;

  const std::string han = "\xE4\xB8\xAD";
  std::string hans;
  for (int i = 0; i < 150; ++i) hans += han;
  struct {
    std::string keyword;
    std::size_t bytes;
  } const cuts[] = {
      {std::string(150, 'k'), 100}, {std::string(100, 'k'), 100}, {hans, 300},
      {std::string(99, 'k') + han + "k", 102}, {std::string(100, 'k') + han, 100}, {"", 0},
  };
  for (const auto& c : cuts) EXPECT_EQ(Web::So::CutKeyword(c.keyword).size(), c.bytes) << c.keyword.size();

  for (const char* name : {"default.html", "a b.htm", "x..y", "...", "\xE4\xB8\xAD.html"}) {
    EXPECT_TRUE(Web::So::IsPlainFileName(name)) << name;
  }
  for (const char* name : {"", ".", "..", "../etc/quon.json", "a/b.html", "a\\b.html", "/abs.html", "a\tb", "a\x7f"}) {
    EXPECT_FALSE(Web::So::IsPlainFileName(name)) << name;
  }
}

TEST(SoTest, SourceContentIsWrappedOnlyByANonBlankOutTemplate) {
  DataAccess::Model::InternalSiteSearch source;
  for (const auto& outTemplate : {std::optional<std::string>(), std::optional<std::string>(""),
                                  std::optional<std::string>(" \t\n")}) {
    source.ContentOutTemplate = outTemplate;
    EXPECT_EQ(Web::So::FormatSourceContent(source, "<b>r</b>"), "<b>r</b>");
  }
  source.ContentOutTemplate = "<s>[*Content*]</s>";
  EXPECT_EQ(Web::So::FormatSourceContent(source, "<b>r</b>"), "<s><b>r</b></s>");
  const std::string link = "<a href=\"/so_" + RulesEngine::UrlParser::EncryptString("x") + ".html\">x</a>";
  EXPECT_EQ(Web::So::BuildRelatedKeywordLinks({"x", "x"}, "html"), link + link);
}

TEST(SoTest, TheDefaultTemplateIsCopiedOnceAndNeverOverwritten) {
  Testing::TempDir data;
  const auto share = std::filesystem::path(QUON_SOURCE_DIR);
  ASSERT_TRUE(Web::So::InstallDefaultTemplate(share, data.Path()));
  const auto copy = data.Path() / "Search" / "default.html";
  const std::string text = Testing::ReadFile(copy);
  for (const char* placeholder : {"[*Title*]", "[*Keyword*]", "[*Tab*]", "[*AllContent*]", "[*RelatedSearchKeywords*]",
                                  "[*Notice*]", "[*SiteName*]"}) {
    EXPECT_TRUE(Contains(text, placeholder)) << placeholder;
  }
  std::ofstream(copy) << "edited";
  EXPECT_FALSE(Web::So::InstallDefaultTemplate(share, data.Path()));
  EXPECT_EQ(Testing::ReadFile(copy), "edited");
}

class SearchPageTest : public EndpointsTest {
 protected:
  void SetUp() override {
    EndpointsTest::SetUp();
    if (HasFatalFailure()) return;
    std::filesystem::create_directories(dir_.Path() / "Search");
    Write("\xEF\xBB\xBF<title>[*Title*]</title><h1>[*SiteName*]</h1><ul>[*Tab*]</ul>[*AllContent*]"
          "<p>[*RelatedSearchKeywords*]</p><i>[*Keyword*]</i>");
  }
  // The sites with the template and a name (as stored: the name is the
  // administrator's markup), set before their records are first read.
  void StartSearch() {
    StartSites();
    Run("UPDATE SiteSetting SET InternalSearchTemplate = 't.html'");
    Run("UPDATE Site SET SiteName = 'Shop & Co'");
  }
  void Write(const std::string& text) const { std::ofstream(dir_.Path() / "Search" / "t.html", std::ios::binary) << text; }

  std::string Search(const std::string& keyword) {
    Response response;
    Web::So page(*runtime_);
    page.Serve(Request(), response, keyword);
    related_ = page.RelatedKeywords();
    return response.Body();
  }

  std::vector<std::string> related_;
};

TEST_F(SearchPageTest, SourcesFillTabsResultsAndRelatedKeywordsWithTheirRules) {
  const std::string data = Source("data.source.test");
  Run("INSERT INTO InternalSiteSearch (SiteId, Name, Url, ContentExpression, ChildExpression, ContentTemplate, "
      "RelatedKeywordExpression, IsEnable, IsDefault, Priority) VALUES "
      "(1, 'Main', '" + data + "/main?q={0}', '//li', 'v;//b', '<em>[*ContentValue(v)*]</em>', '//span', 1, 1, 2), "
      "(1, 'Empty', '" + data + "/empty?q={0}', '//li', 'v;//b', 'x', '//span', 1, 0, 1), "
      "(2, 'Other site', '" + data + "/main?q={0}', '//li', 'v;//b', 'x', '', 1, 1, 1)");
  Serve("data.source.test/main", "<ul><li><b>one</b></li><li><b>two</b></li></ul><span>rel</span>");
  Serve("data.source.test/empty", "<ul></ul><span>rel</span>");
  StartSearch();
  // Read on each search: rules added now apply at once. Default, then URL-filtered
  // for the source's address; the site's rules without filter and other filters do not.
  Run("INSERT INTO ReplaceRule (SiteId, Name, OldValue, NewValue, IsRegex, RuleType, MatchUrl, Url, ExactMatch, IsDefault) VALUES "
      "(0, 'g', 'one', 'ONE', 0, 0, 0, '', 0, 1), "
      "(1, 'm', 'two', 'TWO', 0, 0, 1, '/main?q=', 0, 0), "
      "(1, 'x', 'ONE', 'uno', 0, 0, 1, 'elsewhere.test', 0, 0), "
      "(1, 'c', 'TWO', 'dos', 0, 0, 0, '', 0, 0)");
  const std::string page = Search("[*SiteName*]");
  EXPECT_EQ(page, "<title>[*SiteName*]</title><h1>Shop & Co</h1><ul><li>Web</li></ul>"
                  "<div class=\"result\"><em>ONE</em><em>TWO</em></div><p>" +
                      Web::So::BuildRelatedKeywordLinks({"rel", "rel"}, "html") + "</p><i>[*SiteName*]</i>")
      << page;
  EXPECT_EQ(related_, (std::vector<std::string>{"rel", "rel"}));  // the empty source's too, in source order
  EXPECT_EQ(Asked("data.source.test/empty"), (std::vector<std::string>{"/empty?q=%5B%2ASiteName%2A%5D"}));
}

TEST_F(SearchPageTest, TheTemplateIsKeptUntilItsFileChanges) {
  StartSearch();
  EXPECT_EQ(Search(""), "<title>Search</title><h1>Shop & Co</h1><ul></ul><p></p><i></i>");
  Write("changed [*Title*]");
  std::filesystem::last_write_time(dir_.Path() / "Search" / "t.html",
                                   std::filesystem::file_time_type::clock::now() + 5s);
  EXPECT_EQ(Search(""), "changed Search");
}

// --- Dashboard feeds -------------------------------------------------------

TEST(AsyncHandlerTest, FeedItemsAreEscapedAndAtMostSix) {
  const auto rss = [](const std::string& items) {
    return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>F</title>" + items + "</channel></rss>";
  };
  const auto item = [](const std::string& title, const std::string& link) {
    return "<item><title>" + title + "</title><link>" + link + "</link></item>";
  };
  std::string ten;
  for (int i = 1; i <= 10; ++i) ten += item("T" + std::to_string(i), "https://f.test/" + std::to_string(i));
  const auto six = AsyncHandler::FeedItems(rss(ten));
  ASSERT_TRUE(six.has_value());
  EXPECT_EQ(Count(*six, "<li>"), 6u);
  EXPECT_TRUE(six->starts_with("<li><a href=\"https://f.test/1\" target=\"_blank\">T1</a></li>")) << *six;
  EXPECT_TRUE(Contains(*six, "T6") && !Contains(*six, "T7")) << *six;

  struct {
    std::string item, fragment;
  } const cases[] = {
      {item("&lt;script&gt;", "http://f.test/a?b=1&amp;c=\"2\""),
       "<li><a href=\"http://f.test/a?b=1&amp;c=%222%22\" target=\"_blank\">&lt;script&gt;</a></li>"},
      {item("<![CDATA[<b>x</b>]]>", "javascript:alert(1)"), "<li><a href=\"#\" target=\"_blank\">&lt;b&gt;x&lt;/b&gt;</a></li>"},
      {item(" spaced ", " //f.test/x "), "<li><a href=\"#\" target=\"_blank\">spaced</a></li>"},
      {"<item><title>no link</title></item>", "<li><a href=\"#\" target=\"_blank\">no link</a></li>"},
  };
  for (const auto& c : cases) EXPECT_EQ(AsyncHandler::FeedItems(rss(c.item)), c.fragment) << c.item;

  // Declared entities are never expanded; broken or empty feeds give nothing.
  const auto entity = AsyncHandler::FeedItems(
      "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY e \"EXPANDED\">]><rss><channel>" + item("&e;", "http://f.test/") +
      "</channel></rss>");
  EXPECT_FALSE(entity && Contains(*entity, "EXPANDED"));
  for (const std::string& broken : {std::string("<rss><channel><item>"), rss(""), std::string("<feed/>"),
                                    std::string("not xml"), std::string()}) {
    EXPECT_EQ(AsyncHandler::FeedItems(broken), std::nullopt) << broken;
  }
}

TEST(VerificationCodeHandlerTest, NamesAreShortTokens) {
  for (const char* name : {"login", "a", "A-b_9", "abcdefghijklmnopqrstuvwxyz012345"}) {
    EXPECT_TRUE(VerificationCodeHandler::IsValidName(name)) << name;
  }
  for (const char* name : {"", "abcdefghijklmnopqrstuvwxyz0123456", "a b", "a.b", "a/b", "\xE4\xB8\xAD", "a\r\n"}) {
    EXPECT_FALSE(VerificationCodeHandler::IsValidName(name)) << name;
  }
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Business
