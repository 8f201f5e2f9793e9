#include "quon/common/md5.hpp"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace Quon::Plenthor::Common::Crypto {

std::string MD5::EncryptString(std::string_view plainText) {
  if (plainText.empty()) return {};

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(plainText.data(), plainText.size(), digest, &length, EVP_md5(), nullptr) != 1) {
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

}  // namespace Quon::Plenthor::Common::Crypto
