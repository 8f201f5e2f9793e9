// The article pages, the shared category and template pages, thumbnails and
// the upload folder's files, on the fixture's console.
#include <fstream>
#include <regex>

#include "content_fixture.hpp"
#include "content_pages.hpp"
#include "quon/web/runtime/article_pages.hpp"

namespace Quon::Plenthor::Web::Management {
namespace {

namespace fs = std::filesystem;

// The smallest PNG: one transparent pixel (IHDR 1x1,
// colour type 6, one IDAT, IEND).
const std::string kPixelPng = std::string(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9c"
    "c\xf8\x0f\0\0\x01\x01\x01\0\x18\xdd\x8d\xb0\0\0\0\0IEND\xae\x42\x60\x82",
    67);

// Gives an empty list for a folder that does not exist, where the iterator would throw, so a test
// can ask before any upload has made the folder. Directories are left out.
std::vector<fs::path> FilesBelow(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  return files;
}

// Reads in binary so that picture bytes compare exactly; a file that cannot be opened reads as "".
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The helpers put rows straight into the database, past the pages under test, and return the new
// id. Texts are pasted into the SQL as they are, so they must hold no single quote.
class ArticlePagesTest : public ContentFixture {
 protected:
  int AddCategory(const std::string& name) {
    Run("INSERT INTO ArticleCategory (SiteId, Name, IsEnable) VALUES (0, '" + name + "', 1)");
    // The highest id is the row just inserted, as nothing else writes to the test's own database
    // in between.
    return Count("SELECT MAX(Id) FROM ArticleCategory");
  }
  // Type 0 is a list template and type 1 a content template; the article list links to articles
  // only when one of type 1 exists.
  int AddTemplate(int type) {
    Run("INSERT INTO ArticleTemplate (SiteId, Name, TemplateType, Template, IsEnable) VALUES (0, 't', " +
        std::to_string(type) + ", '<p>[*Article{Title}*]</p>', 1)");
    return Count("SELECT MAX(Id) FROM ArticleTemplate");
  }
  // With withContent false the article gets no ArticleContent row, the case in which an edit finds
  // no body to update. HasThumbnails and UpdatedOn start as 0 and NULL.
  int AddArticle(int site, int category, const std::string& title, bool withContent = true) {
    Run("INSERT INTO Article (SiteId, CategoryId, CategoryName, Model, Title, HasThumbnails, OrderValue, UserId, "
        "IsEnable) VALUES (" + std::to_string(site) + ", " + std::to_string(category) + ", 'c', 0, '" + title +
        "', 0, 0, 1, 1)");
    const int id = Count("SELECT MAX(Id) FROM Article");
    if (withContent) {
      Run("INSERT INTO ArticleContent (ArticleId, OrderValue, ContentValue, UserId) VALUES (" + std::to_string(id) +
          ", 0, '<p>body</p>', 1)");
    }
    return id;
  }
  std::string Kept(const std::string& key) { return runtime_->Memcache().Get(key).value_or("<none>"); }
  void Keep(const std::string& key) { runtime_->Memcache().Set(key, "kept", std::chrono::seconds(600)); }
};

// Names: hour, minute, second and millisecond without leading zeros, then
// the extension; 1:23:04.005 and 12:03:04.005 both give "12345".
TEST(ThumbnailTest, NamesFromTheTimeAndTheAcceptedExtension) {
  struct {
    LocalTime time;
    const char* extension;
    const char* name;
  } const names[] = {
      {{2027, 1, 1, 9, 5, 3, 7}, "png", "9537.png"},
      {{2027, 1, 1, 1, 23, 4, 5}, "png", "12345.png"},
      {{2027, 1, 1, 12, 3, 4, 5}, "png", "12345.png"},
      {{2027, 12, 31, 0, 0, 0, 0}, "gif", "0000.gif"},
      {{2027, 12, 31, 23, 59, 59, 999}, "jpeg", "235959999.jpeg"},
  };
  for (const auto& c : names) EXPECT_EQ(ThumbnailFileName(c.time, c.extension), c.name);
  // The date, unlike the time in the file name, is padded to eight digits, so two days never share
  // a folder name.
  EXPECT_EQ(ThumbnailDateText({2027, 1, 1, 9, 5, 3, 7}), "20270101");
  EXPECT_EQ(ThumbnailDateText({2027, 12, 31, 0, 0, 0, 0}), "20271231");

  // The text after the last dot decides, in lower case: "x.exe.gif" is a gif, while "x.png.exe" is
  // refused. A name without a dot has no extension, even when it reads "png".
  struct {
    const char* posted;
    std::optional<std::string> extension;
  } const extensions[] = {
      {"a.PNG", "png"},          {"a", std::nullopt},        {"png", std::nullopt},    {"a.svg", std::nullopt},
      {"a.SVG", std::nullopt},   {"x.png.exe", std::nullopt}, {"a.", std::nullopt},     {"C:\\pics\\b.Jpeg", "jpeg"},
      {"photo.webp", "webp"},    {"x.exe.gif", "gif"},
  };
  for (const auto& c : extensions) EXPECT_EQ(ThumbnailExtension(c.posted), c.extension) << c.posted;
}

TEST_F(ArticlePagesTest, ThumbnailsOfTheSameNameReplaceEachOther) {
  Start();
  // The times are passed in rather than taken from the clock, so the clash of names happens on
  // every run: 1, 23, 4, 5 and 12, 3, 4, 5 join to the same digits.
  const LocalTime first{2027, 1, 1, 1, 23, 4, 5}, second{2027, 1, 1, 12, 3, 4, 5};
  EXPECT_EQ(SaveThumbnail("first", "png", first), "/quon_upload/20270101/12345.png");
  EXPECT_EQ(SaveThumbnail("second", "png", second), "/quon_upload/20270101/12345.png");
  const auto files = FilesBelow(dir_.Path() / "quon_upload");
  ASSERT_EQ(files.size(), 1u);  // no temporary file stays
  EXPECT_EQ(files[0], dir_.Path() / "quon_upload" / "20270101" / "12345.png");
  // The later save wins: the one file left holds the second bytes.
  EXPECT_EQ(ReadFile(files[0]), "second");
  EXPECT_EQ(SaveThumbnail("x", "png", {2027, 1, 1, 9, 5, 3, 7}), "/quon_upload/20270101/9537.png");
}

TEST_F(ArticlePagesTest, AnArticleWithAThumbnailIsStoredAndServedAsAPicture) {
  Start();
  const int category = AddCategory("News");
  const Answer page = Get("/manage/article");
  ASSERT_EQ(page.Status, 200) << page.Body;
  const Answer saved = Post("/manage/article", page, "lbSubmit_Click",
                            {{"tbTitle", "First"}, {"tbContent", "<p>Hello</p>"}, {"tbOrderValue", ""}},
                            {{"fileThumbnail", "pixel.PNG", kPixelPng}});
  ASSERT_EQ(saved.Status, 302) << saved.Body;
  EXPECT_EQ(saved.Location, "/manage/article-list");
  // The posted changes name no category, so the stored id is the one the page settles on by
  // itself, here the only category there is.
  EXPECT_EQ(Text("SELECT CategoryId FROM Article"), std::to_string(category));
  EXPECT_EQ(Text("SELECT OrderValue FROM Article"), "0");  // an empty order value stores 0
  // The article belongs to the site whose host the form was posted to.
  EXPECT_EQ(Text("SELECT SiteId FROM Article"), "1");
  EXPECT_EQ(Text("SELECT HasThumbnails FROM Article"), "1");
  EXPECT_EQ(Text("SELECT ContentValue FROM ArticleContent"), "<p>Hello</p>");
  const std::string address = Text("SELECT Thumbnails FROM Article");
  // The posted "pixel.PNG" gives only its extension, in lower case. The digits come from the time
  // of the save, which the test cannot know, so the pattern leaves them open.
  ASSERT_TRUE(std::regex_match(address, std::regex("/quon_upload/[0-9]{8}/[0-9]+\\.png"))) << address;
  // The leading slash has to go: joining a path with an absolute one would drop the temporary
  // folder from the result.
  EXPECT_EQ(ReadFile(dir_.Path() / address.substr(1)), kPixelPng);

  // Served on every host, a site's or not, with the picture's type.
  for (const std::string& host : {Host(2), std::string("unknown.test")}) {
    // Site 1's session goes along with each request while the Host header names another site or
    // none.
    const Answer picture = Send("GET", address, 1, "", "", host);
    EXPECT_EQ(picture.Status, 200) << host;
    EXPECT_EQ(picture.Body, kPixelPng);
    EXPECT_EQ(picture.ContentType, "image/png");
    // nosniff holds the browser to the declared type, and sandbox restricts the file when it is
    // opened as a document of its own.
    EXPECT_EQ(picture.Header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(picture.Header("Content-Security-Policy"), "sandbox");
  }
  // The edit page shows it.
  const Answer edit = Get("/manage/article?id=" + Text("SELECT Id FROM Article"));
  // The text is matched as a whole, so a change in the order of the element's attributes fails
  // here although the picture still shows.
  EXPECT_TRUE(Contains(edit.Body, "id=\"imgThumbnail\" class=\"thumbnail\" src=\"" + address + "\"")) << edit.Body;
}

// What the upload folder answers: only plain names of regular picture
// files below it; everything else under it is 404, whatever the escapes.
TEST_F(ArticlePagesTest, TheUploadFolderServesOnlyItsPictures) {
  Start();
  fs::create_directories(dir_.Path() / "quon_upload" / "20270101");
  dir_.Write("quon_upload/20270101/1.png", kPixelPng);
  dir_.Write("quon_upload/20270101/notes.txt", "text");
  // The link has a picture's name and points to the database, which exists since SetUp, so its 404
  // comes from being a link and not from a missing target.
  fs::create_symlink(dir_.Path() / "quon.db", dir_.Path() / "quon_upload" / "20270101" / "2.png");
  // Decoded, "20270101/..%2F..%2Fquon.db" and "%2E%2E/quon.db" would both lead from the upload
  // folder to the database file in the temporary folder. As that file exists, a 200 there would
  // mean that it was handed out. Only 3.png is simply absent.
  struct {
    const char* target;
    int status;
  } const cases[] = {
      {"/quon_upload/20270101/1.png", 200},
      {"/quon_upload/x/../20270101/1.png", 200},  // dot segments go first
      {"/quon_upload/20270101/%31.png", 200},     // "%31" is "1"
      {"/quon_upload/..%2F..%2Fquon.db", 404},
      {"/quon_upload/20270101/..%2F..%2Fquon.db", 404},
      {"/quon_upload/%2E%2E/quon.db", 404},
      {"/quon_upload/20270101/notes.txt", 404},
      {"/quon_upload/20270101/2.png", 404},  // a symbolic link
      {"/quon_upload/20270101/3.png", 404},
      {"/quon_upload/20270101/", 404},
      {"/quon_upload/", 404},
      {"/quon_upload/20270101/1.png%00.txt", 404},
  };
  for (const auto& c : cases) EXPECT_EQ(Send("GET", c.target, 1).Status, c.status) << c.target;
  // HEAD answers with the same status and type as GET.
  const Answer head = Send("HEAD", "/quon_upload/20270101/1.png", 1);
  EXPECT_EQ(head.Status, 200);
  EXPECT_EQ(head.ContentType, "image/png");
}

TEST_F(ArticlePagesTest, RefusedThumbnailNamesStoreNothing) {
  Start();
  AddCategory("News");
  // One name without an extension, one of a type that is not accepted, and one whose accepted
  // extension is not the last.
  for (const std::string name : {"a", "a.svg", "x.png.exe"}) {
    const Answer page = Get("/manage/article");
    const Answer answer = Post("/manage/article", page, "lbSubmit_Click", {{"tbTitle", "T"}, {"tbContent", "c"}},
                               {{"fileThumbnail", name, kPixelPng}});
    // A refusal shows the form again with 200, where a stored article redirects with 302.
    EXPECT_EQ(answer.Status, 200) << name;
    EXPECT_TRUE(Contains(answer.Body, "The thumbnail must be a picture")) << name;
    EXPECT_EQ(InputValue(answer.Body, "tbTitle"), "T");  // the form keeps what was typed
  }
  // Checked after all three posts: neither a row nor a file is left, so a refused name costs
  // nothing that would have to be cleaned up. The file list is also empty when the upload folder
  // was never made.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Article"), 0);
  EXPECT_TRUE(FilesBelow(dir_.Path() / "quon_upload").empty());
  // Without a picture the checks come first, in order.
  const Answer page = Get("/manage/article");
  // Each post starts from the same empty page and gets one step further. Here the order value is
  // wrong as well, but the missing title is reported, so the title is checked first; then comes
  // the body, and last the order value, where "1.5" is no whole number.
  EXPECT_TRUE(Contains(Post("/manage/article", page, "lbSubmit_Click", {{"tbOrderValue", "x"}}).Body, "Enter a title."));
  EXPECT_TRUE(Contains(Post("/manage/article", page, "lbSubmit_Click", {{"tbTitle", "T"}}).Body, "Enter the article"));
  EXPECT_TRUE(Contains(
      Post("/manage/article", page, "lbSubmit_Click", {{"tbTitle", "T"}, {"tbContent", "c"}, {"tbOrderValue", "1.5"}}).Body,
      "order value must be a whole number"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Article"), 0);
}

TEST_F(ArticlePagesTest, AnEmptyUploadFolderSendsAThumbnailSaveToTheErrorPage) {
  // Start fills in its own folder only when the setting is absent, so the empty text given here
  // reaches the runtime.
  Start({{"UploadFolder", ""}});
  AddCategory("News");
  const Answer page = Get("/manage/article");
  const Answer answer = Post("/manage/article", page, "lbSubmit_Click", {{"tbTitle", "T"}, {"tbContent", "c"}},
                             {{"fileThumbnail", "a.png", kPixelPng}});
  EXPECT_EQ(answer.Status, 500);
  // The log names the setting at fault; the fixture collects the runtime's messages in log_.
  EXPECT_TRUE(Contains(log_, "\"UploadFolder\"")) << log_;
  // The failed save of the picture leaves no article behind.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Article"), 0);
  // Without a picture the article is stored.
  EXPECT_EQ(Post("/manage/article", page, "lbSubmit_Click", {{"tbTitle", "T"}, {"tbContent", "c"}}).Status, 302);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Article"), 1);
}

TEST_F(ArticlePagesTest, SavingAnEditedArticleRemovesItsPagesOfEveryTemplate) {
  Start();
  const int category = AddCategory("News");
  const int list = AddTemplate(0), content = AddTemplate(1);
  const int withBody = AddArticle(2, category, "Of another site"), without = AddArticle(1, category, "Bodiless", false);
  // Two articles by two templates, each with a page entry and its "_SiteId" companion, make eight
  // entries. The save below must remove the four of the edited article and leave the other
  // article's alone.
  for (int article : {withBody, without}) {
    for (int t : {list, content}) {
      Keep(Business::ArticlePages::PageKey(article, t));
      Keep(Business::ArticlePages::PageKey(article, t) + "_SiteId");
    }
  }
  // An article of another site is edited from site 1 (articles reach across sites).
  const std::string target = "/manage/article?id=" + std::to_string(withBody);
  Answer page = Get(target);
  EXPECT_EQ(InputValue(page.Body, "tbTitle"), "Of another site");
  // The title is not among the changes: Post sends it as the page shows it, so an edit page that
  // left a box empty would fail this save.
  Answer saved = Post(target, page, "lbSubmit_Click", {{"tbContent", "<p>new</p>"}, {"cbIsShareAllSite", "on"}});
  ASSERT_EQ(saved.Status, 302) << saved.Body;
  EXPECT_EQ(Text("SELECT ContentValue FROM ArticleContent WHERE ArticleId = " + std::to_string(withBody)), "<p>new</p>");
  // Sharing with all sites is stored as site 0, so the article's 2 becomes 0.
  EXPECT_EQ(Text("SELECT SiteId FROM Article WHERE Id = " + std::to_string(withBody)), "0");
  // AddArticle leaves UpdatedOn unset, so a value here can only come from the save.
  EXPECT_NE(Text("SELECT UpdatedOn FROM Article WHERE Id = " + std::to_string(withBody)), "<null>");
  for (int t : {list, content}) {
    EXPECT_EQ(Kept(Business::ArticlePages::PageKey(withBody, t)), "<none>") << t;
    EXPECT_EQ(Kept(Business::ArticlePages::PageKey(withBody, t) + "_SiteId"), "<none>") << t;
    EXPECT_EQ(Kept(Business::ArticlePages::PageKey(without, t)), "kept") << t;
  }
  // No content row: the article is stored, no body is written.
  const std::string other = "/manage/article?id=" + std::to_string(without);
  page = Get(other);
  saved = Post(other, page, "lbSubmit_Click", {{"tbTitle", "Renamed"}, {"tbContent", "<p>x</p>"}});
  ASSERT_EQ(saved.Status, 302);
  EXPECT_EQ(Text("SELECT Title FROM Article WHERE Id = " + std::to_string(without)), "Renamed");
  // The save changes an existing body row but does not make one, so the count stays 0 although a
  // body was posted.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ArticleContent WHERE ArticleId = " + std::to_string(without)), 0);
  // Cancel leaves for the list too.
  EXPECT_EQ(Post(other, Get(other), "lbCancel_Click").Location, "/manage/article-list");
}

TEST_F(ArticlePagesTest, AnArticleIdThatIsNoNumberOrNoArticleIsReported) {
  Start();
  AddCategory("News");
  // Two different answers: "x1" fails as a number, while 999 is a number that names no row.
  EXPECT_TRUE(Contains(Get("/manage/article?id=x1").Body, "the id must be a whole number"));
  EXPECT_TRUE(Contains(Get("/manage/article?id=999").Body, "The article does not exist."));
}

TEST_F(ArticlePagesTest, TheListShowsTheCategorysArticlesOfEverySiteAndDeletesBodies) {
  Start();
  const int category = AddCategory("News"), other = AddCategory("Other");
  const int first = AddArticle(1, category, "Of site one"), second = AddArticle(2, category, "Of site two");
  AddArticle(1, other, "Elsewhere");
  Answer page = Get("/manage/article-list");
  ASSERT_EQ(page.Status, 200) << page.Body;
  EXPECT_TRUE(Contains(page.Body, "Of site one"));
  EXPECT_TRUE(Contains(page.Body, "Of site two"));
  // The page opens on one category, the first added here, and not on the articles of all.
  EXPECT_FALSE(Contains(page.Body, "Elsewhere"));
  EXPECT_FALSE(Contains(page.Body, "article-link"));  // no content template: no links
  EXPECT_TRUE(Contains(page.Body, "href=\"/manage/article?id=" + std::to_string(first) + "\""));

  const int content = AddTemplate(1);
  page = Get("/manage/article-list");
  // The address is made of the article's id and the content template's id: article 2 with template
  // 1 gives /article/2_1.html. The article of site 2 gets its link on site 1's page too.
  EXPECT_TRUE(Contains(page.Body, "href=\"/article/" + std::to_string(second) + "_" + std::to_string(content) + ".html\""))
      << page.Body;
  // The event stands for a new choice in the category list; the posted ddlCategory value decides
  // what is listed.
  page = Post("/manage/article-list", page, "ddlCategory_SelectedIndexChanged", {{"ddlCategory", std::to_string(other)}});
  EXPECT_TRUE(Contains(page.Body, "Elsewhere"));
  EXPECT_FALSE(Contains(page.Body, "Of site one"));

  // A delete takes the body; the article's kept pages stay until they expire.
  Keep(Business::ArticlePages::PageKey(second, content));
  // The fresh Get opens on the first category again, as page still shows the other one, which does
  // not list this article. The text after the colon names the row.
  page = Post("/manage/article-list", Get("/manage/article-list"), "lbDelete_Click:" + std::to_string(second));
  EXPECT_TRUE(Contains(page.Body, "The article was deleted."));
  EXPECT_FALSE(Contains(page.Body, "Of site two"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Article WHERE Id = " + std::to_string(second)), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ArticleContent WHERE ArticleId = " + std::to_string(second)), 0);
  // The other article keeps its body, so the delete goes by article id.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ArticleContent WHERE ArticleId = " + std::to_string(first)), 1);
  EXPECT_EQ(Kept(Business::ArticlePages::PageKey(second, content)), "kept");
}

TEST_F(ArticlePagesTest, TheListPagesByTwenty) {
  Start();
  const int category = AddCategory("News");
  // Two-digit numbers keep one title from being found inside another: without the zero, "Article
  // 2" would also match "Article 20".
  for (int i = 1; i <= 21; ++i) AddArticle(1, category, "Article " + std::string(i < 10 ? "0" : "") + std::to_string(i));
  Answer page = Get("/manage/article-list");
  // All 21 articles share order value 0, and those added first are listed first, so the first page
  // ends with 20 and leaves 21 for the second.
  EXPECT_TRUE(Contains(page.Body, "Article 20"));
  EXPECT_FALSE(Contains(page.Body, "Article 21"));
  // Page indexes count from 0, so 1 asks for the second page.
  page = Post("/manage/article-list", page, "gvList_PageIndexChanging:1");
  EXPECT_TRUE(Contains(page.Body, "Article 21"));
  EXPECT_FALSE(Contains(page.Body, "Article 01"));
}

TEST_F(ArticlePagesTest, CategoriesAreSharedAndEveryClearEmptiesTheWebCache) {
  Start();
  // Another site's entry: only a full clear drops it.
  runtime_->WebCache().Set("SiteOnly_2_probe", std::make_shared<const int>(1));
  Answer page = Get("/manage/article-categories");
  ASSERT_EQ(page.Status, 200) << page.Body;
  page = Post("/manage/article-categories", page, "lbSubmit_Click", {{"tbName", ""}});
  EXPECT_TRUE(Contains(page.Body, "Enter a name."));
  page = Post("/manage/article-categories", page, "lbSubmit_Click", {{"tbName", "News"}});
  EXPECT_TRUE(Contains(page.Body, "The category was added."));
  // Text reads only the first column of a row, so the columns are joined into one. A new category
  // is stored for site 0 and enabled.
  EXPECT_EQ(Text("SELECT SiteId || ',' || IsEnable FROM ArticleCategory"), "0,1");
  EXPECT_EQ(runtime_->WebCache().Get<int>("SiteOnly_2_probe"), nullptr);  // the form's clear is a full clear
  const std::string id = Text("SELECT Id FROM ArticleCategory");
  // Sets values that the form does not give a new row, so the check after the save can tell a kept
  // column (5 and 0) from one written again (0 and 1).
  Run("UPDATE ArticleCategory SET IsEnable = 0, SiteId = 5, CreatedOn = '2000-01-01 00:00:00'");
  // From here the page holds the id of the row being edited. The next submit must be posted from
  // this answer to change that row instead of adding one.
  page = Post("/manage/article-categories", page, "lbEdit_Click:" + id);
  EXPECT_EQ(InputValue(page.Body, "tbName"), "News");
  page = Post("/manage/article-categories", page, "lbSubmit_Click", {{"tbName", "World"}});
  EXPECT_TRUE(Contains(page.Body, "The category was saved."));
  // A changed category keeps IsEnable and SiteId; CreatedOn is set on every save.
  EXPECT_EQ(Text("SELECT Name || ',' || SiteId || ',' || IsEnable FROM ArticleCategory"), "World,5,0");
  EXPECT_NE(Text("SELECT CreatedOn FROM ArticleCategory"), "2000-01-01 00:00:00");
  // An id that names no row stores nothing and drops the held id.
  page = Post("/manage/article-categories", page, "lbEdit_Click:999");
  page = Post("/manage/article-categories", page, "lbSubmit_Click", {{"tbName", "New"}});
  // Had the earlier id still been held, the save would have renamed "World" and the count would
  // have stayed 1.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ArticleCategory"), 2);
  page = Post("/manage/article-categories", page, "lbDelete_Click:" + id);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ArticleCategory"), 1);
}

TEST_F(ArticlePagesTest, ATemplateUpdateRemovesItsPageOfEveryArticle) {
  Start();
  const int category = AddCategory("News");
  const int a = AddArticle(1, category, "A"), b = AddArticle(2, category, "B");
  Answer page = Get("/manage/article-templates");
  ASSERT_EQ(page.Status, 200) << page.Body;
  // An empty template text is refused, so the row read below comes from the second post.
  page = Post("/manage/article-templates", page, "lbSubmit_Click", {{"tbName", "Page"}, {"tbTemplate", ""}});
  EXPECT_TRUE(Contains(page.Body, "Enter the template."));
  page = Post("/manage/article-templates", page, "lbSubmit_Click",
              {{"tbName", "Page"}, {"ddlTemplateType", "1"}, {"tbTemplate", "<p>[*Article{Title}*]</p>"}});
  EXPECT_EQ(Text("SELECT TemplateType || ',' || SiteId || ',' || IsEnable FROM ArticleTemplate"), "1,0,1");
  // Count serves to read an id here, which works because the table has a single row.
  const int t = Count("SELECT Id FROM ArticleTemplate");
  const int other = AddTemplate(0);
  // Again eight entries, but cut the other way: the save removes those of template t for both
  // articles, site 2's included, and leaves those of the other template.
  for (int article : {a, b}) {
    for (int id : {t, other}) {
      Keep(Business::ArticlePages::PageKey(article, id));
      Keep(Business::ArticlePages::PageKey(article, id) + "_SiteId");
    }
  }
  page = Post("/manage/article-templates", page, "lbEdit_Click:" + std::to_string(t));
  EXPECT_TRUE(Contains(page.Body, "<option value=\"1\" selected>Content</option>"));
  // Only the text is changed; the name and the type go back as the page shows them, which is why
  // the selected option matters above.
  page = Post("/manage/article-templates", page, "lbSubmit_Click", {{"tbTemplate", "<div>[*Article{Body}*]</div>"}});
  EXPECT_TRUE(Contains(page.Body, "The template was saved"));
  for (int article : {a, b}) {
    EXPECT_EQ(Kept(Business::ArticlePages::PageKey(article, t)), "<none>");
    EXPECT_EQ(Kept(Business::ArticlePages::PageKey(article, t) + "_SiteId"), "<none>");
    // Removal goes by template id, so pages made with another template stay.
    EXPECT_EQ(Kept(Business::ArticlePages::PageKey(article, other)), "kept");
  }
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Management
