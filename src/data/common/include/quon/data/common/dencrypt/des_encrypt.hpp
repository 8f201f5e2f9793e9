#pragma once

#include <string>
#include <string_view>

namespace Quon::Plenthor::DataAccess::Common::DEncrypt {

// Single DES texts of an old format, the same cipher as the database
// helper's (Platform::Crypto::Des::EncryptHexText): CBC, PKCS #7, key and IV
// from the MD5 digest of the key text, UTF-8 plain text, ciphertext as two
// upper-case hexadecimal digits per byte. Only for reading and writing data
// of that format: its effective key is at most 32 bits. No key is built in:
// the forms without a key take the configuration key DESEncryptKey.
// Thread-safe.
class DESEncrypt {
 public:
  static constexpr std::string_view KeySetting = "DESEncryptKey";

  // Throws Platform::Config::ConfigError naming DESEncryptKey when it is not set.
  static std::string Encrypt(std::string_view Text);
  static std::string Decrypt(std::string_view Text);

  static std::string Encrypt(std::string_view Text, std::string_view sKey);
  // Throws Platform::Crypto::CipherTextFormatError for text that is not
  // hexadecimal digits in pairs, Platform::Crypto::CryptoError for a wrong key.
  static std::string Decrypt(std::string_view Text, std::string_view sKey);
};

// The configuration key `setting` as text; throws Platform::Config::ConfigError
// naming it when it is missing (an empty value is a key).
std::string RequiredKeySetting(std::string_view setting);

}  // namespace Quon::Plenthor::DataAccess::Common::DEncrypt
