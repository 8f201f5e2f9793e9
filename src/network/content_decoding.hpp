#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Network::Detail {

// The body after its Content-Encoding `coding` (compared ignoring case,
// blanks trimmed): "" or identity -> as received; gzip or x-gzip -> one whole
// gzip member; deflate -> zlib-wrapped or raw deflate data, told apart by the
// zlib header. An empty body stays empty whatever the coding. Throws
// HttpException: Decoding for any other coding (br, zstd, a list) and for a
// truncated or corrupt stream, a bad check value or bytes after the end;
// BodyTooLarge when the decoded bytes would exceed `maxBytes`.
std::string DecodeContent(std::string body, std::string_view coding, std::size_t maxBytes);

}  // namespace Quon::Plenthor::Network::Detail
