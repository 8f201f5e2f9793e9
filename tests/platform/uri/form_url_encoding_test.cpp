/*
 * Checks form encoding in both directions: Encode writes a space as + and its escapes in
 * lower-case hex, while Decode takes either case.
 */
#include "quon/platform/uri/form_url_encoding.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Platform::Uri {
namespace {

TEST(FormUrlEncodingTest, Encode) {
  struct {
    std::string_view bytes, text;
  } const cases[] = {
      {"", ""},
      {"a b&c=d/\xC3\xA9!*()-_.~", "a+b%26c%3dd%2f%c3%a9!*()-_.%7e"},
      {"http://x.example/?q=1#f", "http%3a%2f%2fx.example%2f%3fq%3d1%23f"},
      {"+%", "%2b%25"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormUrlEncoding::Encode(c.bytes), c.text) << c.bytes;
    // The round trip holds for a literal + too, because it is written as %2b.
    EXPECT_EQ(FormUrlEncoding::Decode(c.text), c.bytes) << c.text;
  }
}

// An escape needs two hex digits after the %, so "%zz", a cut-off "%4" and "%u4e2d" stay as they
// are.
TEST(FormUrlEncodingTest, DecodeKeepsMalformedEscapes) {
  struct {
    std::string_view text, bytes;
  } const cases[] = {
      {"a+b%26c%3Dd", "a b&c=d"},
      {"%zz%4", "%zz%4"},
      {"%", "%"},
      {"%FF", "\xFF"},
      {"%u4e2d", "%u4e2d"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormUrlEncoding::Decode(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Uri
