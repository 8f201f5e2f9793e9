#pragma once

// What the PostgreSQL and MySQL statement lexers share: splitting at ";",
// copying words, quoted text and line comments. Internal.

#include "quon/platform/sql/statement_lexer.hpp"

#include <string_view>
#include <vector>

namespace Quon::Plenthor::Platform::Sql::Internal {

inline bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

class LexerBase {
 public:
  explicit LexerBase(std::string_view sql) : sql_(sql) {}
  virtual ~LexerBase() = default;

  std::vector<LexedStatement> Run() {
    while (pos_ < sql_.size()) {
      if (sql_[pos_] == ';') {
        ++pos_;
        Finish();
      } else {
        Step();
      }
    }
    Finish();
    return std::move(statements_);
  }

 protected:
  // Consumes at least one character at pos_, which is not a ";".
  virtual void Step() = 0;

  // Copies the character at pos_; anything but white space makes the
  // statement worth keeping.
  void CopyChar() {
    const char c = sql_[pos_++];
    if (!IsSpace(c)) meaningful_ = true;
    current_.Text.push_back(c);
  }

  char Peek(std::size_t ahead) const { return pos_ + ahead < sql_.size() ? sql_[pos_ + ahead] : '\0'; }

  bool PrecededByNameChar() const { return pos_ > 0 && IsNameChar(sql_[pos_ - 1]); }

  void CopyWord() {
    const std::size_t start = pos_;
    while (pos_ < sql_.size() && IsNameChar(sql_[pos_])) ++pos_;
    current_.Text.append(sql_.substr(start, pos_ - start));
    meaningful_ = true;
  }

  // A quoted literal or name; a doubled quote stays inside it.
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

  // Ends the current statement at a top-level ";" (or the end).
  void Finish() {
    if (meaningful_) statements_.push_back(std::move(current_));
    current_ = LexedStatement{};
    meaningful_ = false;
  }

  std::string_view sql_;
  std::size_t pos_ = 0;
  LexedStatement current_;
  bool meaningful_ = false;

 private:
  std::vector<LexedStatement> statements_;
};

}  // namespace Quon::Plenthor::Platform::Sql::Internal
