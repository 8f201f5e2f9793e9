#pragma once

#include <string>
#include <string_view>

namespace Quon::Plenthor::Common::Crypto {

class MD5 {
 public:
  // The MD5 digest of the UTF-8 bytes of `plainText` as 32 lower-case
  // hexadecimal digits; "" for an empty text (not the digest of zero bytes).
  // Cache keys, static file names and stored password hashes all depend on
  // this exact form. Thread-safe.
  static std::string EncryptString(std::string_view plainText);
};

}  // namespace Quon::Plenthor::Common::Crypto
