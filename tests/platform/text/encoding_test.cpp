#include "quon/platform/text/encoding.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Quon::Plenthor::Platform::Text {
namespace {

TEST(EncodingTest, FindReadsLabelsAsBrowsersDo) {
  // Labels and names from the WHATWG Encoding Standard's table; GBK is
  // written "gb2312".
  struct {
    std::string_view label, bodyName, webName;
  } const cases[] = {
      {"gb2312", "gb2312", "GBK"},          {"GBK", "gb2312", "GBK"},
      {"cp936", "gb2312", "GBK"},           {"x-gbk", "gb2312", "GBK"},
      {" UTF-8 ", "utf-8", "UTF-8"},        {"utf8", "utf-8", "UTF-8"},
      {"iso-8859-1", "windows-1252", "windows-1252"},
      {"latin1", "windows-1252", "windows-1252"},
      {"US-ASCII", "windows-1252", "windows-1252"},
      {"x-sjis", "shift_jis", "Shift_JIS"}, {"Shift_JIS", "shift_jis", "Shift_JIS"},
      {"windows-1251", "windows-1251", "windows-1251"},
      {"ks_c_5601-1987", "euc-kr", "EUC-KR"},
      {"big5", "big5", "Big5"},             {"gb18030", "gb18030", "gb18030"},
      {"utf-16", "utf-16le", "UTF-16LE"},   {"iso-8859-9", "windows-1254", "windows-1254"},
      {"koi8-r", "koi8-r", "KOI8-R"},       {"euc-jp", "euc-jp", "EUC-JP"},
      {"iso-2022-jp", "iso-2022-jp", "ISO-2022-JP"},
      {"utf-32", "utf-32le", "UTF-32LE"},   {"UTF-32BE", "utf-32be", "UTF-32BE"},
  };
  for (const auto& c : cases) {
    const auto encoding = Encoding::Find(c.label);
    ASSERT_TRUE(encoding.has_value()) << c.label;
    EXPECT_EQ(encoding->BodyName(), c.bodyName) << c.label;
    EXPECT_EQ(encoding->WebName(), c.webName) << c.label;
  }
}

TEST(EncodingTest, UnknownLabelsAreNotFound) {
  for (std::string_view label : {"", "   ", "nonsense", "utf-7", "ebcdic-cp-us", "gb 2312", "utf-8\x01"}) {
    EXPECT_FALSE(Encoding::Find(label).has_value()) << label;
  }
  EXPECT_EQ(Encoding::FindOrUtf8("nonsense").BodyName(), "utf-8");
  EXPECT_EQ(Encoding(), Encoding::Utf8());
}

TEST(EncodingTest, Decode) {
  // 87E5 is a GBK extension (not in EUC-CN): both labels must decode it.
  struct {
    std::string_view label, bytes, text;
  } const cases[] = {
      {"gb2312", "\x87\xE5\xD6\xD0", "\xE5\x9B\xA7\xE4\xB8\xAD"},  // 囧中
      {"GBK", "\x87\xE5\xD6\xD0", "\xE5\x9B\xA7\xE4\xB8\xAD"},
      {"gbk", "\xD6", "\xEF\xBF\xBD"},                               // cut off: U+FFFD, not U+001A
      {"shift_jis", "\x82\xA0\x82", "\xE3\x81\x82\xEF\xBF\xBD"},     // あ, then cut off
      {"utf-8", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"utf-8", "\xE4\xB8\xAD", "\xE4\xB8\xAD"},
      {"windows-1252", "\x80\xE9", "\xE2\x82\xAC\xC3\xA9"},          // €é
      {"utf-16le", std::string_view("a\x00\x2D\x4E", 4), "a\xE4\xB8\xAD"},
      {"utf-16be", std::string_view("\x4E\x2D\x00", 3), "\xE4\xB8\xAD\xEF\xBF\xBD"},
      {"euc-kr", "\xB0\xA1", "\xEA\xB0\x80"},                        // 가
      {"windows-1251", "\xCF\xF0", "\xD0\x9F\xD1\x80"},              // Пр
      {"gbk", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encoding::Find(c.label)->Decode(c.bytes), c.text) << c.label << " " << c.bytes;
  }
}

TEST(EncodingTest, EncodeSubstitutesQuestionMarks) {
  // One "?" per character the table lacks, emoji included (not 0x1A, not FC FC).
  struct {
    std::string_view label, text, bytes;
  } const cases[] = {
      {"windows-1252", "a\xF0\x9F\x98\x80\xE4\xB8\xAD", "a??"},
      {"iso-8859-1", "a\xF0\x9F\x98\x80\xE4\xB8\xAD", "a??"},
      {"us-ascii", "\xC3\xA9", "\xE9"},
      {"shift_jis", "\xF0\x9F\x98\x80\xE3\x81\x82", "?\x82\xA0"},
      {"gbk", "\xF0\x9F\x98\x80\xE4\xB8\xAD", "?\xD6\xD0"},
      {"gb2312", "\xE5\x9B\xA7", "\x87\xE5"},
      {"utf-8", "a\xFF", "a\xEF\xBF\xBD"},
      {"windows-1252", "a\xFF", "a?"},
      {"utf-16le", "a\xE4\xB8\xAD", std::string_view("a\x00\x2D\x4E", 4)},
      {"iso-2022-jp", "a\xE3\x81\x82", "a\x1B$B$\"\x1B(B"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encoding::Find(c.label)->Encode(c.text), c.bytes) << c.label << " " << c.text;
  }
}

TEST(EncodingTest, DecodeWithBomLetsTheMarkOverride) {
  const Encoding gbk = *Encoding::Find("gbk");
  struct {
    std::string_view bytes, text, bodyName;
    bool mark;
  } const cases[] = {
      {"\xEF\xBB\xBF\xE4\xB8\xAD", "\xE4\xB8\xAD", "utf-8", true},
      {std::string_view("\xFF\xFE\x2D\x4E", 4), "\xE4\xB8\xAD", "utf-16le", true},
      {std::string_view("\xFE\xFF\x4E\x2D", 4), "\xE4\xB8\xAD", "utf-16be", true},
      // UTF-32 marks (Unicode 15, section 23.8); FF FE 00 00 is read as the
      // UTF-32LE mark, not as a UTF-16LE mark before U+0000.
      {std::string_view("\xFF\xFE\x00\x00\x2D\x4E\x00\x00", 8), "\xE4\xB8\xAD", "utf-32le", true},
      {std::string_view("\x00\x00\xFE\xFF\x00\x01\xF6\x00", 8), "\xF0\x9F\x98\x80", "utf-32be", true},
      // A unit beyond U+10FFFF and a cut-off unit each become U+FFFD.
      {std::string_view("\xFF\xFE\x00\x00\x00\x00\x11\x00\x41\x00", 10), "\xEF\xBF\xBD\xEF\xBF\xBD", "utf-32le",
       true},
      {"\xD6\xD0", "\xE4\xB8\xAD", "gb2312", false},
      {"", "", "gb2312", false},
  };
  for (const auto& c : cases) {
    const DecodedText decoded = DecodeWithBom(c.bytes, gbk);
    EXPECT_EQ(decoded.Text, c.text) << c.bodyName;
    EXPECT_EQ(decoded.Encoding.BodyName(), c.bodyName);
    EXPECT_EQ(decoded.ByteOrderMark, c.mark) << c.bodyName;
  }
}

TEST(EncodingTest, ConvertsOnManyThreadsAtOnce) {
  const Encoding gbk = *Encoding::Find("gbk");
  std::string bytes;
  for (int i = 0; i < 500; ++i) bytes += "\x87\xE5\xD6\xD0";
  const std::string expected = gbk.Decode(bytes);
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        if (gbk.Decode(bytes) != expected || gbk.Encode(expected) != bytes) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Text
