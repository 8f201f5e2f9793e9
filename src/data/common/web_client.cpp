#include "quon/data/common/web_client.hpp"

#include "quon/platform/compression/inflate.hpp"
#include "quon/platform/core/ascii.hpp"
#include "quon/platform/file/atomic_file.hpp"
#include "quon/platform/transfer/http_transfer.hpp"

#include <algorithm>
#include <memory>

namespace Quon::Plenthor::DataAccess::Common {
namespace {

namespace Transfers = Platform::Transfer;
using Platform::Compression::InflateError;
using Platform::Compression::InflateFailure;
using Platform::Compression::InflateFormat;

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
  if (!Platform::Ascii::StartsWithIgnoreCase(url, "http://") && !Platform::Ascii::StartsWithIgnoreCase(url, "https://")) {
    throw WebClientError("only http and https URLs are fetched: " + Origin(url));
  }
}

std::string Decompress(std::string_view data, InflateFormat format) {
  try {
    return Platform::Compression::Inflate(data, format, {.MaxBytes = WebClient::MaxBodyBytes});
  } catch (const InflateError& e) {
    switch (e.Failure()) {
      case InflateFailure::TooLarge:
        throw WebClientError("the decoded body is over 16 MiB");
      case InflateFailure::Truncated:
        throw WebClientError("the compressed body is cut off");
      default:
        throw WebClientError("the compressed body does not decode");
    }
  }
}

std::string Decode(std::string body, std::string_view contentEncoding) {
  const std::string encoding = Platform::Ascii::ToLower(Platform::Ascii::TrimBlanks(contentEncoding));
  if (encoding == "gzip" || encoding == "x-gzip") return Decompress(body, InflateFormat::Gzip);
  if (encoding == "deflate") {
    try {
      return Decompress(body, InflateFormat::Zlib);  // zlib wrapper, as the standard says
    } catch (const WebClientError&) {
      return Decompress(body, InflateFormat::RawDeflate);  // raw deflate, as some servers send
    }
  }
  return body;
}

}  // namespace

// The handle of this instance: its own cookies stay with it.
struct WebClient::Handle {
  Transfers::HttpTransfer Transfer;
};

WebClient::WebClient() {
  try {
    handle_ = std::make_unique<Handle>();
    handle_->Transfer.KeepCookies();
  } catch (const Transfers::TransferError& e) {
    throw WebClientError(std::string("libcurl could not make a handle: ") + e.what());
  }
}

WebClient::~WebClient() = default;

std::vector<std::string> WebClient::CookieContainer() const { return handle_->Transfer.Cookies(); }

std::string WebClient::Perform(std::string_view url, const std::string* body, std::string_view contentType) {
  CheckScheme(url);
  Transfers::TransferRequest request;
  for (const auto& [name, value] : RequestHeaders) {
    if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) {
      RequestHeaders.clear();
      throw WebClientError("a request header holds a line break or a misplaced colon");
    }
    request.HeaderLines.push_back(name + ": " + value);
  }
  RequestHeaders.clear();
  if (body != nullptr) request.HeaderLines.push_back("Content-Type: " + std::string(contentType));
  request.HeaderLines.emplace_back("Expect:");  // no 100-continue round trip

  request.Url = std::string(url);
  request.PostBody = body;
  request.ProxyUrl = Proxy;
  request.Limits.MaxBodyBytes = MaxBodyBytes;
  const std::size_t buffer = std::max<std::size_t>(1, BufferSize);
  request.ChunkBytes = buffer;

  // One progress event per full buffer received, the rest at the end.
  std::size_t reported = 0;
  std::int64_t totalBytes = -1;
  const auto report = [&](const Transfers::TransferResult& soFar, bool final) {
    const std::string& received = soFar.Body;
    while (received.size() - reported >= buffer || (final && received.size() > reported)) {
      const std::size_t length = std::min(buffer, received.size() - reported);
      if (DownloadProgressChanged) {
        DownloadProgressChanged(DownloadEventArgs{static_cast<std::int64_t>(reported + length), totalBytes,
                                                  std::string_view(received).substr(reported, length)});
      }
      reported += length;
    }
  };
  request.OnReceived = [&](const Transfers::TransferResult& soFar) {
    if (reported == 0 && totalBytes < 0) {
      if (const auto length = soFar.Header("Content-Length")) {
        try {
          totalBytes = std::stoll(*length);
        } catch (const std::exception&) {
          totalBytes = -1;
        }
      }
    }
    report(soFar, false);
  };
  if (body != nullptr) {
    request.OnSent = [&](std::size_t sent, std::size_t total) {
      if (UploadProgressChanged) {
        UploadProgressChanged(UploadEventArgs{static_cast<std::int64_t>(sent), static_cast<std::int64_t>(total)});
      }
    };
  }

  Transfers::TransferResult result;
  try {
    result = handle_->Transfer.Perform(request);
  } catch (const Transfers::TransferError& e) {
    responseHeaders_.clear();
    if (e.Failure() == Transfers::TransferFailure::BodyTooLarge) {
      throw WebClientError("the body from " + Origin(url) + " is over 16 MiB");
    }
    throw WebClientError("the request to " + Origin(url) + " failed: " + e.what());
  }
  responseHeaders_ = std::move(result.Headers);
  report(result, true);
  if (result.Status >= 400) {
    throw WebClientError("the request to " + Origin(url) + " was answered " + std::to_string(result.Status),
                         static_cast<int>(result.Status));
  }
  std::string_view contentEncoding;
  for (const auto& [name, value] : responseHeaders_) {
    if (Platform::Ascii::EqualsIgnoreCase(name, "Content-Encoding")) contentEncoding = value;
  }
  return Decode(std::move(result.Body), contentEncoding);
}

std::string WebClient::GetHtml(std::string_view url) {
  respHtml_ = Encoding.Decode(Perform(url, nullptr, {}));
  return respHtml_;
}

std::string WebClient::GetData(std::string_view url) { return Perform(url, nullptr, {}); }

void WebClient::DownloadFile(std::string_view url, const std::filesystem::path& filename) {
  Platform::File::AtomicFile::Write(filename, GetData(url));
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
