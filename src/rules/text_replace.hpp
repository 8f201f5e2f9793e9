#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Quon::Plenthor::RulesEngine {

// The first occurrence of `word` in `text` at or after `from`, compared byte
// for byte; npos when there is none. An empty word is found at `from` (when
// `from` is not past the end). Tests thirty-two (with AVX2) or sixteen
// (with SSE2) starts at a time for the word's first and last bytes, then
// looks for its rarest byte with memchr, where std::string_view::find stops
// at every occurrence of the word's first byte ("<" in a page).
std::size_t FindOrdinal(std::string_view text, std::string_view word, std::size_t from = 0);

// `text` with every occurrence of `from`, found left to right without
// overlap and compared byte for byte, replaced by `to`. An empty `from`
// finds nothing: `text` comes back unchanged.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace Quon::Plenthor::RulesEngine
