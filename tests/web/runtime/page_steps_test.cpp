// Keyword boards and content extraction on a page's document: the site's
// boards and rules in SQLite, their sources on a loopback server.
#include "quon/web/runtime/billboards.hpp"

#include "quon/rules/url_parser.hpp"
#include "quon/web/runtime/content_extraction.hpp"
#include "quon/web/runtime/runtime.hpp"
#include "site_fixture.hpp"

namespace Quon::Plenthor::Web::Business {
namespace {

using Platform::Html::HtmlDocument;

constexpr std::string_view kKeywords[] = {"alpha", "beta", "Tom&amp;Jerry", "&lt;b&gt;x&lt;/b&gt;",
                                          "gamma", "delta", "alpha", "omega"};

std::string HotPage() {
  std::string page = "<html><body><ul class=\"hot\">";
  for (const auto keyword : kKeywords) page += "<li>" + std::string(keyword) + "</li>";
  return page + "</ul><p class=\"cold\">x</p></body></html>";
}

// The link of `keyword` (as extracted: references decoded) and its text as written.
std::string Link(std::string_view keyword, std::string_view text) {
  return "<a href=\"/so_" + RulesEngine::UrlParser::EncryptString(keyword) + ".html\">" + std::string(text) + "</a>";
}

std::string Links(std::size_t count) {
  const std::pair<std::string_view, std::string_view> all[] = {
      {"alpha", "alpha"}, {"beta", "beta"}, {"Tom&Jerry", "Tom&amp;Jerry"}, {"<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
      {"gamma", "gamma"}, {"delta", "delta"}, {"alpha", "alpha"}, {"omega", "omega"}};
  std::string links;
  for (std::size_t i = 0; i < count; ++i) links += (i > 0 ? "&nbsp;" : "") + Link(all[i].first, all[i].second);
  return links;
}

std::string Body(std::string_view html) { return "<html><body>" + std::string(html) + "</body></html>"; }

class BillboardsTest : public SiteFixture {
 protected:
  void SetUp() override {
    SiteFixture::SetUp();
    Serve("kw.source.test/hot.html", HotPage());
    Serve("kw.source.test/broken.html", "down", 500);
    const std::string kw = Source("kw.source.test");
    Run("INSERT INTO Billboard (BillboardId, SiteId, Name, Url, DataType) VALUES "
        "(1, 1, 'Hot', '" + kw + "/hot.html', 1), (2, 1, 'No rules', '" + kw + "/hot.html', 1), "
        "(3, 1, 'Cold', '" + kw + "/hot.html', 1), (4, 1, 'Broken', '" + kw + "/broken.html', 1), "
        "(5, 2, 'Other site', '" + kw + "/hot.html', 1), (6, 1, 'Bad XPath', '" + kw + "/hot.html', 1)");
    Run("INSERT INTO BillboardExtractionRule (BillboardId, RuleName, ExtractionRule, IsEnable) VALUES "
        "(1, 'Hot', '//ul[@class=''hot'']/li', 1), (2, 'Off', '//li', 0), (3, 'Nothing', '//ol/li', 1), "
        "(4, 'Any', '//li', 1), (5, 'Hot', '//li', 1), (6, 'Bad', '//li[', 1)");
    Start();
  }

  std::string Insert(std::string_view html, int site = 1) {
    auto document = HtmlDocument::Parse(Body(html));
    Extensions().InsertBillboards(Request("http://www.target.test/", site), document);
    return document.Save();
  }
};

TEST_F(BillboardsTest, TheLimitCountsOnlyAsAnIntegerAboveZero) {
  struct {
    std::string_view command;
    std::size_t links;
  } const cases[] = {
      {"[*Billboard<1,5>*]", 5}, {"[*Billboard<1>*]", 8}, {"[*Billboard<1,0>*]", 8},
      {"[*Billboard<1,x>*]", 8}, {"[*Billboard<1,-2>*]", 8}, {"[*Billboard< 1 , 20 >*]", 8},
  };
  for (const auto& c : cases) EXPECT_EQ(Insert(c.command), Body(Links(c.links))) << c.command;
  // Eight keywords (duplicates kept), link texts encoded: no element from the source.
  EXPECT_EQ(Insert("<p>[*Billboard<1>*]</p>").find("<b>"), std::string::npos);
}

TEST_F(BillboardsTest, CommandsStayWithoutRulesBoardOrSuccessAndGoWhenNothingIsFound) {
  struct {
    std::string_view command, result;
  } const cases[] = {
      {"[*Billboard<2>*]", "[*Billboard<2>*]"},    // only a disabled rule
      {"[*Billboard<9>*]", "[*Billboard<9>*]"},    // no such board
      {"[*Billboard<5>*]", "[*Billboard<5>*]"},    // another site's board
      {"[*Billboard<01>*]", "[*Billboard<01>*]"},  // the id as text: "1" is not "01"
      {"[*Billboard<4>*]", "[*Billboard<4>*]"},    // the source answers 500
      {"[*Billboard<6>*]", "[*Billboard<6>*]"},    // the rule's XPath is invalid
      {"[*Billboard<>*]", "[*Billboard<>*]"},
      {"[*Billboard<3>*]", ""},  // rules that find nothing
  };
  for (const auto& c : cases) EXPECT_EQ(Insert(c.command), Body(c.result)) << c.command;
}

TEST_F(BillboardsTest, ASourceIsFetchedOnceAnHourForAllSitesAndAFailureIsNotKept) {
  EXPECT_EQ(Insert("<p title=\"[*Billboard<1,1>*]\">[*Billboard<1,1>*]|[*Billboard<1,2>*]</p>"),
            Body("<p title='" + Links(1) + "'>" + Links(1) + "|" + Links(2) + "</p>"));
  Insert("[*Billboard<5>*]", 2);
  EXPECT_EQ(Asked("kw.source.test/hot.html").size(), 1u);
  const auto cached = runtime_->WebCache().Get<std::string>("Billboard_" + Source("kw.source.test") + "/hot.html");
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(*cached, HotPage());

  Insert("[*Billboard<4>*]");
  Insert("[*Billboard<4>*]");
  EXPECT_EQ(Asked("kw.source.test/broken.html").size(), 2u);

  // An hour later the source is read again.
  runtime_->WebCache().SetClock([] { return Platform::Cache::ObjectCache::Clock::now() + std::chrono::minutes(61); });
  Insert("[*Billboard<1>*]");
  runtime_->WebCache().SetClock(nullptr);
  EXPECT_EQ(Asked("kw.source.test/hot.html").size(), 2u);
}

class ContentExtractionTest : public SiteFixture {
 protected:
  void SetUp() override {
    SiteFixture::SetUp();
    // The data source answers with one item holding the query it was asked.
    Serve("data.source.test/s", [](const Testing::HttpTestRequest& request) {
      const std::size_t query = request.Target.find('?');
      return Testing::HttpTestResponse::Text(
          200, "<ul><li><b>" + (query == std::string::npos ? "" : request.Target.substr(query + 1)) + "</b></li></ul>",
          "text/html");
    });
    Serve("data.source.test/items",
          "<ul><li><a href=\"http://www.target.test/news/list.aspx?id=12\">one</a><i>1</i></li>"
          "<li><span>empty</span></li><li><a href=\"/b.html\">two</a></li><li><a>three</a></li></ul>");
    Serve("data.source.test/down", "down", 500);
    const std::string data = Source("data.source.test");
    Run("INSERT INTO ContentExtractionRule (RuleId, SiteId, Name, Url, ContentExpression, ChildExpression, "
        "NoResultText, ContentTemplate, IsConvertToLocalUrl, IsEnable) VALUES "
        "(5, 1, 'Query', '" + data + "/s?a={0}&b={1}&c={2}&d={3}', '//li', 'v;//b', 'none', '[[*ContentValue(v)*]]', 0, 1), "
        "(6, 1, 'Items', '" + data + "/items', '//li', 't;//a||h;//a;href', 'none', '<p>[*ContentValue(t)*]:[*ContentValue(h)*]</p>', 0, 1), "
        "(7, 1, 'Local', '" + data + "/items', '//li', 't;//a||h;//a;href', 'none', '<a href=\"[*ContentValue(h)*]\">[*ContentValue(t)*]</a>', 1, 1), "
        "(8, 1, 'No child', '" + data + "/items', '//li', 'x||y', 'no child', '[*ContentValue(x)*]', 0, 1), "
        "(9, 1, 'Down', '" + data + "/down', '//li', 'v;//b', 'it is down', '[*ContentValue(v)*]', 0, 1), "
        "(10, 1, 'Off', '" + data + "/items', '//li', 'v;//b', 'off', '[*ContentValue(v)*]', 0, 0), "
        "(11, 2, 'Other', '" + data + "/items', '//li', 'v;//b', 'other', '[*ContentValue(v)*]', 0, 1), "
        "(12, 1, 'One', '" + data + "/s?a={0}', '//li', 'v;//b', 'none', '[[*ContentValue(v)*]]', 0, 1)");
    Start();
  }

  // The page after the step, with the page's target address `targetUrl`.
  std::string Extract(std::string_view html, const std::string& targetUrl = "http://www.target.test/list.aspx?id=7&k=a%20b&n=42") {
    auto document = HtmlDocument::Parse(Body(html));
    Extensions().ExtractContents(Request(targetUrl), document);
    return document.Save();
  }
};

TEST_F(ContentExtractionTest, SourceArgumentsAreResolvedByTheirType) {
  const std::string page = "<div data-x=\"abc123\">id=42 id=43</div><p class=\"price\">12 &amp; 3</p>"
                           "<a class=\"x\" href=\"/item/5\">i</a>";
  struct {
    std::string_view command, query;
  } const cases[] = {
      {"[*ContentExtract<5,0,1,id,k,none,n>*]", "a=7&b=a%20b&c=none&d=42"},  // 1: query values, an absent one as written
      {"[*ContentExtract<5,0,2,([a-z]+)=([0-9]+),dropped>*]", "a=id&b=7&c=n&d=42"},  // 2: groups of two matches
      {"[*ContentExtract<5,0,3,data-x=\"([a-z]+),id=([0-9]+),id=[0-9]+,nothing(x)>*]", "a=abc&b=43&c=&d=nothing%28x%29"},
      {"[*ContentExtract<5,0,4,//p[@class='price'],//a[@class='x']#href,//em,//a#title>*]", "a=12%20%26amp%3B%203&b=%2Fitem%2F5&c=&d=i"},
      {"[*ContentExtract<5,0,0,a&b=c/../x,x y,%2F,@h:1>*]", "a=a%26b%3Dc%2F..%2Fx&b=x%20y&c=%2F&d=%40h%3A1"},
      {"[*ContentExtract<5,0,7,a/b,2,3,4>*]", "a=a%2Fb&b=2&c=3&d=4"},  // an unknown type: as written
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Extract(page + std::string(c.command)), Body(page + "[" + std::string(c.query) + "]")) << c.command;
  }
  // A rule of one place with more arguments fills its place only.
  EXPECT_EQ(Extract("[*ContentExtract<12,0,0,x,y>*]"), Body("[a=x]"));
}

TEST_F(ContentExtractionTest, AnAddressThatCannotBeFormedOrFetchedGivesTheNoResultText) {
  const std::size_t before = Asked("data.source.test/s").size();
  // Type 2 without a match leaves no argument for {0}; fewer than four
  // parameters or a third that is no integer take the Url as stored.
  EXPECT_EQ(Extract("[*ContentExtract<5,0,2,(zzz)>*]"), Body("none"));
  EXPECT_EQ(Asked("data.source.test/s").size(), before);
  EXPECT_EQ(Extract("[*ContentExtract<9,0,0,x>*]|[*ContentExtract<8>*]"), Body("it is down|no child"));
}

TEST_F(ContentExtractionTest, ItemsFollowTheTemplateTheLimitAndTheSite) {
  struct {
    std::string_view command, result;
  } const cases[] = {
      {"[*ContentExtract<6>*]",
       "<p>one:http://www.target.test/news/list.aspx?id=12</p><p>two:/b.html</p><p>three:</p>"},
      {"[*ContentExtract<6,2>*]", "<p>one:http://www.target.test/news/list.aspx?id=12</p>"},  // the empty item counts
      {"[*ContentExtract<6,x>*]",
       "<p>one:http://www.target.test/news/list.aspx?id=12</p><p>two:/b.html</p><p>three:</p>"},
      {"[*ContentExtract<5x>*]", "[*ContentExtract<5x>*]"},  // no rule id
      {"[*ContentExtract<10>*]", "[*ContentExtract<10>*]"},  // a disabled rule
      {"[*ContentExtract<11>*]", "[*ContentExtract<11>*]"},  // another site's rule
      {"[*ContentExtract<>*]", "[*ContentExtract<>*]"},
  };
  for (const auto& c : cases) EXPECT_EQ(Extract(c.command), Body(c.result)) << c.command;

  // Converted to the site: links through the site's mapping, read against the rule's Url.
  const std::string local = Extract("[*ContentExtract<7,1>*]");
  EXPECT_EQ(local, Body("<a href=\"http://www1.mirror.test:8080/news/" +
                        RulesEngine::UrlParser::EncryptString("list.aspx?id=12") + ".html\">one</a>"));
}

TEST_F(ContentExtractionTest, SeventeenDistinctExtractionsMakeSixteenFetches) {
  std::string page;
  for (int i = 1; i <= 17; ++i) page += "[*ContentExtract<12,0,0," + std::to_string(i) + ">*]";
  page += "[*ContentExtract<12,0,0,1>*]";  // a copy runs with its first
  std::string expected;
  for (int i = 1; i <= 16; ++i) expected += "[a=" + std::to_string(i) + "]";
  expected += "[*ContentExtract<12,0,0,17>*][a=1]";
  const std::size_t before = Asked("data.source.test/s").size();
  EXPECT_EQ(Extract(page), Body(expected));
  EXPECT_EQ(Asked("data.source.test/s").size() - before, 16u);
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Business
