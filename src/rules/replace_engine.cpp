#include "quon/rules/replace_engine.hpp"

#include "quon/platform/text/regex.hpp"
#include "sorted_rules.hpp"
#include "text_replace.hpp"

namespace Quon::Plenthor::RulesEngine {

namespace {

using Platform::Text::Regex;
using Platform::Text::RegexOptions;

}  // namespace

std::string ReplaceEngine::ExecuteRule(std::string_view content, const ReplaceRule& rule) {
  if (content.empty() || rule.OldValue.empty()) return std::string(content);
  if (rule.IsRegex) {
    const RegexOptions options =
        rule.CaseSensitive ? RegexOptions::None : RegexOptions::IgnoreCase | RegexOptions::Multiline;
    try {
      return Regex::Cached(rule.OldValue, options).Replace(content, rule.NewValue);
    } catch (const Platform::Text::RegexException&) {
      // Not a pattern this engine runs: the rule means its text literally.
    } catch (const Platform::Text::RegexLimitException&) {
      // Too costly on this page: treated like a pattern that does not compile.
    }
  }
  return ReplaceAll(content, rule.OldValue, rule.NewValue);
}

std::string ReplaceEngine::ExecuteRules(std::string_view content, const std::vector<ReplaceRule>& rules) {
  std::string text(content);
  for (const ReplaceRule& rule : SortedByPriority<ReplaceRule, ReplaceRuleComparer>(rules)) {
    text = ExecuteRule(text, rule);
  }
  return text;
}

}  // namespace Quon::Plenthor::RulesEngine
