// The title-vocabulary page: words and categories of the current site and
// the shared ones, and words loaded from uploaded word files.
#include "content_fixture.hpp"
#include "content_pages.hpp"

namespace Quon::Plenthor::Web::Management {
namespace {

constexpr const char* kPage = "/manage/title-vocabulary";

// UTF-8 of 词一, 词二, 词三 (U+8BCD U+4E00, U+8BCD U+4E8C, U+8BCD U+4E09).
const std::string kWord1 = "\xE8\xAF\x8D\xE4\xB8\x80", kWord2 = "\xE8\xAF\x8D\xE4\xBA\x8C", kWord3 = "\xE8\xAF\x8D\xE4\xB8\x89";

class VocabularyPageTest : public ContentFixture {
 protected:
  int AddCategory(int site, const std::string& name, bool isDefault) {
    Run("INSERT INTO TitleCategory (SiteId, CategoryName, IsDefault) VALUES (" + std::to_string(site) + ", '" + name +
        "', " + (isDefault ? "1" : "0") + ")");
    return Count("SELECT MAX(CategoryId) FROM TitleCategory");
  }
  int AddWord(int site, int category, const std::string& word, bool isDefault = false) {
    Run("INSERT INTO TitleOriginal (SiteId, CategoryId, Vocabulary, IsDefault) VALUES (" + std::to_string(site) + ", " +
        std::to_string(category) + ", '" + word + "', " + (isDefault ? "1" : "0") + ")");
    return Count("SELECT MAX(OriginalId) FROM TitleOriginal");
  }
  Answer Upload(const std::string& bytes, const std::string& encoding, int category, bool shared = false) {
    const Answer page = Get(kPage);
    Fields changes{{"tbEncoding", encoding}, {"ddlCategory", std::to_string(category)}};
    if (shared) changes.emplace_back("cbIsDefault", "on");
    return Post(kPage, page, "lbUploadVocabulary_Click", changes, {{"fuVocabulary", "words.txt", bytes}});
  }
  std::vector<std::string> Words() {
    std::vector<std::string> words;
    const auto result = Platform::Sql::Open(connectionString_)->Execute("SELECT Vocabulary FROM TitleOriginal ORDER BY OriginalId", {});
    for (const auto& row : result.Rows->Rows()) words.push_back(row[0].ToText());
    return words;
  }
};

// Line ends LF, CR and CR LF (Unicode 15, section 5.8); white space as
// TextUtil::Trim knows it, the ideographic space U+3000 included.
TEST(WordFileTest, LinesEndAtLineFeedsAndCarriageReturnsAndBlankOnesGo) {
  struct {
    std::string text;
    std::vector<std::string> lines;
  } const cases[] = {
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"  a  \r\n\r\n\n\r   \t\nb\n", {"  a  ", "b"}},
      {"a\r\r\nb", {"a", "b"}},
      {"\xE3\x80\x80\n x", {" x"}},
      {"", {}},
      {"\n\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(WordFileLines(c.text), c.lines) << c.text;
}

TEST_F(VocabularyPageTest, AMarkedFileIsReadByItsMarkUntrimmedAndBlankLinesSkipped) {
  Start();
  const int category = AddCategory(0, "Shared", true);
  const std::string file = "\xEF\xBB\xBF  " + kWord1 + "  \r\n\r\n" + kWord2 + "\r   \n" + kWord3;
  const Answer answer = Upload(file, "gb2312", category);
  ASSERT_EQ(answer.Status, 200) << answer.Body;
  EXPECT_TRUE(Contains(answer.Body, "Words stored from the file: 3")) << answer.Body;
  EXPECT_EQ(Words(), (std::vector<std::string>{"  " + kWord1 + "  ", kWord2, kWord3}));
  EXPECT_EQ(Text("SELECT COUNT(DISTINCT CreatedOn) || ',' || MIN(SiteId) || ',' || MAX(IsDefault) || ',' || "
                 "MIN(CategoryId) || ',' || COUNT(UpdatedOn) FROM TitleOriginal"),
            "1,1,0," + std::to_string(category) + ",0");
  EXPECT_FALSE(Contains(answer.Body, "id=\"gvOriginal\""));  // the upload does not bind the list
  // Shared words: SiteId 0.
  Upload("x", "utf-8", category, true);
  EXPECT_EQ(Text("SELECT SiteId || ',' || IsDefault FROM TitleOriginal WHERE Vocabulary = 'x'"), "0,1");
}

TEST_F(VocabularyPageTest, MarksAndNamedEncodingsDecode) {
  Start();
  const int category = AddCategory(0, "Shared", true);
  struct {
    std::string bytes;
    const char* encoding;
  } const files[] = {
      // 词 U+8BCD, 一 U+4E00 and a line feed in UTF-16 and UTF-32 with their marks (Unicode 15, section 23.8).
      {std::string("\xFF\xFE\xCD\x8B\x00\x4E\x0A\x00", 8), "gb2312"},
      {std::string("\xFE\xFF\x8B\xCD\x4E\x00\x00\x0A", 8), "utf-8"},
      {std::string("\xFF\xFE\x00\x00\xCD\x8B\x00\x00\x00\x4E\x00\x00", 12), "gb2312"},
      {std::string("\x00\x00\xFE\xFF\x00\x00\x8B\xCD\x00\x00\x4E\x00", 12), "gb2312"},
      // GBK without a mark, named gb2312: 词 is B4 CA, 一 is D2 BB (GB 2312 / code page 936).
      {"\xB4\xCA\xD2\xBB", "gb2312"},
  };
  for (const auto& file : files) {
    Run("DELETE FROM TitleOriginal");
    const Answer answer = Upload(file.bytes, file.encoding, category);
    EXPECT_TRUE(Contains(answer.Body, "Words stored from the file: 1")) << answer.Body;
    EXPECT_EQ(Words(), std::vector<std::string>{kWord1});
  }
}

TEST_F(VocabularyPageTest, RefusedFilesStoreNothing) {
  Start();
  const int category = AddCategory(0, "Shared", true);
  EXPECT_TRUE(Contains(Upload("", "utf-8", category).Body, "Choose a word file that is not empty."));
  EXPECT_TRUE(Contains(Upload("a", "", category).Body, "Enter the word file"));
  // The name is checked even when a mark decides.
  EXPECT_TRUE(Contains(Upload("\xEF\xBB\xBF" "a", "x-none", category).Body, "The encoding is not known"));
  // A line longer than the column: the bulk copy fails whole, on the error page.
  const Answer tooLong = Upload("short\n" + std::string(1001, 'w'), "utf-8", category);
  EXPECT_EQ(tooLong.Status, 500);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM TitleOriginal"), 0);
}

TEST_F(VocabularyPageTest, CategoriesAreTheSitesAndTheSharedOnesAndADeleteTakesEverySitesWords) {
  Start();
  const int shared = AddCategory(0, "Shared one", true), own = AddCategory(1, "Own one", false);
  AddCategory(2, "Site two only", false);
  AddWord(1, shared, "of one");
  AddWord(2, shared, "of two");
  AddWord(0, shared, "of all", true);
  Answer page = Get(kPage);
  EXPECT_TRUE(Contains(page.Body, "Shared one"));
  EXPECT_TRUE(Contains(page.Body, "Own one"));
  EXPECT_FALSE(Contains(page.Body, "Site two only"));
  page = Post(kPage, page, "lbSelectCategory_Click", {{"ddlCategorySelect", std::to_string(shared)}});
  EXPECT_TRUE(Contains(page.Body, "of one"));
  EXPECT_TRUE(Contains(page.Body, "of all"));
  EXPECT_FALSE(Contains(page.Body, "of two"));
  // A new category is shared; a rename changes the name only.
  page = Post(kPage, page, "lbAddCategory_Click", {{"tbCatagory", "Added"}});
  EXPECT_EQ(Text("SELECT SiteId || ',' || IsDefault FROM TitleCategory WHERE CategoryName = 'Added'"), "0,1");
  page = Post(kPage, page, "lbEditCategory_Click", {{"ddlCategory", std::to_string(own)}});
  EXPECT_EQ(InputValue(page.Body, "tbCatagory"), "Own one");
  EXPECT_TRUE(Contains(page.Body, "Save the new name"));
  page = Post(kPage, page, "lbAddCategory_Click", {{"tbCatagory", "Renamed"}});
  EXPECT_EQ(Text("SELECT CategoryName || ',' || SiteId || ',' || IsDefault FROM TitleCategory WHERE CategoryId = " +
                 std::to_string(own)),
            "Renamed,1,0");
  // Deleting the category deletes its words of every site.
  page = Post(kPage, page, "lbDeleteCategory_Click", {{"ddlCategory", std::to_string(shared)}});
  EXPECT_EQ(Count("SELECT COUNT(*) FROM TitleCategory WHERE CategoryId = " + std::to_string(shared)), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM TitleOriginal"), 0);
}

TEST_F(VocabularyPageTest, ASharedWordKeepsItsSiteAndOtherSitesWordsAreNotTouched) {
  Start();
  const int category = AddCategory(0, "Shared", true);
  const int sites = AddWord(3, category, "shared word of site three", true);
  const int others = AddWord(2, category, "word of site two");
  Answer page = Get(kPage, 3);
  page = Post(kPage, page, "lbSelectCategory_Click", {}, {}, 3);
  page = Post(kPage, page, "lbEdit_Click:" + std::to_string(sites), {}, {}, 3);
  EXPECT_EQ(InputValue(page.Body, "tbVocabulary"), "shared word of site three");
  page = Post(kPage, page, "lbSubmit_Click", {{"tbVocabulary", "edited"}}, {}, 3);
  EXPECT_TRUE(Contains(page.Body, "The word was saved."));
  EXPECT_EQ(Text("SELECT Vocabulary || ',' || SiteId || ',' || IsDefault FROM TitleOriginal WHERE OriginalId = " +
                 std::to_string(sites)),
            "edited,3,1");
  // Unchecked, the word becomes the site's.
  page = Post(kPage, page, "lbEdit_Click:" + std::to_string(sites), {}, {}, 3);
  page = Post(kPage, page, "lbSubmit_Click", {{"cbIsDefault", ""}}, {}, 3);
  EXPECT_EQ(Text("SELECT SiteId || ',' || IsDefault FROM TitleOriginal WHERE OriginalId = " + std::to_string(sites)), "3,0");
  // Site 2's word from site 3's page: not filled, not saved, not deleted.
  page = Post(kPage, page, "lbEdit_Click:" + std::to_string(others), {}, {}, 3);
  EXPECT_EQ(InputValue(page.Body, "tbVocabulary"), "");
  page = Post(kPage, page, "lbDelete_Click:" + std::to_string(others), {}, {}, 3);
  EXPECT_EQ(Text("SELECT Vocabulary || ',' || SiteId FROM TitleOriginal WHERE OriginalId = " + std::to_string(others)),
            "word of site two,2");
  // A new word, shared: SiteId 0.
  page = Post(kPage, page, "lbSubmit_Click", {{"tbVocabulary", "new"}, {"cbIsDefault", "on"}}, {}, 3);
  EXPECT_EQ(Text("SELECT SiteId FROM TitleOriginal WHERE Vocabulary = 'new'"), "0");
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Management
