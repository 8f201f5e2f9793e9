#include "content_decoding.hpp"

#include "quon/network/http_exception.hpp"
#include "quon/platform/compression/inflate.hpp"
#include "quon/platform/core/ascii.hpp"

namespace Quon::Plenthor::Network::Detail {
namespace {

using Platform::Compression::InflateError;
using Platform::Compression::InflateFailure;
using Platform::Compression::InflateFormat;

[[noreturn]] void Fail(const std::string& what) { throw HttpException(HttpErrorKind::Decoding, what); }

std::string Inflate(std::string_view data, InflateFormat format, const char* coding, std::size_t maxBytes) {
  try {
    return Platform::Compression::Inflate(data, format, {.MaxBytes = maxBytes});
  } catch (const InflateError& e) {
    switch (e.Failure()) {
      case InflateFailure::TooLarge:
        throw HttpException(HttpErrorKind::BodyTooLarge,
                            "decoded body exceeds MaxBodyBytes (" + std::to_string(maxBytes) + " bytes)");
      case InflateFailure::Truncated:
        Fail(std::string(coding) + " body is truncated");
      case InflateFailure::TrailingBytes:
        Fail(std::string(coding) + " body has bytes after its end");
      case InflateFailure::Library:
        Fail("cannot start the zlib decoder");
      case InflateFailure::Corrupt:
        break;
    }
    Fail(std::string(coding) + " body is corrupt");
  }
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
  const std::string name = Platform::Ascii::ToLower(Platform::Ascii::TrimBlanks(coding));
  if (body.empty() || name.empty() || name == "identity") return body;
  if (name == "gzip" || name == "x-gzip") return Inflate(body, InflateFormat::Gzip, "gzip", maxBytes);
  if (name == "deflate") return Inflate(body, InflateFormat::ZlibOrRawDeflate, "deflate", maxBytes);
  Fail("unsupported Content-Encoding" + Quoted(name));
}

}  // namespace Quon::Plenthor::Network::Detail
