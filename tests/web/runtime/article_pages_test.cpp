// Article lists on a page's document and article pages, over SQLite and the
// in-process memcached store.
#include "quon/web/runtime/article_pages.hpp"

#include "quon/platform/web/http_error.hpp"
#include "quon/platform/web/response.hpp"
#include "quon/web/runtime/article_lists.hpp"
#include "quon/web/runtime/runtime.hpp"
#include "site_fixture.hpp"

namespace Quon::Plenthor::Web::Business {
namespace {

using namespace std::chrono_literals;
using Platform::Html::HtmlDocument;
using Platform::Web::Response;

std::string Body(std::string_view html) { return "<html><body>" + std::string(html) + "</body></html>"; }

class ArticleTest : public SiteFixture {
 protected:
  void SetUp() override {
    SiteFixture::SetUp();
    Run("INSERT INTO Article (Id, SiteId, CategoryId, Title, Description, OrderValue, IsEnable) VALUES "
        "(1, 0, 3, 'Shared', NULL, 2, 1), (2, 1, 3, 'Mine', 'D2', 1, 1), (3, 2, 3, 'Theirs', NULL, 0, 1), "
        "(4, 1, 3, 'Off', NULL, 0, 0), (5, 1, 3, 'Tie', NULL, 2, 1)");
    Run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 101) "
        "INSERT INTO Article (Id, SiteId, CategoryId, Title, OrderValue) SELECT 100 + i, 1, 4, 'n' || i, i FROM n");
    Run("INSERT INTO ArticleTemplate (Id, SiteId, Name, TemplateType, Template) VALUES "
        "(10, 0, 'List', 0, '<a href=\"[*Article(Link)*]\">[*Article(title)*]</a>[*Article(Description)*]'), "
        "(11, 0, 'Page', 1, '<h1>[*Article(Title)*]</h1>[*Article(Body)*][*Article(title)*][*Article(Hits)*]"
        "[*Article(IsEnable)*][*Article()*]'), "
        "(12, 0, 'Columns', 0, '[*Article(ID)*]:[*Article(PageRowNumber)*]:[*Article(HasThumbnails)*]:[*Article(Nope)*];')");
    Run("INSERT INTO ArticleContent (Id, ArticleId, OrderValue, ContentValue) VALUES "
        "(7, 2, 0, '<p>Body two</p>'), (8, 2, 0, '<p>Later</p>'), (9, 5, 0, 'Tie body')");
  }

  std::string Lists(std::string_view html, int site = 1) {
    auto document = HtmlDocument::Parse(Body(html));
    Extensions().InsertArticleLists(Request("http://www.target.test/", site), document);
    return document.Save();
  }

  Response Article(const std::string& path, int site = 1) {
    Response response;
    Extensions().ServeArticle(Request("http://www.target.test/", site, path), response);
    return response;
  }

  // The status and text an article request fails with; 0 when it is served.
  std::pair<int, std::string> Failure(const std::string& path, int site = 1) {
    try {
      Article(path, site);
    } catch (const Platform::Web::ErrorPageError& error) {
      return {error.Status(), error.Message()};
    }
    return {0, ""};
  }

  std::optional<std::string> Entry(const std::string& key) { return runtime_->Memcache().Get(key); }
};

TEST_F(ArticleTest, ListsShowTheSitesAndSharedEnabledArticlesInOrder) {
  Start();
  EXPECT_EQ(Lists("<div>[*ArticleList<3,10,5,11>*]</div>"),
            Body("<div><a href=\"/article/2_11.html\">Mine</a>D2<a href=\"/article/1_11.html\">Shared</a>"
                 "<a href=\"/article/5_11.html\">Tie</a></div>"));
  EXPECT_EQ(Lists("[*ArticleList<3,10,1,11>*]"), Body("<a href=\"/article/2_11.html\">Mine</a>D2"));
  EXPECT_EQ(Lists("[*ArticleList<3,10,5,11>*]", 2),
            Body("<a href=\"/article/3_11.html\">Theirs</a><a href=\"/article/1_11.html\">Shared</a>"));
}

TEST_F(ArticleTest, ListCommandsThatFailACheckShowItsText) {
  Start();
  struct {
    std::string_view command, text;
  } const cases[] = {
      {"[*ArticleList<3,10,5>*]", ArticleLists::TooFewParametersText},
      {"[*ArticleList<3x,10,5,11>*]", ArticleLists::BadCategoryIdText},  // "<x" would start a tag
      {"[*ArticleList<3,x,5,11>*]", ArticleLists::BadListTemplateIdText},
      {"[*ArticleList<3,10,x,11>*]", ArticleLists::BadCountText},
      {"[*ArticleList<3,10,5,x>*]", ArticleLists::BadContentTemplateIdText},
      {"[*ArticleList<3,99,5,11>*]", ArticleLists::MissingListTemplateText},
      {"[*ArticleList<3,11,5,11>*]", ArticleLists::NotListTemplateText},
      {"[*ArticleList<3,10,5,99>*]", ArticleLists::MissingContentTemplateText},
      {"[*ArticleList<3,10,5,10>*]", ArticleLists::NotContentTemplateText},
      {"[*ArticleList<77,10,5,11>*]", "[*ArticleList<77,10,5,11>*]"},  // an empty category stays
      {"[*ArticleList<3,10,0,11>*]", "[*ArticleList<3,10,0,11>*]"},    // so does a count of 0
  };
  for (const auto& c : cases) EXPECT_EQ(Lists(c.command), Body(c.text)) << c.command;
}

TEST_F(ArticleTest, ListColumnsIgnoreCaseAndTheCountStopsAtOneHundred) {
  Start();
  const std::string list = Lists("[*ArticleList<4,12,2147483647,11>*]");
  EXPECT_EQ(std::ranges::count(list, ';'), 100) << list;
  EXPECT_TRUE(list.starts_with("<html><body>101:1:False:[*Article(Nope)*];102:2:False:")) << list;
  EXPECT_NE(list.find(";200:100:False:[*Article(Nope)*];</body>"), std::string::npos) << list;
}

TEST_F(ArticleTest, AnArticlePageIsBuiltOnceAndServedFromMemcached) {
  Start();
  const Response first = Article("/article/2_11.html");
  EXPECT_EQ(first.ContentTypeHeader(), "text/html; charset=utf-8");
  EXPECT_EQ(first.MaxAge(), 60s);
  const std::string page = "<h1>Mine</h1><p>Body two</p>[*Article(title)*][*Article(Hits)*]True[*Article()*]";
  EXPECT_EQ(first.Body(), page);
  EXPECT_EQ(Entry("Article_2_11"), page);
  EXPECT_EQ(Entry("Article_2_11_SiteId"), "1");

  Run("DELETE FROM Article WHERE Id = 2");
  EXPECT_EQ(Article("/article/2_11.html").Body(), page);
  EXPECT_EQ(Article("/ARTICLE/002_11.html").Body(), page);  // the same entry: ids in decimal, case ignored

  Run("UPDATE Article SET IsEnable = 0 WHERE Id = 5");
  EXPECT_EQ(Failure("/article/5_11.html"), std::make_pair(404, std::string(ArticlePages::MissingArticleText)));
}

TEST_F(ArticleTest, ArticlesOfOtherSitesAreMissingAndSharedOnesServeEverySite) {
  Start();
  EXPECT_EQ(Article("/article/1_11.html", 2).Body().substr(0, 15), "<h1>Shared</h1>");
  EXPECT_EQ(Entry("Article_1_11_SiteId"), "0");
  EXPECT_EQ(Article("/article/1_11.html", 1).Body().substr(0, 15), "<h1>Shared</h1>");

  const auto missing = std::make_pair(404, std::string(ArticlePages::MissingArticleText));
  EXPECT_EQ(Failure("/article/3_11.html", 1), missing);  // from the database
  EXPECT_EQ(Article("/article/3_11.html", 2).Body().substr(0, 15), "<h1>Theirs</h1>");
  Run("UPDATE Article SET SiteId = 1 WHERE Id = 3");
  EXPECT_EQ(Failure("/article/3_11.html", 1), missing);  // from the owner entry, without reading the row
  EXPECT_EQ(Failure("/article/4_11.html", 1), missing);  // disabled
}

TEST_F(ArticleTest, BadAddressesAndTemplatesFailWithTheirText) {
  Start();
  struct {
    std::string_view path, text;
  } const cases[] = {
      {"/article/_11.html", ArticlePages::BadArticleAddressText},
      {"/article/99999999999_11.html", ArticlePages::BadArticleAddressText},
      {"/article/2_.html", ArticlePages::BadTemplateAddressText},
      {"/article/99_11.html", ArticlePages::MissingArticleText},
      {"/article/2_99.html", ArticlePages::MissingTemplateText},
      {"/article/2_10.html", ArticlePages::NotContentTemplateText},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Failure(std::string(c.path)), std::make_pair(404, std::string(c.text))) << c.path;
  }
  EXPECT_EQ(Entry("Article_2_10"), std::nullopt);
}

TEST_F(ArticleTest, WithoutAPositiveCacheExpireTimeNothingIsKept) {
  Start(0);
  EXPECT_EQ(Article("/article/2_11.html").Body().substr(0, 13), "<h1>Mine</h1>");
  EXPECT_EQ(Entry("Article_2_11"), std::nullopt);
  EXPECT_EQ(Entry("Article_2_11_SiteId"), std::nullopt);
  Run("DELETE FROM Article WHERE Id = 2");
  EXPECT_EQ(Failure("/article/2_11.html").first, 404);
}

// An article's failure reaches the visitor with its status and text through
// the road, the router and its error page.
TEST_F(ArticleTest, TheRoadAnswersAnArticleFailureWithItsStatus) {
  Start();
  for (const auto& [path, status, text] :
       {std::tuple{"/article/4_11.html", 404, ArticlePages::MissingArticleText},
        std::tuple{"/article/_11.html", 404, ArticlePages::BadArticleAddressText}}) {
    Platform::Web::RawRequest raw;
    raw.Target = path;
    raw.Headers.emplace_back("Host", "www1.mirror.test:8080");
    Platform::Web::RequestContext context(std::move(raw));
    context.Items()["URL"] = "http://www1.mirror.test:8080" + std::string(path);
    Response response;
    runtime_->Router().Dispatch(context, response);
    EXPECT_EQ(response.Status(), status) << path;
    EXPECT_NE(response.Body().find("<p class=\"error\">" + std::string(text) + "</p>"), std::string::npos)
        << path << response.Body();
  }
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Business
