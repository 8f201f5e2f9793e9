#include "quon/data/common/dencrypt/hash_encode.hpp"

#include "quon/platform/crypto/crypto_error.hpp"
#include "quon/platform/text/encoding.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>

namespace Quon::Plenthor::DataAccess::Common::DEncrypt {

std::string HashEncode::GetRandomValue() {
  std::uint32_t value = 0;
  while (value == 0) {
    unsigned char bytes[4];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw Platform::Crypto::CryptoError("no random bytes available");
    value = (static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
             static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3]) &
            0x7FFFFFFFu;
  }
  return std::to_string(value);
}

std::string HashEncode::HashEncoding(std::string_view Security) {
  const std::string bytes = Platform::Text::Encoding::Find("utf-16le")->Encode(Security);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha512(), nullptr) != 1) {
    throw Platform::Crypto::CryptoError("SHA-512 digest failed");
  }
  std::string text;
  for (unsigned int i = 0; i < length; ++i) text += std::to_string(digest[i]) + std::string(Separator);
  return text;
}

std::string HashEncode::GetSecurity() { return HashEncoding(GetRandomValue()); }

}  // namespace Quon::Plenthor::DataAccess::Common::DEncrypt
