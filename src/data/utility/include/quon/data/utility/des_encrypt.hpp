#pragma once

#include <string>
#include <string_view>

namespace Quon::Plenthor::DataAccess::Utility {

// The DES text cipher of a legacy format; nothing new should be protected
// with it: its effective key is at most 32 bits (eight hexadecimal digits
// of the key's MD5 digest). DES in CBC mode with PKCS #7 padding; key and
// IV are both the ASCII bytes of the first 8 characters of the lower-case
// hexadecimal MD5 digest of the key text; texts are UTF-8; the ciphertext
// is two upper-case hexadecimal digits per byte. The same cipher as the
// common library's DESEncrypt (one implementation, Platform::Crypto::Des).
// Thread-safe.
class DESEncrypt {
 public:
  // The configuration key of the default key text of the forms without sKey.
  static constexpr std::string_view KeySetting = "DESEncryptKey";

  // Encrypts with the key text from the DESEncryptKey setting. There is no
  // built-in key: without a configuration or the setting, throws
  // Platform::Config::ConfigError naming DESEncryptKey.
  static std::string Encrypt(std::string_view Text);
  // Encrypts `Text` with the key text `sKey` ("" included).
  static std::string Encrypt(std::string_view Text, std::string_view sKey);

  // Reverses Encrypt with the DESEncryptKey setting (ConfigError as there).
  static std::string Decrypt(std::string_view Text);
  // Reverses Encrypt(Text, sKey); the digits may be of either case. Throws
  // FormatError for an odd number of characters or one that is no
  // hexadecimal digit, and Platform::Crypto::CryptoError when the bytes do
  // not decrypt with this key (bad padding).
  static std::string Decrypt(std::string_view Text, std::string_view sKey);
};

}  // namespace Quon::Plenthor::DataAccess::Utility
