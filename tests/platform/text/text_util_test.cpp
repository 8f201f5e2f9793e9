/*
 * Checks the UTF-8 helpers of TextUtil against tables of inputs and results. Positions and lengths
 * are in bytes, and where a helper meets invalid bytes it must keep them and neither drop them nor
 * fail. The tests are independent of each other.
 */
#include "quon/platform/text/text_util.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Platform::Text {
namespace {

TEST(TextUtilTest, TrimRemovesUnicodeWhiteSpace) {
  struct {
    // Each one-sided trim leaves the other side alone: start still has its trailing white space,
    // end its leading one.
    std::string_view text, trimmed, start, end;
  } const cases[] = {
      {"\xE3\x80\x80" "a\xC2\xA0", "a", "a\xC2\xA0", "\xE3\x80\x80" "a"},  // U+3000, U+00A0
      {" \t\r\n\v\f", "", "", ""},
      {"\xC2\x85x\xE2\x80\xA8", "x", "x\xE2\x80\xA8", "\xC2\x85x"},       // U+0085, U+2028
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // U+200B is no white space
      {" a\xE3 ", "a\xE3", "a\xE3 ", " a\xE3"},                          // an invalid byte stays
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextUtil::Trim(c.text), c.trimmed) << c.text;
    EXPECT_EQ(TextUtil::TrimStart(c.text), c.start) << c.text;
    EXPECT_EQ(TextUtil::TrimEnd(c.text), c.end) << c.text;
  }
}

// The start offset is the lower bound in both directions. An empty needle is found at start going
// forward and at the very end going backward: 1 and 3 in "abc". A start past the end finds
// nothing.
TEST(TextUtilTest, IndexOfIgnoreCaseGivesPositionAndLength) {
  struct {
    std::string_view haystack, needle;
    std::size_t start;
    // A span measures the haystack, not the needle: "kb" has two bytes but matches four, since the
    // KELVIN SIGN takes three.
    std::optional<TextSpan> first, last;
  } const cases[] = {
      {"x\xE2\x84\xAA" "b", "kb", 0, TextSpan{1, 4}, TextSpan{1, 4}},  // KELVIN SIGN folds to k
      {"ABCabc", "bc", 0, TextSpan{1, 2}, TextSpan{4, 2}},
      {"abab", "AB", 1, TextSpan{2, 2}, TextSpan{2, 2}},
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82", 0, TextSpan{0, 6}, TextSpan{0, 6}},  // ΣΑΣ / σας
      {"stra\xC3\x9F" "e", "SS", 0, std::nullopt, std::nullopt},  // simple folding: ß stays ß
      {"abc", "", 1, TextSpan{1, 0}, TextSpan{3, 0}},
      {"abc", "d", 0, std::nullopt, std::nullopt},
      {"abc", "a", 4, std::nullopt, std::nullopt},
      {"a\xFF" "b", "\xFF" "B", 0, TextSpan{1, 2}, TextSpan{1, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextUtil::IndexOfIgnoreCase(c.haystack, c.needle, c.start), c.first) << c.haystack;
    EXPECT_EQ(TextUtil::LastIndexOfIgnoreCase(c.haystack, c.needle, c.start), c.last) << c.haystack;
  }
}

// Two different invalid bytes are unequal, which would not hold if both were first turned into the
// same replacement character.
TEST(TextUtilTest, EqualsIgnoreCase) {
  struct {
    std::string_view a, b;
    bool equal;
  } const cases[] = {
      {"HeLLo", "hello", true},
      {"\xE2\x84\xAA", "k", true},
      {"\xC3\x89", "\xC3\xA9", true},
      {"a", "ab", false},
      {"", "", true},
      {"\xFF", "\xFE", false},
  };
  for (const auto& c : cases) EXPECT_EQ(TextUtil::EqualsIgnoreCase(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(TextUtilTest, IsValidUtf8) {
  struct {
    std::string_view text;
    bool valid;
  } const cases[] = {
      {"", true},
      {"abc", true},
      {"\xE4\xB8\xAD\xF0\x9F\x98\x80", true},
      {"\xC0\x80", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE4\xB8", false},          // cut off
      {"\x86\x89\x9E", false},      // stray continuation bytes
  };
  for (const auto& c : cases) EXPECT_EQ(TextUtil::IsValidUtf8(c.text), c.valid) << c.text;
}

TEST(TextUtilTest, Split) {
  using Parts = std::vector<std::string_view>;
  // There is one part more than there are separators, empty parts included, so "" gives one part
  // and "/a/" three.
  EXPECT_EQ(TextUtil::Split("a//b", '/'), (Parts{"a", "", "b"}));
  EXPECT_EQ(TextUtil::Split("", '/'), (Parts{""}));
  EXPECT_EQ(TextUtil::Split("/a/", '/'), (Parts{"", "a", ""}));
}

// Searching the output again would never end when the replacement contains the pattern, as with
// "a" to "aa".
TEST(TextUtilTest, ReplaceAll) {
  struct {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
  } const cases[] = {
      {"a{0}b{0}", "{0}", "7", "a7b7"},
      {"aaa", "a", "aa", "aaaaaa"},  // replaced text is not searched again
      {"aaaa", "aa", "b", "bb"},     // non-overlapping, left to right
      {"Abc", "a", "x", "Abc"},      // byte for byte
      {"abc", "", "x", "abc"},       // an empty pattern changes nothing
      {"", "a", "x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TextUtil::ReplaceAll(c.text, c.from, c.to), c.expected) << c.text;
}

TEST(TextUtilTest, CaseMapping) {
  // The literal is split so that B is not read as a digit of the hex escape; the invalid \xFF
  // passes through.
  EXPECT_EQ(TextUtil::ToLowerInvariant("\xC3\x80" "B\xFF"), "\xC3\xA0" "b\xFF");
  EXPECT_EQ(TextUtil::ToUpperInvariant("jpg\xC3\xA9"), "JPG\xC3\x89");
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Text
