/*
 * Makes any key fit for memcached: usable ones pass unchanged, others become a prefix and a hex
 * MD5 digest.
 */
#include "quon/platform/memcache/memcache_key.hpp"

#include "quon/platform/crypto/digest.hpp"

#include <algorithm>

namespace Quon::Plenthor::Platform::Memcache {
namespace {

// Excludes spaces and control characters, which separate fields and lines in memcached's text
// protocol.
bool IsKeyByte(unsigned char c) { return c >= 0x21 && c <= 0x7E; }

}  // namespace

std::string MemcacheKey::Normalize(std::string_view key) {
  const bool valid = !key.empty() && key.size() <= kMaxLength &&
                     std::all_of(key.begin(), key.end(), [](char c) { return IsKeyByte(static_cast<unsigned char>(c)); });
  if (valid) return std::string(key);
  return std::string(kHashPrefix) + Crypto::ToHex(Crypto::Md5(key));
}

}  // namespace Quon::Plenthor::Platform::Memcache
