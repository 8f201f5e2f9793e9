#include "quon/common/gzip_util.hpp"

#include <zlib.h>

#include <limits>
#include <stdexcept>

namespace Quon::Plenthor::Common::Utilities {
namespace {

constexpr int kGzipWindowBits = 15 + 16;  // zlib's "gzip wrapper" flag
constexpr std::size_t kChunk = 4096;

// Owns a z_stream for one direction and ends it whatever happens.
class Stream {
 public:
  explicit Stream(bool inflating) : inflating_(inflating) {
    const int rc = inflating ? inflateInit2(&z_, kGzipWindowBits)
                             : deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8,
                                            Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) throw std::runtime_error("gzip: cannot initialise zlib");
  }
  ~Stream() { inflating_ ? inflateEnd(&z_) : deflateEnd(&z_); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  z_stream* operator->() { return &z_; }
  z_stream* get() { return &z_; }

 private:
  z_stream z_{};
  bool inflating_;
};

void CheckSize(std::string_view data) {
  if (data.size() > std::numeric_limits<uInt>::max()) throw std::runtime_error("gzip: input too large");
}

}  // namespace

std::string GZipUtil::Compress(std::string_view data) {
  CheckSize(data);
  Stream stream(false);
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
  CheckSize(data);
  Stream stream(true);
  stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream->avail_in = static_cast<uInt>(data.size());

  std::string out;
  char buffer[kChunk];
  while (true) {
    stream->next_out = reinterpret_cast<Bytef*>(buffer);
    stream->avail_out = kChunk;
    const int rc = inflate(stream.get(), Z_NO_FLUSH);
    out.append(buffer, kChunk - stream->avail_out);
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && stream->avail_in == 0) throw std::runtime_error("gzip: truncated data");
    throw std::runtime_error("gzip: corrupt data");
  }
  if (stream->avail_in != 0) throw std::runtime_error("gzip: trailing bytes after the gzip member");
  return out;
}

}  // namespace Quon::Plenthor::Common::Utilities
