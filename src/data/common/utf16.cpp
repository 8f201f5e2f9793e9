#include "utf16.hpp"

#include "quon/platform/text/text_util.hpp"

#include <cstdint>

namespace Quon::Plenthor::DataAccess::Common::Internal {

using Platform::Text::TextUtil;

std::string Utf8ToUtf16Le(std::string_view utf8) {
  std::string bytes;
  bytes.reserve(utf8.size() * 2);
  auto unit = [&](std::uint32_t u) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>((u >> 8) & 0xFF);
  };
  for (std::size_t at = 0; at < utf8.size();) {
    std::size_t length = 0;
    char32_t c = TextUtil::DecodeAt(utf8, at, length);
    at += length == 0 ? 1 : length;
    if (c > 0x10FFFF) c = 0xFFFD;  // an invalid byte
    if (c >= 0x10000) {
      c -= 0x10000;
      unit(0xD800 + (c >> 10));
      unit(0xDC00 + (c & 0x3FF));
    } else {
      unit(c);
    }
  }
  return bytes;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
  std::string text;
  auto unitAt = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    std::uint32_t u = unitAt(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size() && unitAt(i + 2) >= 0xDC00 && unitAt(i + 2) < 0xE000) {
      u = 0x10000 + ((u - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00);
      i += 2;
    } else if (u >= 0xD800 && u < 0xE000) {
      u = 0xFFFD;
    }
    TextUtil::AppendUtf8(text, static_cast<char32_t>(u));
  }
  if (i < bytes.size()) TextUtil::AppendUtf8(text, U'\xFFFD');
  return text;
}

}  // namespace Quon::Plenthor::DataAccess::Common::Internal
