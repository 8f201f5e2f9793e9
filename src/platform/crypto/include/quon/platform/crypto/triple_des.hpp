#pragma once

#include <string>
#include <string_view>

namespace Quon::Plenthor::Platform::Crypto {

// Triple DES (EDE), kept to read and write data in an old format. OpenSSL
// serves it from its default provider, in the same private library context
// as Des. All operations are thread-safe and keep no key material between
// calls. No key is built in.
class TripleDes {
 public:
  // Triple DES in ECB mode with PKCS #7 padding. `key` is 16 bytes (keying
  // option 2: K1 K2, K3 = K1) or 24 bytes (K1 K2 K3), else
  // std::invalid_argument. Equal 8-byte blocks of `plain` give equal blocks
  // of output (ECB): the format has no IV.
  static std::string EncryptEcb(std::string_view key, std::string_view plain);

  // Reverses EncryptEcb. Throws CryptoError when `cipher` is empty, not a
  // whole number of 8-byte blocks or does not end in valid padding (usually a
  // wrong key); std::invalid_argument for a bad key length.
  static std::string DecryptEcb(std::string_view key, std::string_view cipher);

  // The legacy text form: the key is the 16-byte MD5 digest of the bytes of
  // `keyText` (two-key Triple DES); `plain` is taken as its bytes (callers
  // pass UTF-8 or bytes in the encoding they chose); the ciphertext is
  // standard Base64 (RFC 4648 alphabet with "+" and "/", "=" padding, no line
  // breaks). Any `keyText` is accepted, "" included.
  static std::string EncryptBase64Text(std::string_view plain, std::string_view keyText);

  // Reverses EncryptBase64Text and returns the plain bytes. Throws
  // CipherTextFormatError when `base64Text` is not Base64 of that form
  // (length not a multiple of 4, a character outside the alphabet, misplaced
  // padding), and CryptoError as DecryptEcb does.
  static std::string DecryptBase64Text(std::string_view base64Text, std::string_view keyText);
};

}  // namespace Quon::Plenthor::Platform::Crypto
