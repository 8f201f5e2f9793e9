#pragma once

#include "quon/platform/core/error.hpp"

#include "quon/data/common/multipart_form.hpp"
#include "quon/platform/text/encoding.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quon::Plenthor::DataAccess::Common {

// A request that failed: a URL that is not http or https, a transfer error
// or time-out, a body over the cap, a status of 400 or above (Status()), or a
// body whose content encoding does not decode. The message holds the URL's
// scheme and host at most, never credentials.
class WebClientError : public Platform::Error {
 public:
  explicit WebClientError(const std::string& message, int status = 0) : Platform::Error(message), status_(status) {}
  int Status() const { return status_; }

 private:
  int status_;
};

struct UploadEventArgs {
  std::int64_t BytesSent = 0;
  std::int64_t TotalBytes = 0;
};

struct DownloadEventArgs {
  std::int64_t BytesReceived = 0;
  std::int64_t TotalBytes = -1;  // from Content-Length; -1 when not given
  std::string_view ReceivedData;  // this buffer's bytes as received (before decoding); valid during the call
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// A small HTTP client on the platform's libcurl transfer. Each instance has a cookie container of
// its own (cookies set by responses go with its later requests, never with
// another instance's), so one instance serves one user; it is not
// synchronised: use it from one thread at a time.
//
// Limits: http and https only (redirects too), at most 5 redirects, connect
// time-out 10 s, total 30 s, bodies up to 16 MiB before and after
// decoding; https uses the system's certificate validation. Bodies with a
// gzip or deflate content encoding are decompressed. Environment proxy
// variables are ignored: only Proxy counts.
class WebClient {
 public:
  static constexpr std::size_t DefaultBufferSize = 15240;
  static constexpr std::size_t MaxBodyBytes = 16 * 1024 * 1024;

  WebClient();
  ~WebClient();
  WebClient(const WebClient&) = delete;
  WebClient& operator=(const WebClient&) = delete;

  // Bodies are read and written in buffers of this many bytes (at least 1),
  // one progress event per buffer.
  std::size_t BufferSize = DefaultBufferSize;
  // Sent with the next request, then cleared.
  HttpHeaders RequestHeaders;
  // "http://host:port" (credentials allowed); "" for none.
  std::string Proxy;
  // Decodes text bodies (GetHtml, Post) and encodes text posted (default UTF-8).
  Platform::Text::Encoding Encoding;

  std::function<void(const UploadEventArgs&)> UploadProgressChanged;
  std::function<void(const DownloadEventArgs&)> DownloadProgressChanged;

  // The headers of the last response (names as sent).
  const HttpHeaders& ResponseHeaders() const { return responseHeaders_; }
  // The text of the last GetHtml or Post.
  const std::string& RespHtml() const { return respHtml_; }
  // The container's cookies, one line each in the Netscape cookie-file form.
  std::vector<std::string> CookieContainer() const;

  // GET: the body decoded with Encoding (also kept as RespHtml).
  std::string GetHtml(std::string_view url);
  // GET: the body's bytes.
  std::string GetData(std::string_view url);
  // GET into `filename`, replaced atomically (temporary file + fsync +
  // rename; mode 0600). Throws std::runtime_error (Platform::File::FileError)
  // when it cannot be written.
  void DownloadFile(std::string_view url, const std::filesystem::path& filename);
  // POST of `postData` encoded with Encoding as
  // application/x-www-form-urlencoded; the decoded answer.
  std::string Post(std::string_view url, std::string_view postData);
  // POST of raw bytes with the given content type.
  std::string PostBytes(std::string_view url, std::string_view postData,
                        std::string_view contentType = "application/octet-stream");
  // POST of a multipart form.
  std::string Post(std::string_view url, const MultipartForm& postData);

 private:
  struct Handle;
  std::string Perform(std::string_view url, const std::string* body, std::string_view contentType);

  std::unique_ptr<Handle> handle_;
  HttpHeaders responseHeaders_;
  std::string respHtml_;
};

}  // namespace Quon::Plenthor::DataAccess::Common
