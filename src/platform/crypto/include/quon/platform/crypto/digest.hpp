#pragma once

#include <string>
#include <string_view>

namespace Quon::Plenthor::Platform::Crypto {

enum class HexCase { Lower, Upper };

// The 16-byte MD5 digest (RFC 1321) of `data`. Throws CryptoError if OpenSSL
// refuses. Thread-safe.
std::string Md5(std::string_view data);

// Each byte of `bytes` as two hexadecimal digits, in order.
std::string ToHex(std::string_view bytes, HexCase letters = HexCase::Lower);

}  // namespace Quon::Plenthor::Platform::Crypto
