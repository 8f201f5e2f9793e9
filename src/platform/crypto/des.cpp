/*
 * Encrypts and decrypts with DES in CBC mode, on raw bytes or on a hexadecimal text form. The raw
 * methods check the key and IV lengths first and then hand over to Internal::RunCipher, whose last
 * argument picks the direction. The text methods derive one 8-character key from the key text, use
 * it as the IV too, and convert between bytes and digits around the raw methods.
 */
#include "quon/platform/crypto/des.hpp"

#include <stdexcept>

#include "cipher_context.hpp"
#include "quon/platform/crypto/crypto_error.hpp"
#include "quon/platform/crypto/digest.hpp"

namespace Quon::Plenthor::Platform::Crypto {
namespace {

void CheckBlockSized(std::string_view value, const char* what) {
  if (value.size() != 8) {
    throw std::invalid_argument(std::string("DES ") + what + " must be 8 bytes, got " + std::to_string(value.size()));
  }
}

// The first 8 lower-case hexadecimal digits of MD5(keyText), as ASCII bytes.
std::string TextKey(std::string_view keyText) { return ToHex(Md5(keyText)).substr(0, 8); }

// Gives 0 to 15 for a digit of either letter case and -1 for any other character, which
// DecryptHexText turns into an exception.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string Des::EncryptCbc(std::string_view key, std::string_view iv, std::string_view plain) {
  CheckBlockSized(key, "key");
  CheckBlockSized(iv, "IV");
  return Internal::RunCipher(Internal::BlockCipher::DesCbc, key, iv, plain, true);
}

std::string Des::DecryptCbc(std::string_view key, std::string_view iv, std::string_view cipher) {
  CheckBlockSized(key, "key");
  CheckBlockSized(iv, "IV");
  return Internal::RunCipher(Internal::BlockCipher::DesCbc, key, iv, cipher, false);
}

std::string Des::EncryptHexText(std::string_view plain, std::string_view keyText) {
  const std::string key = TextKey(keyText);
  return ToHex(EncryptCbc(key, key, plain), HexCase::Upper);
}

std::string Des::DecryptHexText(std::string_view hexText, std::string_view keyText) {
  if (hexText.size() % 2 != 0) throw CipherTextFormatError("DES ciphertext has an odd number of hexadecimal digits");
  std::string cipher(hexText.size() / 2, '\0');
  for (std::size_t i = 0; i < cipher.size(); ++i) {
    const int high = HexValue(hexText[2 * i]);
    const int low = HexValue(hexText[2 * i + 1]);
    if (high < 0 || low < 0) throw CipherTextFormatError("DES ciphertext holds a character that is no hexadecimal digit");
    // For "3C", high is 3 and low is 12, so the byte is 3 * 16 + 12 = 60 (0x3C).
    cipher[i] = static_cast<char>(high * 16 + low);
  }
  const std::string key = TextKey(keyText);
  return DecryptCbc(key, key, cipher);
}

}  // namespace Quon::Plenthor::Platform::Crypto
