/*
 * Runs WebClient against a test HTTP server whose handler picks its answer by the request's target
 * or method. The tests follow a response through decompression and character decoding to the
 * caller, watch transfers through the progress callbacks, and check what a client keeps between
 * requests: cookies stay, added request headers do not. Servers are declared after the data their
 * handlers capture by reference, so the data outlives them.
 */
#include "quon/data/common/web_client.hpp"

#include "quon/testing/http_test_server.hpp"
#include "quon/testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <zlib.h>

namespace Quon::Plenthor::DataAccess::Common {
namespace {

using Testing::HttpTestRequest;
using Testing::HttpTestResponse;
using Testing::HttpTestServer;

// `data` compressed with zlib's gzip (windowBits 16 + 15) or zlib wrapper.
std::string Compress(const std::string& data, int windowBits) {
  // Zeroed allocator fields make zlib use its default allocator.
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives room for the worst case, which lets a single deflate call with Z_FINISH
  // complete; the text is cut to the real size afterwards.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST(WebClientTest, DecompressesAndDecodes) {
  const std::string page = "<p>\xe4\xb8\xad</p>" + std::string(5000, 'x');
  HttpTestServer server([&](const HttpTestRequest& request) {
    HttpTestResponse response = HttpTestResponse::Text(200, page, "text/html");
    if (request.Target == "/gzip") {
      response.Body = Compress(page, 16 + MAX_WBITS);
      response.Headers.emplace_back("Content-Encoding", "gzip");
    } else if (request.Target == "/deflate") {
      // In HTTP, deflate means data in the zlib wrapper, hence no 16 added.
      response.Body = Compress(page, MAX_WBITS);
      response.Headers.emplace_back("Content-Encoding", "deflate");
    } else if (request.Target == "/gbk") {
      // These two bytes are 中 in GBK, three bytes once converted to UTF-8.
      response.Body = "\xd6\xd0";
    } else if (request.Target == "/broken") {
      // The header promises gzip but the body is none, so decompression must fail.
      response.Body = "not gzip";
      response.Headers.emplace_back("Content-Encoding", "gzip");
    } else if (request.Target == "/missing") {
      response.Status = 404;
    }
    return response;
  });
  WebClient client;
  EXPECT_EQ(client.GetHtml(server.Url("/gzip")), page);
  EXPECT_EQ(client.RespHtml(), page);
  EXPECT_EQ(client.GetHtml(server.Url("/deflate")), page);
  EXPECT_EQ(client.GetData(server.Url("/plain")), page);
  // Stays set for the calls below, so the UTF-8 pages have to be fetched first.
  client.Encoding = *Platform::Text::Encoding::Find("gbk");
  EXPECT_EQ(client.GetHtml(server.Url("/gbk")), "\xe4\xb8\xad");
  EXPECT_THROW(client.GetData(server.Url("/broken")), WebClientError);
  // A try block rather than EXPECT_THROW, because the status inside the exception is checked too.
  try {
    client.GetData(server.Url("/missing"));
    ADD_FAILURE() << "no error for 404";
  } catch (const WebClientError& e) {
    EXPECT_EQ(e.Status(), 404);
  }
  for (const char* url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "gopher://x"}) {
    EXPECT_THROW(client.GetData(url), WebClientError) << url;
  }

  const Testing::TempDir folder;
  client.DownloadFile(server.Url("/gzip"), folder.Path() / "page.html");
  // gbk is still set, yet the saved bytes equal the UTF-8 page: a download is decompressed but not
  // converted.
  EXPECT_EQ(Testing::ReadFile(folder.Path() / "page.html"), page);
}

TEST(WebClientTest, ReportsProgressPerBuffer) {
  const std::string body(10000, 'b');
  HttpTestServer server([&](const HttpTestRequest& request) {
    // POST answers with the size received, which shows that the whole body arrived.
    return HttpTestResponse::Text(200, request.Method == "POST" ? std::to_string(request.Body.size()) : body);
  });
  WebClient client;
  client.BufferSize = 3000;
  std::vector<std::int64_t> received;
  std::string data;
  client.DownloadProgressChanged = [&](const DownloadEventArgs& e) {
    received.push_back(e.BytesReceived);
    EXPECT_EQ(e.TotalBytes, 10000);
    data += e.ReceivedData;
  };
  EXPECT_EQ(client.GetData(server.Url("/")), body);
  // Counts are running totals, one per 3000-byte buffer, and the last buffer holds the remaining
  // 1000.
  EXPECT_EQ(received, (std::vector<std::int64_t>{3000, 6000, 9000, 10000}));
  EXPECT_EQ(data, body);

  // The callback expects a total of 10000 and would fail on the short answer to the POST.
  client.DownloadProgressChanged = nullptr;
  std::vector<std::int64_t> sent;
  client.UploadProgressChanged = [&](const UploadEventArgs& e) {
    sent.push_back(e.BytesSent);
    EXPECT_EQ(e.TotalBytes, 7000);
  };
  EXPECT_EQ(client.PostBytes(server.Url("/"), std::string(7000, 'u')), "7000");
  EXPECT_EQ(sent, (std::vector<std::int64_t>{3000, 6000, 7000}));
}

TEST(WebClientTest, HeadersFormsAndCookiesStayWithTheirInstance) {
  HttpTestServer server([&](const HttpTestRequest& request) {
    HttpTestResponse response = HttpTestResponse::Text(200, request.Header("Cookie").value_or("(none)"));
    if (request.Target == "/login") response.Headers.emplace_back("Set-Cookie", "session=alice; Path=/");
    if (request.Target == "/echo") {
      response.Body = request.Header("X-Test").value_or("(none)") + "|" + request.Header("Content-Type").value_or("") +
                      "|" + request.Body;
    }
    return response;
  });
  WebClient alice, bob;
  alice.GetHtml(server.Url("/login"));
  EXPECT_EQ(alice.GetHtml(server.Url("/page")), "session=alice");
  EXPECT_EQ(bob.GetHtml(server.Url("/page")), "(none)");
  EXPECT_EQ(alice.CookieContainer().size(), 1u);
  EXPECT_TRUE(bob.CookieContainer().empty());

  // Added headers serve one request: Post sends them and empties the list, as the second Post
  // shows.
  alice.RequestHeaders.emplace_back("X-Test", "once");
  EXPECT_EQ(alice.Post(server.Url("/echo"), "a=1&b=%E4"), "once|application/x-www-form-urlencoded|a=1&b=%E4");
  EXPECT_TRUE(alice.RequestHeaders.empty());
  EXPECT_EQ(alice.Post(server.Url("/echo"), "x"), "(none)|application/x-www-form-urlencoded|x");
  bool found = false;
  for (const auto& [name, value] : alice.ResponseHeaders()) found = found || name == "Content-Length";
  EXPECT_TRUE(found);

  MultipartForm form;
  // The quote becomes %22 and CR LF is removed, so the name cannot start a header line of its own.
  form.AddString("name\"\r\nX-Injected: 1", "\xe4\xb8\xad");
  // The last argument limits the bytes sent: the first 10 are "file bytes".
  form.AddFlie("file", "a.txt", "file bytes and more", 10);
  const std::string answer = alice.Post(server.Url("/echo"), form);
  EXPECT_NE(answer.find("|" + form.ContentType() + "|"), std::string::npos);
  EXPECT_NE(answer.find("name=\"name%22X-Injected: 1\"\r\n\r\n\xe4\xb8\xad\r\n"), std::string::npos) << answer;
  EXPECT_NE(answer.find("filename=\"a.txt\"\r\nContent-Type: application/octet-stream\r\n\r\nfile bytes\r\n"),
            std::string::npos);
  EXPECT_TRUE(answer.ends_with("--" + form.Boundary() + "--\r\n"));
  EXPECT_NE(MultipartForm().Boundary(), form.Boundary());

  // In a plain request header a line break is not removed; the request is refused.
  alice.RequestHeaders.emplace_back("X-Bad", "a\r\nInjected: 1");
  EXPECT_THROW(alice.GetData(server.Url("/echo")), WebClientError);
}

}  // namespace
}  // namespace Quon::Plenthor::DataAccess::Common
