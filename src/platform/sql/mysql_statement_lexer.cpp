#include "quon/platform/sql/mysql_statement_lexer.hpp"

#include "lexer_base.hpp"

#include <string>

namespace Quon::Plenthor::Platform::Sql {
namespace {

using namespace Internal;

class MySqlLexer final : public LexerBase {
 public:
  using LexerBase::LexerBase;

 private:
  void Step() override {
    const char c = sql_[pos_];
    if (c == '\'' || c == '"') return CopyQuoted(c, true);
    if (c == '`') return CopyQuoted(c, false);
    if (c == '#') return CopyLineComment();
    // "--" starts a comment only when white space (or the end) follows.
    if (c == '-' && Peek(1) == '-' && (Peek(2) == '\0' || IsSpace(Peek(2)))) return CopyLineComment();
    if (c == '/' && Peek(1) == '*') return CopyBlockComment();
    if (c == '@' && Peek(1) == '@') return CopySystemVariable();
    if (c == '@' && IsNameStart(Peek(1)) && !PrecededByNameChar()) return RewritePlaceholder();
    if (IsNameChar(c)) return CopyWord();
    CopyChar();
  }

  void CopyBlockComment() {
    const std::size_t start = pos_;
    const std::size_t end = sql_.find("*/", pos_ + 2);
    pos_ = end == std::string_view::npos ? sql_.size() : end + 2;
    current_.Text.append(sql_.substr(start, pos_ - start));
  }

  // "@@version", "@@session.sql_mode": copied with its name and dots.
  void CopySystemVariable() {
    const std::size_t start = pos_;
    pos_ += 2;
    while (pos_ < sql_.size() && (IsNameChar(sql_[pos_]) || sql_[pos_] == '.')) ++pos_;
    current_.Text.append(sql_.substr(start, pos_ - start));
    meaningful_ = true;
  }

  void RewritePlaceholder() {
    const std::size_t start = ++pos_;
    while (pos_ < sql_.size() && IsNameChar(sql_[pos_])) ++pos_;
    current_.Parameters.emplace_back(sql_.substr(start, pos_ - start));
    current_.Text.push_back('?');
    meaningful_ = true;
  }
};

}  // namespace

std::vector<LexedStatement> SplitMySqlStatements(std::string_view sql) { return MySqlLexer(sql).Run(); }

}  // namespace Quon::Plenthor::Platform::Sql
