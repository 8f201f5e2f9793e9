/*
 * Compresses test data in memory with zlib, the window bits alone choosing between gzip, zlib and
 * raw deflate.
 */
#pragma once

#include <zlib.h>

#include <string>

namespace Quon::Plenthor::Network::Testing {

// `data` compressed by zlib: windowBits 31 gzip, 15 zlib-wrapped deflate,
// -15 raw deflate.
inline std::string Compress(const std::string& data, int windowBits) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // The bound depends on the wrapper chosen above, so it is asked for after the init. With that
  // much room one Z_FINISH call completes the stream, and total_out trims the rest.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::string Gzip(const std::string& data) { return Compress(data, 31); }

}  // namespace Quon::Plenthor::Network::Testing
