#pragma once

#include <string>
#include <string_view>

namespace Quon::Plenthor::Platform::Memcache {

// Turns any text into a key that memcached accepts.
class MemcacheKey {
 public:
  // Longest key memcached accepts.
  static constexpr std::size_t kMaxLength = 250;

  // Prefix of a hashed key.
  static constexpr std::string_view kHashPrefix = "QuonMd5_";

  // `key` itself when it is 1 to 250 bytes of printable ASCII without space
  // (0x21..0x7E); otherwise kHashPrefix + the lower-case MD5 hex of its bytes
  // (over-long keys, spaces, control bytes, non-ASCII bytes, the empty key).
  // Deterministic, so every reader and writer finds the same item.
  static std::string Normalize(std::string_view key);
};

}  // namespace Quon::Plenthor::Platform::Memcache
