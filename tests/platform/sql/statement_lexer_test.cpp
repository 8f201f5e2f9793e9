#include "quon/platform/sql/statement_lexer.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Platform::Sql {
namespace {

using Names = std::vector<std::string>;

TEST(StatementLexerTest, RewritesPlaceholdersOutsideLiteralsNamesAndComments) {
  struct {
    std::string_view sql, text;
    Names parameters;
  } const cases[] = {
      {"SELECT @a, @b, @a", "SELECT $1, $2, $1", {"a", "b"}},
      {"SELECT '@a', @a", "SELECT '@a', $1", {"a"}},
      {"SELECT 'it''s @a' || @b", "SELECT 'it''s @a' || $1", {"b"}},
      {"SELECT E'\\'@a' || @b", "SELECT E'\\'@a' || $1", {"b"}},
      {"SELECT \"@col\" FROM t WHERE x = @x", "SELECT \"@col\" FROM t WHERE x = $1", {"x"}},
      {"SELECT 1 -- @a\n, @b", "SELECT 1 -- @a\n, $1", {"b"}},
      {"SELECT /* @a /* nested */ @a */ @b", "SELECT /* @a /* nested */ @a */ $1", {"b"}},
      {"SELECT $$ @a $$, $q$ @a; $q$, @b", "SELECT $$ @a $$, $q$ @a; $q$, $1", {"b"}},
      {"SELECT @a::text, x::int", "SELECT $1::text, x::int", {"a"}},
      {"SELECT @Name, @name", "SELECT $1, $2", {"Name", "name"}},  // exact names
      {"SELECT a@b, @ x, @1", "SELECT a@b, @ x, @1", {}},          // not placeholders
  };
  for (const auto& c : cases) {
    const auto statements = SplitStatements(c.sql);
    ASSERT_EQ(statements.size(), 1u) << c.sql;
    EXPECT_EQ(statements[0].Text, c.text) << c.sql;
    EXPECT_EQ(statements[0].Parameters, c.parameters) << c.sql;
  }
}

TEST(StatementLexerTest, SplitsAtTopLevelSemicolonsOnly) {
  const auto statements = SplitStatements(
      "INSERT INTO t VALUES (@a, ';');\n"
      "  -- only a comment;\n"
      "DO $$ BEGIN PERFORM 1; END $$;;\n"
      "UPDATE t SET x = @b /* ; */");
  ASSERT_EQ(statements.size(), 3u);
  EXPECT_EQ(statements[0].Text, "INSERT INTO t VALUES ($1, ';')");
  EXPECT_EQ(statements[0].Parameters, Names{"a"});
  EXPECT_EQ(statements[1].Text, "\n  -- only a comment;\nDO $$ BEGIN PERFORM 1; END $$");
  EXPECT_EQ(statements[2].Text, "\nUPDATE t SET x = $1 /* ; */");
  EXPECT_EQ(statements[2].Parameters, Names{"b"});
}

TEST(StatementLexerTest, DropsEmptyStatementsAndKeepsUnterminatedText) {
  EXPECT_TRUE(SplitStatements("  ;\n; -- nothing\n/* x */ ;").empty());
  const auto statements = SplitStatements("SELECT 'open; @a");
  ASSERT_EQ(statements.size(), 1u);
  EXPECT_EQ(statements[0].Text, "SELECT 'open; @a");  // the server reports it
  EXPECT_TRUE(statements[0].Parameters.empty());
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Sql
