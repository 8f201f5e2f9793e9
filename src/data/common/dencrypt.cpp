#include "quon/data/common/dencrypt/dencrypt.hpp"

#include "quon/data/common/dencrypt/des_encrypt.hpp"
#include "quon/platform/crypto/crypto_error.hpp"
#include "quon/platform/crypto/triple_des.hpp"

#include <openssl/evp.h>

namespace Quon::Plenthor::DataAccess::Common::DEncrypt {

using Platform::Crypto::TripleDes;

std::string DEncrypt::Encrypt(std::string_view original) { return Encrypt(original, RequiredKeySetting(KeySetting)); }

std::string DEncrypt::Decrypt(std::string_view original) { return Decrypt(original, RequiredKeySetting(KeySetting)); }

std::string DEncrypt::Encrypt(std::string_view original, std::string_view key) {
  return TripleDes::EncryptBase64Text(original, key);
}

std::string DEncrypt::Decrypt(std::string_view original, std::string_view key) {
  return TripleDes::DecryptBase64Text(original, key);
}

std::string DEncrypt::Decrypt(std::string_view encrypted, std::string_view key,
                              const Platform::Text::Encoding& encoding) {
  return encoding.Decode(TripleDes::DecryptBase64Text(encrypted, key));
}

std::string DEncrypt::MakeMD5(std::string_view original) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(original.data(), original.size(), digest, &length, EVP_md5(), nullptr) != 1) {
    throw Platform::Crypto::CryptoError("MD5 digest failed");
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace Quon::Plenthor::DataAccess::Common::DEncrypt
