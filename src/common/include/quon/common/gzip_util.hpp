#pragma once

#include <string>
#include <string_view>

namespace Quon::Plenthor::Common::Utilities {

// gzip (RFC 1952) of byte strings. Thread-safe.
class GZipUtil {
 public:
  // One gzip member holding `data`.
  static std::string Compress(std::string_view data);

  // The bytes of the gzip member `data`, read 4096 bytes at a time. Throws
  // std::runtime_error for anything that is not exactly one whole, intact
  // member (bad header, corrupt stream, bad CRC or length, truncation,
  // trailing bytes); no partial result is returned.
  static std::string Decompress(std::string_view data);
};

}  // namespace Quon::Plenthor::Common::Utilities
