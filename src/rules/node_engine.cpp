#include "quon/rules/node_engine.hpp"

#include "quon/platform/html/html_exception.hpp"
#include "quon/platform/html/html_node.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/rules/error_reporter.hpp"
#include "quon/rules/html_engine.hpp"
#include "sorted_rules.hpp"

namespace Quon::Plenthor::RulesEngine {

namespace {

using Platform::Html::HtmlDocument;
using Platform::Html::HtmlException;
using Platform::Html::HtmlNode;
using Type = NodeRuleOperationType;

// True when `node` is `other` or lies inside it.
bool IsInside(HtmlNode node, const HtmlNode& other) {
  for (; node; node = node.ParentNode()) {
    if (node == other) return true;
  }
  return false;
}

HtmlNode ParentOf(const HtmlNode& node) {
  HtmlNode parent = node.ParentNode();
  if (!parent) throw HtmlException("node rule: the selected node has no parent");
  return parent;
}

void Swap(HtmlDocument& document, const HtmlNode& first, std::string_view secondXPath) {
  const HtmlNode second = document.DocumentNode().SelectSingleNode(secondXPath);
  if (!second) return;
  const HtmlNode firstParent = first.ParentNode();
  const HtmlNode secondParent = second.ParentNode();
  if (!firstParent || !secondParent) return;
  // Swapping a node with its ancestor would drop the ancestor's other content.
  if (IsInside(first, second) || IsInside(second, first)) return;
  const HtmlNode firstCopy = first.CloneNode(true);
  const HtmlNode secondCopy = second.CloneNode(true);
  firstParent.ReplaceChild(secondCopy, first);
  secondParent.ReplaceChild(firstCopy, second);
}

void Apply(HtmlDocument& document, const HtmlNode& node, Type type, std::string_view name, std::string_view value) {
  switch (type) {
    case Type::DeleteNode:
      ParentOf(node);
      node.Remove();
      return;
    case Type::ReplaceNodeContent:
      node.SetInnerHtml(value);
      return;
    // The inner HTML becomes the joined text, parsed as one: markup in v
    // may open an element that the old content then falls into. Where the
    // joined parse cannot differ from the parts side by side (v ends in
    // text, so nothing of it is open; the old content is empty or ends in
    // text), the nodes of v go in beside the old children instead, without
    // re-parsing them: the page saves the same.
    case Type::InsertBeforeNodeContent: {
      if (node.NodeType() == Platform::Html::HtmlNodeType::Element && node.FirstChild()) {
        std::vector<HtmlNode> parts = document.ParseFragment(value);
        if (parts.empty() || parts.back().NodeType() == Platform::Html::HtmlNodeType::Text) {
          const HtmlNode first = node.FirstChild();
          for (const HtmlNode& part : parts) node.InsertBefore(part, first);
          return;
        }
      }
      node.SetInnerHtml(std::string(value) + node.InnerHtml());
      return;
    }
    case Type::AppendAfterNodeContent: {
      if (node.NodeType() == Platform::Html::HtmlNodeType::Element) {
        const HtmlNode last = node.LastChild();
        if (!last || last.NodeType() == Platform::Html::HtmlNodeType::Text) {
          for (const HtmlNode& part : document.ParseFragment(value)) node.AppendChild(part);
          return;
        }
      }
      node.SetInnerHtml(node.InnerHtml() + std::string(value));
      return;
    }
    case Type::AddNewAttribute:
      node.SetAttributeValue(name, value);
      return;
    case Type::ChangeAttributeValue:
      if (node.HasAttribute(name)) node.SetAttributeValue(name, value);
      return;
    case Type::DeleteAttibute:
      node.RemoveAttribute(name);
      return;
    case Type::ChangeAttributeName:
      if (node.HasAttribute(name) && !value.empty()) {
        const std::string old = node.GetAttributeValue(name);
        if (Platform::Text::TextUtil::EqualsIgnoreCase(name, value)) {
          node.RemoveAttribute(name);  // the same name: it moves to the end, spelt as `value`
          node.SetAttributeValue(value, old);
        } else {
          node.SetAttributeValue(value, old);
          node.RemoveAttribute(name);
        }
      }
      return;
    case Type::ReplaceNode: {
      const HtmlNode parent = ParentOf(node);
      for (const HtmlNode& part : document.ParseFragment(value)) parent.InsertBefore(part, node);
      node.Remove();
      return;
    }
    case Type::InsertBeforNode: {
      const HtmlNode parent = ParentOf(node);
      for (const HtmlNode& part : document.ParseFragment(value)) parent.InsertBefore(part, node);
      return;
    }
    case Type::AppendAfterNode: {
      const HtmlNode parent = ParentOf(node);
      HtmlNode after = node;
      for (const HtmlNode& part : document.ParseFragment(value)) after = parent.InsertAfter(part, after);
      return;
    }
    case Type::InsertBeforAttribute:
      if (node.HasAttribute(name)) node.SetAttributeValue(name, std::string(value) + node.GetAttributeValue(name));
      return;
    case Type::AppendAfterAttribute:
      if (node.HasAttribute(name)) node.SetAttributeValue(name, node.GetAttributeValue(name) + std::string(value));
      return;
    case Type::SwapNode:
      return;  // handled on the whole selection
  }
}

}  // namespace

void NodeEngine::ExecuteRule(Document& document, const NodeRule& rule) {
  const std::vector<HtmlNode> nodes = document.DocumentNode().SelectNodes(rule.Expression);
  if (nodes.empty()) return;
  if (rule.OperationType == Type::SwapNode) {
    Swap(document, nodes.front(), rule.OperationValue);
    return;
  }
  if (rule.OperationIndex < 0) return;
  const std::string_view name = Platform::Text::TextUtil::Trim(rule.AttributeName);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (rule.OperationIndex > 0 && i + 1 != static_cast<std::size_t>(rule.OperationIndex)) continue;
    // A node inside one this rule removed or emptied before is dead: skip it.
    if (nodes[i]) Apply(document, nodes[i], rule.OperationType, name, rule.OperationValue);
  }
}

std::string NodeEngine::ExecuteRule(std::string_view content, const NodeRule& rule) {
  if (content.empty()) return {};
  HtmlDocument document = HtmlDocument::Parse(std::string(content));
  ExecuteRule(document, rule);
  return HtmlEngine::GetContentFromHtmlDocument(document);
}

std::string NodeEngine::ExecuteRules(std::string_view content, const std::vector<NodeRule>& rules) {
  HtmlDocument document = HtmlDocument::Parse(std::string(content));
  ExecuteRules(document, rules);
  return HtmlEngine::GetContentFromHtmlDocument(document);
}

void NodeEngine::ExecuteRules(Document& document, const std::vector<NodeRule>& rules) {
  for (const NodeRule& rule : SortedByPriority<NodeRule, NodeRuleComparer>(rules)) {
    try {
      ExecuteRule(document, rule);
    } catch (const HtmlException& e) {
      // This rule is abandoned where it failed; the next one runs.
      Detail::ReportError("node rule " + std::to_string(rule.Id) + " (" + rule.Expression.substr(0, 200) +
                          ") failed and was skipped: " + e.what());
    }
  }
}

}  // namespace Quon::Plenthor::RulesEngine
