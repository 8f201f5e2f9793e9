#include "quon/rules/delete_engine.hpp"

#include <optional>

#include "quon/platform/text/text_util.hpp"
#include "sorted_rules.hpp"
#include "text_replace.hpp"

namespace Quon::Plenthor::RulesEngine {

namespace {

using Platform::Text::TextSpan;
using Platform::Text::TextUtil;

std::optional<TextSpan> FindFirst(std::string_view text, std::string_view word, bool caseSensitive) {
  if (!caseSensitive) return TextUtil::IndexOfIgnoreCase(text, word);
  const std::size_t at = FindOrdinal(text, word);
  if (at == std::string_view::npos) return std::nullopt;
  return TextSpan{at, word.size()};
}

// The last occurrence, found by searching forward occurrence by occurrence:
// a backward search (rfind) compares at every position of the page and is
// many times slower.
std::optional<TextSpan> FindLast(std::string_view text, std::string_view word, bool caseSensitive) {
  if (!caseSensitive) return TextUtil::LastIndexOfIgnoreCase(text, word);
  std::size_t last = std::string_view::npos;
  for (std::size_t at = FindOrdinal(text, word); at != std::string_view::npos;
       at = FindOrdinal(text, word, at + 1)) {
    last = at;
  }
  if (last == std::string_view::npos) return std::nullopt;
  return TextSpan{last, word.size()};
}

// Applies `rule` to `text` in place (erasing, never reallocating).
void Apply(std::string& text, const DeleteRule& rule) {
  if (text.empty() || rule.StartWord.empty() || rule.EndWord.empty()) return;
  std::optional<TextSpan> start = FindFirst(text, rule.StartWord, rule.CaseSensitive);
  if (!start) return;
  std::optional<TextSpan> end = FindLast(text, rule.EndWord, rule.CaseSensitive);
  if (!end) return;

  const std::size_t s = start->Index, startEnd = start->Index + start->Length;
  const std::size_t e = end->Index, endEnd = end->Index + end->Length;
  switch (rule.DeleteType) {
    case DeleteType::Before:
      text.erase(0, rule.IncludeStartWord ? startEnd : s);
      return;
    case DeleteType::After: {
      const std::size_t p = rule.IncludeEndWord ? e : endEnd;
      if (p < text.size()) text.resize(p);
      return;
    }
    case DeleteType::Middle: {
      const std::size_t a = rule.IncludeStartWord ? s : startEnd;
      const std::size_t b = rule.IncludeEndWord ? endEnd : e;
      if (a <= b) text.erase(a, b - a);
      return;
    }
    case DeleteType::BothBeforeAndAfter: {
      const std::size_t a = rule.IncludeStartWord ? startEnd : s;
      const std::size_t b = rule.IncludeEndWord ? e : endEnd;
      if (a > b) return;
      text.resize(b);
      text.erase(0, a);
      return;
    }
  }
}

}  // namespace

std::string DeleteEngine::ExecuteRule(std::string_view content, const DeleteRule& rule) {
  std::string text(content);
  Apply(text, rule);
  return text;
}

std::string DeleteEngine::ExecuteRules(std::string_view content, const std::vector<DeleteRule>& rules) {
  std::string text(content);
  for (const DeleteRule& rule : SortedByPriority<DeleteRule, DeleteRuleComparer>(rules)) Apply(text, rule);
  return text;
}

}  // namespace Quon::Plenthor::RulesEngine
