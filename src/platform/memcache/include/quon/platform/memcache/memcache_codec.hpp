#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Platform::Memcache {

// The one value form of every memcached entry the system reads or writes:
// bytes as they are, text as UTF-8 bytes, numbers and points in time (epoch
// seconds) as decimal text. No flags, no type tags: what one writer stores,
// every reader (and memcached's own tools) reads the same way.
class MemcacheCodec {
 public:
  // Decimal text with a leading "-" for negative numbers.
  static std::string EncodeNumber(std::int64_t number);

  // The number of a text written by EncodeNumber; nullopt for anything else
  // (blanks, signs other than one leading "-", overflow, empty text).
  static std::optional<std::int64_t> DecodeNumber(std::string_view text);

  // Seconds since the Unix epoch, as EncodeNumber writes them.
  static std::string EncodeTime(std::chrono::sys_seconds time);

  // The time of a text written by EncodeTime; nullopt for anything else.
  static std::optional<std::chrono::sys_seconds> DecodeTime(std::string_view text);

  // `bytes` when they are valid UTF-8 (no overlong forms, no surrogates);
  // nullopt otherwise.
  static std::optional<std::string> DecodeText(std::string bytes);
};

}  // namespace Quon::Plenthor::Platform::Memcache
