#include "quon/web/runtime/child_expression.hpp"

#include "quon/platform/text/text_util.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/replace_place_holder.hpp"

namespace Quon::Plenthor::Web::Business {
namespace {

// `text` cut at every `delimiter`, left to right, empty pieces kept.
std::vector<std::string_view> SplitKeepingEmpty(std::string_view text, std::string_view delimiter) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(delimiter, start);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + delimiter.size();
  }
}

}  // namespace

std::vector<RulesEngine::ExtractRule> ChildExpression::Parse(std::string_view childExpression) {
  std::vector<RulesEngine::ExtractRule> rules;
  for (const std::string_view item : SplitKeepingEmpty(childExpression, Constants::SEARCH_CHILD_EXPRESSION_DELIMITER)) {
    const auto pieces = SplitKeepingEmpty(item, Constants::SEARCH_CHILD_EXPRESSION_KEY_DELIMITER);
    if (pieces.size() < 2) continue;
    RulesEngine::ExtractRule rule;
    rule.DataType = RulesEngine::ExtractDataType::Html;
    rule.RuleName = std::string(pieces[0]);
    rule.Expression = std::string(pieces[1]);
    if (pieces.size() == 3) rule.AttributeName = std::string(pieces[2]);
    rules.push_back(std::move(rule));
  }
  return rules;
}

std::string ChildExpression::BuildItems(const RulesEngine::ExtractResult& result, std::string_view itemTemplate) {
  std::string items;
  for (const auto& [position, fields] : result.ChildResults) {
    std::string item(itemTemplate);
    bool anyValue = false;
    for (const auto& field : fields) {
      const std::string& value = field.Values.empty() ? std::string() : field.Values.front();
      anyValue = anyValue || !value.empty();
      item = Platform::Text::TextUtil::ReplaceAll(item, FieldPlaceholder(field.Name), value);
    }
    if (anyValue) items += item;
  }
  return items;
}

std::string ChildExpression::FieldPlaceholder(std::string_view name) {
  return Platform::Text::TextUtil::ReplaceAll(ReplacePlaceHolder::SEARCH_CONTENT_VALUE, "{0}", name);
}

}  // namespace Quon::Plenthor::Web::Business
