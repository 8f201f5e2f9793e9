#include "http_transfer.hpp"

#include "ascii.hpp"
#include "curl_global.hpp"
#include "quon/network/http_exception.hpp"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string_view>

namespace Quon::Plenthor::Network::Detail {
namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using ListHandle = std::unique_ptr<curl_slist, ListDeleter>;

ListHandle MakeList(const std::vector<std::string>& lines) {
  ListHandle list;
  for (const auto& line : lines) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) throw HttpException(HttpErrorKind::Connection, "out of memory building a request");
    list.release();
    list.reset(grown);
  }
  return list;
}

// Scheme and host of `location` read against `base`; false when unreadable.
bool ResolveLocation(const std::string& base, const std::string& location, std::string& url, std::string& scheme,
                     std::string& host) {
  std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return false;
  if (curl_url_set(handle.get(), CURLUPART_URL, location.c_str(), CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK) {
    return false;
  }
  const auto get = [&](CURLUPart part, std::string& out) {
    char* text = nullptr;
    if (curl_url_get(handle.get(), part, &text, 0) != CURLUE_OK || text == nullptr) return false;
    out = text;
    curl_free(text);
    return true;
  };
  return get(CURLUPART_URL, url) && get(CURLUPART_SCHEME, scheme) && get(CURLUPART_HOST, host);
}

std::string HostOf(const std::string& url) {
  std::string resolved, scheme, host;
  return ResolveLocation(url, url, resolved, scheme, host) ? host : std::string();
}

// State shared with libcurl's callbacks during one transfer.
struct Capture {
  CURL* Easy = nullptr;
  std::size_t MaxBytes = 0;
  const RedirectHostFilter* AllowHost = nullptr;

  std::string Body;
  long Status = 0;  // of the hop whose headers are being read
  std::string ContentType;
  std::optional<std::string> Location;
  std::string ContentEncoding;

  bool BodyCapTripped = false;
  std::string RedirectRefusal;  // why a redirect was refused; "" when none was
};

// Decides on the Location of a redirect before libcurl follows it.
std::string CheckRedirect(Capture& capture) {
  char* current = nullptr;
  curl_easy_getinfo(capture.Easy, CURLINFO_EFFECTIVE_URL, &current);
  const std::string base = current != nullptr ? current : "";
  std::string next, scheme, host;
  if (!ResolveLocation(base, *capture.Location, next, scheme, host)) return "a redirect Location that is not a URL";
  scheme = ToLowerAscii(scheme);
  if (scheme != "http" && scheme != "https") return "a redirect to a scheme other than http or https";
  if (capture.AllowHost == nullptr || !*capture.AllowHost || EqualsIgnoreCase(host, HostOf(base))) return {};
  try {
    if ((*capture.AllowHost)(next)) return {};
  } catch (...) {
    // A failing filter refuses the hop.
  }
  return "a redirect to a host that is not allowed";
}

std::size_t ReadHeaderLine(Capture& capture, const char* data, std::size_t length) {
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

  if (StartsWithIgnoreCase(line, "HTTP/")) {
    // A new response (redirect hop, 407 or 1xx): only the last one counts.
    capture.Status = 0;
    capture.ContentType.clear();
    capture.Location.reset();
    capture.ContentEncoding.clear();
    const auto space = line.find(' ');
    if (space != std::string_view::npos) {
      for (std::size_t i = space + 1; i < line.size() && i < space + 4 && line[i] >= '0' && line[i] <= '9'; ++i) {
        capture.Status = capture.Status * 10 + (line[i] - '0');
      }
    }
    return length;
  }
  if (line.empty()) {
    if (capture.Status >= 300 && capture.Status < 400 && capture.Location) {
      capture.RedirectRefusal = CheckRedirect(capture);
      if (!capture.RedirectRefusal.empty()) return 0;
    }
    return length;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos || line.front() == ' ' || line.front() == '\t') return length;
  const std::string_view name = line.substr(0, colon);
  const std::string value(TrimBlanks(line.substr(colon + 1)));
  if (EqualsIgnoreCase(name, "Content-Type")) {
    capture.ContentType = value;
  } else if (EqualsIgnoreCase(name, "Location")) {
    capture.Location = value;
  } else if (EqualsIgnoreCase(name, "Content-Encoding")) {
    // Repeated fields form a list, which no decoder accepts.
    capture.ContentEncoding = capture.ContentEncoding.empty() ? value : capture.ContentEncoding + ", " + value;
  }
  return length;
}

// libcurl callbacks: no exception may cross into C; returning a count other
// than `length` ends the transfer with an error.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& capture = *static_cast<Capture*>(user);
  try {
    return ReadHeaderLine(capture, data, size * count);
  } catch (...) {
    return 0;
  }
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& capture = *static_cast<Capture*>(user);
  const std::size_t length = size * count;
  if (capture.Body.size() + length > capture.MaxBytes) {
    capture.BodyCapTripped = true;
    return 0;
  }
  try {
    capture.Body.append(data, length);
  } catch (...) {
    return 0;
  }
  return length;
}

// "http://host:port" for a proxy address; a bare host means http, and a
// missing port the scheme's own (80 for http).
std::string ProxyUrl(const std::string& address) {
  const std::string text = address.find("://") == std::string::npos ? "http://" + address : address;
  std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  const auto fail = [] { throw HttpException(HttpErrorKind::InvalidRequest, "the proxy address is not host:port"); };
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) fail();
  const auto get = [&](CURLUPart part, unsigned flags) {
    char* value = nullptr;
    if (curl_url_get(handle.get(), part, &value, flags) != CURLUE_OK || value == nullptr) fail();
    std::string out(value);
    curl_free(value);
    return out;
  };
  const std::string scheme = ToLowerAscii(get(CURLUPART_SCHEME, 0));
  if (scheme != "http" && scheme != "https") fail();
  return scheme + "://" + get(CURLUPART_HOST, 0) + ":" + get(CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

class Easy {
 public:
  Easy() : easy_(curl_easy_init()) {
    if (!easy_) throw HttpException(HttpErrorKind::Connection, "cannot create a libcurl handle");
  }
  template <typename Value>
  void Set(CURLoption option, Value value) {
    if (curl_easy_setopt(easy_.get(), option, value) != CURLE_OK) {
      throw HttpException(HttpErrorKind::Connection, "libcurl refused option " + std::to_string(option));
    }
  }
  CURL* get() const { return easy_.get(); }

 private:
  std::unique_ptr<CURL, EasyDeleter> easy_;
};

bool IsTlsError(CURLcode rc) {
  switch (rc) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
      return true;
    default:
      return false;
  }
}

[[noreturn]] void ThrowFailure(CURLcode rc, const Capture& capture, const char* detail, const HttpClientSettings& settings,
                               std::chrono::steady_clock::duration elapsed) {
  const auto cause = [&] { return std::string(detail[0] != '\0' ? detail : curl_easy_strerror(rc)); };
  if (capture.BodyCapTripped || rc == CURLE_FILESIZE_EXCEEDED) {
    throw HttpException(HttpErrorKind::BodyTooLarge,
                        "received body exceeds MaxBodyBytes (" + std::to_string(settings.MaxBodyBytes) + " bytes)");
  }
  if (!capture.RedirectRefusal.empty()) throw HttpException(HttpErrorKind::Redirect, capture.RedirectRefusal);
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT: {
      const bool total = elapsed + std::chrono::milliseconds(50) >= settings.TotalTimeout;
      throw HttpException(HttpErrorKind::Timeout,
                          total ? "no complete response within TotalTimeout (" +
                                      std::to_string(settings.TotalTimeout.count()) + " ms)"
                                : "no connection within ConnectTimeout (" +
                                      std::to_string(settings.ConnectTimeout.count()) + " ms)");
    }
    case CURLE_TOO_MANY_REDIRECTS:
      throw HttpException(HttpErrorKind::Redirect, "more than 5 redirects");
    case CURLE_UNSUPPORTED_PROTOCOL:
      throw HttpException(HttpErrorKind::Redirect, "a redirect to a scheme other than http or https");
    default:
      break;
  }
  if (IsTlsError(rc)) throw HttpException(HttpErrorKind::Tls, cause());
  throw HttpException(HttpErrorKind::Connection, cause());
}

}  // namespace

TransferResult Transfer(const TransferRequest& request) {
  EnsureCurlStarted();
  const HttpClientSettings& settings = *request.Settings;
  Easy easy;
  Capture capture;
  capture.Easy = easy.get();
  capture.MaxBytes = settings.MaxBodyBytes;
  capture.AllowHost = request.AllowHost;
  char error[CURL_ERROR_SIZE] = {};

  easy.Set(CURLOPT_ERRORBUFFER, error);
  easy.Set(CURLOPT_NOSIGNAL, 1L);
  easy.Set(CURLOPT_URL, request.Url.c_str());
  easy.Set(CURLOPT_HTTPGET, 1L);
  easy.Set(CURLOPT_PROTOCOLS_STR, "http,https");
  easy.Set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  easy.Set(CURLOPT_FOLLOWLOCATION, 1L);
  easy.Set(CURLOPT_MAXREDIRS, 5L);
  easy.Set(CURLOPT_SSL_VERIFYPEER, 1L);
  easy.Set(CURLOPT_SSL_VERIFYHOST, 2L);
  // Bodies arrive as coded; the decoder after the transfer reads Content-Encoding.
  easy.Set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  easy.Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.ConnectTimeout.count()));
  easy.Set(CURLOPT_TIMEOUT_MS, static_cast<long>(settings.TotalTimeout.count()));
  easy.Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.MaxBodyBytes));
  easy.Set(CURLOPT_HEADERFUNCTION, OnHeader);
  easy.Set(CURLOPT_HEADERDATA, &capture);
  easy.Set(CURLOPT_WRITEFUNCTION, OnBody);
  easy.Set(CURLOPT_WRITEDATA, &capture);
  easy.Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  const ListHandle headers = MakeList(request.HeaderLines);
  easy.Set(CURLOPT_HTTPHEADER, headers.get());

  if (request.Jar != nullptr) {
    easy.Set(CURLOPT_SHARE, static_cast<CURLSH*>(request.Jar->Handle()));
    easy.Set(CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing read from disk
  }

  std::string proxyUrl, proxyUser;
  ListHandle connectTo;
  if (request.Proxy != nullptr) {
    const HttpProxy& proxy = *request.Proxy;
    proxyUrl = ProxyUrl(proxy.Address);
    easy.Set(CURLOPT_PROXY, proxyUrl.c_str());
    if (proxy.UserName && !proxy.UserName->empty()) {
      proxyUser = proxy.Domain && !proxy.Domain->empty() ? *proxy.Domain + "\\" + *proxy.UserName : *proxy.UserName;
      easy.Set(CURLOPT_PROXYUSERNAME, proxyUser.c_str());
      easy.Set(CURLOPT_PROXYPASSWORD, proxy.Password ? proxy.Password->c_str() : "");
      easy.Set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM));
    }
  } else {
    easy.Set(CURLOPT_PROXY, "");  // no proxy, whatever the environment says
    std::vector<std::string> entries;
    for (const auto& [from, to] : settings.ResolveOverrides) entries.push_back(from + ":" + to);
    connectTo = MakeList(entries);
    if (connectTo) easy.Set(CURLOPT_CONNECT_TO, connectTo.get());
  }

  const auto started = std::chrono::steady_clock::now();
  const CURLcode rc = curl_easy_perform(easy.get());
  if (rc != CURLE_OK) ThrowFailure(rc, capture, error, settings, std::chrono::steady_clock::now() - started);

  long status = 0;
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) throw HttpException(HttpErrorKind::Status, "the server answered " + std::to_string(status), status);

  TransferResult result;
  result.Body = std::move(capture.Body);
  result.ContentType = std::move(capture.ContentType);
  result.Location = std::move(capture.Location);
  result.ContentEncoding = std::move(capture.ContentEncoding);
  return result;
}

}  // namespace Quon::Plenthor::Network::Detail
