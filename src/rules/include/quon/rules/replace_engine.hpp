#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quon/rules/replace_rule.hpp"

namespace Quon::Plenthor::RulesEngine {

// Applies replace rules to a text. Stateless; safe on any number of threads.
//
// A regular-expression rule (IsRegex) replaces every match of OldValue, read
// as a .NET-style pattern (Platform::Text::Regex), by NewValue expanded as
// .NET expands a replacement ($1, ${name}, $$, $&; a reference to a group
// that does not exist stays literal; named groups are numbered after the
// unnamed ones). Options: none with CaseSensitive, else IgnoreCase and
// Multiline (^ and $ at every line; lines end at "\n"). After an empty match
// the search goes on one character further. Compiled patterns come from the
// text platform's bounded, thread-safe pattern cache.
//
// When the pattern does not compile (RegexException) or a match runs into
// the regex engine's limits (RegexLimitException: a runaway pattern such as
// "(a+)+$"), the rule falls back to the plain replacement below with the
// same values, applied to the original text. A pattern that does not
// compile is reported once per pattern text (see SetFallbackReporter),
// naming the unsupported form when it uses one of the forms listed in
// quon/platform/text/regex.hpp; a tripped limit depends on the page and is
// not reported.
//
// A plain rule replaces every occurrence of OldValue, found left to right
// without overlap and compared byte for byte (with case, whatever
// CaseSensitive says), by NewValue; an empty NewValue deletes them.
//
// The text comes back unchanged when it or OldValue is empty.
class ReplaceEngine {
 public:
  static std::string ExecuteRule(std::string_view content, const ReplaceRule& rule);

  // Applies the rules in ascending Priority (equal priorities in list
  // order), each to the result of the one before. `rules` is not changed.
  static std::string ExecuteRules(std::string_view content, const std::vector<ReplaceRule>& rules);

  // Where a regular-expression rule whose pattern does not compile is
  // reported, once per pattern text and case setting (the first 10,000
  // such texts; then the record starts afresh). The message holds the
  // pattern, the reason and, for an unsupported form, its name. The
  // application wires it to its log; unset (the default), nothing is
  // reported. Thread-safe; the reporter may be called from any thread.
  static void SetFallbackReporter(std::function<void(std::string_view message)> reporter);
};

}  // namespace Quon::Plenthor::RulesEngine
