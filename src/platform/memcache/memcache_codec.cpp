/*
 * Turns numbers and times into decimal text for the cache and checks what comes back. Times are
 * whole seconds since the Unix epoch and share the number format. Decoding is strict: anything
 * malformed gives an empty optional instead of a partial value or an exception.
 */
#include "quon/platform/memcache/memcache_codec.hpp"

#include <charconv>

namespace Quon::Plenthor::Platform::Memcache {
namespace {

// Length of the UTF-8 sequence that starts at `text[i]`, 0 when it is not a
// well-formed one.
std::size_t SequenceLength(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // The narrowed ranges shut out overlong forms after E0 and F0, and code points above U+10FFFF
  // after F4. E2 82 AC has lead E2, so length 3, and both followers lie in 80 to BF: the result is
  // 3.
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the followers are read; a text that ends after E2 82 gives 0 here.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string MemcacheCodec::EncodeNumber(std::int64_t number) { return std::to_string(number); }

std::optional<std::int64_t> MemcacheCodec::DecodeNumber(std::string_view text) {
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int64_t number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be consumed: "12x" stops at the x and is refused, as is a number too large
  // for 64 bits.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

std::string MemcacheCodec::EncodeTime(std::chrono::sys_seconds time) {
  return EncodeNumber(time.time_since_epoch().count());
}

std::optional<std::chrono::sys_seconds> MemcacheCodec::DecodeTime(std::string_view text) {
  const auto seconds = DecodeNumber(text);
  if (!seconds) return std::nullopt;
  return std::chrono::sys_seconds(std::chrono::seconds(*seconds));
}

std::optional<std::string> MemcacheCodec::DecodeText(std::string bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = SequenceLength(bytes, i);
    if (length == 0) return std::nullopt;
    i += length;
  }
  // Reached when each sequence was well formed; empty text passes too.
  return bytes;
}

}  // namespace Quon::Plenthor::Platform::Memcache
