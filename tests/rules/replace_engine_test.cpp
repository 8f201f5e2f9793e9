#include "quon/rules/replace_engine.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quon/platform/text/regex.hpp"

namespace Quon::Plenthor::RulesEngine {
namespace {

ReplaceRule Rule(std::string oldValue, std::string newValue, bool isRegex, bool caseSensitive = false) {
  ReplaceRule rule;
  rule.OldValue = std::move(oldValue);
  rule.NewValue = std::move(newValue);
  rule.IsRegex = isRegex;
  rule.CaseSensitive = caseSensitive;
  return rule;
}

TEST(ReplaceEngineTest, RegexRules) {
  struct {
    std::string_view pattern, replacement, input, result;
    bool caseSensitive;
  } const cases[] = {
      {"^ +", "", "  a\n  b", "a\nb", false},           // Multiline without case
      {"^ +", "", "  a\n  b", "a\n  b", true},          // no options with case
      {"abc", "x", "ABC abc", "x x", false},
      {"abc", "x", "ABC abc", "ABC x", true},
      {"(?<y>\\d{4})-(\\d\\d)", "$1|${y}|$2", "2024-05", "05|2024|2024", true},
      {"a", "$$", "bab", "b$b", true},
      {"a", "$9", "bab", "b$9b", true},                  // unknown group: literal
      {"a", "[$&]", "bab", "b[a]b", true},
      {"x*", "-", "ab", "-a-b-", true},                  // empty matches advance one character
      {"[\\u4e00-\\u9fa5]+", "<$0>", "ab中文cd", "ab<中文>cd", true},
      {"(", "[", "f(x)", "f[x)", true},                  // does not compile: plain text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceEngine::ExecuteRule(c.input, Rule(std::string(c.pattern), std::string(c.replacement), true,
                                                       c.caseSensitive)),
              c.result)
        << c.pattern;
  }
}

TEST(ReplaceEngineTest, PlainRulesMatchWithCaseWhateverTheFlag) {
  EXPECT_EQ(ReplaceEngine::ExecuteRule("Foo foo foofoo", Rule("foo", "bar", false, false)), "Foo bar barbar");
  EXPECT_EQ(ReplaceEngine::ExecuteRule("aaaa", Rule("aa", "b", false)), "bb");  // no overlap
  EXPECT_EQ(ReplaceEngine::ExecuteRule("a.b.c", Rule(".", "", false)), "abc");  // empty NewValue deletes
  EXPECT_EQ(ReplaceEngine::ExecuteRule("a$1b", Rule("$1", "x", false)), "axb"); // no expansion
  EXPECT_EQ(ReplaceEngine::ExecuteRule("abc", Rule("", "x", false)), "abc");
  EXPECT_EQ(ReplaceEngine::ExecuteRule("", Rule("a", "x", true)), "");
}

// A runaway pattern hits the regex engine's limit; the rule then means its
// text literally, which the page does not hold.
TEST(ReplaceEngineTest, CatastrophicPatternFallsBackToPlainText) {
  const std::string input = std::string(40, 'a') + "b";
  EXPECT_EQ(ReplaceEngine::ExecuteRule(input, Rule("(a+)+$", "x", true, true)), input);
  EXPECT_EQ(ReplaceEngine::ExecuteRule("1(a+)+$2", Rule("(a+)+$", "x", true, true)).substr(0, 1), "1");
}

// Plain words found at every position of texts of every length around the
// widths the search tests at once (16 and 32 starts), against the
// occurrences counted one start at a time.
TEST(ReplaceEngineTest, PlainWordsAreFoundAtEveryPosition) {
  const std::vector<std::string> words = {"ab", "abc", "a-b", "<!-- x -->", std::string("ab\0ab", 5)};
  for (const std::string& word : words) {
    for (std::size_t length = word.size(); length <= 100; ++length) {
      for (std::size_t at = 0; at + word.size() <= length; at += 3) {
        std::string text(length, 'a');  // the first byte of every word, everywhere
        text.replace(at, word.size(), word);
        if (length > word.size() + at + 1) text.back() = word.back();
        std::string expected;
        for (std::size_t i = 0; i < text.size();) {
          if (text.compare(i, word.size(), word) == 0) {
            expected += '#';
            i += word.size();
          } else {
            expected += text[i++];
          }
        }
        EXPECT_EQ(ReplaceEngine::ExecuteRule(text, Rule(word, "#", false)), expected)
            << "word of " << word.size() << " bytes at " << at << " in " << length;
      }
    }
  }
}

TEST(ReplaceEngineTest, RulesRunInPriorityOrderEqualOnesInListOrder) {
  std::vector<ReplaceRule> rules = {Rule("b", "c", false), Rule("a", "b", false), Rule("c", "d", false)};
  rules[0].Priority = 5;
  rules[1].Priority = 1;
  rules[2].Priority = 5;
  // a->b (1), then b->c (5, first in list), then c->d (5, second).
  EXPECT_EQ(ReplaceEngine::ExecuteRules("a", rules), "d");
  EXPECT_EQ(rules[0].OldValue, "b");
  EXPECT_EQ(ReplaceRuleComparer::Compare(rules[0], rules[1]), 1);
  EXPECT_EQ(ReplaceRuleComparer::Compare(rules[1], rules[0]), -1);
  EXPECT_EQ(ReplaceRuleComparer::Compare(rules[0], rules[2]), 0);
}

}  // namespace
}  // namespace Quon::Plenthor::RulesEngine

namespace Quon::Plenthor::RulesEngine {
namespace {

// A rule written in the .NET dialect takes effect instead of falling back:
// a lookbehind of any length and a named block.
TEST(ReplaceEngineTest, DotNetFormsTakeEffect) {
  const std::string page = "<div class=\"t\">old</div><p>old</p>";
  EXPECT_EQ(ReplaceEngine::ExecuteRule(page, Rule("(?<=<div[^>]*>)old", "new", true)),
            "<div class=\"t\">new</div><p>old</p>");
  EXPECT_EQ(ReplaceEngine::ExecuteRule("ab\xE4\xB8\xAD\xE6\x96\x87" "cd",
                                       Rule("\\p{IsCJKUnifiedIdeographs}+", "[$0]", true)),
            "ab[\xE4\xB8\xAD\xE6\x96\x87]cd");
  EXPECT_EQ(ReplaceEngine::ExecuteRule("x1\ny2\n", Rule("^", "> ", true)), "> x1\n> y2\n> ");
}

TEST(ReplaceEngineTest, FallbackIsReportedOncePerPatternWithTheFormsName) {
  std::vector<std::string> reports;
  ReplaceEngine::SetFallbackReporter([&reports](std::string_view message) { reports.emplace_back(message); });
  const ReplaceRule subtraction = Rule("[a-z-[aeiou]]", "x", true);
  EXPECT_EQ(ReplaceEngine::ExecuteRule("[a-z-[aeiou]] b", subtraction), "x b");  // plain text
  ReplaceEngine::ExecuteRule("again", subtraction);
  ReplaceEngine::ExecuteRule("a++", Rule("a++", "x", true));
  ReplaceEngine::ExecuteRule("aaa", Rule("a", "b", true));  // compiles: nothing to report
  ReplaceEngine::SetFallbackReporter(nullptr);
  ReplaceEngine::ExecuteRule("a+++", Rule("a+++", "x", true));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[0].find(std::string(Platform::Text::kRegexFormClassSubtraction)), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("[a-z-[aeiou]]"), std::string::npos);
  EXPECT_NE(reports[1].find("a++"), std::string::npos);
  EXPECT_NE(reports[1].find("nested quantifier"), std::string::npos) << reports[1];
}

}  // namespace
}  // namespace Quon::Plenthor::RulesEngine
