#include "quon/rules/node_engine.hpp"

#include "quon/rules/error_reporter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quon::Plenthor::RulesEngine {
namespace {

using Type = NodeRuleOperationType;

NodeRule Rule(int id, std::string expression, Type type, int priority) {
  NodeRule rule;
  rule.Id = id;
  rule.Expression = std::move(expression);
  rule.OperationType = type;
  rule.Priority = priority;
  return rule;
}

// A failing node rule was dropped without a line in the log.
TEST(NodeEngineReportTest, AFailingRuleIsReportedWithItsIdAndTheNextOneRuns) {
  std::vector<std::string> lines;
  SetErrorReporter([&](std::string_view line) { lines.emplace_back(line); });
  const std::vector<NodeRule> rules = {
      Rule(41, "//div[", Type::DeleteNode, 1),  // not a valid XPath expression
      Rule(42, "//b", Type::DeleteNode, 2),
  };
  const std::string page = NodeEngine::ExecuteRules("<div><b>x</b><i>y</i></div>", rules);
  SetErrorReporter(nullptr);

  EXPECT_EQ(page, "<div><i>y</i></div>");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("node rule 41 (//div[) failed and was skipped: ")) << lines[0];
}

TEST(NodeEngineReportTest, RulesThatSucceedReportNothing) {
  std::vector<std::string> lines;
  SetErrorReporter([&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(NodeEngine::ExecuteRules("<p><b>x</b></p>", {Rule(7, "//b", Type::DeleteNode, 0)}), "<p></p>");
  SetErrorReporter(nullptr);
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace Quon::Plenthor::RulesEngine
