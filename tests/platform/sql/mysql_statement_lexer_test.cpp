#include "quon/platform/sql/mysql_statement_lexer.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Platform::Sql {
namespace {

TEST(MySqlStatementLexerTest, RewritesOnlyPlaceholdersOutsideLiteralsNamesAndComments) {
  struct Case {
    std::string_view sql, text;
    std::vector<std::string> parameters;
  } const cases[] = {
      {"SELECT @a, '@b', @@version", "SELECT ?, '@b', @@version", {"a"}},
      {"SELECT 'it\\'s', @p", "SELECT 'it\\'s', ?", {"p"}},  // backslash escape keeps the literal open
      {"SELECT 'a''b', \"@c\\\"\", @d", "SELECT 'a''b', \"@c\\\"\", ?", {"d"}},
      {"SELECT `@x``y`, @y FROM t", "SELECT `@x``y`, ? FROM t", {"y"}},
      {"SELECT @a # @b\n, @c", "SELECT ? # @b\n, ?", {"a", "c"}},
      {"SELECT @a -- @b\n, @c", "SELECT ? -- @b\n, ?", {"a", "c"}},
      {"SELECT 1--@b", "SELECT 1--?", {"b"}},  // "--" without a space is two minus signs
      {"SELECT /* @b */ @a, @a", "SELECT /* @b */ ?, ?", {"a", "a"}},  // one "?" per use
      {"SELECT @@session.sql_mode, x@y", "SELECT @@session.sql_mode, x@y", {}},
      {"SELECT '\\\\', @z", "SELECT '\\\\', ?", {"z"}},  // an escaped backslash ends before the quote
  };
  for (const Case& c : cases) {
    const std::vector<LexedStatement> statements = SplitMySqlStatements(c.sql);
    ASSERT_EQ(statements.size(), 1u) << c.sql;
    EXPECT_EQ(statements[0].Text, c.text) << c.sql;
    EXPECT_EQ(statements[0].Parameters, c.parameters) << c.sql;
  }
}

TEST(MySqlStatementLexerTest, SplitsAtTopLevelSemicolonsAndDropsEmptyStatements) {
  const std::vector<LexedStatement> statements =
      SplitMySqlStatements("INSERT INTO t VALUES (@a, ';'); ; -- note\n; SELECT `a;b` FROM t # ;\n;");
  ASSERT_EQ(statements.size(), 2u);
  EXPECT_EQ(statements[0].Text, "INSERT INTO t VALUES (?, ';')");
  EXPECT_EQ(statements[1].Text, " SELECT `a;b` FROM t # ;\n");
  EXPECT_TRUE(SplitMySqlStatements("  # only a comment\n").empty());
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Sql
