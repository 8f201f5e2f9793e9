// The keyword-board page: boards of the current site, each board's
// extraction rules, and ids from the request that name rows the page does
// not list.
#include "content_fixture.hpp"

namespace Quon::Plenthor::Web::Management {
namespace {

constexpr const char* kPage = "/manage/billboards";

class BillboardPageTest : public ContentFixture {
 protected:
  Answer Board(const Answer& page, const std::string& name = "Hot", const std::string& url = "http://kw.test/hot") {
    return Post(kPage, page, "lbSubmit_Click", {{"tbName", name}, {"tbUrl", url}, {"ddlDataType", "1"}});
  }
  // The panel is always sent (its boxes keep their text), hidden unless shown.
  static bool PanelShown(const Answer& page) {
    EXPECT_TRUE(Contains(page.Body, "id=\"panelRuleList\""));
    return !Contains(page.Body, "aria-labelledby=\"lbRuleType\" hidden>");
  }
  static std::string Heading(const Answer& page) {
    const std::size_t at = page.Body.find("id=\"lbBoardType\">");
    return at == std::string::npos ? "" : page.Body.substr(at + 17, page.Body.find('<', at) - at - 17);
  }
};

TEST_F(BillboardPageTest, ANewBoardStaysInTheFormWithItsRulePanelAndASecondSaveUpdatesIt) {
  Start();
  Answer page = Get(kPage);
  ASSERT_EQ(page.Status, 200) << page.Body;
  EXPECT_FALSE(PanelShown(page));
  EXPECT_TRUE(Contains(page.Body, "[*Billboard&lt;n&gt;*]"));
  page = Post(kPage, page, "lbSubmit_Click", {{"tbName", ""}});
  EXPECT_TRUE(Contains(page.Body, "id=\"errorInfo\" role=\"alert\">Enter the board"));
  page = Post(kPage, page, "lbSubmit_Click", {{"tbName", "Hot"}});
  EXPECT_TRUE(Contains(page.Body, "Enter the address"));
  page = Board(page);
  EXPECT_TRUE(PanelShown(page));
  EXPECT_EQ(Heading(page), "Edit the keyword board");
  EXPECT_EQ(InputValue(page.Body, "tbName"), "Hot");
  EXPECT_EQ(Text("SELECT SiteId || ',' || DataType || ',' || IsEnable FROM Billboard"), "1,1,1");
  EXPECT_NE(Text("SELECT UpdatedOn FROM Billboard"), "<null>");  // a new board gets it too
  page = Post(kPage, page, "lbSubmit_Click", {{"tbName", "Hotter"}, {"IsEnable", "0"}});
  EXPECT_TRUE(Contains(page.Body, "The keyword board was saved."));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Billboard"), 1);
  EXPECT_EQ(Text("SELECT Name || ',' || IsEnable FROM Billboard"), "Hotter,0");

  // A new rule saved twice is one rule, changed by the second save.
  page = Post(kPage, page, "lbSubmitRule_Click", {{"tbRuleName", "r"}, {"tbRule", "//a"}, {"tbKeywordCount", "x"}});
  EXPECT_TRUE(Contains(page.Body, "keyword count must be a whole number"));
  page = Post(kPage, page, "lbSubmitRule_Click", {{"tbRuleName", "r"}, {"tbRule", "//a"}, {"tbKeywordCount", "7"}});
  EXPECT_TRUE(Contains(page.Body, "The rule was added."));
  page = Post(kPage, page, "lbSubmitRule_Click", {{"tbRule", "//li/a"}});
  EXPECT_TRUE(Contains(page.Body, "The rule was saved."));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM BillboardExtractionRule"), 1);
  EXPECT_EQ(Text("SELECT ExtractionRule || ',' || KeywordCount || ',' || BillboardId FROM BillboardExtractionRule"),
            "//li/a,7," + Text("SELECT BillboardId FROM Billboard"));
  // A new rule form keeps the keyword count.
  page = Post(kPage, page, "lbCancelRule_Click");
  EXPECT_EQ(InputValue(page.Body, "tbRuleName"), "");
  EXPECT_EQ(InputValue(page.Body, "tbKeywordCount"), "7");
  EXPECT_TRUE(Contains(page.Body, "//li/a"));  // the rules listed again
}

TEST_F(BillboardPageTest, DeletingABoardDeletesItsRulesAndHidesThePanelWhenItWasHeld) {
  Start();
  Answer page = Board(Get(kPage));
  page = Post(kPage, page, "lbSubmitRule_Click", {{"tbRuleName", "a"}, {"tbRule", "//a"}, {"tbKeywordCount", "5"}});
  page = Post(kPage, page, "lbCancelRule_Click");
  page = Post(kPage, page, "lbSubmitRule_Click", {{"tbRuleName", "b"}, {"tbRule", "//b"}, {"tbKeywordCount", "5"}});
  page = Board(Post(kPage, page, "lbCancel_Click"), "Second");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM BillboardExtractionRule"), 2);
  const std::string first = Text("SELECT MIN(BillboardId) FROM Billboard");
  // Deleting a board that is not held leaves the form as it is.
  page = Post(kPage, page, "lbDeleteBillboard_Click:" + first);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM BillboardExtractionRule"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Billboard"), 1);
  EXPECT_TRUE(PanelShown(page));
  page = Post(kPage, page, "lbDeleteBillboard_Click:" + Text("SELECT BillboardId FROM Billboard"));
  EXPECT_FALSE(PanelShown(page));
  EXPECT_EQ(Heading(page), "Add a keyword board");
  EXPECT_EQ(InputValue(page.Body, "tbName"), "");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Billboard"), 0);
}

// Ids of another site's board or of another board's rule are not acted on:
// nothing is stored and the page is back in add mode.
TEST_F(BillboardPageTest, IdsOfRowsThePageDoesNotListStoreNothing) {
  Start();
  Run("INSERT INTO Billboard (SiteId, Name, Url, DataType, IsEnable) VALUES (2, 'Theirs', 'http://x.test/', 0, 1)");
  const std::string theirs = Text("SELECT BillboardId FROM Billboard");
  Run("INSERT INTO BillboardExtractionRule (BillboardId, RuleName, ExtractionRule, KeywordCount, IsEnable) VALUES (" +
      theirs + ", 'their rule', '//x', 3, 1)");
  const std::string theirRule = Text("SELECT RuleId FROM BillboardExtractionRule");
  Answer page = Get(kPage);
  EXPECT_FALSE(Contains(page.Body, "Theirs"));
  page = Post(kPage, page, "lbEditBillboard_Click:" + theirs);
  EXPECT_FALSE(PanelShown(page));
  EXPECT_EQ(Heading(page), "Add a keyword board");
  EXPECT_EQ(InputValue(page.Body, "tbName"), "");
  page = Post(kPage, page, "lbDeleteBillboard_Click:" + theirs);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Billboard"), 1);
  // With a board of its own held, another board's rule is not touched.
  page = Board(page, "Ours");
  page = Post(kPage, page, "lbEditRule_Click:" + theirRule);
  EXPECT_EQ(InputValue(page.Body, "tbRuleName"), "");
  page = Post(kPage, page, "lbDeleteRule_Click:" + theirRule);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM BillboardExtractionRule"), 1);
  EXPECT_EQ(Text("SELECT Name || ',' || SiteId FROM Billboard WHERE BillboardId = " + theirs), "Theirs,2");
  // Site 2's own page lists its board.
  EXPECT_TRUE(Contains(Get(kPage, 2).Body, "Theirs"));
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Management
