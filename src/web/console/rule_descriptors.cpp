// The rule pages: what each fills into the list-page families.
#include <string>
#include <vector>

#include "list_fields.hpp"
#include "list_pages.hpp"
#include "quon/platform/core/ascii.hpp"
#include "quon/rules/command_engine.hpp"
#include "quon/rules/delete_rule.hpp"
#include "quon/rules/node_rule.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/page_rewriter.hpp"
#include "quon/web/runtime/replace_place_holder.hpp"
#include "title_original_categories.hpp"

namespace Quon::Plenthor::Web::Management {
namespace {

namespace Model = DataAccess::Model;
using namespace Fields;
using Platform::Web::ChoiceEntry;
using RulesEngine::DeleteType;
using RulesEngine::NodeRuleOperationType;

// Fixed texts of the rule pages.
constexpr std::string_view kDefaultPriority = "1";
constexpr std::string_view kDefaultSearchPriority = "10";
constexpr std::string_view kDefaultOperationIndex = "0";
constexpr std::string_view kDefaultCount = "1";
// Put in front of the name of a copied translation rule.
constexpr std::string_view kCopyPrefix = "Copy of ";

const std::string kPriorityMessage = "The priority must be a whole number.";
const std::string kMatchUrlMessage = "Enter the URL the rule is limited to, or clear \"Only for the URL\".";

std::string Number(DeleteType type) { return std::to_string(static_cast<int>(type)); }
std::string Number(NodeRuleOperationType type) { return std::to_string(static_cast<int>(type)); }

// In the order of the rules engine's values: the entry's position is the
// stored number.
std::vector<ChoiceEntry> DeleteTypes() {
  return {{Number(DeleteType::Before), "Everything before the start word"},
          {Number(DeleteType::After), "Everything after the end word"},
          {Number(DeleteType::Middle), "Everything between the two words"},
          {Number(DeleteType::BothBeforeAndAfter), "Everything outside the two words"}};
}

std::vector<ChoiceEntry> NodeOperations() {
  using T = NodeRuleOperationType;
  return {{Number(T::DeleteNode), "Delete the node"},
          {Number(T::ReplaceNodeContent), "Replace the node's content"},
          {Number(T::InsertBeforeNodeContent), "Insert before the node's content"},
          {Number(T::AppendAfterNodeContent), "Append after the node's content"},
          {Number(T::AddNewAttribute), "Add an attribute"},
          {Number(T::ChangeAttributeValue), "Change an attribute's value"},
          {Number(T::DeleteAttibute), "Delete an attribute"},
          {Number(T::ChangeAttributeName), "Rename an attribute"},
          {Number(T::SwapNode), "Swap with the node of the value's XPath"},
          {Number(T::ReplaceNode), "Replace the node"},
          {Number(T::InsertBeforNode), "Insert before the node"},
          {Number(T::AppendAfterNode), "Append after the node"},
          {Number(T::InsertBeforAttribute), "Insert before an attribute's value"},
          {Number(T::AppendAfterAttribute), "Append after an attribute's value"}};
}

// The title rule types of the title rewording: where the words go.
std::vector<ChoiceEntry> TitleRuleTypes() {
  return {{"0", "Words, delimiter, then the title's second part"},
          {"1", "The title's first part, delimiter, then words"},
          {"2", "Words only"}};
}

template <class R>
void Wording(ListDescriptor<R>& d, const std::string& what, bool messages) {
  if (messages) {
    d.Added = "The " + what + " was added.";
    d.Saved = "The " + what + " was saved.";
    d.Deleted = "The " + what + " was deleted.";
  }
  d.AddHeading = "Add a " + what;
  d.EditHeading = "Edit the " + what;
}

template <class R>
ListField<R> Url() {
  auto url = Text<R>("tbUrl", "URL", &R::Url);
  url.Help = "With \"Only for the URL\", the page address the rule is limited to.";
  return url;
}

// The search and extraction help: how child expressions and templates are written.
std::vector<std::string> ChildExpressionHelp() {
  const std::string delimiter(Business::Constants::SEARCH_CHILD_EXPRESSION_DELIMITER);
  const std::string key(Business::Constants::SEARCH_CHILD_EXPRESSION_KEY_DELIMITER);
  return {"Child expression: the fields of one result item, separated by \"" + delimiter + "\"; each a field name, \"" + key +
              "\", an XPath and optionally \"" + key + "\" and an attribute name (else the inner HTML is taken). "
              "Example: title" + key + "//a" + delimiter + "link" + key + "//a" + key + "href",
          "Content template: one item, with " + std::string(Business::ReplacePlaceHolder::SEARCH_CONTENT_VALUE) +
              " (the field's name in place of {0}) for each field. The search page's template shows every source's results at " +
              std::string(Business::ReplacePlaceHolder::SEARCH_ALL_CONTENT) + "."};
}

// The page command that inserts the content of rule `id`.
std::string ExtractCommand(const std::string& id) {
  std::string command(Business::ReplacePlaceHolder::CONTENTEXTRACT);
  const std::string parameters = std::string(RulesEngine::CommandEngine::PARAMETER_START) + id +
                                 std::string(RulesEngine::CommandEngine::PARAMETER_END);
  return command.replace(command.find(RulesEngine::CommandEngine::PARAMETER_PLACEHOLDER),
                         RulesEngine::CommandEngine::PARAMETER_PLACEHOLDER.size(), parameters);
}
std::string ExtractHelp(const std::string& command) {
  return "Write " + command + " into a page's head or body code, a template or an article to insert the content this rule finds "
         "(optionally followed by \",\" and the most items to show).";
}

}  // namespace

bool ParseListMode(std::optional<std::string_view> value) {
  if (!value || IsBlank(*value)) return false;
  return Platform::Ascii::EqualsIgnoreCase(Trimmed(*value), "true");
}

// ---- family B

ListDescriptor<Model::DeleteRule> DeleteRuleDescriptor() {
  using R = Model::DeleteRule;
  ListDescriptor<R> d;
  d.Route = std::string(Routes::DeleteRules);
  d.Title = "Delete rules";
  d.Intro = "Text cut out of every fetched page of the target site, between or around two words.";
  d.FamilyB = true;
  d.IdField = "hfDeleteRuleId";
  auto priority = Integer<R>("tbPriority", "Priority", &R::Priority, std::string(kDefaultPriority), kPriorityMessage);
  priority.Help = "Lower numbers run first.";
  d.Fields = {Text<R>("tbName", "Name", &R::Name),
              Text<R>("tbStartWord", "Start word", &R::StartWord, true),
              Text<R>("tbEndWord", "End word", &R::EndWord, true),
              Choice<R>("ddlDeleteType", "What is deleted", &R::DeleteType, DeleteTypes()),
              Check<R>("cbIncludeStartWord", "Delete the start word too", &R::IncludeStartWord),
              Check<R>("cbIncludeEndWord", "Delete the end word too", &R::IncludeEndWord),
              Check<R>("cbCaseSensitive", "Case-sensitive", &R::CaseSensitive),
              Check<R>("cbIsEnable", "Enabled", &R::IsEnable, true),
              priority,
              Check<R>("cbMatchUrl", "Only for the URL", &R::MatchUrl),
              Check<R>("cbExactMatch", "The whole URL must match", &R::ExactMatch),
              Url<R>()};
  d.Checks = {Blank("tbStartWord", "Enter the start word."), Blank("tbEndWord", "Enter the end word."),
              // Compared as typed: words that differ only in white space are two words.
              {[](const ViewModel& view, PageContext&) { return view.Text("tbStartWord") == view.Text("tbEndWord"); },
               "The start word and the end word must differ.", {}},
              MatchUrlWithoutUrl(kMatchUrlMessage)};
  d.Id = [](const R& r) { return r.RuleId; };
  d.SetId = [](R& r, int id) { r.RuleId = id; };
  d.Condition = "SiteId = @SiteId ORDER BY Priority, RuleId";
  Wording(d, "delete rule", false);
  d.Columns = {TextColumn<R>("Name", &R::Name), TextColumn<R>("Start word", &R::StartWord), TextColumn<R>("End word", &R::EndWord),
               EntryColumn<R>("Deletes", &R::DeleteType, DeleteTypes()), NumberColumn<R>("Priority", &R::Priority),
               YesNoColumn<R>("Enabled", &R::IsEnable)};
  return d;
}

ListDescriptor<Model::ReplaceRule> ReplaceRuleDescriptor() {
  using R = Model::ReplaceRule;
  ListDescriptor<R> d;
  d.Route = std::string(Routes::ReplaceRules);
  d.Title = "Replace rules";
  d.Intro = "Text of this site's fetched pages, style sheets and scripts replaced by other text.";
  d.FamilyB = true;
  d.IdField = "hfReplaceRuleId";
  // Follows the list: rules saved in the global list hold for every site.
  auto global = Check<R>("cbIsGlobal", "Global (for every site)", &R::IsDefault);
  d.Fields = {Text<R>("tbName", "Name", &R::Name),
              Text<R>("tbOldValue", "Text to find", &R::OldValue, true, FieldKind::TextArea),
              Text<R>("tbNewValue", "Replacement", &R::NewValue, false, FieldKind::TextArea),
              global,
              Check<R>("cbIsEnable", "Enabled", &R::IsEnable, true),
              Check<R>("cbIsRegex", "Regular expression", &R::IsRegex),
              Check<R>("cbCaseSensitive", "Case-sensitive", &R::CaseSensitive),
              Integer<R>("tbPriority", "Priority", &R::Priority, std::string(kDefaultPriority), kPriorityMessage),
              Check<R>("cbMatchUrl", "Only for the URL", &R::MatchUrl),
              Check<R>("cbExactMatch", "The whole URL must match", &R::ExactMatch),
              Url<R>()};
  d.Checks = {Blank("tbOldValue", "Enter the text to find."), MatchUrlWithoutUrl(kMatchUrlMessage)};
  d.Id = [](const R& r) { return r.RuleId; };
  d.SetId = [](R& r, int id) { r.RuleId = id; };
  d.IsGlobal = [](const RequestContext& request) { return ParseListMode(request.Query(Routes::GlobalListParameter)); };
  // The global list shows the global rules saved from this site.
  d.Condition = "SiteId = @SiteId AND IsDefault = 0 ORDER BY Priority, RuleId";
  d.GlobalCondition = "SiteId = @SiteId AND IsDefault = 1 ORDER BY Priority, RuleId";
  d.Lists = [](const R& r, std::int64_t siteId, bool isGlobal) { return r.SiteId == siteId && r.IsDefault == isGlobal; };
  // Global rules are kept in every site's cache object.
  d.FullClearInGlobalMode = true;
  // The box always shows the list (also after a clear), so a saved rule is
  // global exactly in the global list.
  d.OnLoad = d.BeforeRender = [](PageContext& page, bool isGlobal) { page.View().SetChecked("cbIsGlobal", isGlobal); };
  Wording(d, "replace rule", false);
  d.Global = ListWording{"Global replace rules", "Replacements saved here apply to the pages of every site.", "", "", "",
                         "Add a global replace rule", "Edit the global replace rule"};
  d.Links = ModeLinks{std::string(Routes::ReplaceRules), "This site's rules",
                      std::string(Routes::ReplaceRules) + "?" + std::string(Routes::GlobalListParameter) + "=true", "Global rules"};
  d.Columns = {TextColumn<R>("Name", &R::Name), TextColumn<R>("Finds", &R::OldValue), TextColumn<R>("Replacement", &R::NewValue),
               NumberColumn<R>("Priority", &R::Priority), YesNoColumn<R>("Enabled", &R::IsEnable)};
  return d;
}

ListDescriptor<Model::RedirectRule> RedirectRuleDescriptor() {
  using R = Model::RedirectRule;
  ListDescriptor<R> d;
  d.Route = std::string(Routes::RedirectRules);
  d.Title = "Redirect rules";
  d.Intro = "Addresses of every site sent elsewhere before anything else happens.";
  d.FamilyB = true;
  d.IdField = "hfRedirectRuleId";
  d.Fields = {Text<R>("tbName", "Name", &R::RuleName),
              Text<R>("tbMatchExpression", "Address to match", &R::RuleExpression, true),
              Text<R>("tbRedirectUrl", "Redirect to", &R::RedirectUrl, true),
              Check<R>("cbIsEnable", "Enabled", &R::IsEnable, true),
              Check<R>("cbIsRegex", "Regular expression", &R::IsRegex),
              Check<R>("cbExactMatch", "The whole address must match", &R::ExactMatch),
              Integer<R>("tbPriority", "Priority", &R::Priority, std::string(kDefaultPriority), kPriorityMessage)};
  d.Checks = {Blank("tbMatchExpression", "Enter the address to match."), Blank("tbRedirectUrl", "Enter the address to redirect to.")};
  d.Id = [](const R& r) { return r.Id; };
  d.SetId = [](R& r, int id) { r.Id = id; };
  d.Condition = "1 = 1 ORDER BY Priority, Id";
  d.Lists = [](const R&, std::int64_t, bool) { return true; };  // the rules of every site
  // The redirect rules live in the web cache beside every site's entries.
  d.FullClearOnClearForm = true;
  Wording(d, "redirect rule", true);
  d.Deleted.clear();
  d.Columns = {TextColumn<R>("Name", &R::RuleName), TextColumn<R>("Matches", &R::RuleExpression),
               TextColumn<R>("Redirects to", &R::RedirectUrl), NumberColumn<R>("Priority", &R::Priority),
               YesNoColumn<R>("Enabled", &R::IsEnable)};
  return d;
}

// ---- family A

ListDescriptor<Model::NodeRule> NodeRuleDescriptor() {
  using R = Model::NodeRule;
  ListDescriptor<R> d;
  d.Route = std::string(Routes::NodeRules);
  d.MoreRoutes = {std::string(Routes::GlobalNodeRules)};
  d.Title = "Node rules";
  d.Intro = "Elements and attributes of this site's fetched pages changed where an XPath finds them.";
  auto expression = Text<R>("tbExpression", "XPath", &R::Expression, true);
  expression.Help = "Selects the nodes, e.g. //div[@class='banner']";
  auto index = Integer<R>("tbOperationIndex", "Which node", &R::OperationIndex, std::string(kDefaultOperationIndex),
                          "the node number must be a whole number.");
  index.Help = "0: every node found; n: only the n-th.";
  d.Fields = {Text<R>("tbName", "Name", &R::Name, true),
              expression,
              Choice<R>("ddlOperationType", "Operation", &R::OperationType, NodeOperations()),
              Text<R>("tbAttributeName", "Attribute", &R::AttributeName),
              Text<R>("tbOperationValue", "Value", &R::OperationValue, false, FieldKind::TextArea),
              index,
              Integer<R>("tbPriority", "Priority", &R::Priority, std::string(kDefaultPriority), kPriorityMessage),
              Check<R>("cbIsEnable", "Enabled", &R::IsEnable, true),
              Check<R>("cbMatchUrl", "Only for the URL", &R::MatchUrl),
              Check<R>("cbExactMatch", "The whole URL must match", &R::ExactMatch),
              Url<R>()};
  d.Checks = {Empty("tbName", "Enter the node rule's name.", "Enter the global node rule's name."),
              Empty("tbExpression", "Enter the XPath."),
              NotInteger("tbOperationIndex", "The node number must be a whole number."),
              NotInteger("tbPriority", kPriorityMessage),
              MatchUrlWithoutUrl(kMatchUrlMessage)};
  d.Id = [](const R& r) { return r.RuleId; };
  d.SetId = [](R& r, int id) { r.RuleId = id; };
  d.IsGlobal = [](const RequestContext& request) {
    // The global route is the site route followed by the marker.
    return Platform::Ascii::ToLower(std::string(request.RawPath())).find(Routes::GlobalNodeRulesMarker) != std::string::npos;
  };
  d.Condition = "SiteId = @SiteId AND IsDefault = 0 ORDER BY Priority, RuleId";
  // Every global rule, of whatever site it was saved on.
  d.GlobalCondition = "IsDefault = 1 ORDER BY Priority, RuleId";
  d.Lists = [](const R& r, std::int64_t siteId, bool isGlobal) {
    return isGlobal ? r.IsDefault : r.SiteId == siteId && !r.IsDefault;
  };
  d.SetMode = [](R& r, bool isGlobal) { r.IsDefault = isGlobal; };
  d.FullClearInGlobalMode = true;
  Wording(d, "node rule", true);
  d.Global = ListWording{"Global node rules",
                         "Node operations saved here apply to the pages of every site.",
                         "The global node rule was added.",
                         "The global node rule was saved.",
                         "The global node rule was deleted.",
                         "Add a global node rule",
                         "Edit the global node rule"};
  d.Links = ModeLinks{std::string(Routes::NodeRules), "This site's rules", std::string(Routes::GlobalNodeRules), "Global rules"};
  d.Columns = {TextColumn<R>("Name", &R::Name), TextColumn<R>("XPath", &R::Expression),
               EntryColumn<R>("Operation", &R::OperationType, NodeOperations()), NumberColumn<R>("Priority", &R::Priority),
               YesNoColumn<R>("Enabled", &R::IsEnable)};
  return d;
}

ListDescriptor<Model::TranslateRule> TranslateRuleDescriptor() {
  using R = Model::TranslateRule;
  using Business::PageRewriter;
  ListDescriptor<R> d;
  d.Route = std::string(Routes::TranslateRules);
  d.Title = "Translation rules";
  d.Intro = "Pages passed through a translation service before the other rules.";
  auto url = Text<R>("tbSiteUrl", "Translation address", &R::TranslateUrl, true);
  url.Help = "The service's address; {0} stands for the page's address on the target site.";
  d.Fields = {Text<R>("tbName", "Name", &R::Name, true),
              url,
              Text<R>("tbRedirectExpression", "Steps to the translated page", &R::RedirectExpression),
              Text<R>("tbRawUrlExpression", "Original address expression", &R::RawUrlExtractExpression),
              Text<R>("tbOperationExpression", "Clean-up operations", &R::OperationExpression, false, FieldKind::TextArea),
              Integer<R>("tbPriority", "Priority", &R::Priority, std::string(kDefaultPriority), kPriorityMessage),
              Check<R>("cbIsEnable", "Enabled", &R::IsEnable, true),
              Check<R>("cbMatchUrl", "Only for the URL", &R::MatchUrl),
              Check<R>("cbExactMatch", "The whole URL must match", &R::ExactMatch),
              Url<R>()};
  const std::string steps(PageRewriter::RedirectStepSeparator), part(PageRewriter::RedirectPartSeparator);
  const std::string operations(PageRewriter::OperationSeparator), replacement(PageRewriter::OperationPartSeparator);
  d.Help = {"Steps to the translated page: separated by \"" + steps + "\", each an XPath of the page fetched last, optionally \"" +
                part + "\" and the attribute holding the next address (else the node's text).",
            "Original address expression: a regular expression whose group \"" + std::string(PageRewriter::RawUrlGroupName) +
                "\" finds the original addresses in the translated page.",
            "Clean-up operations: separated by \"" + operations + "\", each a regular expression, optionally \"" + replacement +
                "\" and its replacement."};
  d.Checks = {Empty("tbName", "Enter the translation rule's name."), Empty("tbSiteUrl", "Enter the translation address."),
              NotInteger("tbPriority", kPriorityMessage), MatchUrlWithoutUrl(kMatchUrlMessage)};
  d.Id = [](const R& r) { return r.RuleId; };
  d.SetId = [](R& r, int id) { r.RuleId = id; };
  d.Condition = "SiteId = @SiteId ORDER BY Priority, RuleId";
  d.SetMode = [](R& r, bool) { r.IsDefault = false; };
  // A copy starts disabled, so nothing of the site changes: no message, no
  // cache clearing, the form left as it is.
  d.RowActions = {{"lbCopy_Click", "Copy", [](const R& rule, PageContext&) {
                     R copy = rule;
                     copy.Name = std::string(kCopyPrefix) + rule.Name.value_or("");
                     copy.IsEnable = false;
                     DataAccess::Business::Bll<R>{}.Add(copy);
                   }}};
  Wording(d, "translation rule", true);
  d.Columns = {TextColumn<R>("Name", &R::Name), TextColumn<R>("Translation address", &R::TranslateUrl),
               NumberColumn<R>("Priority", &R::Priority), YesNoColumn<R>("Enabled", &R::IsEnable)};
  return d;
}

ListDescriptor<Model::UrlEncodingRule> UrlEncodingRuleDescriptor() {
  using R = Model::UrlEncodingRule;
  ListDescriptor<R> d;
  d.Route = std::string(Routes::UrlEncodingRules);
  d.Title = "URL encoding rules";
  d.Intro = "Further tags and attributes whose addresses are rewritten to this site.";
  auto type = Text<R>("tbDefaultFileType", "Default file type", &R::DefaultFileType, true);
  type.Help = "The type given to rewritten addresses, e.g. html";
  d.Fields = {Text<R>("tbTagName", "Tag", &R::TagName, true), Text<R>("tbAttributeName", "Attribute", &R::AttributeName, true), type,
              Integer<R>("tbPriority", "Priority", &R::Priority, "", kPriorityMessage),
              Check<R>("cbIsEnable", "Enabled", &R::IsEnable, true),
              Check<R>("cbKeepOriginalFileType", "Keep the original file type", &R::KeepOriginalFileType)};
  d.Checks = {Empty("tbTagName", "Enter the tag."), Empty("tbAttributeName", "Enter the attribute."),
              Empty("tbDefaultFileType", "Enter the default file type."), NotInteger("tbPriority", kPriorityMessage)};
  d.Id = [](const R& r) { return r.RuleId; };
  d.SetId = [](R& r, int id) { r.RuleId = id; };
  d.Condition = "SiteId = @SiteId ORDER BY Priority, RuleId";
  Wording(d, "URL encoding rule", true);
  d.Columns = {TextColumn<R>("Tag", &R::TagName), TextColumn<R>("Attribute", &R::AttributeName),
               TextColumn<R>("Default type", &R::DefaultFileType), NumberColumn<R>("Priority", &R::Priority),
               YesNoColumn<R>("Enabled", &R::IsEnable)};
  return d;
}

ListDescriptor<Model::ContentExtractionRule> ContentExtractionRuleDescriptor() {
  using R = Model::ContentExtractionRule;
  ListDescriptor<R> d;
  d.Route = std::string(Routes::ContentExtractionRules);
  d.Title = "Content extraction";
  d.Intro = "Content taken from other pages and inserted where a page command asks for it.";
  d.Fields = {Text<R>("tbName", "Name", &R::Name, true),
              Text<R>("tbUrl", "Source address", &R::Url, true),
              Text<R>("tbContentExpression", "Items (XPath)", &R::ContentExpression, true),
              Text<R>("tbChildExpression", "Child expression", &R::ChildExpression, true),
              Text<R>("tbContentTemplate", "Content template", &R::ContentTemplate, true, FieldKind::TextArea),
              Text<R>("tbContentOutTemplate", "Outer template", &R::ContentOutTemplate, false, FieldKind::TextArea),
              Text<R>("tbEncoding", "Encoding", &R::Encoding),
              Text<R>("tbNoResult", "Text when nothing is found", &R::NoResultText),
              Check<R>("cbIsEnable", "Enabled", &R::IsEnable),
              Check<R>("cbIsConvert", "Point addresses at this site", &R::IsConvertToLocalUrl)};
  d.Help = ChildExpressionHelp();
  d.Help.insert(d.Help.begin(), ExtractHelp(ExtractCommand("rule id")));
  d.EditHelp = [](const R& r) { return ExtractHelp(ExtractCommand(std::to_string(r.RuleId))); };
  d.Checks = {Empty("tbName", "Enter the rule's name."), Empty("tbUrl", "Enter the source address."),
              Empty("tbContentExpression", "Enter the XPath of the items."), Empty("tbChildExpression", "Enter the child expression."),
              Empty("tbContentTemplate", "Enter the content template.")};
  d.Id = [](const R& r) { return r.RuleId; };
  d.SetId = [](R& r, int id) { r.RuleId = id; };
  d.Condition = "SiteId = @SiteId ORDER BY RuleId";
  Wording(d, "content extraction rule", true);
  d.Columns = {{"Id", [](const R& r, PageContext&) { return Json{{"text", std::to_string(r.RuleId)}}; }},
               TextColumn<R>("Name", &R::Name), TextColumn<R>("Source", &R::Url), YesNoColumn<R>("Enabled", &R::IsEnable)};
  return d;
}

ListDescriptor<Model::InternalSiteSearch> InternalSiteSearchDescriptor() {
  using R = Model::InternalSiteSearch;
  ListDescriptor<R> d;
  d.Route = std::string(Routes::InternalSiteSearch);
  d.Title = "Search engines";
  d.Intro = "The sources of this site's search page; the default one is shown first.";
  auto url = Text<R>("tbUrl", "Search address", &R::Url, true);
  url.Help = "{0} stands for the searched keyword.";
  d.Fields = {Text<R>("tbName", "Name", &R::Name, true),
              url,
              Text<R>("tbContentExpression", "Items (XPath)", &R::ContentExpression, true),
              Text<R>("tbChildExpression", "Child expression", &R::ChildExpression, true),
              Text<R>("tbContentTemplate", "Content template", &R::ContentTemplate, true, FieldKind::TextArea),
              Text<R>("tbContentOutTemplate", "Outer template", &R::ContentOutTemplate, false, FieldKind::TextArea),
              Text<R>("tbRelatedSearchKeyword", "Related keywords (XPath)", &R::RelatedKeywordExpression),
              Text<R>("tbEncoding", "Encoding", &R::Encoding),
              Integer<R>("tbPriority", "Priority", &R::Priority, std::string(kDefaultSearchPriority), kPriorityMessage),
              Check<R>("cbIsEnable", "Enabled", &R::IsEnable),
              Check<R>("cbIsDefault", "Default engine", &R::IsDefault)};
  d.Help = ChildExpressionHelp();
  d.Checks = {Empty("tbName", "Enter the engine's name."), Empty("tbUrl", "Enter the search address."),
              Empty("tbContentExpression", "Enter the XPath of the items."), Empty("tbChildExpression", "Enter the child expression."),
              Empty("tbContentTemplate", "Enter the content template."), NotInteger("tbPriority", kPriorityMessage)};
  d.Id = [](const R& r) { return r.Id; };
  d.SetId = [](R& r, int id) { r.Id = id; };
  d.Condition = "SiteId = @SiteId ORDER BY Priority, Id";
  // One default engine per site: the site's other defaults are reset one by
  // one before the engine itself is stored (other sites keep theirs).
  d.BeforeSave = [](const R& engine, std::int64_t siteId) {
    if (!engine.IsDefault) return;
    const DataAccess::Business::Bll<R> engines;
    DataAccess::Utility::ParameterArray parameters{
        Platform::Sql::Parameter{"SiteId", Platform::Sql::DbType::Int, 0, Platform::Sql::ParameterDirection::Input, siteId}};
    for (R other : engines.GetModelList("SiteId = @SiteId AND IsDefault = 1", parameters)) {
      other.IsDefault = false;
      engines.Update(other);
    }
  };
  // The search page reads the engines from the database.
  d.ClearCacheOnSave = false;
  Wording(d, "search engine", true);
  d.Columns = {TextColumn<R>("Name", &R::Name), TextColumn<R>("Search address", &R::Url), NumberColumn<R>("Priority", &R::Priority),
               YesNoColumn<R>("Default", &R::IsDefault), YesNoColumn<R>("Enabled", &R::IsEnable)};
  return d;
}

ListDescriptor<Model::TitleOriginalRule> TitleOriginalRuleDescriptor() {
  using R = Model::TitleOriginalRule;
  ListDescriptor<R> d;
  d.Route = std::string(Routes::TitleOriginalRules);
  d.Title = "Title rules";
  d.Intro = "Page titles reworded with words of a title category.";
  auto count = Integer<R>("tbCount", "Words", &R::Count, std::string(kDefaultCount), "the number of words must be a whole number.");
  count.Help = "How many words of the category the title gets (at least 1).";
  auto category = Choice<R>("ddlCategory", "Category", &R::CategoryId, {});
  category.BindEntries = [](std::int64_t siteId) {
    DataAccess::Utility::ParameterArray parameters{
        Platform::Sql::Parameter{"SiteId", Platform::Sql::DbType::Int, 0, Platform::Sql::ParameterDirection::Input, siteId}};
    std::vector<ChoiceEntry> entries;
    for (const auto& c : DataAccess::Business::Bll<Model::TitleCategory>{}.GetModelList(std::string(kTitleOriginalCategoryCondition) + " ORDER BY CategoryId", parameters)) {
      entries.push_back({std::to_string(c.CategoryId), c.CategoryName.value_or("")});
    }
    return entries;
  };
  d.Fields = {Text<R>("tbName", "Name", &R::Name, true),
              Choice<R>("ddlOperationType", "Title form", &R::RuleType, TitleRuleTypes()),
              category,
              count,
              Text<R>("tbDelimiter", "Delimiter", &R::Delimiter),
              Integer<R>("tbPriority", "Priority", &R::Priority, std::string(kDefaultPriority), kPriorityMessage),
              Check<R>("cbIsEnable", "Enabled", &R::IsEnable, true),
              Check<R>("cbIsDefault", "Default", &R::IsDefault),
              Check<R>("cbMatchUrl", "Only for the URL", &R::MatchUrl),
              Check<R>("cbExactMatch", "The whole URL must match", &R::ExactMatch),
              Url<R>()};
  d.Checks = {Empty("tbName", "Enter the title rule's name."),
              {[](const ViewModel& view, PageContext&) {
                 const auto value = ParseInt32(view.Text("tbCount"));
                 return !value || *value <= 0;
               },
               "The number of words must be a whole number above 0.", {}},
              {[](const ViewModel& view, PageContext&) { return view.Choice("ddlCategory").empty(); },
               "Choose a title category (add one on the vocabulary page first).", {}},
              NotInteger("tbPriority", kPriorityMessage),
              MatchUrlWithoutUrl(kMatchUrlMessage)};
  d.Id = [](const R& r) { return r.RuleId; };
  d.SetId = [](R& r, int id) { r.RuleId = id; };
  d.Condition = "SiteId = @SiteId ORDER BY Priority, RuleId";
  Wording(d, "title rule", true);
  d.Columns = {TextColumn<R>("Name", &R::Name), EntryColumn<R>("Form", &R::RuleType, TitleRuleTypes()),
               NumberColumn<R>("Words", &R::Count), NumberColumn<R>("Priority", &R::Priority), YesNoColumn<R>("Enabled", &R::IsEnable)};
  return d;
}

}  // namespace Quon::Plenthor::Web::Management
