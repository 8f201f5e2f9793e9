#include "quon/common/gzip_util.hpp"

#include "quon/platform/compression/inflate.hpp"

#include <zlib.h>

#include <limits>
#include <stdexcept>

namespace Quon::Plenthor::Common::Utilities {
namespace {

constexpr int kGzipWindowBits = 15 + 16;  // zlib's "gzip wrapper" flag
constexpr std::size_t kChunk = 4096;

// Owns a z_stream for compressing and ends it whatever happens.
class Stream {
 public:
  Stream() {
    const int rc = deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) throw std::runtime_error("gzip: cannot initialise zlib");
  }
  ~Stream() { deflateEnd(&z_); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  z_stream* operator->() { return &z_; }
  z_stream* get() { return &z_; }

 private:
  z_stream z_{};
};

void CheckSize(std::string_view data) {
  if (data.size() > std::numeric_limits<uInt>::max()) throw std::runtime_error("gzip: input too large");
}

}  // namespace

std::string GZipUtil::Compress(std::string_view data) {
  CheckSize(data);
  Stream stream;
  stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream->avail_in = static_cast<uInt>(data.size());

  std::string out;
  char buffer[kChunk];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    stream->next_out = reinterpret_cast<Bytef*>(buffer);
    stream->avail_out = kChunk;
    rc = deflate(stream.get(), Z_FINISH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) throw std::runtime_error("gzip: compression failed");
    out.append(buffer, kChunk - stream->avail_out);
  }
  return out;
}

std::string GZipUtil::Decompress(std::string_view data) {
  using Platform::Compression::InflateFailure;
  try {
    return Platform::Compression::Inflate(data, Platform::Compression::InflateFormat::Gzip, {.ChunkBytes = kChunk});
  } catch (const Platform::Compression::InflateError& e) {
    switch (e.Failure()) {
      case InflateFailure::Truncated:
        throw std::runtime_error("gzip: truncated data");
      case InflateFailure::TrailingBytes:
        throw std::runtime_error("gzip: trailing bytes after the gzip member");
      case InflateFailure::Library:
        throw std::runtime_error("gzip: cannot initialise zlib");
      case InflateFailure::Corrupt:
      case InflateFailure::TooLarge:  // no cap is set
        break;
    }
    throw std::runtime_error("gzip: corrupt data");
  }
}

}  // namespace Quon::Plenthor::Common::Utilities
