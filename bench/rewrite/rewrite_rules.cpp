#include "rewrite_rules.hpp"

#include "quon/platform/html/html_document.hpp"
#include "quon/rules/delete_engine.hpp"
#include "quon/rules/html_engine.hpp"
#include "quon/rules/node_engine.hpp"
#include "quon/rules/replace_engine.hpp"

namespace Quon::Plenthor::Bench {

namespace {

using RulesEngine::DeleteRule;
using RulesEngine::DeleteType;
using RulesEngine::NodeRule;
using RulesEngine::ReplaceRule;
using Type = RulesEngine::NodeRuleOperationType;

DeleteRule Delete(std::string start, std::string end, DeleteType type, bool includeStart, bool includeEnd,
                  bool caseSensitive = true) {
  DeleteRule rule;
  rule.StartWord = std::move(start);
  rule.EndWord = std::move(end);
  rule.DeleteType = type;
  rule.IncludeStartWord = includeStart;
  rule.IncludeEndWord = includeEnd;
  rule.CaseSensitive = caseSensitive;
  return rule;
}

ReplaceRule Replace(std::string oldValue, std::string newValue, bool isRegex = false, bool caseSensitive = true) {
  ReplaceRule rule;
  rule.OldValue = std::move(oldValue);
  rule.NewValue = std::move(newValue);
  rule.IsRegex = isRegex;
  rule.CaseSensitive = caseSensitive;
  return rule;
}

NodeRule Node(std::string expression, Type type, std::string value = {}, std::string attribute = {}, int index = 0) {
  NodeRule rule;
  rule.Expression = std::move(expression);
  rule.OperationType = type;
  rule.OperationValue = std::move(value);
  rule.AttributeName = std::move(attribute);
  rule.OperationIndex = index;
  return rule;
}

// Priorities as stored: listed in reverse, so the engines really sort.
template <class Rule>
void Prioritise(std::vector<Rule>& rules) {
  int priority = static_cast<int>(rules.size());
  for (Rule& rule : rules) rule.Priority = priority--;
}

}  // namespace

RewriteRules MakeRewriteRules() {
  RewriteRules r;
  r.Self.ChildDomain = "www";
  r.Self.RootDomain = "example.net";
  r.Self.RedirectUrlName = "go.aspx?url=";
  r.Target.ChildDomain = "www";
  r.Target.RootDomain = "example.com";
  r.Target.CacheServer.push_back("static.example.com");
  r.Target.ForbiddenDomain.push_back("http://bbs.example.com");
  r.PageUrl = "http://www.example.net/news/bGlzdC5hc3B4P2lkPTEy.html";
  r.FileType = "html";

  r.Deletes = {
      Delete("<title>", "</title>", DeleteType::Middle, false, false),
      Delete("<html>", "</html>", DeleteType::Before, false, false),
      Delete("</body>", "</body>", DeleteType::After, false, false),
      Delete("<html>", "</html>", DeleteType::BothBeforeAndAfter, false, false),
      Delete("<!-- block 10:", "<!-- block 12:", DeleteType::Middle, true, false),
      Delete("<!-- block 48:", "<!-- block 49:", DeleteType::Middle, true, false),
      Delete("<!-- block 90:", "<!-- block 95:", DeleteType::Middle, true, false),
      Delete("<META HTTP-EQUIV=\"CONTENT-TYPE\"", "CHARSET=UTF-8\">", DeleteType::Middle, true, true, false),
      Delete("<div class=\"item\" id=\"n178\">", "<div class=\"item\" id=\"n179\">", DeleteType::Middle, true, false),
      Delete("<!-- block 205:", "<!-- block 213:", DeleteType::Middle, true, false),
  };
  Prioritise(r.Deletes);

  r.Replaces = {
      Replace("&nbsp;", "&#160;"),
      Replace("\xE9\x97\xBB", "\xE8\x81\x9E"),  // 闻 -> 聞
      Replace("class=\"odd\"", "class=\"even\""),
      Replace("border=0", "border=\"0\""),
      Replace("cellpadding=\"2\"", "cellpadding=\"3\""),
      Replace("font-size:12px", "font-size:13px"),
      Replace("color:red", "color:#c00"),
      Replace("<BR>", "<br>"),
      Replace("javascript:void(0)", "#"),
      Replace("mailto:info@example.com", "mailto:info@example.net"),
      Replace("&copy;", "\xC2\xA9"),
      Replace("text-decoration: underline", "text-decoration: none"),
      Replace("method=get", "method=post"),
      Replace("ALIGN=center", "align=\"center\""),
      Replace("<!--\\s*block \\d+:.*?-->", "", true),
      Replace("</tr>\\s+", "</tr>", true),
      Replace("(?<w>width|height)=(\\d+)", "${w}=\"$2\"", true),
      Replace("<font size=(\\d)>", "<font size=\"$1\">", true, false),
      Replace("<span style=\"color:red\">(.*?)</span>", "<em>$1</em>", true),
      Replace("[\\u4e00-\\u9fa5]{7,}", "<b>$0</b>", true),
  };
  Prioritise(r.Replaces);

  r.Nodes = {
      Node("//form", Type::DeleteNode),
      Node("//title", Type::ReplaceNodeContent, "Mirror"),
      Node("//img", Type::AddNewAttribute, "lazy", "loading"),
      Node("//table", Type::ChangeAttributeValue, "98%", "width"),
      Node("//td", Type::DeleteAttibute, "", "style"),
      Node("//a", Type::ChangeAttributeName, "data-title", "title"),
      Node("//div[@id='n243']", Type::SwapNode, "//div[@id='n252']"),
      Node("//h3", Type::InsertBeforNode, "<hr class=\"sep\">", "", 1),
      Node("//body", Type::AppendAfterNodeContent, "<p class=\"footer\">mirror</p>"),
      Node("//img", Type::InsertBeforAttribute, "photo: ", "alt"),
  };
  Prioritise(r.Nodes);
  return r;
}

std::string DeleteAndRewriteUrls(std::string_view page, const RewriteRules& rules) {
  using RulesEngine::HtmlEngine;
  std::string text = RulesEngine::DeleteEngine::ExecuteRules(page, rules.Deletes);
  Platform::Html::HtmlDocument document = Platform::Html::HtmlDocument::Parse(std::move(text));
  HtmlEngine::ReplaceCSSUrl(rules.PageUrl, document, rules.Self, rules.Target);
  HtmlEngine::ReplaceScriptUrl(rules.PageUrl, document, rules.Self, rules.Target);
  HtmlEngine::ReplaceLinkUrl(rules.PageUrl, document, rules.Self, rules.Target, rules.FileType);
  HtmlEngine::ReplaceImageUrl(rules.PageUrl, document, rules.Self, rules.Target);
  HtmlEngine::ReplaceElementAttribute("//iframe", "src", false, rules.PageUrl, document, rules.Self, rules.Target,
                                      rules.FileType, true, false);
  return HtmlEngine::GetContentFromHtmlDocument(document);
}

std::string RewritePage(std::string_view page, const RewriteRules& rules) {
  std::string text = DeleteAndRewriteUrls(page, rules);
  text = RulesEngine::ReplaceEngine::ExecuteRules(text, rules.Replaces);
  return RulesEngine::NodeEngine::ExecuteRules(text, rules.Nodes);
}

}  // namespace Quon::Plenthor::Bench
