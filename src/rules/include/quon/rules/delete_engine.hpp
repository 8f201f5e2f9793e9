#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quon/rules/delete_rule.hpp"

namespace Quon::Plenthor::RulesEngine {

// Applies delete rules to a text. Stateless; safe on any number of threads.
//
// s is where the first start word begins, e where the last end word begins,
// |S| and |E| the lengths of the two matched texts. With CaseSensitive the
// words match byte for byte; without, by Unicode simple case folding
// independent of any locale, so a match may differ in length from its word
// (the 3-byte KELVIN SIGN matches "k"). By DeleteType:
//   Before: the text before s goes (before s + |S| with IncludeStartWord);
//   After: everything from p on goes, p = e with IncludeEndWord, else
//     e + |E|; nothing changes when p is at the end;
//   Middle: [a, b) goes, a = s (IncludeStartWord) or s + |S|, b = e + |E|
//     (IncludeEndWord) or e;
//   BothBeforeAndAfter: only [a, b) stays, a = s + |S| (IncludeStartWord) or
//     s, b = e (IncludeEndWord) or e + |E|.
// Middle and BothBeforeAndAfter change nothing when a > b. The text comes
// back unchanged when it or either word is empty, when either word does not
// occur, and for any other DeleteType value. Never throws for any input.
class DeleteEngine {
 public:
  static std::string ExecuteRule(std::string_view content, const DeleteRule& rule);

  // Applies the rules in ascending Priority (equal priorities in list
  // order), each to the result of the one before. `rules` is not changed:
  // the engine sorts its own copy.
  static std::string ExecuteRules(std::string_view content, const std::vector<DeleteRule>& rules);
};

}  // namespace Quon::Plenthor::RulesEngine
