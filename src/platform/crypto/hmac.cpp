/*
 * Computes an HMAC-SHA256 with OpenSSL's one-shot call and compares byte strings without stopping
 * at the first difference.
 */
#include "quon/platform/crypto/hmac.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "quon/platform/crypto/crypto_error.hpp"

namespace Quon::Plenthor::Platform::Crypto {

std::string HmacSha256(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // An empty view may hold a null pointer, and HMAC does not take a null key as an empty one.
  // Empty input therefore points at this byte, with length 0.
  static const unsigned char kEmpty = 0;
  const void* keyBytes = key.empty() ? static_cast<const void*>(&kEmpty) : key.data();
  const auto* dataBytes = data.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(data.data());
  if (HMAC(EVP_sha256(), keyBytes, static_cast<int>(key.size()), dataBytes, data.size(), out, &length) == nullptr) {
    throw CryptoError("HMAC-SHA256 failed");
  }
  return std::string(reinterpret_cast<const char*>(out), length);
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace Quon::Plenthor::Platform::Crypto
