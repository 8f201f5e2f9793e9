#include "quon/platform/transfer/http_transfer.hpp"

#include "curl_global.hpp"
#include "quon/platform/core/ascii.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>

namespace Quon::Plenthor::Platform::Transfer {
namespace {

using Ascii::EqualsIgnoreCase;
using Ascii::StartsWithIgnoreCase;

struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using ListHandle = std::unique_ptr<curl_slist, ListDeleter>;

[[noreturn]] void SetupFailure(const std::string& what) { throw TransferError(TransferFailure::Setup, what); }

ListHandle MakeList(const std::vector<std::string>& lines) {
  ListHandle list;
  for (const auto& line : lines) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) SetupFailure("out of memory building a request");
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

bool IsPrivateV4(const unsigned char* b) {
  return b[0] == 0 || b[0] == 127 || b[0] == 10 || (b[0] == 172 && (b[1] & 0xF0) == 16) ||
         (b[0] == 192 && b[1] == 168) || (b[0] == 169 && b[1] == 254);
}

bool IsPrivateV6(const unsigned char* b) {
  static constexpr std::array<unsigned char, 12> kMapped = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::equal(kMapped.begin(), kMapped.end(), b)) return IsPrivateV4(b + 12);
  const bool zeroPrefix = std::all_of(b, b + 15, [](unsigned char c) { return c == 0; });
  if (zeroPrefix && (b[15] == 0 || b[15] == 1)) return true;  // :: and ::1
  if ((b[0] & 0xFE) == 0xFC) return true;                     // fc00::/7
  return b[0] == 0xFE && (b[1] & 0x80) == 0x80;               // fe80::/10 and fec0::/10
}

bool IsPrivateSocketAddress(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return IsPrivateV4(reinterpret_cast<const unsigned char*>(&v4->sin_addr));
  }
  if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    return IsPrivateV6(reinterpret_cast<const unsigned char*>(&v6->sin6_addr));
  }
  return true;  // no other family is ever connected to
}

// State shared with libcurl's callbacks during one transfer.
struct Capture {
  CURL* Easy = nullptr;
  const TransferRequest* Request = nullptr;
  std::size_t Chunk = 0;  // 0: no limit of our own

  TransferResult Result;
  std::size_t Sent = 0;

  bool BodyCapTripped = false;
  bool AddressRefused = false;
  std::string RedirectRefusal;  // why a redirect was refused; "" when none was
  std::exception_ptr CallbackError;
};

// Decides on the Location of a redirect before libcurl follows it.
std::string CheckRedirect(Capture& capture, const std::string& location) {
  char* current = nullptr;
  curl_easy_getinfo(capture.Easy, CURLINFO_EFFECTIVE_URL, &current);
  const std::string base = current != nullptr ? current : "";
  std::string next, scheme, host;
  if (!ResolveLocation(base, location, next, scheme, host)) return "a redirect Location that is not a URL";
  scheme = Ascii::ToLower(scheme);
  if (scheme != "http" && scheme != "https") return "a redirect to a scheme other than http or https";
  const auto& allow = capture.Request->AllowRedirect;
  if (!allow) return {};
  try {
    if (allow(next)) return {};
  } catch (...) {
    // A failing filter refuses the hop.
  }
  return "a redirect to a host or port that is not allowed";
}

// "host:port" of the hop libcurl is connecting for (the effective URL is the
// hop's own once a redirect is followed); "" when unreadable.
std::string CurrentHostAndPort(CURL* easy) {
  char* current = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &current) != CURLE_OK || current == nullptr) return {};
  std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, current, 0) != CURLUE_OK) return {};
  char* host = nullptr;
  char* port = nullptr;
  std::string text;
  if (curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(handle.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK && host != nullptr &&
      port != nullptr) {
    text = Ascii::ToLower(host) + ":" + port;
  }
  curl_free(host);
  curl_free(port);
  return text;
}

// True when a ConnectTo entry ("host:port:address:port") names `hostAndPort`.
bool NamedInConnectTo(const std::vector<std::string>& connectTo, const std::string& hostAndPort) {
  if (hostAndPort.empty()) return false;
  return std::any_of(connectTo.begin(), connectTo.end(), [&](const std::string& entry) {
    return entry.size() > hostAndPort.size() && entry[hostAndPort.size()] == ':' &&
           EqualsIgnoreCase(std::string_view(entry).substr(0, hostAndPort.size()), hostAndPort);
  });
}

// libcurl's open-socket callback: refuses a connection to a private address
// unless the hop is one the caller pointed there itself.
curl_socket_t OnOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  auto& capture = *static_cast<Capture*>(user);
  try {
    const TransferRequest& request = *capture.Request;
    const bool proxied = !request.ProxyUrl.empty();
    if (purpose == CURLSOCKTYPE_IPCXN && request.RefusePrivateAddresses && !proxied &&
        IsPrivateSocketAddress(&address->addr) &&
        !NamedInConnectTo(request.ConnectTo, CurrentHostAndPort(capture.Easy))) {
      capture.AddressRefused = true;
      return CURL_SOCKET_BAD;
    }
  } catch (...) {
    capture.AddressRefused = true;
    return CURL_SOCKET_BAD;
  }
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

std::size_t ReadHeaderLine(Capture& capture, const char* data, std::size_t length) {
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  TransferResult& result = capture.Result;

  if (StartsWithIgnoreCase(line, "HTTP/")) {
    // A new response (redirect hop, 407 or 1xx): only the last one counts.
    result.Status = 0;
    result.Headers.clear();
    const auto space = line.find(' ');
    if (space != std::string_view::npos) {
      for (std::size_t i = space + 1; i < line.size() && i < space + 4 && line[i] >= '0' && line[i] <= '9'; ++i) {
        result.Status = result.Status * 10 + (line[i] - '0');
      }
    }
    return length;
  }
  if (line.empty()) {
    if (result.Status >= 300 && result.Status < 400) {
      if (const auto location = result.Header("Location")) {
        capture.RedirectRefusal = CheckRedirect(capture, *location);
        if (!capture.RedirectRefusal.empty()) return 0;
      }
    }
    return length;
  }
  const auto colon = line.find(':');
  // Folded continuation lines (obsolete) are not read.
  if (colon == std::string_view::npos || line.front() == ' ' || line.front() == '\t') return length;
  result.Headers.emplace_back(std::string(Ascii::TrimBlanks(line.substr(0, colon))),
                              std::string(Ascii::TrimBlanks(line.substr(colon + 1))));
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
  std::string& body = capture.Result.Body;
  if (length > capture.Request->Limits.MaxBodyBytes - std::min(body.size(), capture.Request->Limits.MaxBodyBytes)) {
    capture.BodyCapTripped = true;
    return 0;
  }
  try {
    body.append(data, length);
    if (capture.Request->OnReceived) capture.Request->OnReceived(capture.Result);
  } catch (...) {
    capture.CallbackError = std::current_exception();
    return 0;
  }
  return length;
}

std::size_t OnRead(char* data, std::size_t size, std::size_t count, void* user) {
  auto& capture = *static_cast<Capture*>(user);
  const std::string& body = *capture.Request->PostBody;
  std::size_t length = std::min(size * count, body.size() - capture.Sent);
  if (capture.Chunk != 0) length = std::min(length, capture.Chunk);
  std::copy_n(body.data() + capture.Sent, length, data);
  capture.Sent += length;
  if (length > 0 && capture.Request->OnSent) {
    try {
      capture.Request->OnSent(capture.Sent, body.size());
    } catch (...) {
      capture.CallbackError = std::current_exception();
      return CURL_READFUNC_ABORT;
    }
  }
  return length;
}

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

[[noreturn]] void ThrowFailure(CURLcode rc, const Capture& capture, const char* detail,
                               std::chrono::steady_clock::duration elapsed) {
  if (capture.CallbackError) std::rethrow_exception(capture.CallbackError);
  const TransferLimits& limits = capture.Request->Limits;
  const std::string cause = detail[0] != '\0' ? detail : curl_easy_strerror(rc);
  if (capture.BodyCapTripped || rc == CURLE_FILESIZE_EXCEEDED) {
    throw TransferError(TransferFailure::BodyTooLarge,
                        "the body exceeds " + std::to_string(limits.MaxBodyBytes) + " bytes");
  }
  if (!capture.RedirectRefusal.empty()) throw TransferError(TransferFailure::Redirect, capture.RedirectRefusal);
  if (capture.AddressRefused) {
    throw TransferError(TransferFailure::RefusedAddress,
                        "a connection to a loopback, private, link-local or unspecified address was refused");
  }
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT: {
      // libcurl reports both timeouts alike: the time taken tells them apart.
      const bool total = elapsed + std::chrono::milliseconds(50) >= limits.TotalTimeout;
      throw TransferError(total ? TransferFailure::TotalTimeout : TransferFailure::ConnectTimeout, cause);
    }
    case CURLE_TOO_MANY_REDIRECTS:
      throw TransferError(TransferFailure::Redirect, "more than " + std::to_string(limits.MaxRedirects) + " redirects");
    case CURLE_UNSUPPORTED_PROTOCOL:
      throw TransferError(TransferFailure::Redirect, "a redirect to a scheme other than http or https");
    default:
      break;
  }
  if (IsTlsError(rc)) throw TransferError(TransferFailure::Tls, cause);
  throw TransferError(TransferFailure::Connection, cause);
}

class Options {
 public:
  explicit Options(CURL* easy) : easy_(easy) {}
  template <typename Value>
  void Set(CURLoption option, Value value) {
    if (curl_easy_setopt(easy_, option, value) != CURLE_OK) {
      SetupFailure("libcurl refused option " + std::to_string(option));
    }
  }

 private:
  CURL* easy_;
};

}  // namespace

std::string ProxyUrl(std::string_view address) {
  const std::string text = address.find("://") == std::string_view::npos ? "http://" + std::string(address)
                                                                          : std::string(address);
  std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  const auto fail = [] { throw TransferError(TransferFailure::InvalidProxy, "the proxy address is not host:port"); };
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) fail();
  const auto get = [&](CURLUPart part, unsigned flags) {
    char* value = nullptr;
    if (curl_url_get(handle.get(), part, &value, flags) != CURLUE_OK || value == nullptr) fail();
    std::string out(value);
    curl_free(value);
    return out;
  };
  const std::string scheme = Ascii::ToLower(get(CURLUPART_SCHEME, 0));
  if (scheme != "http" && scheme != "https") fail();
  return scheme + "://" + get(CURLUPART_HOST, 0) + ":" + get(CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

bool IsPrivateAddress(std::string_view address) {
  const std::string text(address);
  std::array<unsigned char, 16> bytes{};
  if (::inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) return IsPrivateV4(bytes.data());
  if (::inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) return IsPrivateV6(bytes.data());
  return false;
}

std::optional<std::string> TransferResult::Header(std::string_view name) const {
  for (auto it = Headers.rbegin(); it != Headers.rend(); ++it) {
    if (EqualsIgnoreCase(it->first, name)) return it->second;
  }
  return std::nullopt;
}

HttpTransfer::HttpTransfer() {
  Detail::EnsureCurlStarted();
  easy_ = curl_easy_init();
  if (easy_ == nullptr) SetupFailure("cannot create a libcurl handle");
}

HttpTransfer::~HttpTransfer() { curl_easy_cleanup(static_cast<CURL*>(easy_)); }

void HttpTransfer::KeepCookies() {
  if (keepCookies_) return;
  Options(static_cast<CURL*>(easy_)).Set(CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing read from disk
  keepCookies_ = true;
}

std::vector<std::string> HttpTransfer::Cookies() const {
  std::vector<std::string> cookies;
  if (!keepCookies_) return cookies;
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_COOKIELIST, &list) == CURLE_OK) {
    for (curl_slist* item = list; item != nullptr; item = item->next) cookies.emplace_back(item->data);
  }
  curl_slist_free_all(list);
  return cookies;
}

TransferResult HttpTransfer::Perform(const TransferRequest& request) {
  CURL* easy = static_cast<CURL*>(easy_);
  // Every option is set on every transfer, so none of an earlier transfer
  // stays (curl_easy_reset would also drop the cookie engine's set-up).
  Options options(easy);
  Capture capture;
  capture.Easy = easy;
  capture.Request = &request;
  capture.Chunk = request.ChunkBytes;
  char error[CURL_ERROR_SIZE] = {};

  options.Set(CURLOPT_ERRORBUFFER, error);
  options.Set(CURLOPT_NOSIGNAL, 1L);
  options.Set(CURLOPT_URL, request.Url.c_str());
  options.Set(CURLOPT_PROTOCOLS_STR, "http,https");
  options.Set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  options.Set(CURLOPT_FOLLOWLOCATION, 1L);
  options.Set(CURLOPT_MAXREDIRS, request.Limits.MaxRedirects);
  options.Set(CURLOPT_SSL_VERIFYPEER, 1L);
  options.Set(CURLOPT_SSL_VERIFYHOST, 2L);
  // Bodies arrive as coded; each client decodes Content-Encoding itself.
  options.Set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  options.Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.Limits.ConnectTimeout.count()));
  options.Set(CURLOPT_TIMEOUT_MS, static_cast<long>(request.Limits.TotalTimeout.count()));
  options.Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.Limits.MaxBodyBytes));
  options.Set(CURLOPT_HEADERFUNCTION, OnHeader);
  options.Set(CURLOPT_HEADERDATA, &capture);
  options.Set(CURLOPT_WRITEFUNCTION, OnBody);
  options.Set(CURLOPT_WRITEDATA, &capture);
  options.Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  options.Set(CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
  options.Set(CURLOPT_OPENSOCKETDATA, &capture);
  options.Set(CURLOPT_BUFFERSIZE, request.ChunkBytes != 0 ? static_cast<long>(std::clamp<std::size_t>(
                                                                  request.ChunkBytes, 1024, 512 * 1024))
                                                            : static_cast<long>(CURL_MAX_WRITE_SIZE));

  const ListHandle headers = MakeList(request.HeaderLines);
  options.Set(CURLOPT_HTTPHEADER, headers.get());

  options.Set(CURLOPT_READFUNCTION, OnRead);
  options.Set(CURLOPT_READDATA, &capture);
  if (request.PostBody != nullptr) {
    options.Set(CURLOPT_POST, 1L);
    options.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.PostBody->size()));
  } else {
    options.Set(CURLOPT_HTTPGET, 1L);
  }

  if (request.Cookies != nullptr) {
    options.Set(CURLOPT_SHARE, static_cast<CURLSH*>(request.Cookies->Handle()));
    if (!keepCookies_) options.Set(CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing read from disk
  } else {
    options.Set(CURLOPT_SHARE, static_cast<CURLSH*>(nullptr));
  }

  ListHandle connectTo;
  const bool proxied = !request.ProxyUrl.empty();
  // "" turns proxies off, whatever the environment says.
  options.Set(CURLOPT_PROXY, request.ProxyUrl.c_str());
  const bool credentials = proxied && !request.ProxyUserName.empty();
  options.Set(CURLOPT_PROXYUSERNAME, credentials ? request.ProxyUserName.c_str() : nullptr);
  options.Set(CURLOPT_PROXYPASSWORD, credentials ? request.ProxyPassword.c_str() : nullptr);
  options.Set(CURLOPT_PROXYAUTH, credentials ? static_cast<unsigned long>(CURLAUTH_BASIC | CURLAUTH_DIGEST |
                                                                          CURLAUTH_NTLM)
                                             : static_cast<unsigned long>(CURLAUTH_BASIC));
  if (!proxied) connectTo = MakeList(request.ConnectTo);
  options.Set(CURLOPT_CONNECT_TO, connectTo.get());

  const auto started = std::chrono::steady_clock::now();
  const CURLcode rc = curl_easy_perform(easy);
  // Nothing of this call's lists may stay attached to the handle.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(easy, CURLOPT_CONNECT_TO, nullptr);
  if (rc != CURLE_OK) ThrowFailure(rc, capture, error, std::chrono::steady_clock::now() - started);

  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  capture.Result.Status = status;
  return std::move(capture.Result);
}

}  // namespace Quon::Plenthor::Platform::Transfer
