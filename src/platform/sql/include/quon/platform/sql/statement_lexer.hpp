#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::Platform::Sql {

// One statement of a batch with its `@name` placeholders rewritten to
// PostgreSQL's `$1`, `$2`, ...: `Parameters[i]` is the name (without "@")
// that `$i+1` stands for; a name used twice keeps one number.
struct LexedStatement {
  std::string Text;
  std::vector<std::string> Parameters;
};

// Splits `sql` at top-level ";" and rewrites `@name` placeholders ("@"
// followed by a letter or "_", then letters, digits and "_"). Nothing inside
// string literals ('...', E'...', $tag$...$tag$), quoted names ("..."),
// comments (-- and nested /* */) or after a "::" cast is touched. Statements
// that hold only white space and comments are dropped. An unterminated
// literal, quoted name or comment runs to the end of the text, where the
// server reports it.
std::vector<LexedStatement> SplitStatements(std::string_view sql);

}  // namespace Quon::Plenthor::Platform::Sql
