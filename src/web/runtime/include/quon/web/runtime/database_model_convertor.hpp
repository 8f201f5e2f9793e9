#pragma once

#include "quon/data/model/records.hpp"
#include "quon/rules/delete_rule.hpp"
#include "quon/rules/node_rule.hpp"
#include "quon/rules/replace_rule.hpp"

#include <vector>

namespace Quon::Plenthor::Web::Business::Utilities {

// Stored rule records to rules-engine rules: a new list in the same order,
// one rule per record, so engines may sort what they get while the cached
// lists stay as loaded. The URL filter, IsEnable, IsDefault and names are not
// carried over (callers filter first). An absent Priority becomes 0.
class DatabaseModelConvertor {
 public:
  static std::vector<RulesEngine::DeleteRule> ConvertToEngineDeleteRule(
      const std::vector<DataAccess::Model::DeleteRule>& dalDeleteRule);
  static std::vector<RulesEngine::ReplaceRule> ConvertToEngineReplaceRule(
      const std::vector<DataAccess::Model::ReplaceRule>& dalReplaceRule);
  static std::vector<RulesEngine::NodeRule> ConvertToEngineNodeRule(
      const std::vector<DataAccess::Model::NodeRule>& dalNodeRule);
};

}  // namespace Quon::Plenthor::Web::Business::Utilities
