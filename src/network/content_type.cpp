#include "content_type.hpp"

#include "quon/platform/core/ascii.hpp"

#include <utility>

namespace Quon::Plenthor::Network::Detail {
namespace {

using Platform::Ascii::EqualsIgnoreCase;
using Platform::Ascii::TrimBlanks;

// Splits at ";" outside double-quoted strings (a quoted value may hold ";").
template <typename Visit>
void ForEachParameter(std::string_view text, Visit visit) {
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || (!quoted && text[i] == ';')) {
      visit(text.substr(start, i - start));
      start = i + 1;
    } else if (text[i] == '"') {
      quoted = !quoted;
    } else if (quoted && text[i] == '\\') {
      ++i;
    }
  }
}

}  // namespace

std::string CharsetParameter(std::string_view contentType) {
  std::string charset;
  bool first = true;
  ForEachParameter(contentType, [&](std::string_view piece) {
    if (std::exchange(first, false) || !charset.empty()) return;  // the media type itself; first charset wins
    const auto equals = piece.find('=');
    if (equals == std::string_view::npos) return;
    if (!EqualsIgnoreCase(TrimBlanks(piece.substr(0, equals)), "charset")) return;
    std::string_view value = TrimBlanks(piece.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    charset = TrimBlanks(value);
  });
  return charset;
}

}  // namespace Quon::Plenthor::Network::Detail
