#include "quon/rules/command_engine.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::RulesEngine {
namespace {

using Parameters = std::vector<std::string>;

TEST(CommandEngineTest, FindsCommandsAndSplitsTheirParameters) {
  struct {
    std::string_view content, pattern;
    std::vector<Command> commands;
  } const cases[] = {
      {"x [*Billboard<12,5>*] y", "[*Billboard{0}*]", {{"[*Billboard<12,5>*]", Parameters{"12", "5"}}}},
      {"[*ArticleList<3,1,10,2>*]", "[*ArticleList{0}*]", {{"[*ArticleList<3,1,10,2>*]", Parameters{"3", "1", "10", "2"}}}},
      {"[*Billboard<1,,2>*]", "[*Billboard{0}*]", {{"[*Billboard<1,,2>*]", Parameters{"1", "2"}}}},
      {"[*Billboard< 1 , ,2>*]", "[*Billboard{0}*]", {{"[*Billboard< 1 , ,2>*]", Parameters{"1", "", "2"}}}},
      {"[*Billboard<1>*] [*Billboard<2>*]", "[*Billboard{0}*]",
       {{"[*Billboard<1>*]", Parameters{"1"}}, {"[*Billboard<2>*]", Parameters{"2"}}}},
      {"[*Billboard<1>*]a[*Billboard<1>*]b[*Billboard<1>*]", "[*Billboard{0}*]", {{"[*Billboard<1>*]", Parameters{"1"}}}},
      {"[*ArticleList<//li[position()>2]>*]", "[*ArticleList{0}*]",
       {{"[*ArticleList<//li[position()>2]>*]", Parameters{"//li[position()>2]"}}}},
      // The pattern's symbols match only themselves.
      {"Billboard<1> [*Billboard<2>*] [Billboard<3>]", "[*Billboard{0}*]", {{"[*Billboard<2>*]", Parameters{"2"}}}},
      {"$a.b(1)^ $axb(1)^", "$a.b({0})^", {}},
      {"$a.b(<1>)^ $axb(<2>)^", "$a.b({0})^", {{"$a.b(<1>)^", Parameters{"1"}}}},
      // A command does not run over a line end.
      {"[*Billboard<1\n>*]", "[*Billboard{0}*]", {}},
      {"nothing here", "[*Billboard{0}*]", {}},
  };
  for (const auto& c : cases) {
    std::vector<Command> found = CommandEngine::ExtractCommands(c.content, c.pattern);
    ASSERT_EQ(found.size(), c.commands.size()) << c.content;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].CommandString, c.commands[i].CommandString) << c.content;
      EXPECT_EQ(found[i].Parameters, c.commands[i].Parameters) << c.content;
    }
  }
}

TEST(CommandEngineTest, EmptyPatternFindsNothing) {
  EXPECT_TRUE(CommandEngine::ExtractCommands("abc", "").empty());
}

}  // namespace
}  // namespace Quon::Plenthor::RulesEngine
