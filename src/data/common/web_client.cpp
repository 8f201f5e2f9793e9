#include "quon/data/common/web_client.hpp"

#include "atomic_file.hpp"

#include "quon/platform/text/text_util.hpp"

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

namespace Quon::Plenthor::DataAccess::Common {
namespace {

using Platform::Text::TextUtil;

void GlobalInit() {
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  if (!done) throw WebClientError("libcurl could not be initialised");
}

// "scheme://host" of `url` for messages.
std::string Origin(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return "(not a URL)";
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  return std::string(url.substr(0, scheme + 3)) + std::string(rest);
}

void CheckScheme(std::string_view url) {
  const std::string lower = TextUtil::ToLowerInvariant(url.substr(0, 8));
  if (!lower.starts_with("http://") && !lower.starts_with("https://")) {
    throw WebClientError("only http and https URLs are fetched: " + Origin(url));
  }
}

std::string Inflate(std::string_view data, int windowBits) {
  z_stream stream{};
  if (inflateInit2(&stream, windowBits) != Z_OK) throw WebClientError("zlib could not be initialised");
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, inflateEnd);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buffer[16384];
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) throw WebClientError("the compressed body does not decode");
    out.append(buffer, sizeof buffer - stream.avail_out);
    if (out.size() > WebClient::MaxBodyBytes) throw WebClientError("the decoded body is over 16 MiB");
    if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
      throw WebClientError("the compressed body is cut off");
    }
  }
  return out;
}

std::string Decode(std::string body, std::string_view contentEncoding) {
  const std::string encoding = TextUtil::ToLowerInvariant(TextUtil::Trim(contentEncoding));
  if (encoding == "gzip" || encoding == "x-gzip") return Inflate(body, 16 + MAX_WBITS);
  if (encoding == "deflate") {
    try {
      return Inflate(body, MAX_WBITS);  // zlib wrapper, as the standard says
    } catch (const WebClientError&) {
      return Inflate(body, -MAX_WBITS);  // raw deflate, as some servers send
    }
  }
  return body;
}

}  // namespace

// The state of one request, seen by the callbacks.
struct WebClient::Transfer {
  explicit Transfer(WebClient& client) : Client(client) {}

  WebClient& Client;
  const std::string* Body = nullptr;
  std::size_t Sent = 0;
  std::string Received{};
  std::size_t Reported = 0;  // bytes of Received already given to DownloadProgressChanged
  std::int64_t TotalBytes = -1;
  HttpHeaders Headers{};
  bool OverCap = false;

  std::size_t Buffer() const { return std::max<std::size_t>(1, Client.BufferSize); }

  void ReportFullBuffers(bool final) {
    while (Received.size() - Reported >= Buffer() || (final && Received.size() > Reported)) {
      const std::size_t length = std::min(Buffer(), Received.size() - Reported);
      if (Client.DownloadProgressChanged) {
        Client.DownloadProgressChanged(DownloadEventArgs{static_cast<std::int64_t>(Reported + length), TotalBytes,
                                                         std::string_view(Received).substr(Reported, length)});
      }
      Reported += length;
    }
  }

  static std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    if (t.Received.size() + size * count > MaxBodyBytes) {
      t.OverCap = true;
      return 0;
    }
    t.Received.append(data, size * count);
    t.ReportFullBuffers(false);
    return size * count;
  }

  static std::size_t OnRead(char* data, std::size_t size, std::size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const std::size_t length = std::min({size * count, t.Buffer(), t.Body->size() - t.Sent});
    std::copy_n(t.Body->data() + t.Sent, length, data);
    t.Sent += length;
    if (length > 0 && t.Client.UploadProgressChanged) {
      t.Client.UploadProgressChanged(
          UploadEventArgs{static_cast<std::int64_t>(t.Sent), static_cast<std::int64_t>(t.Body->size())});
    }
    return length;
  }

  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      t.Headers.clear();  // a new response (after a redirect or 100 Continue)
      t.TotalBytes = -1;
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      std::string name(TextUtil::Trim(line.substr(0, colon)));
      std::string value(TextUtil::Trim(line.substr(colon + 1)));
      if (TextUtil::EqualsIgnoreCase(name, "Content-Length")) {
        try {
          t.TotalBytes = std::stoll(value);
        } catch (...) {
          t.TotalBytes = -1;
        }
      }
      t.Headers.emplace_back(std::move(name), std::move(value));
    }
    return size * count;
  }
};

WebClient::WebClient() {
  GlobalInit();
  handle_ = curl_easy_init();
  if (handle_ == nullptr) throw WebClientError("libcurl could not make a handle");
  curl_easy_setopt(static_cast<CURL*>(handle_), CURLOPT_COOKIEFILE, "");  // this instance's own cookie engine
}

WebClient::~WebClient() { curl_easy_cleanup(static_cast<CURL*>(handle_)); }

std::vector<std::string> WebClient::CookieContainer() const {
  std::vector<std::string> cookies;
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(static_cast<CURL*>(handle_), CURLINFO_COOKIELIST, &list) == CURLE_OK) {
    for (curl_slist* item = list; item != nullptr; item = item->next) cookies.emplace_back(item->data);
  }
  curl_slist_free_all(list);
  return cookies;
}

std::string WebClient::Perform(std::string_view url, const std::string* body, std::string_view contentType) {
  CheckScheme(url);
  CURL* curl = static_cast<CURL*>(handle_);
  Transfer transfer(*this);
  transfer.Body = body;

  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
  auto addHeader = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next == nullptr) throw WebClientError("out of memory for request headers");
    headers.release();
    headers.reset(next);
  };
  for (const auto& [name, value] : RequestHeaders) {
    if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) {
      RequestHeaders.clear();
      throw WebClientError("a request header holds a line break or a misplaced colon");
    }
    addHeader(name + ": " + value);
  }
  RequestHeaders.clear();
  if (body != nullptr) addHeader("Content-Type: " + std::string(contentType));
  addHeader("Expect:");  // no 100-continue round trip

  const std::string target(url);
  curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 30000L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROXY, Proxy.c_str());  // "" turns environment proxies off
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(std::clamp<std::size_t>(transfer.Buffer(), 1024, 512 * 1024)));
  if (body != nullptr) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Transfer::OnRead);
    curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }

  const CURLcode code = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  responseHeaders_ = transfer.Headers;
  if (transfer.OverCap) throw WebClientError("the body from " + Origin(url) + " is over 16 MiB");
  if (code != CURLE_OK) {
    throw WebClientError("the request to " + Origin(url) + " failed: " + curl_easy_strerror(code));
  }
  transfer.ReportFullBuffers(true);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) {
    throw WebClientError("the request to " + Origin(url) + " was answered " + std::to_string(status),
                         static_cast<int>(status));
  }
  std::string_view contentEncoding;
  for (const auto& [name, value] : responseHeaders_) {
    if (TextUtil::EqualsIgnoreCase(name, "Content-Encoding")) contentEncoding = value;
  }
  return Decode(std::move(transfer.Received), contentEncoding);
}

std::string WebClient::GetHtml(std::string_view url) {
  respHtml_ = Encoding.Decode(Perform(url, nullptr, {}));
  return respHtml_;
}

std::string WebClient::GetData(std::string_view url) { return Perform(url, nullptr, {}); }

void WebClient::DownloadFile(std::string_view url, const std::filesystem::path& filename) {
  Internal::WriteFileAtomically(filename, GetData(url));
}

std::string WebClient::Post(std::string_view url, std::string_view postData) {
  const std::string body = Encoding.Encode(postData);
  respHtml_ = Encoding.Decode(Perform(url, &body, "application/x-www-form-urlencoded"));
  return respHtml_;
}

std::string WebClient::PostBytes(std::string_view url, std::string_view postData, std::string_view contentType) {
  const std::string body(postData);
  respHtml_ = Encoding.Decode(Perform(url, &body, contentType));
  return respHtml_;
}

std::string WebClient::Post(std::string_view url, const MultipartForm& postData) {
  const std::string body = postData.FormData();
  respHtml_ = Encoding.Decode(Perform(url, &body, postData.ContentType()));
  return respHtml_;
}

}  // namespace Quon::Plenthor::DataAccess::Common
