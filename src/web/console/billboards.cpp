// The keyword boards of the current site and each board's extraction rules.
#include "content_pages.hpp"
#include "quon/data/business/tables.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/replace_place_holder.hpp"

namespace Quon::Plenthor::Web::Management {
namespace {

namespace Bll = DataAccess::Business;
namespace Model = DataAccess::Model;
using Model::DateTime;

constexpr std::string_view kSiteBoards = "SiteId = @SiteId ORDER BY BillboardId";
constexpr std::string_view kBoardRules = "BillboardId = @BillboardId ORDER BY RuleId";
constexpr std::string_view kBoardKey = "board";
constexpr std::string_view kRuleKey = "rule";
constexpr std::string_view kRulesBoundKey = "rulesBound";

constexpr std::string_view kBoardAddHeading = "Add a keyword board";
constexpr std::string_view kBoardEditHeading = "Edit the keyword board";
constexpr std::string_view kRuleAddHeading = "Add an extraction rule";
constexpr std::string_view kRuleEditHeading = "Edit the extraction rule";
constexpr std::string_view kNoNameText = "Enter the board's name.";
constexpr std::string_view kNoUrlText = "Enter the address the keywords are taken from.";
constexpr std::string_view kBoardAddedText = "The keyword board was added; add its extraction rules below.";
constexpr std::string_view kBoardSavedText = "The keyword board was saved.";
constexpr std::string_view kBoardDeletedText = "The keyword board and its rules were deleted.";
constexpr std::string_view kNoRuleNameText = "Enter the rule's name.";
constexpr std::string_view kNoRuleText = "Enter the extraction expression.";
constexpr std::string_view kBadKeywordCountText = "The keyword count must be a whole number.";
constexpr std::string_view kRuleAddedText = "The rule was added.";
constexpr std::string_view kRuleSavedText = "The rule was saved.";
constexpr std::string_view kRuleDeletedText = "The rule was deleted.";
constexpr std::string_view kHelpText =
    "To show a board on the site's pages, put {0} into the site's head or body code, with the board's number in "
    "place of \"n\" (the list shows each board's command); \"<n,10>\" shows at most 10 links. Each enabled rule "
    "takes up to its keyword count of keywords from the board's page or feed.";

class BillboardPage : public FramedPage {
 public:
  explicit BillboardPage(Services& services) : FramedPage(services, std::string(Routes::Billboards)) {}
  std::string TemplateName() const override { return "billboard"; }

  void Load(PageContext& page, bool isPostBack) override {
    ViewModel& view = page.View();
    for (const char* label : {"errorInfo", "errorInfoRule", "successInfo", "successInfoRule"}) view.Set(label, "");
    view.Set("laBillboardReplace", Platform::Text::TextUtil::ReplaceAll(
                                       kHelpText, "{0}",
                                       Platform::Text::TextUtil::ReplaceAll(Business::ReplacePlaceHolder::BILLBOARD,
                                                                            "{0}", "<n>")));
    if (!isPostBack) {
      ClearBoardForm(page);
      ClearRuleForm(page);
      view.SetText("tbKeywordCount", "10");
      view.SetVisible("panelRuleList", false);
    }
  }

 protected:
  EventMap PageEvents() override {
    return {
        {"lbSubmit_Click", [this](PageContext& page, const std::string&) { SubmitBoard(page); }},
        {"lbCancel_Click",
         [this](PageContext& page, const std::string&) {
           ClearBoardForm(page);
           ClearRuleForm(page);
           page.View().SetVisible("panelRuleList", false);
         }},
        {"lbEditBillboard_Click", [this](PageContext& page, const std::string& argument) { EditBoard(page, argument); }},
        {"lbDeleteBillboard_Click",
         [this](PageContext& page, const std::string& argument) { DeleteBoard(page, argument); }},
        {"lbSubmitRule_Click", [this](PageContext& page, const std::string&) { SubmitRule(page); }},
        {"lbEditRule_Click", [this](PageContext& page, const std::string& argument) { EditRule(page, argument); }},
        {"lbDeleteRule_Click", [this](PageContext& page, const std::string& argument) { DeleteRule(page, argument); }},
        {"lbCancelRule_Click",
         [this](PageContext& page, const std::string&) {
           ClearRuleForm(page);
           BindRules(page);
         }},
    };
  }

  void PreRenderPage(PageContext& page) override {
    ViewModel& view = page.View();
    view.Set("title", "Keyword boards");
    view.SetEntries("ddlDataType", {{"0", "RSS feed", true}, {"1", "HTML page", true}});
    view.SetEntries("IsEnable", {{"0", "Disabled", true}, {"1", "Enabled", true}});
    view.SetEntries("ruleEnable", {{"0", "Disabled", true}, {"1", "Enabled", true}});
    const auto board = HeldInt(page, kBoardKey);
    view.Set("lbBoardType", std::string(board ? kBoardEditHeading : kBoardAddHeading));
    view.Set("lbRuleType", std::string(HeldInt(page, kRuleKey) ? kRuleEditHeading : kRuleAddHeading));
    // Both grids are read for every answer: the page keeps no copy of them.
    Json boards = Json::array();
    auto parameters = IntParameters({{"SiteId", SiteId()}});
    for (const auto& record : Bll::Billboard{}.GetModelList(kSiteBoards, parameters)) {
      boards.push_back(Json{{"id", record.BillboardId},
                            {"name", Value(record.Name)},
                            {"url", Value(record.Url)},
                            {"dataType", record.DataType == 0 ? "RSS feed" : "HTML page"},
                            {"enabled", record.IsEnable},
                            {"command", Platform::Text::TextUtil::ReplaceAll(Business::ReplacePlaceHolder::BILLBOARD,
                                                                              "{0}", "<" + std::to_string(record.BillboardId) + ">")},
                            {"held", board == record.BillboardId}});
    }
    view.Set("boardsEmpty", boards.empty());
    view.Set("boards", std::move(boards));
    Json rules = Json::array();
    if (board && StateObject(page).value(kRulesBoundKey, false)) {
      auto ruleParameters = IntParameters({{"BillboardId", *board}});
      const auto heldRule = HeldInt(page, kRuleKey);
      for (const auto& rule : Bll::BillboardExtractionRule{}.GetModelList(kBoardRules, ruleParameters)) {
        rules.push_back(Json{{"id", rule.RuleId},
                             {"name", Value(rule.RuleName)},
                             {"rule", Value(rule.ExtractionRule)},
                             {"count", rule.KeywordCount},
                             {"enabled", rule.IsEnable},
                             {"held", heldRule == rule.RuleId}});
      }
    }
    view.Set("rulesEmpty", rules.empty());
    view.Set("rules", std::move(rules));
  }

 private:
  // A board the page lists: one of the current site's.
  std::optional<Model::Billboard> OwnBoard(int id) const {
    auto board = Bll::Billboard{}.GetModel(id);
    if (!board || board->SiteId != SiteId()) return std::nullopt;
    return board;
  }
  // A rule the page lists: one of the held board (itself the site's).
  std::optional<Model::BillboardExtractionRule> HeldBoardRule(PageContext& page, int id) const {
    const auto board = HeldInt(page, kBoardKey);
    if (!board || !OwnBoard(*board)) return std::nullopt;
    auto rule = Bll::BillboardExtractionRule{}.GetModel(id);
    if (!rule || rule->BillboardId != *board) return std::nullopt;
    return rule;
  }

  void SiteClear(PageContext& page) { Business::Utilities::CommonHelper::ClearWebCache(page.Request()); }

  void ClearBoardForm(PageContext& page) {
    ViewModel& view = page.View();
    view.SetText("tbName", "");
    view.SetText("tbUrl", "");
    view.SetChoice("ddlDataType", "0");
    view.SetChoice("IsEnable", "1");
    Hold(page, kBoardKey, std::nullopt);
  }

  // The rule form emptied (the keyword count keeps its text) and the rule
  // grid bound to nothing.
  void ClearRuleForm(PageContext& page) {
    ViewModel& view = page.View();
    view.SetText("tbRuleName", "");
    view.SetText("tbRule", "");
    view.SetChoice("ruleEnable", "1");
    Hold(page, kRuleKey, std::nullopt);
    StateObject(page)[std::string(kRulesBoundKey)] = false;
  }

  void BindRules(PageContext& page) { StateObject(page)[std::string(kRulesBoundKey)] = true; }

  // Drops a held board that is not the site's (nothing is stored then).
  void DropBoard(PageContext& page) {
    ClearBoardForm(page);
    ClearRuleForm(page);
    page.View().SetVisible("panelRuleList", false);
  }

  void SubmitBoard(PageContext& page) {
    ViewModel& view = page.View();
    if (view.Text("tbName").empty()) return view.Set("errorInfo", std::string(kNoNameText));
    if (view.Text("tbUrl").empty()) return view.Set("errorInfo", std::string(kNoUrlText));
    const auto held = HeldInt(page, kBoardKey);
    Model::Billboard board;
    if (held) {
      const auto stored = OwnBoard(*held);
      if (!stored) return DropBoard(page);
      board = *stored;
    }
    board.Url = view.Text("tbUrl");
    board.Name = view.Text("tbName");
    board.DataType = view.Choice("ddlDataType") == "1" ? 1 : 0;
    board.IsEnable = view.Choice("IsEnable") == "1";
    board.UpdatedOn = DateTime::Now();  // also for a new board
    board.SiteId = static_cast<int>(SiteId());
    if (held) {
      Bll::Billboard{}.Update(board);
      view.Set("successInfo", std::string(kBoardSavedText));
    } else {
      const int id = Bll::Billboard{}.Add(board);
      // The page goes on editing the new board, its rule panel open.
      Hold(page, kBoardKey, id);
      view.SetVisible("panelRuleList", true);
      BindRules(page);
      view.Set("successInfo", std::string(kBoardAddedText));
    }
    SiteClear(page);
  }

  void EditBoard(PageContext& page, const std::string& argument) {
    const int id = ArgumentId(argument);
    const auto board = OwnBoard(id);
    if (!board) return DropBoard(page);
    ViewModel& view = page.View();
    view.SetText("tbName", Value(board->Name));
    view.SetText("tbUrl", Value(board->Url));
    view.SetChoice("ddlDataType", board->DataType == 1 ? "1" : "0");
    view.SetChoice("IsEnable", board->IsEnable ? "1" : "0");
    view.SetVisible("panelRuleList", true);
    Hold(page, kBoardKey, id);
    ClearRuleForm(page);
    BindRules(page);
  }

  void DeleteBoard(PageContext& page, const std::string& argument) {
    const int id = ArgumentId(argument);
    if (!OwnBoard(id)) return;
    auto parameters = IntParameters({{"BillboardId", id}});
    for (const auto& rule : Bll::BillboardExtractionRule{}.GetModelList(kBoardRules, parameters)) {
      Bll::BillboardExtractionRule{}.Delete(rule.RuleId);
    }
    Bll::Billboard{}.Delete(id);
    page.View().Set("successInfo", std::string(kBoardDeletedText));
    if (HeldInt(page, kBoardKey) == id) {
      ClearBoardForm(page);
      ClearRuleForm(page);
      page.View().SetVisible("panelRuleList", false);
    }
    SiteClear(page);
  }

  void SubmitRule(PageContext& page) {
    ViewModel& view = page.View();
    if (view.Text("tbRuleName").empty()) return view.Set("errorInfoRule", std::string(kNoRuleNameText));
    if (view.Text("tbRule").empty()) return view.Set("errorInfoRule", std::string(kNoRuleText));
    const auto count = ParseInt32(view.Text("tbKeywordCount"));
    if (!count) return view.Set("errorInfoRule", std::string(kBadKeywordCountText));
    const auto board = HeldInt(page, kBoardKey);
    if (!board || !OwnBoard(*board)) return DropBoard(page);
    const auto held = HeldInt(page, kRuleKey);
    Model::BillboardExtractionRule rule;
    if (held) {
      const auto stored = HeldBoardRule(page, *held);
      if (!stored) {
        ClearRuleForm(page);
        return BindRules(page);
      }
      rule = *stored;
    }
    rule.RuleName = view.Text("tbRuleName");
    rule.ExtractionRule = view.Text("tbRule");
    rule.IsEnable = view.Choice("ruleEnable") == "1";
    rule.BillboardId = *board;
    rule.KeywordCount = *count;
    rule.UpdatedOn = DateTime::Now();
    if (held) {
      Bll::BillboardExtractionRule{}.Update(rule);
      view.Set("successInfoRule", std::string(kRuleSavedText));
    } else {
      // A second save of the same form changes this rule.
      Hold(page, kRuleKey, Bll::BillboardExtractionRule{}.Add(rule));
      view.Set("successInfoRule", std::string(kRuleAddedText));
    }
    BindRules(page);
  }

  void EditRule(PageContext& page, const std::string& argument) {
    const int id = ArgumentId(argument);
    const auto rule = HeldBoardRule(page, id);
    if (!rule) {
      ClearRuleForm(page);
      return BindRules(page);
    }
    ViewModel& view = page.View();
    view.SetText("tbRuleName", Value(rule->RuleName));
    view.SetText("tbRule", Value(rule->ExtractionRule));
    view.SetText("tbKeywordCount", std::to_string(rule->KeywordCount));
    view.SetChoice("ruleEnable", rule->IsEnable ? "1" : "0");
    Hold(page, kRuleKey, id);
    BindRules(page);
  }

  void DeleteRule(PageContext& page, const std::string& argument) {
    const int id = ArgumentId(argument);
    if (HeldBoardRule(page, id)) {
      Bll::BillboardExtractionRule{}.Delete(id);
      page.View().Set("successInfoRule", std::string(kRuleDeletedText));
      if (HeldInt(page, kRuleKey) == id) ClearRuleForm(page);
    }
    BindRules(page);
  }
};

}  // namespace

void ServeBillboards(Services& services, RequestContext& request, Platform::Web::Response& response) {
  BillboardPage page(services);
  RunPage(services, page, request, response);
}

}  // namespace Quon::Plenthor::Web::Management
