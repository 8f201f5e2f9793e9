/*
 * Checks Inflate against fixed compressed bytes, both for the decoded text and for the kind of
 * failure reported. A table runs valid, cut, damaged and oversized input through one loop, where a
 * case either names the failure it expects or must decode to kText. The damaged inputs are derived
 * from the three valid ones by cutting, flipping a bit or appending. A second test varies only the
 * size of the output chunks.
 */
#include "quon/platform/compression/inflate.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Quon::Plenthor::Platform::Compression {
namespace {

// Two digits make one byte, so "cb48" gives CB 48; a single digit left at the end is ignored.
std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// 25 characters long, which is also the length in the last four bytes of kGzip, 19 00 00 00.
constexpr std::string_view kText = "hello, hello, hello world";
// `printf 'hello, hello, hello world' | gzip -n`
const std::string kGzip = FromHex("1f8b0800000000000003cb48cdc9c9d751c840a214caf38b72520096656dfd19000000");
// Python's zlib.compress of the same text (RFC 1950 wrapper, Adler-32 0x7487091d).
const std::string kZlib = FromHex("789ccb48cdc9c9d751c840a214caf38b7252007487091d");
// The same deflate data without a wrapper (RFC 1951).
const std::string kRaw = FromHex("cb48cdc9c9d751c840a214caf38b725200");

// Works on its own copy, so the shared constants stay intact. One changed bit is enough to break a
// checksum; at must lie inside the data.
std::string Flipped(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
  return bytes;
}

TEST(InflateTest, DecodesEachFormatAndReportsEachFailure) {
  struct Case {
    const char* name;
    std::string data;
    InflateFormat format;
    std::size_t maxBytes;
    std::optional<InflateFailure> failure;  // none: decodes to kText
  };
  // This is the default cap of InflateOptions, used where a case is not about size.
  const std::size_t none = InflateOptions{}.MaxBytes;
  // A gzip stream ends with four bytes of CRC-32 and four of length: size() - 8 hits the CRC, and
  // dropping four bytes removes just the length. The zlib stream ends with its Adler-32. The cap
  // is inclusive: 25 bytes pass at 25 and fail at 24. A second gzip member is not decoded but
  // counts as trailing bytes.
  const Case cases[] = {
      {"gzip", kGzip, InflateFormat::Gzip, none, std::nullopt},
      {"zlib", kZlib, InflateFormat::Zlib, none, std::nullopt},
      {"raw deflate", kRaw, InflateFormat::RawDeflate, none, std::nullopt},
      {"zlib told by its header", kZlib, InflateFormat::ZlibOrRawDeflate, none, std::nullopt},
      {"raw deflate without a zlib header", kRaw, InflateFormat::ZlibOrRawDeflate, none, std::nullopt},
      {"exactly at the cap", kGzip, InflateFormat::Gzip, kText.size(), std::nullopt},
      {"one byte over the cap", kGzip, InflateFormat::Gzip, kText.size() - 1, InflateFailure::TooLarge},
      {"zlib over the cap", kZlib, InflateFormat::Zlib, 10, InflateFailure::TooLarge},
      {"gzip without its length", kGzip.substr(0, kGzip.size() - 4), InflateFormat::Gzip, none,
       InflateFailure::Truncated},
      {"gzip cut in its data", kGzip.substr(0, 15), InflateFormat::Gzip, none, InflateFailure::Truncated},
      {"raw deflate cut", kRaw.substr(0, kRaw.size() - 3), InflateFormat::RawDeflate, none,
       InflateFailure::Truncated},
      {"no data at all", "", InflateFormat::Gzip, none, InflateFailure::Truncated},
      {"gzip with a bad CRC", Flipped(kGzip, kGzip.size() - 8), InflateFormat::Gzip, none, InflateFailure::Corrupt},
      {"zlib with a bad Adler-32", Flipped(kZlib, kZlib.size() - 1), InflateFormat::Zlib, none,
       InflateFailure::Corrupt},
      {"zlib data read as gzip", kZlib, InflateFormat::Gzip, none, InflateFailure::Corrupt},
      {"text read as zlib", std::string(kText), InflateFormat::Zlib, none, InflateFailure::Corrupt},
      {"two gzip members", kGzip + kGzip, InflateFormat::Gzip, none, InflateFailure::TrailingBytes},
      {"zlib and a stray byte", kZlib + "x", InflateFormat::Zlib, none, InflateFailure::TrailingBytes},
  };
  for (const Case& c : cases) {
    try {
      const std::string out = Inflate(c.data, c.format, {.MaxBytes = c.maxBytes});
      // Reached only when nothing was thrown, so a case that expects a failure is caught here.
      EXPECT_FALSE(c.failure) << c.name << ": decoded " << out.size() << " bytes";
      EXPECT_EQ(out, kText) << c.name;
    } catch (const InflateError& e) {
      // An assertion, because the next line reads the optional.
      ASSERT_TRUE(c.failure) << c.name << ": " << e.what();
      EXPECT_EQ(e.Failure(), *c.failure) << c.name << ": " << e.what();
    }
  }
}

// The output size per zlib call (GZipUtil reads 4096 bytes at a time) does
// not change the result.
TEST(InflateTest, SmallOutputChunksGiveTheSameBytes) {
  // One byte per call needs many rounds, 7 leaves a partial last chunk (25 = 3 * 7 + 4), and 4096
  // holds the whole text at once.
  for (const std::size_t chunk : {1u, 7u, 4096u}) {
    EXPECT_EQ(Inflate(kGzip, InflateFormat::Gzip, {.ChunkBytes = chunk}), kText) << chunk;
  }
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Compression
