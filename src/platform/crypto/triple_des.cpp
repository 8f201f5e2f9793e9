/*
 * Encrypts and decrypts with Triple DES in ECB mode, on raw bytes or on Base64 text. The raw
 * methods let the key length choose the cipher and pass an empty IV to Internal::RunCipher. The
 * text methods use the MD5 digest of the key text as the key, whose 16 bytes select the two-key
 * cipher, and put Base64Encode or Base64Decode around the raw methods.
 */
#include "quon/platform/crypto/triple_des.hpp"

#include <algorithm>
#include <stdexcept>

#include "cipher_context.hpp"
#include "quon/platform/crypto/crypto_error.hpp"

namespace Quon::Plenthor::Platform::Crypto {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

Internal::BlockCipher CipherForKey(std::string_view key) {
  if (key.size() == 16) return Internal::BlockCipher::DesEdeEcb;
  if (key.size() == 24) return Internal::BlockCipher::DesEde3Ecb;
  throw std::invalid_argument("Triple DES key must be 16 or 24 bytes, got " + std::to_string(key.size()));
}

std::string Base64Encode(std::string_view data) {
  std::string text;
  // Each started group of 3 bytes takes 4 characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
  text.reserve((data.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < data.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, data.size() - i);
    // Packs up to 3 bytes into 24 bits and reads them back as four 6-bit digits. The single byte
    // "M" (77) gives the digits 19 and 16, then two padding signs: "TQ==".
    unsigned value = static_cast<unsigned char>(data[i]) << 16;
    if (n > 1) value |= static_cast<unsigned char>(data[i + 1]) << 8;
    if (n > 2) value |= static_cast<unsigned char>(data[i + 2]);
    text += kAlphabet[(value >> 18) & 63];
    text += kAlphabet[(value >> 12) & 63];
    text += n > 1 ? kAlphabet[(value >> 6) & 63] : '=';
    text += n > 2 ? kAlphabet[value & 63] : '=';
  }
  return text;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) throw CipherTextFormatError("Triple DES ciphertext is not Base64 (length)");
  std::size_t padding = 0;
  // The size is a multiple of 4 and not 0 here, so size - 2 is in range.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  std::string data;
  data.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    unsigned value = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      // Only the '=' signs counted at the very end pass as padding. Anywhere else Base64Value
      // returns -1 for them and the text is refused.
      const bool pad = last && j >= 4 - padding;
      const int digit = pad ? 0 : Base64Value(text[i + j]);
      if (digit < 0) throw CipherTextFormatError("Triple DES ciphertext is not Base64 (character)");
      value = value << 6 | static_cast<unsigned>(digit);
    }
    data += static_cast<char>(value >> 16);
    // Padding drops the bytes that were never there: "TQ==" has padding 2 and yields just the
    // first byte, 77.
    if (!last || padding < 2) data += static_cast<char>((value >> 8) & 0xFF);
    if (!last || padding < 1) data += static_cast<char>(value & 0xFF);
  }
  return data;
}

}  // namespace

std::string TripleDes::EncryptEcb(std::string_view key, std::string_view plain) {
  return Internal::RunCipher(CipherForKey(key), key, {}, plain, true);
}

std::string TripleDes::DecryptEcb(std::string_view key, std::string_view cipher) {
  return Internal::RunCipher(CipherForKey(key), key, {}, cipher, false);
}

std::string TripleDes::EncryptBase64Text(std::string_view plain, std::string_view keyText) {
  return Base64Encode(EncryptEcb(Internal::Md5Digest(keyText), plain));
}

std::string TripleDes::DecryptBase64Text(std::string_view base64Text, std::string_view keyText) {
  const std::string cipher = Base64Decode(base64Text);
  return DecryptEcb(Internal::Md5Digest(keyText), cipher);
}

}  // namespace Quon::Plenthor::Platform::Crypto
