#pragma once

#include <string>

#include "quon/rules/rule_priority.hpp"

namespace Quon::Plenthor::RulesEngine {

// Replaces text or regular-expression matches (ReplaceEngine). A plain
// value; a new rule has empty texts, both flags false and Priority 0.
class ReplaceRule {
 public:
  std::string OldValue;  // the text, or the regular expression, to replace
  std::string NewValue;  // the replacement; may refer to groups ($1, ${name})
  bool CaseSensitive = false;  // read by regular-expression rules only
  bool IsRegex = false;        // OldValue is a regular expression
  int Priority = 0;            // order of application, lowest first
};

// Orders replace rules by Priority (as DeleteRuleComparer).
struct ReplaceRuleComparer {
  static int Compare(const ReplaceRule& x, const ReplaceRule& y) { return ComparePriority(x.Priority, y.Priority); }
  bool operator()(const ReplaceRule& x, const ReplaceRule& y) const { return Compare(x, y) < 0; }
};

}  // namespace Quon::Plenthor::RulesEngine
