#pragma once

#include "quon/platform/sql/statement_lexer.hpp"

#include <string_view>
#include <vector>

namespace Quon::Plenthor::Platform::Sql {

// Splits MySQL / MariaDB text at top-level ";" and rewrites each `@name`
// placeholder ("@" followed by a letter or "_", then letters, digits and
// "_", not preceded by a name character) to "?". `Parameters[i]` names the
// i-th "?", so a name used twice appears twice. Untouched: system variables
// (`@@name`, `@@session.name`), an "@" that starts no name, and everything
// inside string literals ('...' and "...", with backslash escapes and
// doubled quotes), backtick-quoted names, and comments (`#` and "-- " to the
// end of the line, `/* ... */`). Statements that hold only white space and
// comments are dropped. An unterminated literal, name or comment runs to the
// end of the text, where the server reports it.
std::vector<LexedStatement> SplitMySqlStatements(std::string_view sql);

}  // namespace Quon::Plenthor::Platform::Sql
