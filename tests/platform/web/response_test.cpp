#include "quon/platform/web/response.hpp"

#include <gtest/gtest.h>

#include "quon/platform/web/fast_path.hpp"
#include "quon/platform/web/mime_map.hpp"
#include "quon/testing/temp_dir.hpp"

#include <fstream>

namespace Quon::Plenthor::Platform::Web {
namespace {

using namespace std::chrono_literals;

TEST(ResponseTest, CharsetReplacesTheContentTypeParameter) {
  struct {
    std::string type, charset, header;
  } const cases[] = {
      {"", "", "text/html; charset=utf-8"},
      {"", "gbk", "text/html; charset=gbk"},
      {"text/html", "", "text/html"},
      {"text/html; charset=gb2312", "", "text/html; charset=gb2312"},
      {"text/html; charset=gb2312", "utf-8", "text/html; charset=utf-8"},
      {"text/html;Charset=\"gb2312\";level=1", "utf-8", "text/html; level=1; charset=utf-8"},
      {"text/html; charset=a; charset=b", "gbk", "text/html; charset=gbk"},
      {"image/png", "", "image/png"},
      {"text/css;", "utf-8", "text/css; charset=utf-8"},
  };
  for (const auto& c : cases) {
    Response response;
    response.SetContentType(c.type);
    response.SetCharset(c.charset);
    EXPECT_EQ(response.ContentTypeHeader(), c.header) << c.type << " + " << c.charset;
  }
  Response response;
  EXPECT_THROW(response.SetCharset("utf-8; x=y"), std::invalid_argument);
  EXPECT_THROW(response.SetLocation("/a\r\nSet-Cookie: x=1"), std::invalid_argument);
  EXPECT_THROW(response.SetContentType("text/html\n"), std::invalid_argument);
  EXPECT_THROW(response.SetStatus(99), std::invalid_argument);
}

TEST(ResponseTest, EndFreezesTheAnswer) {
  Response response;
  response.SetStatus(301);
  response.SetLocation("http://a.test/");
  response.Write("moved");
  response.End();
  response.Write(" more");
  response.SetStatus(500);
  response.SetLocation("http://b.test/");
  response.SetMaxAge(5s);
  response.Clear();
  EXPECT_TRUE(response.Ended());
  EXPECT_EQ(response.Status(), 301);
  EXPECT_EQ(response.Location(), "http://a.test/");
  EXPECT_EQ(response.MaxAge(), std::nullopt);
  EXPECT_EQ(response.Body(), "moved");
}

TEST(ResponseTest, AGivenBufferBecomesTheBodyWithoutACopy) {
  std::string page(100 * 1024, 'p');
  const char* const bytes = page.data();
  Response response;
  response.Write(std::move(page));
  EXPECT_EQ(response.Body().data(), bytes);  // adopted, not copied
  std::string taken = response.TakeBody();
  EXPECT_EQ(taken.data(), bytes);
  EXPECT_EQ(taken.size(), 100u * 1024);
  EXPECT_EQ(response.Body(), "");

  // Behind written bytes a given buffer is appended; after End or in discard
  // mode it is dropped like any write.
  response.Write("head ");
  response.Write(std::string("tail"));
  EXPECT_EQ(response.Body(), "head tail");
  response.End();
  response.Write(std::string(64, 'x'));
  EXPECT_EQ(response.Body(), "head tail");
  Response discarding;
  discarding.SetDiscard(true);
  discarding.Write(std::string(64, 'x'));
  EXPECT_EQ(discarding.Body(), "");
}

// A file given while the body is empty stays a file for the server to send;
// reading the body, writing more or a body before it reads its bytes.
TEST(ResponseTest, AGivenFileIsTheBodyUntilItsBytesAreNeeded) {
  Testing::TempDir dir;
  const std::string path = (dir.Path() / "page.css").string();
  std::ofstream(path, std::ios::binary) << "p{color:red}";
  EXPECT_EQ(FastFile::Open((dir.Path() / "missing.css").string()), nullptr);
  EXPECT_EQ(FastFile::Open(dir.Path().string()), nullptr);  // a folder

  Response kept;
  kept.WriteFile(FastFile::Open(path));
  ASSERT_NE(kept.File(), nullptr);
  EXPECT_EQ(kept.File()->Size(), 12u);
  const auto taken = kept.TakeFile();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->Read(), "p{color:red}");
  EXPECT_EQ(kept.File(), nullptr);
  EXPECT_EQ(kept.Body(), "");

  Response read;
  read.WriteFile(FastFile::Open(path));
  EXPECT_EQ(read.Body(), "p{color:red}");
  EXPECT_EQ(read.File(), nullptr);

  Response appended;
  appended.WriteFile(FastFile::Open(path));
  appended.Write(" tail");
  EXPECT_EQ(appended.File(), nullptr);
  EXPECT_EQ(appended.TakeBody(), "p{color:red} tail");

  Response behind;
  behind.Write("head ");
  behind.WriteFile(FastFile::Open(path));
  EXPECT_EQ(behind.File(), nullptr);
  EXPECT_EQ(behind.Body(), "head p{color:red}");

  Response cleared;
  cleared.WriteFile(FastFile::Open(path));
  cleared.Clear();
  EXPECT_EQ(cleared.File(), nullptr);
  EXPECT_EQ(cleared.Body(), "");

  Response discarding;
  discarding.SetDiscard(true);
  discarding.WriteFile(FastFile::Open(path));
  EXPECT_EQ(discarding.File(), nullptr);
  EXPECT_EQ(discarding.Body(), "");
}

TEST(ResponseTest, ClearAndDiscard) {
  Response response;
  response.SetStatus(404);
  response.SetContentType("text/css");
  response.SetCharset("gbk");
  response.SetMaxAge(-3s);
  EXPECT_EQ(response.MaxAge(), 0s);
  response.Write("x");
  response.Clear();
  EXPECT_EQ(response.Status(), 200);
  EXPECT_EQ(response.Body(), "");
  EXPECT_EQ(response.ContentTypeHeader(), "text/html; charset=utf-8");
  response.SetDiscard(true);
  response.Write("nobody reads this");
  EXPECT_EQ(response.Body(), "");
  response.Clear();
  EXPECT_TRUE(response.Discard());
}

// Header names are RFC 9110 tokens; values may not end the header line; the
// headers the server frames, the session's cookie and those with setters of
// their own cannot be set, whatever their case.
TEST(ResponseTest, HeadersRefuseLineBreaksCookiesAndFraming) {
  struct {
    std::string name, value;
  } const refused[] = {
      {"X-A", "a\r\nSet-Cookie: x=1"}, {"X-A", "a\nb"}, {"X-A", std::string("a\0b", 3)}, {"X-A", "a\rb"},
      {"", "v"}, {"X A", "v"}, {"X:A", "v"}, {"X\r\nA", "v"}, {"X(A)", "v"},
      {"Set-Cookie", "x=1"}, {"set-cookie", "x=1"}, {"Content-Length", "1"}, {"Transfer-Encoding", "chunked"},
      {"Connection", "close"}, {"Keep-Alive", "5"}, {"Upgrade", "h2c"}, {"TE", "trailers"}, {"Trailer", "X"},
      {"Content-Type", "text/html"}, {"Location", "/"},
  };
  for (const auto& c : refused) {
    Response response;
    response.SetHeader("X-Before", "1");
    EXPECT_THROW(response.SetHeader(c.name, c.value), std::invalid_argument) << c.name;
    ASSERT_EQ(response.Headers().size(), 1u) << c.name;  // unchanged
  }
  Response response;
  response.SetHeader("Pragma", "no-cache");
  response.SetHeader("X-Token_1.~!#$%&'*+^`|", "a value, with; \"quotes\"");
  response.SetHeader("pragma", "no-store");
  ASSERT_EQ(response.Headers().size(), 2u);
  EXPECT_EQ(response.Headers()[0], (std::pair<std::string, std::string>{"Pragma", "no-store"}));
  response.Clear();
  EXPECT_TRUE(response.Headers().empty());
}

TEST(ResponseTest, CacheControlAndMaxAgeReplaceEachOther) {
  Response response;
  response.SetMaxAge(60s);
  response.SetHeader("Cache-Control", "no-cache");
  EXPECT_FALSE(response.MaxAge().has_value());
  ASSERT_EQ(response.Headers().size(), 1u);
  response.SetMaxAge(30s);
  EXPECT_EQ(response.MaxAge(), 30s);
  EXPECT_TRUE(response.Headers().empty());
  response.End();
  response.SetHeader("X-Late", "1");  // ignored once ended
  EXPECT_TRUE(response.Headers().empty());
}

TEST(MimeMapTest, ByExtensionAndPath) {
  struct {
    std::string_view input, type;
  } const extensions[] = {
      {"css", "text/css"}, {".CSS", "text/css"}, {"js", "application/javascript"}, {"png", "image/png"},
      {"html", "text/html"}, {"woff2", "font/woff2"}, {"", "application/octet-stream"}, {"exe", "application/octet-stream"},
  };
  for (const auto& c : extensions) EXPECT_EQ(MimeMap::ForExtension(c.input), c.type) << c.input;
  struct {
    std::string_view input, type;
  } const paths[] = {
      {"/a/b.JPG", "image/jpeg"}, {"/a.b/c", "application/octet-stream"}, {"/x.gif?y=1.css", "image/gif"},
      {"style.css", "text/css"},  {"/", "application/octet-stream"},
  };
  for (const auto& c : paths) EXPECT_EQ(MimeMap::ForPath(c.input), c.type) << c.input;
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Web
