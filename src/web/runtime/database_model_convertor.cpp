#include "quon/web/runtime/database_model_convertor.hpp"

namespace Quon::Plenthor::Web::Business::Utilities {

std::vector<RulesEngine::DeleteRule> DatabaseModelConvertor::ConvertToEngineDeleteRule(
    const std::vector<DataAccess::Model::DeleteRule>& dalDeleteRule) {
  std::vector<RulesEngine::DeleteRule> rules;
  rules.reserve(dalDeleteRule.size());
  for (const auto& stored : dalDeleteRule) {
    RulesEngine::DeleteRule rule;
    rule.CaseSensitive = stored.CaseSensitive;
    rule.DeleteType = static_cast<RulesEngine::DeleteType>(stored.DeleteType);
    rule.EndWord = stored.EndWord.value_or("");
    rule.IncludeEndWord = stored.IncludeEndWord;
    rule.IncludeStartWord = stored.IncludeStartWord;
    rule.Priority = stored.Priority.value_or(0);
    rule.StartWord = stored.StartWord.value_or("");
    rules.push_back(std::move(rule));
  }
  return rules;
}

std::vector<RulesEngine::ReplaceRule> DatabaseModelConvertor::ConvertToEngineReplaceRule(
    const std::vector<DataAccess::Model::ReplaceRule>& dalReplaceRule) {
  std::vector<RulesEngine::ReplaceRule> rules;
  rules.reserve(dalReplaceRule.size());
  for (const auto& stored : dalReplaceRule) {
    RulesEngine::ReplaceRule rule;
    rule.CaseSensitive = stored.CaseSensitive;
    rule.Priority = stored.Priority.value_or(0);
    rule.IsRegex = stored.IsRegex;
    rule.NewValue = stored.NewValue.value_or("");
    rule.OldValue = stored.OldValue.value_or("");
    rules.push_back(std::move(rule));
  }
  return rules;
}

std::vector<RulesEngine::NodeRule> DatabaseModelConvertor::ConvertToEngineNodeRule(
    const std::vector<DataAccess::Model::NodeRule>& dalNodeRule) {
  std::vector<RulesEngine::NodeRule> rules;
  rules.reserve(dalNodeRule.size());
  for (const auto& stored : dalNodeRule) {
    RulesEngine::NodeRule rule;
    rule.Expression = stored.Expression.value_or("");
    rule.OperationValue = stored.OperationValue.value_or("");
    rule.AttributeName = stored.AttributeName.value_or("");
    rule.OperationIndex = stored.OperationIndex;
    rule.OperationType = static_cast<RulesEngine::NodeRuleOperationType>(stored.OperationType);
    rule.Priority = stored.Priority;
    rule.Id = stored.RuleId;
    rules.push_back(std::move(rule));
  }
  return rules;
}

}  // namespace Quon::Plenthor::Web::Business::Utilities
