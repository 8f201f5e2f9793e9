#include "quon/platform/compression/inflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace Quon::Plenthor::Platform::Compression {
namespace {

// A zlib stream header: compression method 8, a window of at most 32 KiB and
// a check value that makes CMF*256 + FLG a multiple of 31 (RFC 1950).
bool HasZlibHeader(std::string_view data) {
  if (data.size() < 2) return false;
  const auto cmf = static_cast<unsigned char>(data[0]);
  const auto flg = static_cast<unsigned char>(data[1]);
  return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0;
}

int WindowBits(std::string_view data, InflateFormat format) {
  switch (format) {
    case InflateFormat::Gzip:
      return 15 + 16;
    case InflateFormat::Zlib:
      return 15;
    case InflateFormat::RawDeflate:
      return -15;
    case InflateFormat::ZlibOrRawDeflate:
      return HasZlibHeader(data) ? 15 : -15;
  }
  return 15;
}

const char* Name(int windowBits) {
  return windowBits > 15 ? "gzip data" : windowBits > 0 ? "zlib data" : "deflate data";
}

}  // namespace

std::string Inflate(std::string_view data, InflateFormat format, const InflateOptions& options) {
  const int windowBits = WindowBits(data, format);
  const std::string name = Name(windowBits);
  z_stream z{};
  if (inflateInit2(&z, windowBits) != Z_OK) throw InflateError(InflateFailure::Library, "cannot start zlib");
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};

  // zlib counts in uInt: very large input goes in in pieces.
  constexpr std::size_t kMaxIn = std::numeric_limits<uInt>::max();
  std::size_t fed = 0;
  const auto feed = [&] {
    if (z.avail_in != 0 || fed == data.size()) return;
    const std::size_t piece = std::min(kMaxIn, data.size() - fed);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + fed));
    z.avail_in = static_cast<uInt>(piece);
    fed += piece;
  };

  const std::size_t chunk = std::clamp<std::size_t>(options.ChunkBytes, 1, kMaxIn);
  std::vector<char> buffer(chunk);
  std::string out;
  while (true) {
    feed();
    z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z.avail_out = static_cast<uInt>(chunk);
    const int rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = chunk - z.avail_out;
    if (produced > options.MaxBytes - out.size()) {  // out.size() never exceeds MaxBytes
      throw InflateError(InflateFailure::TooLarge,
                         "decoded " + name + " exceed " + std::to_string(options.MaxBytes) + " bytes");
    }
    out.append(buffer.data(), produced);
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && z.avail_in == 0) {
      if (fed < data.size()) continue;  // the next piece goes in
      throw InflateError(InflateFailure::Truncated, name + " are truncated");
    }
    if (rc == Z_MEM_ERROR) throw InflateError(InflateFailure::Library, "zlib ran out of memory");
    throw InflateError(InflateFailure::Corrupt, name + " are corrupt");
  }
  if (z.avail_in != 0 || fed != data.size()) {
    throw InflateError(InflateFailure::TrailingBytes, name + " have bytes after their end");
  }
  return out;
}

}  // namespace Quon::Plenthor::Platform::Compression
