#include "quon/web/runtime/page_commands.hpp"

#include "quon/platform/text/text_util.hpp"
#include "quon/web/runtime/common_helper.hpp"

#include <cstdint>
#include <limits>
#include <set>
#include <unordered_set>

namespace Quon::Plenthor::Web::Business {
namespace {

using Platform::Html::HtmlDocument;
using Platform::Html::HtmlNode;
using Platform::Html::HtmlNodeType;

// The text and element nodes below the document node, in document order,
// without recursion (pages may nest very deep).
std::vector<HtmlNode> TextAndElementNodes(const HtmlDocument& document) {
  std::vector<HtmlNode> nodes;
  const HtmlNode root = document.DocumentNode();
  HtmlNode node = root.FirstChild();
  while (node) {
    const HtmlNodeType type = node.NodeType();
    if (type == HtmlNodeType::Text || type == HtmlNodeType::Element) nodes.push_back(node);
    if (HtmlNode child = node.FirstChild()) {
      node = child;
      continue;
    }
    while (node && node != root && !node.NextSibling()) node = node.ParentNode();
    if (!node || node == root) break;
    node = node.NextSibling();
  }
  return nodes;
}

// The literal text a command of `pattern` starts with ("[*Billboard").
std::string_view PatternPrefix(std::string_view pattern) {
  return pattern.substr(0, pattern.find(RulesEngine::CommandEngine::PARAMETER_PLACEHOLDER));
}

bool HoldsAny(std::string_view text, const std::vector<PageCommands::Replacement>& replacements) {
  for (const auto& replacement : replacements) {
    if (!replacement.CommandString.empty() && text.find(replacement.CommandString) != std::string_view::npos) return true;
  }
  return false;
}

std::string Replaced(std::string text, const std::vector<PageCommands::Replacement>& replacements) {
  for (const auto& replacement : replacements) {
    if (replacement.CommandString.empty()) continue;
    text = Platform::Text::TextUtil::ReplaceAll(text, replacement.CommandString, replacement.Text);
  }
  return text;
}

// True when `node`'s parent keeps its content raw (script, style).
bool InRawText(const HtmlDocument& document, const HtmlNode& node) {
  const HtmlNode parent = node.ParentNode();
  return parent && parent.NodeType() == HtmlNodeType::Element &&
         Platform::Html::HasFlag(document.Options().Flags(parent.Name()), Platform::Html::ElementFlag::CData);
}

}  // namespace

std::vector<RulesEngine::Command> PageCommands::Find(const HtmlDocument& document, std::string_view pattern) {
  const std::string_view prefix = PatternPrefix(pattern);
  std::vector<RulesEngine::Command> commands;
  std::unordered_set<std::string> seen;
  const auto collect = [&](std::string_view text) {
    if (text.find(prefix) == std::string_view::npos) return;
    for (auto& command : RulesEngine::CommandEngine::ExtractCommands(text, pattern)) {
      if (seen.insert(command.CommandString).second) commands.push_back(std::move(command));
    }
  };
  for (const HtmlNode& node : TextAndElementNodes(document)) {
    if (node.NodeType() == HtmlNodeType::Text) {
      collect(node.InnerHtml());
      continue;
    }
    for (const auto& attribute : node.Attributes()) collect(attribute.Value);
  }
  return commands;
}

std::vector<RulesEngine::Command> PageCommands::Limit(std::vector<RulesEngine::Command> commands, std::string_view kind) {
  if (commands.size() <= MaxCommandsPerKind) return commands;
  Utilities::CommonHelper::LogError("the page holds " + std::to_string(commands.size()) + " distinct " +
                                    std::string(kind) + " commands: the first " + std::to_string(MaxCommandsPerKind) +
                                    " run, " + std::to_string(commands.size() - MaxCommandsPerKind) +
                                    " stay as written");
  commands.resize(MaxCommandsPerKind);
  return commands;
}

void PageCommands::Replace(HtmlDocument& document, const std::vector<Replacement>& replacements) {
  if (replacements.empty()) return;
  for (const HtmlNode& node : TextAndElementNodes(document)) {
    if (node.NodeType() == HtmlNodeType::Text) {
      const std::string text = node.InnerHtml();
      if (!HoldsAny(text, replacements)) continue;
      const std::string replaced = Replaced(text, replacements);
      if (InRawText(document, node)) {
        node.SetInnerHtml(replaced);
        continue;
      }
      const HtmlNode parent = node.ParentNode();
      for (const HtmlNode& part : document.ParseFragment(replaced)) parent.InsertBefore(part, node);
      node.Remove();
      continue;
    }
    std::set<std::string> names;
    for (const auto& attribute : node.Attributes()) {
      if (!names.insert(attribute.Name).second) continue;  // SetAttributeValue reaches only the first
      if (!HoldsAny(attribute.Value, replacements)) continue;
      node.SetAttributeValue(attribute.OriginalName, Replaced(attribute.Value, replacements));
    }
  }
}

std::optional<int> PageCommands::Integer(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<std::int64_t>(std::numeric_limits<int>::max()) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace Quon::Plenthor::Web::Business
