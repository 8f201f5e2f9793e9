#pragma once

#include <string>
#include <string_view>

namespace Quon::Plenthor::Platform::Crypto {

// Single DES, kept only to read and write data in a legacy format: its key
// is 56 bits, and the text form below narrows it to an effective key of at
// most 32 bits (eight hexadecimal digits; DES also ignores the lowest bit of
// each key byte, which merges some digits, e.g. "0" and "1"). Nothing new
// should be protected with it.
// OpenSSL keeps DES in its legacy provider; this class loads that provider
// into a library context of its own, so the rest of the process keeps
// OpenSSL's default algorithm set. All operations are thread-safe and keep
// no key material between calls. No key is built in.
class Des {
 public:
  // DES in CBC mode with PKCS #7 padding. `key` and `iv` are exactly 8 bytes
  // (DES parity bits are ignored), else std::invalid_argument. The result is
  // 8 to 8 * (n / 8 + 1) bytes; an empty `plain` gives one block of padding.
  // Throws CryptoError when OpenSSL has no DES (legacy provider missing).
  static std::string EncryptCbc(std::string_view key, std::string_view iv, std::string_view plain);

  // Reverses EncryptCbc. Throws CryptoError when `cipher` is empty, not a
  // whole number of blocks or does not end in valid padding (usually a wrong
  // key); std::invalid_argument for a key or IV that is not 8 bytes.
  static std::string DecryptCbc(std::string_view key, std::string_view iv, std::string_view cipher);

  // The legacy text form: key and IV are both the ASCII bytes of the first 8
  // characters of the lower-case hexadecimal MD5 digest of the bytes of
  // `keyText` (so "key" gives "3c6e0b8a"); `plain` is taken as its bytes
  // (callers pass UTF-8); the ciphertext is written as two upper-case
  // hexadecimal digits per byte. Any `keyText` is accepted, "" included
  // (digest of zero bytes): deciding which key to use is the caller's.
  static std::string EncryptHexText(std::string_view plain, std::string_view keyText);

  // Reverses EncryptHexText and returns the plain bytes. The digits may be of
  // either case. Throws CipherTextFormatError for an odd number of characters
  // or a character that is no hexadecimal digit (before any decryption), and
  // CryptoError as DecryptCbc does.
  static std::string DecryptHexText(std::string_view hexText, std::string_view keyText);
};

}  // namespace Quon::Plenthor::Platform::Crypto
