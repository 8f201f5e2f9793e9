/*
 * Checks Base64 in both directions on the same pairs, and that decoding is strict. TryDecode
 * reports a refusal as an empty result, Decode by throwing.
 */
#include "quon/platform/uri/base64.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Platform::Uri {
namespace {

TEST(Base64Test, EncodesAndDecodesRfc4648Vectors) {
  // RFC 4648 §10, and `printf 'a.js' | base64`.
  struct {
    std::string_view bytes, text;
  } const cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"a.js", "YS5qcw=="},
      {"\xFB\xFF", "+/8="}, {std::string_view("\0\0\0", 3), "AAAA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64::Encode(c.bytes), c.text) << c.text;
    EXPECT_EQ(Base64::Decode(c.text), c.bytes) << c.text;
  }
}

// "YR==" would decode to "a", but "a" encodes to "YQ==": the R sets bits that belong to no byte.
// Missing padding, line breaks and characters outside the alphabet are refused as well.
TEST(Base64Test, RefusesWhatDoesNotEncodeBackToItself) {
  for (std::string_view text : {"YR==", "YQ=", "YQ", "Y", "Y Q==", "YQ==\n", "Y=Q=", "====", "YQ==YQ==", "AB=C",
                                "Zm9=", "Zm9v\r\n", "Zm9v_-~~", "Zm9v!", "=AAA"}) {
    EXPECT_FALSE(Base64::TryDecode(text).has_value()) << text;
    EXPECT_THROW(Base64::Decode(text), Base64Exception) << text;
  }
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Uri
