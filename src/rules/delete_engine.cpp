#include "quon/rules/delete_engine.hpp"

#include <cstring>
#include <optional>

#include "quon/platform/text/text_util.hpp"
#include "sorted_rules.hpp"

namespace Quon::Plenthor::RulesEngine {

namespace {

using Platform::Text::TextSpan;
using Platform::Text::TextUtil;

std::optional<TextSpan> FindFirst(std::string_view text, std::string_view word, bool caseSensitive) {
  if (!caseSensitive) return TextUtil::IndexOfIgnoreCase(text, word);
  std::size_t at = text.find(word);
  if (at == std::string_view::npos) return std::nullopt;
  return TextSpan{at, word.size()};
}

// The last occurrence of a non-empty `word`, found backwards by its first
// byte (memrchr), which a page-sized rfind would compare at every position.
std::optional<TextSpan> FindLastOrdinal(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return std::nullopt;
  std::size_t limit = text.size() - word.size() + 1;  // candidates start before this
  while (limit > 0) {
    const void* hit = memrchr(text.data(), static_cast<unsigned char>(word[0]), limit);
    if (hit == nullptr) return std::nullopt;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    if (std::memcmp(text.data() + at, word.data(), word.size()) == 0) return TextSpan{at, word.size()};
    limit = at;
  }
  return std::nullopt;
}

std::optional<TextSpan> FindLast(std::string_view text, std::string_view word, bool caseSensitive) {
  if (!caseSensitive) return TextUtil::LastIndexOfIgnoreCase(text, word);
  return FindLastOrdinal(text, word);
}

}  // namespace

std::string DeleteEngine::ExecuteRule(std::string_view content, const DeleteRule& rule) {
  std::string unchanged(content);
  if (content.empty() || rule.StartWord.empty() || rule.EndWord.empty()) return unchanged;
  std::optional<TextSpan> start = FindFirst(content, rule.StartWord, rule.CaseSensitive);
  std::optional<TextSpan> end = FindLast(content, rule.EndWord, rule.CaseSensitive);
  if (!start || !end) return unchanged;

  const std::size_t s = start->Index, startEnd = start->Index + start->Length;
  const std::size_t e = end->Index, endEnd = end->Index + end->Length;
  switch (rule.DeleteType) {
    case DeleteType::Before:
      return std::string(content.substr(rule.IncludeStartWord ? startEnd : s));
    case DeleteType::After: {
      std::size_t p = rule.IncludeEndWord ? e : endEnd;
      if (p >= content.size()) return unchanged;
      return std::string(content.substr(0, p));
    }
    case DeleteType::Middle: {
      std::size_t a = rule.IncludeStartWord ? s : startEnd;
      std::size_t b = rule.IncludeEndWord ? endEnd : e;
      if (a > b) return unchanged;
      std::string result(content.substr(0, a));
      result.append(content.substr(b));
      return result;
    }
    case DeleteType::BothBeforeAndAfter: {
      std::size_t a = rule.IncludeStartWord ? startEnd : s;
      std::size_t b = rule.IncludeEndWord ? e : endEnd;
      if (a > b) return unchanged;
      return std::string(content.substr(a, b - a));
    }
  }
  return unchanged;
}

std::string DeleteEngine::ExecuteRules(std::string_view content, const std::vector<DeleteRule>& rules) {
  std::string text(content);
  for (const DeleteRule& rule : SortedByPriority<DeleteRule, DeleteRuleComparer>(rules)) {
    text = ExecuteRule(text, rule);
  }
  return text;
}

}  // namespace Quon::Plenthor::RulesEngine
