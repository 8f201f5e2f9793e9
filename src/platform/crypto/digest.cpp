/*
 * Computes MD5 digests through Internal::Md5Digest and spells bytes as hexadecimal text.
 */
#include "quon/platform/crypto/digest.hpp"

#include "cipher_context.hpp"

namespace Quon::Plenthor::Platform::Crypto {

std::string Md5(std::string_view data) { return Internal::Md5Digest(data); }

std::string ToHex(std::string_view bytes, HexCase letters) {
  const char* digits = letters == HexCase::Lower ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string text(bytes.size() * 2, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Where char is signed, a byte of 0x80 or more is negative, and its shifted value would index
    // in front of the digit table.
    const auto byte = static_cast<unsigned char>(bytes[i]);
    text[2 * i] = digits[byte >> 4];
    text[2 * i + 1] = digits[byte & 0x0F];
  }
  return text;
}

}  // namespace Quon::Plenthor::Platform::Crypto
