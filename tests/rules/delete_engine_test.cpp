#include "quon/rules/delete_engine.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::RulesEngine {
namespace {

DeleteRule Rule(std::string start, std::string end, DeleteType type, bool include, bool caseSensitive = true) {
  DeleteRule rule;
  rule.StartWord = std::move(start);
  rule.EndWord = std::move(end);
  rule.DeleteType = type;
  rule.IncludeStartWord = include;
  rule.IncludeEndWord = include;
  rule.CaseSensitive = caseSensitive;
  return rule;
}

TEST(DeleteEngineTest, EachTypeWithAndWithoutTheWords) {
  struct {
    DeleteType type;
    bool include;
    std::string_view result;
  } const cases[] = {
      {DeleteType::Before, false, "STARTbbENDcc"},
      {DeleteType::Before, true, "bbENDcc"},
      {DeleteType::After, false, "aaSTARTbbEND"},
      {DeleteType::After, true, "aaSTARTbb"},
      {DeleteType::Middle, false, "aaSTARTENDcc"},
      {DeleteType::Middle, true, "aacc"},
      {DeleteType::BothBeforeAndAfter, false, "STARTbbEND"},
      {DeleteType::BothBeforeAndAfter, true, "bb"},
      {static_cast<DeleteType>(7), true, "aaSTARTbbENDcc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeleteEngine::ExecuteRule("aaSTARTbbENDcc", Rule("START", "END", c.type, c.include)), c.result)
        << static_cast<int>(c.type) << " " << c.include;
  }
}

TEST(DeleteEngineTest, CaseDecidesWhetherWordsInAnotherCaseMatch) {
  EXPECT_EQ(DeleteEngine::ExecuteRule("aastartbbendcc", Rule("START", "END", DeleteType::Middle, true, true)),
            "aastartbbendcc");
  EXPECT_EQ(DeleteEngine::ExecuteRule("aastartbbendcc", Rule("START", "END", DeleteType::Middle, true, false)),
            "aacc");
}

TEST(DeleteEngineTest, EndBeforeStartLeavesMiddleAndOutsideButNotBeforeAndAfter) {
  const std::string text = "xxENDyySTARTzz";
  EXPECT_EQ(DeleteEngine::ExecuteRule(text, Rule("START", "END", DeleteType::Middle, false)), text);
  EXPECT_EQ(DeleteEngine::ExecuteRule(text, Rule("START", "END", DeleteType::BothBeforeAndAfter, false)), text);
  EXPECT_EQ(DeleteEngine::ExecuteRule(text, Rule("START", "END", DeleteType::Before, false)), "STARTzz");
  EXPECT_EQ(DeleteEngine::ExecuteRule(text, Rule("START", "END", DeleteType::After, false)), "xxEND");
}

TEST(DeleteEngineTest, AfterWithTheEndWordLastChangesNothing) {
  EXPECT_EQ(DeleteEngine::ExecuteRule("aaSTARTbbEND", Rule("START", "END", DeleteType::After, false)),
            "aaSTARTbbEND");
}

TEST(DeleteEngineTest, MissingOrEmptyWordsChangeNothing) {
  const std::string text = "aaSTARTbbENDcc";
  EXPECT_EQ(DeleteEngine::ExecuteRule(text, Rule("", "END", DeleteType::Before, false)), text);
  EXPECT_EQ(DeleteEngine::ExecuteRule(text, Rule("START", "", DeleteType::Before, false)), text);
  EXPECT_EQ(DeleteEngine::ExecuteRule(text, Rule("NOPE", "END", DeleteType::Before, false)), text);
  EXPECT_EQ(DeleteEngine::ExecuteRule(text, Rule("START", "NOPE", DeleteType::Before, false)), text);
  EXPECT_EQ(DeleteEngine::ExecuteRule("", Rule("START", "END", DeleteType::Before, false)), "");
}

// Without case the matched text, not the word, gives the length cut: the
// KELVIN SIGN (3 bytes) matches "k" (1 byte).
TEST(DeleteEngineTest, CaseFoldedMatchUsesTheMatchedLength) {
  DeleteRule rule = Rule("kelvin", "y", DeleteType::Before, true, false);
  EXPECT_EQ(DeleteEngine::ExecuteRule("x\u212Aelvin y", rule), " y");
}

TEST(DeleteEngineTest, RulesRunInPriorityOrderOnACopy) {
  std::vector<DeleteRule> rules = {Rule("<b>", "</b>", DeleteType::Middle, true),
                                   Rule("[", "]", DeleteType::BothBeforeAndAfter, true)};
  rules[0].Priority = 2;
  rules[1].Priority = 1;
  // Priority 1 first keeps only "a<b>x</b>b", then priority 2 removes the b element.
  EXPECT_EQ(DeleteEngine::ExecuteRules("zz[a<b>x</b>b]zz", rules), "ab");
  EXPECT_EQ(rules[0].Priority, 2);  // the caller's list keeps its order
  EXPECT_EQ(rules[0].StartWord, "<b>");
}

}  // namespace
}  // namespace Quon::Plenthor::RulesEngine
