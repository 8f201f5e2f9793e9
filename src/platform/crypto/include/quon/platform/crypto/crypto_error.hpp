#pragma once

#include "quon/platform/core/error.hpp"

#include <string>

namespace Quon::Plenthor::Platform::Crypto {

// A cipher operation failed: OpenSSL refused a step, or a ciphertext does not
// decrypt (wrong key, truncated or altered bytes, bad padding).
class CryptoError : public Platform::Error {
 public:
  using Platform::Error::Error;
};

// A ciphertext text is not in its expected form (hexadecimal digits in pairs,
// or Base64) and was not decrypted at all.
class CipherTextFormatError : public CryptoError {
 public:
  using CryptoError::CryptoError;
};

}  // namespace Quon::Plenthor::Platform::Crypto
