/*
 * Checks how Http turns page bytes into UTF-8 text and which character set it reports. The fetch
 * tests serve a table of pages through the FetchTest fixture; the others hand bytes straight to
 * GetString. CharacterSet on the response is both input and output: GetString reads the header's
 * name from it and leaves the name of the decoding it used. That is why a response must go through
 * GetBytes before GetString when the two are called separately.
 */
#include "quon/network/http.hpp"

#include "fetch_fixture.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Network::Testing {
namespace {

// "中文" in GBK and in UTF-8.
const std::string kGbk = "\xD6\xD0\xCE\xC4";
// The two characters take four bytes in GBK and six in UTF-8, so a page decoded with the wrong one
// cannot match the expected text.
const std::string kUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";

// The markup is ASCII and has the same bytes in GBK and UTF-8; only the body tells the two
// decodings apart.
std::string Page(const std::string& head, const std::string& body) {
  return "<html><head>" + head + "</head><body>" + body + "</body></html>";
}

// Each page is read by two routes, GetBytes followed by GetString and the single GetString call on
// the URL, and both must give the same text and character set.
TEST_F(FetchTest, CharsetOfFetchedPages) {
  const struct {
    const char* name;
    std::string contentType;
    std::string coding;  // "", "gzip", "deflate-raw", "deflate-zlib"
    std::string page;
    std::string fallback;
    // afterBytes is the header's name as sent, without quotes but with its case kept ("GBK"), or
    // empty if the header names none. afterString is the name of the decoding used, so gbk becomes
    // "gb2312". The text is always expected in UTF-8, while a meta tag inside it still shows the
    // old charset, since markup is not rewritten.
    std::string afterBytes, afterString, text;
  } cases[] = {
      {"header charset wins over the page", "text/html; charset=gbk", "",
       Page("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">", kGbk), "utf-8", "gbk", "gb2312",
       Page("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">", kUtf8)},
      {"Content-Type meta", "text/html", "",
       Page("<meta http-equiv=\"content-type\" content=\"text/html;charset=gb2312\">", kGbk), "utf-8", "", "gb2312",
       Page("<meta http-equiv=\"content-type\" content=\"text/html;charset=gb2312\">", kUtf8)},
      {"gzip keeps the header charset", "text/html; charset=\"GBK\"", "gzip", Page("", kGbk), "utf-8", "GBK",
       "gb2312", Page("", kUtf8)},
      {"raw deflate", "text/html", "deflate-raw", Page("<meta charset=\"utf-8\">", kUtf8), "gbk", "", "utf-8",
       Page("<meta charset=\"utf-8\">", kUtf8)},
      {"zlib deflate", "text/html", "deflate-zlib", Page("<meta charset=\"utf-8\">", kUtf8), "gbk", "", "utf-8",
       Page("<meta charset=\"utf-8\">", kUtf8)},
      {"the last Content-Type meta wins", "text/html", "",
       Page("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">",
            kUtf8),
       "gbk", "", "utf-8",
       Page("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">",
            kUtf8)},
      {"viewport meta, then meta charset", "text/html", "",
       Page("<meta name=\"viewport\" content=\"width=device-width\"><meta charset=\"gbk\">", kGbk), "utf-8", "",
       "gb2312", Page("<meta name=\"viewport\" content=\"width=device-width\"><meta charset=\"gbk\">", kUtf8)},
      {"unknown declared name keeps the fallback gbk", "text/html", "", Page("<meta charset=\"x-unknown\">", kGbk),
       "gbk", "", "gb2312", Page("<meta charset=\"x-unknown\">", kUtf8)},
      {"unknown declared and fallback names give utf-8", "text/html", "", Page("<meta charset=\"x-unknown\">", kUtf8),
       "nonsense", "", "utf-8", Page("<meta charset=\"x-unknown\">", kUtf8)},
      {"XML declaration", "text/xml", "", "<?xml version=\"1.0\" encoding=\"gbk\"?><r>" + kGbk + "</r>", "utf-8", "",
       "gb2312", "<?xml version=\"1.0\" encoding=\"gbk\"?><r>" + kUtf8 + "</r>"},
      {"empty body", "text/html", "", "", "gbk", "", "gb2312", ""},
  };
  for (const auto& c : cases) {
    // The handler refers to the loop's current case, which holds because both requests are made
    // within the same iteration.
    Serve([&c](const HttpTestRequest&) {
      std::string body = c.page;
      HttpTestResponse response = HttpTestResponse::Text(200, "", c.contentType);
      if (c.coding == "gzip") {
        body = Gzip(body);
        response.Headers.emplace_back("Content-Encoding", "gzip");
      } else if (c.coding.starts_with("deflate")) {
        // Both forms go out under the one name "deflate", so the client has to find out from the
        // data whether there is a zlib wrapper.
        body = Compress(body, c.coding == "deflate-raw" ? -15 : 15);
        response.Headers.emplace_back("Content-Encoding", "deflate");
      }
      response.Body = body;
      return response;
    });
    HttpResponse response = StaleResponse();
    const std::string bytes = Http::GetBytes(Url(), std::nullopt, nullptr, response, std::nullopt);
    // The comparison is with the uncompressed page: GetBytes undoes the content coding but leaves
    // the character encoding alone.
    EXPECT_EQ(bytes, c.page) << c.name;
    EXPECT_EQ(response.CharacterSet, c.afterBytes) << c.name;
    // The same response is passed on, because the charset of the header reaches this overload only
    // through CharacterSet.
    EXPECT_EQ(Http::GetString(bytes, c.fallback, response), c.text) << c.name;
    EXPECT_EQ(response.CharacterSet, c.afterString) << c.name;

    HttpResponse full = StaleResponse();
    EXPECT_EQ(Http::GetString(Url(), c.fallback, std::nullopt, nullptr, std::nullopt, full), c.text) << c.name;
    EXPECT_EQ(full.CharacterSet, c.afterString) << c.name;
  }
}

// `text` (ASCII and 中, 文) as UTF-16, little- or big-endian.
std::string Utf16(std::string_view ascii, bool bigEndian) {
  std::string out;
  const auto unit = [&](unsigned value) {
    const char low = static_cast<char>(value & 0xFF);
    const char high = static_cast<char>(value >> 8);
    // For 0x4E2D this appends 4E 2D in big-endian order and 2D 4E in little-endian order.
    out += bigEndian ? std::string{high, low} : std::string{low, high};
  };
  // The loop header has no increment because a step is either the six bytes of kUtf8 or a single
  // ASCII byte.
  for (std::size_t i = 0; i < ascii.size();) {
    // The two characters are recognised only as a pair. One of them alone would be widened byte by
    // byte and give wrong units.
    if (ascii.substr(i).starts_with(kUtf8)) {
      unit(0x4E2D);
      unit(0x6587);
      i += kUtf8.size();
    } else {
      unit(static_cast<unsigned char>(ascii[i++]));
    }
  }
  return out;
}

// A byte-order mark names the encoding whatever the header or the page
// says (WHATWG Encoding: "BOM sniffing" comes first), and is no part of the
// text; a UTF-16 declaration read in an 8-bit decoding means UTF-8 (HTML:
// "prescan a byte stream", utf-16 is changed to utf-8).
TEST_F(FetchTest, ByteOrderMarksAndUtf16Declarations) {
  const std::string gbkMeta = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">";
  const std::string utf16Meta = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-16\">";
  // In both "meta utf-16" cases the fallback is gbk, so the result utf-8 shows that the
  // declaration was read and changed, not skipped. The last case has no mark at all: the header's
  // plain "utf-16" is then read as little-endian.
  const struct {
    const char* name;
    std::string contentType, body, fallback, text, charset;
  } cases[] = {
      {"UTF-8 mark under a gbk header", "text/html; charset=gbk", "\xEF\xBB\xBF" + Page(gbkMeta, kUtf8), "gbk",
       Page(gbkMeta, kUtf8), "utf-8"},
      {"UTF-8 mark under a utf-8 header", "text/html; charset=utf-8", "\xEF\xBB\xBF" + Page("", kUtf8), "gbk",
       Page("", kUtf8), "utf-8"},
      {"UTF-16LE mark, no header charset", "text/html", "\xFF\xFE" + Utf16(Page(gbkMeta, kUtf8), false), "gbk",
       Page(gbkMeta, kUtf8), "utf-16le"},
      {"UTF-16BE mark under a gbk header", "text/html; charset=gbk", "\xFE\xFF" + Utf16(Page("", kUtf8), true), "gbk",
       Page("", kUtf8), "utf-16be"},
      {"meta utf-16 on an ASCII page", "text/html", Page(utf16Meta, "abc"), "gbk", Page(utf16Meta, "abc"), "utf-8"},
      {"meta utf-16 on a GBK page", "text/html", Page(utf16Meta, kUtf8), "gbk", Page(utf16Meta, kUtf8), "utf-8"},
      {"a utf-16 header still counts", "text/html; charset=utf-16", Utf16(Page("", kUtf8), false), "gbk",
       Page("", kUtf8), "utf-16le"},
  };
  for (const auto& c : cases) {
    Serve([&c](const HttpTestRequest&) {
      HttpTestResponse response = HttpTestResponse::Text(200, "", c.contentType);
      response.Body = c.body;
      return response;
    });
    HttpResponse response = StaleResponse();
    const std::string text = Http::GetString(Url(), c.fallback, std::nullopt, nullptr, std::nullopt, response);
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(text.find("\xEF\xBB\xBF"), std::string::npos) << c.name;  // no U+FEFF
    EXPECT_EQ(response.CharacterSet, c.charset) << c.name;
  }
}

// CharacterSet starts empty here, as if no header had named a charset, so only the document and
// the fallback gbk decide. A case that expects "gb2312" therefore says that no usable declaration
// was found, and one that expects "utf-8" says which declaration counted.
TEST(HttpStringTest, DeclarationsInTheDocument) {
  const struct {
    const char* name;
    std::string page;
    std::string charset;
  } cases[] = {
      {"none", Page("", kUtf8), "gb2312"},  // the fallback
      {"http-equiv in capitals", Page("<META HTTP-EQUIV=\"CONTENT-TYPE\" CONTENT=\"text/html; CHARSET=utf-8\">", kUtf8),
       "utf-8"},
      {"meta without content is passed over",
       Page("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><meta http-equiv=\"Content-Type\">",
            kUtf8),
       "utf-8"},
      {"Content-Type meta without charset hides the charset meta",
       Page("<meta http-equiv=\"Content-Type\" content=\"text/html\"><meta charset=\"utf-8\">", kGbk), "gb2312"},
      {"http-equiv with a blank is no Content-Type meta",
       Page("<meta http-equiv=\" Content-Type\" content=\"text/html; charset=gbk\"><meta charset=\"utf-8\">", kUtf8),
       "utf-8"},
      {"charset piece with two = is no declaration",
       Page("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8=x\">", kGbk), "gb2312"},
      {"the first meta charset counts", Page("<meta charset=\"utf-8\"><meta charset=\"big5\">", kUtf8), "utf-8"},
      {"XML declaration beats meta",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?><html><meta charset=\"big5\">" + kUtf8 + "</html>", "utf-8"},
      {"a UTF-8 mark decides before any declaration",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"gbk\"?><r>" + kUtf8 + "</r>", "utf-8"},
      {"blank before the XML declaration", " <?xml version=\"1.0\" encoding=\"utf-8\"?><r>" + kGbk + "</r>", "gb2312"},
  };
  for (const auto& c : cases) {
    HttpResponse response;
    // The returned text is dropped; the name left in CharacterSet is what tells which declaration
    // was followed.
    Http::GetString(c.page, "gbk", response);
    EXPECT_EQ(response.CharacterSet, c.charset) << c.name;
  }
}

TEST(HttpStringTest, UndecodableBytesBecomeReplacementCharacters) {
  HttpResponse response;
  response.CharacterSet = "utf-8";
  // 0xFF never occurs in UTF-8, so that one byte becomes the three bytes of U+FFFD and its
  // neighbours stay. The literals are split before "b" because b is a hex digit and would
  // otherwise be read as part of the escape.
  EXPECT_EQ(Http::GetString(std::string("a\xFF") + "b", "gbk", response), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(response.CharacterSet, "utf-8");
  // The fallback gbk applies only when the header gives no name. An unknown name leads to UTF-8
  // instead, and CharacterSet is overwritten with the decoding really used.
  response.CharacterSet = "x-nothing";
  EXPECT_EQ(Http::GetString(kUtf8, "gbk", response), kUtf8);  // an unknown header name gives UTF-8
  EXPECT_EQ(response.CharacterSet, "utf-8");
}

}  // namespace
}  // namespace Quon::Plenthor::Network::Testing
