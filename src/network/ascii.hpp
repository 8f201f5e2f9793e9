#pragma once

#include <string>
#include <string_view>

namespace Quon::Plenthor::Network::Detail {

// ASCII-only helpers for protocol text (header names, media types, codings).
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);
std::string ToLowerAscii(std::string_view text);
// Without leading and trailing spaces and tabs.
std::string_view TrimBlanks(std::string_view text);

}  // namespace Quon::Plenthor::Network::Detail
