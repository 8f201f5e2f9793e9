#pragma once

#include <string>
#include <string_view>

namespace Quon::Plenthor::Platform::Crypto {

// Stored password hashes. New hashes are yescrypt ("$y$…", libxcrypt's
// default cost, a fresh random salt each). Verify also accepts the legacy
// form: 32 hexadecimal digits of the MD5 of the UTF-8 password (either letter
// case), compared in constant time. Thread-safe.
class PasswordHash {
 public:
  // A new yescrypt hash of `password`. Throws CryptoError when libxcrypt
  // refuses (no random salt, or a password holding a NUL byte).
  static std::string Hash(std::string_view password);

  // Whether `password` matches `stored`. An empty password, an empty stored
  // hash and a stored text that is neither form never match; nothing throws.
  static bool Verify(std::string_view password, std::string_view stored);

  // True when `stored` is not a yescrypt hash (legacy MD5, or anything else):
  // after a successful Verify the caller stores Hash(password) instead.
  static bool NeedsRehash(std::string_view stored);
};

}  // namespace Quon::Plenthor::Platform::Crypto
