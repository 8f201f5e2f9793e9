#pragma once

#include "quon/platform/text/encoding.hpp"

#include <string>
#include <string_view>

namespace Quon::Plenthor::DataAccess::Common::DEncrypt {

// Triple DES texts of an old format (Platform::Crypto::TripleDes): ECB mode,
// the key is the MD5 digest of the key text, the plain text is UTF-8 (the
// system's default code page), the ciphertext Base64. No key is built in:
// the forms without a key take the configuration key DEncryptKey.
// Thread-safe.
class DEncrypt {
 public:
  static constexpr std::string_view KeySetting = "DEncryptKey";

  // Throws Platform::Config::ConfigError naming DEncryptKey when it is not set.
  static std::string Encrypt(std::string_view original);
  static std::string Decrypt(std::string_view original);

  static std::string Encrypt(std::string_view original, std::string_view key);
  // Throws Platform::Crypto::CipherTextFormatError for text that is not
  // Base64 and Platform::Crypto::CryptoError for a wrong key or altered text.
  static std::string Decrypt(std::string_view original, std::string_view key);
  // As Decrypt, the plain bytes read in `encoding` (result UTF-8).
  static std::string Decrypt(std::string_view encrypted, std::string_view key,
                             const Platform::Text::Encoding& encoding);

  // The 16-byte MD5 digest of `original`'s bytes.
  static std::string MakeMD5(std::string_view original);
};

}  // namespace Quon::Plenthor::DataAccess::Common::DEncrypt
