#include "content_decoding.hpp"

#include "ascii.hpp"
#include "quon/network/http_exception.hpp"

#include <zlib.h>

#include <limits>

namespace Quon::Plenthor::Network::Detail {
namespace {

constexpr int kGzipWindow = 15 + 16;  // zlib: expect a gzip wrapper
constexpr int kZlibWindow = 15;       // zlib: expect a zlib wrapper
constexpr int kRawWindow = -15;       // zlib: no wrapper
constexpr std::size_t kChunk = 16384;

[[noreturn]] void Fail(const std::string& what) { throw HttpException(HttpErrorKind::Decoding, what); }

// A zlib stream header: compression method 8 and a check value that makes
// CMF*256 + FLG a multiple of 31 (RFC 1950).
bool HasZlibHeader(std::string_view data) {
  if (data.size() < 2) return false;
  const auto cmf = static_cast<unsigned char>(data[0]);
  const auto flg = static_cast<unsigned char>(data[1]);
  return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0;
}

std::string Inflate(std::string_view data, int windowBits, const char* coding, std::size_t maxBytes) {
  if (data.size() > std::numeric_limits<uInt>::max()) Fail(std::string(coding) + " body too large to decode");
  z_stream z{};
  if (inflateInit2(&z, windowBits) != Z_OK) Fail("cannot start the zlib decoder");
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());

  std::string out;
  char buffer[kChunk];
  while (true) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = kChunk;
    const int rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = kChunk - z.avail_out;
    if (out.size() + produced > maxBytes) {
      throw HttpException(HttpErrorKind::BodyTooLarge,
                          "decoded body exceeds MaxBodyBytes (" + std::to_string(maxBytes) + " bytes)");
    }
    out.append(buffer, produced);
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && z.avail_in == 0) Fail(std::string(coding) + " body is truncated");
    Fail(std::string(coding) + " body is corrupt");
  }
  if (z.avail_in != 0) Fail(std::string(coding) + " body has bytes after its end");
  return out;
}

// " \"br\"" for a short printable coding name, else "" (the text is the server's).
std::string Quoted(const std::string& name) {
  if (name.size() > 40) return {};
  for (const char c : name) {
    if (c < 0x20 || c > 0x7E) return {};
  }
  return " \"" + name + "\"";
}

}  // namespace

std::string DecodeContent(std::string body, std::string_view coding, std::size_t maxBytes) {
  const std::string name = ToLowerAscii(TrimBlanks(coding));
  if (body.empty() || name.empty() || name == "identity") return body;
  if (name == "gzip" || name == "x-gzip") return Inflate(body, kGzipWindow, "gzip", maxBytes);
  if (name == "deflate") return Inflate(body, HasZlibHeader(body) ? kZlibWindow : kRawWindow, "deflate", maxBytes);
  Fail("unsupported Content-Encoding" + Quoted(name));
}

}  // namespace Quon::Plenthor::Network::Detail
