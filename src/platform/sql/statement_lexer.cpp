/*
 * Splits SQL text into statements and turns @name placeholders into PostgreSQL's numbered $1, $2
 * form. Each Step looks at the character at pos_, copies or rewrites one token into current_ and
 * moves pos_ past it. Quoted text and comments are consumed whole, so an @ inside them is never
 * taken for a placeholder.
 */
#include "quon/platform/sql/statement_lexer.hpp"

#include "lexer_base.hpp"

#include <algorithm>

namespace Quon::Plenthor::Platform::Sql {
namespace {

using namespace Internal;

class Lexer final : public LexerBase {
 public:
  using LexerBase::LexerBase;

 private:
  // An @ counts only before a name and not after a name character, so "a@b" and the operator "@>"
  // stay as written.
  void Step() override {
    const char c = sql_[pos_];
    if (c == '\'') return CopyQuoted('\'', PrecededByEscapePrefix());
    if (c == '"') return CopyQuoted('"', false);
    if (c == '-' && Peek(1) == '-') return CopyLineComment();
    if (c == '/' && Peek(1) == '*') return CopyBlockComment();
    if (c == '$' && TryCopyDollarQuoted()) return;
    if (c == ':' && Peek(1) == ':') return CopyCast();
    if (c == '@' && IsNameStart(Peek(1)) && !PrecededByNameChar()) return RewritePlaceholder();
    if (IsNameChar(c)) return CopyWord();
    CopyChar();
  }

  // E'...' (or e'...') takes backslash escapes; the E must start a word.
  bool PrecededByEscapePrefix() const {
    // In TYPE'x' the E follows a P, so it ends a word and backslashes stay ordinary.
    if (pos_ == 0 || (sql_[pos_ - 1] != 'E' && sql_[pos_ - 1] != 'e')) return false;
    return pos_ == 1 || !IsNameChar(sql_[pos_ - 2]);
  }

  void CopyBlockComment() {
    const std::size_t start = pos_;
    pos_ += 2;
    int depth = 1;
    while (pos_ < sql_.size() && depth > 0) {
      if (sql_[pos_] == '/' && Peek(1) == '*') {
        ++depth;
        pos_ += 2;
      } else if (sql_[pos_] == '*' && Peek(1) == '/') {
        --depth;
        pos_ += 2;
      } else {
        ++pos_;
      }
    }
    current_.Text.append(sql_.substr(start, pos_ - start));
  }

  // $tag$ ... $tag$ with an empty tag or one of name characters that does
  // not start with a digit; "$1" is a positional parameter, not a quote.
  bool TryCopyDollarQuoted() {
    // PostgreSQL identifiers may contain $, so a$b$ opens no quote.
    if (PrecededByNameChar()) return false;
    std::size_t end = pos_ + 1;
    if (end < sql_.size() && IsNameStart(sql_[end])) {
      while (end < sql_.size() && IsNameChar(sql_[end])) ++end;
    }
    if (end >= sql_.size() || sql_[end] != '$') return false;
    const std::string_view tag = sql_.substr(pos_, end - pos_ + 1);
    // Only the same tag closes: within $a$ ... $a$, a $b$ is content. Without a closing tag the
    // rest of the text belongs to the quote.
    const std::size_t close = sql_.find(tag, end + 1);
    const std::size_t stop = close == std::string_view::npos ? sql_.size() : close + tag.size();
    current_.Text.append(sql_.substr(pos_, stop - pos_));
    pos_ = stop;
    meaningful_ = true;
    return true;
  }

  // "::type" is copied with the type name that follows.
  void CopyCast() {
    current_.Text.append("::");
    pos_ += 2;
    while (pos_ < sql_.size() && IsSpace(sql_[pos_])) current_.Text.push_back(sql_[pos_++]);
    if (pos_ < sql_.size() && IsNameChar(sql_[pos_])) CopyWord();
    meaningful_ = true;
  }

  // Numbers follow first appearance in the statement, and a repeated name reuses its number: "@x,
  // @y, @x" becomes "$1, $2, $1" with Parameters x, y.
  void RewritePlaceholder() {
    const std::size_t start = ++pos_;
    while (pos_ < sql_.size() && IsNameChar(sql_[pos_])) ++pos_;
    const std::string name(sql_.substr(start, pos_ - start));
    auto& names = current_.Parameters;
    auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) it = names.insert(names.end(), name);
    current_.Text += "$" + std::to_string(it - names.begin() + 1);
    meaningful_ = true;
  }
};

}  // namespace

std::vector<LexedStatement> SplitStatements(std::string_view sql) { return Lexer(sql).Run(); }

}  // namespace Quon::Plenthor::Platform::Sql
