#pragma once

#include <cstddef>
#include <string>

namespace Quon::Plenthor::Platform::Crypto {

// `count` bytes from the operating system's random source (getrandom).
// Throws CryptoError when the source fails. Thread-safe.
std::string RandomBytes(std::size_t count);

}  // namespace Quon::Plenthor::Platform::Crypto
