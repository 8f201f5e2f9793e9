#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Quon::Plenthor::DataAccess::Common::DEncrypt {

// RSA with keys as XML key texts (<RSAKeyValue> with Base64 <Modulus>,
// <Exponent> and, for a private key, <P> <Q> <DP> <DQ> <InverseQ> <D>).
// New keys have 2048 bits; encryption and signatures use PKCS #1 v1.5
// padding, digests and signatures SHA-256. Texts are encrypted as their
// UTF-16LE bytes; digests of texts are taken over their UTF-8 bytes.
// Failures (a key text that is not such XML, a ciphertext or signature that
// does not fit the key, a message too long for the key) throw
// Platform::Crypto::CryptoError. Thread-safe.
class RSACryption {
 public:
  static constexpr int KeyBits = 2048;

  // A new key pair: the full pair and its public part.
  static void RSAKey(std::string& xmlKeys, std::string& xmlPublicKey);

  // Base64 of the ciphertext of the UTF-16LE bytes of `text`, or of `bytes`.
  static std::string RSAEncrypt(std::string_view xmlPublicKey, std::string_view text);
  static std::string RSAEncryptBytes(std::string_view xmlPublicKey, std::string_view bytes);
  // Reverses RSAEncrypt (the text as UTF-8) or RSAEncryptBytes.
  static std::string RSADecrypt(std::string_view xmlPrivateKey, std::string_view base64);
  static std::string RSADecryptBytes(std::string_view xmlPrivateKey, std::string_view base64);

  // The SHA-256 digest of the text's bytes (raw, or Base64), or of a file's
  // content (throws std::runtime_error when it cannot be read).
  static std::string GetHash(std::string_view text);
  static std::string GetHashBase64(std::string_view text);
  static std::string GetFileHash(const std::filesystem::path& file);

  // The PKCS #1 v1.5 signature of a SHA-256 digest (raw bytes), raw or Base64.
  static std::string SignatureFormatter(std::string_view xmlPrivateKey, std::string_view hash);
  static std::string SignatureFormatterBase64(std::string_view xmlPrivateKey, std::string_view hash);
  // True when `signature` is the key's signature of `hash` (raw bytes, or
  // both Base64); false for any other signature.
  static bool SignatureDeformatter(std::string_view xmlPublicKey, std::string_view hash, std::string_view signature);
  static bool SignatureDeformatterBase64(std::string_view xmlPublicKey, std::string_view hashBase64,
                                         std::string_view signatureBase64);
};

}  // namespace Quon::Plenthor::DataAccess::Common::DEncrypt
