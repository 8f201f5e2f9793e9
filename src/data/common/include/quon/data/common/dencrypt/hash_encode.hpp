#pragma once

#include <string>
#include <string_view>

namespace Quon::Plenthor::DataAccess::Common::DEncrypt {

// Random values and their digests. Thread-safe.
class HashEncode {
 public:
  // Each digest byte is written in decimal followed by this separator.
  static constexpr std::string_view Separator = "O";

  // A random integer from 1 to 2^31 - 1 in decimal, from OpenSSL's
  // RAND_bytes. Throws Platform::Crypto::CryptoError when it has no entropy.
  static std::string GetRandomValue();

  // The SHA-512 digest of `Security`'s UTF-16LE bytes, each of the 64 bytes
  // in decimal followed by Separator.
  static std::string HashEncoding(std::string_view Security);

  // HashEncoding of a fresh GetRandomValue().
  static std::string GetSecurity();
};

}  // namespace Quon::Plenthor::DataAccess::Common::DEncrypt
