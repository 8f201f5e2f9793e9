#pragma once

#include "quon/platform/core/error.hpp"

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Platform::Compression {

// The wrapper around deflate data (RFC 1951).
enum class InflateFormat {
  Gzip,              // one gzip member (RFC 1952): header, data, CRC-32 and length checked
  Zlib,              // a zlib stream (RFC 1950): header, data, Adler-32 checked
  RawDeflate,        // bare deflate data, no wrapper and no check value
  ZlibOrRawDeflate,  // Zlib when the first two bytes are a zlib header, else RawDeflate
};

enum class InflateFailure {
  Truncated,      // the data ends before the stream does (also: no data at all)
  Corrupt,        // not a stream of the format, a bad block, a bad check value
  TrailingBytes,  // bytes after the end of the stream (a second gzip member too)
  TooLarge,       // the output would exceed InflateOptions::MaxBytes
  Library,        // zlib could not start (out of memory)
};

// A failed Inflate; the message is fixed text naming the failure, never data.
class InflateError : public Platform::Error {
 public:
  InflateError(InflateFailure failure, const std::string& message) : Error(message), failure_(failure) {}
  InflateFailure Failure() const { return failure_; }

 private:
  InflateFailure failure_;
};

struct InflateOptions {
  // Output cap: more decoded bytes than this fail with TooLarge, before they
  // are kept. No cap unless set.
  std::size_t MaxBytes = std::numeric_limits<std::size_t>::max();
  // Output produced per zlib call (at least 1). 16 KiB unless set.
  std::size_t ChunkBytes = 16 * 1024;
};

// The decoded bytes of `data`, which must be exactly one whole stream of
// `format`: no partial result is ever returned. Throws InflateError.
// Thread-safe (no shared state).
std::string Inflate(std::string_view data, InflateFormat format, const InflateOptions& options = {});

}  // namespace Quon::Plenthor::Platform::Compression
