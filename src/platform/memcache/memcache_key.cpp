#include "quon/platform/memcache/memcache_key.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace Quon::Plenthor::Platform::Memcache {
namespace {

bool IsKeyByte(unsigned char c) { return c >= 0x21 && c <= 0x7E; }

std::string Md5Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("MD5 digest failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(length * 2, '0');
  for (unsigned int i = 0; i < length; ++i) {
    text[2 * i] = kHex[digest[i] >> 4];
    text[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return text;
}

}  // namespace

std::string MemcacheKey::Normalize(std::string_view key) {
  const bool valid = !key.empty() && key.size() <= kMaxLength &&
                     std::all_of(key.begin(), key.end(), [](char c) { return IsKeyByte(static_cast<unsigned char>(c)); });
  if (valid) return std::string(key);
  return std::string(kHashPrefix) + Md5Hex(key);
}

}  // namespace Quon::Plenthor::Platform::Memcache
