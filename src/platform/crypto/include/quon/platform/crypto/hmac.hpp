#pragma once

#include <string>
#include <string_view>

namespace Quon::Plenthor::Platform::Crypto {

// The 32-byte HMAC-SHA256 (RFC 2104, FIPS 180-4) of `data` under `key`; any
// key length. Throws CryptoError if OpenSSL refuses. Thread-safe.
std::string HmacSha256(std::string_view key, std::string_view data);

// Whether `a` and `b` hold the same bytes. The time taken depends only on
// the lengths, never on where the texts differ: for secrets, tokens and
// digests that an attacker may probe.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace Quon::Plenthor::Platform::Crypto
