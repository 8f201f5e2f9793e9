#pragma once

#include <string>

#include "quon/rules/rule_priority.hpp"

namespace Quon::Plenthor::RulesEngine {

// Which part of a text a delete rule removes.
enum class DeleteType : int {
  Before = 0,              // everything before the start word
  After = 1,               // everything after the end word
  Middle = 2,              // everything between the two words
  BothBeforeAndAfter = 3,  // everything outside the two words
};

// Cuts text away around or between two marker words (DeleteEngine).
// A plain value; a new rule has empty words, both flags and CaseSensitive
// false, DeleteType Before and Priority 0.
class DeleteRule {
 public:
  std::string StartWord;
  std::string EndWord;
  bool IncludeStartWord = false;  // the start word itself is deleted too
  bool IncludeEndWord = false;    // the end word itself is deleted too
  RulesEngine::DeleteType DeleteType = RulesEngine::DeleteType::Before;
  bool CaseSensitive = false;     // match the words with case; else without
  int Priority = 0;               // order of application, lowest first
};

// Orders delete rules by Priority: Compare gives 0 for equal priorities, 1
// when the first is greater, -1 otherwise; the call operator is "less than".
struct DeleteRuleComparer {
  static int Compare(const DeleteRule& x, const DeleteRule& y) { return ComparePriority(x.Priority, y.Priority); }
  bool operator()(const DeleteRule& x, const DeleteRule& y) const { return Compare(x, y) < 0; }
};

}  // namespace Quon::Plenthor::RulesEngine
