#pragma once

#include <cstddef>
#include <string_view>

// Hexadecimal digits of percent-escapes; used inside this library only.
namespace Quon::Plenthor::Platform::Uri::Detail {

// The value of a hexadecimal digit of either case, or -1.
inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte of the escape at `i` of `text` ("%" and two hex digits), or -1.
inline int EscapeAt(std::string_view text, std::size_t i) {
  if (i + 2 >= text.size() || text[i] != '%') return -1;
  const int high = HexValue(text[i + 1]);
  const int low = HexValue(text[i + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

}  // namespace Quon::Plenthor::Platform::Uri::Detail
