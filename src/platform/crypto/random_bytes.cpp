/*
 * Fills a string with bytes from getrandom, asking again until the requested count is reached.
 */
#include "quon/platform/crypto/random_bytes.hpp"

#include <sys/random.h>

#include <cerrno>

#include "quon/platform/crypto/crypto_error.hpp"

namespace Quon::Plenthor::Platform::Crypto {

std::string RandomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t n = getrandom(bytes.data() + filled, count - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw CryptoError("the operating system's random source failed");
    }
    // One call may deliver fewer bytes than asked for, so the next one continues behind those
    // already filled.
    filled += static_cast<std::size_t>(n);
  }
  return bytes;
}

}  // namespace Quon::Plenthor::Platform::Crypto
