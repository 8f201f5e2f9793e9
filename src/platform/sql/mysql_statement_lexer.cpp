#include "quon/platform/sql/mysql_statement_lexer.hpp"

#include <string>

namespace Quon::Plenthor::Platform::Sql {
namespace {

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

class MySqlLexer {
 public:
  explicit MySqlLexer(std::string_view sql) : sql_(sql) {}

  std::vector<LexedStatement> Run() {
    while (pos_ < sql_.size()) Step();
    Finish();
    return std::move(statements_);
  }

 private:
  void Step() {
    const char c = sql_[pos_];
    if (c == ';') {
      ++pos_;
      Finish();
      return;
    }
    if (c == '\'' || c == '"') return CopyQuoted(c, true);
    if (c == '`') return CopyQuoted(c, false);
    if (c == '#') return CopyLineComment();
    // "--" starts a comment only when white space (or the end) follows.
    if (c == '-' && Peek(1) == '-' && (Peek(2) == '\0' || IsSpace(Peek(2)))) return CopyLineComment();
    if (c == '/' && Peek(1) == '*') return CopyBlockComment();
    if (c == '@' && Peek(1) == '@') return CopySystemVariable();
    if (c == '@' && IsNameStart(Peek(1)) && !PrecededByNameChar()) return RewritePlaceholder();
    if (IsNameChar(c)) return CopyWord();
    if (!IsSpace(c)) meaningful_ = true;
    current_.Text.push_back(c);
    ++pos_;
  }

  char Peek(std::size_t ahead) const { return pos_ + ahead < sql_.size() ? sql_[pos_ + ahead] : '\0'; }

  bool PrecededByNameChar() const { return pos_ > 0 && IsNameChar(sql_[pos_ - 1]); }

  void CopyWord() {
    const std::size_t start = pos_;
    while (pos_ < sql_.size() && IsNameChar(sql_[pos_])) ++pos_;
    current_.Text.append(sql_.substr(start, pos_ - start));
    meaningful_ = true;
  }

  void CopyQuoted(char quote, bool backslashEscapes) {
    const std::size_t start = pos_++;
    while (pos_ < sql_.size()) {
      const char c = sql_[pos_++];
      if (backslashEscapes && c == '\\') {
        if (pos_ < sql_.size()) ++pos_;
      } else if (c == quote) {
        if (pos_ < sql_.size() && sql_[pos_] == quote) {
          ++pos_;  // doubled quote
        } else {
          break;
        }
      }
    }
    current_.Text.append(sql_.substr(start, pos_ - start));
    meaningful_ = true;
  }

  void CopyLineComment() {
    const std::size_t start = pos_;
    const std::size_t end = sql_.find('\n', pos_);
    pos_ = end == std::string_view::npos ? sql_.size() : end;
    current_.Text.append(sql_.substr(start, pos_ - start));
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

  void Finish() {
    if (meaningful_) statements_.push_back(std::move(current_));
    current_ = LexedStatement{};
    meaningful_ = false;
  }

  std::string_view sql_;
  std::size_t pos_ = 0;
  LexedStatement current_;
  bool meaningful_ = false;
  std::vector<LexedStatement> statements_;
};

}  // namespace

std::vector<LexedStatement> SplitMySqlStatements(std::string_view sql) { return MySqlLexer(sql).Run(); }

}  // namespace Quon::Plenthor::Platform::Sql
