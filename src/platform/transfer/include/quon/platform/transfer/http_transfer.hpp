#pragma once

#include "quon/platform/transfer/cookie_share.hpp"
#include "quon/platform/transfer/transfer_error.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quon::Plenthor::Platform::Transfer {

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

// The limits of one transfer.
struct TransferLimits {
  // Time to establish one connection (TCP and TLS). 10 s unless set.
  std::chrono::milliseconds ConnectTimeout{std::chrono::seconds(10)};
  // Time for the whole transfer, every redirect hop included. 30 s unless set.
  std::chrono::milliseconds TotalTimeout{std::chrono::seconds(30)};
  // Cap on the received body bytes (as coded on the wire). 16 MiB unless set.
  std::size_t MaxBodyBytes = 16u * 1024u * 1024u;
  // Redirects followed at most. 5 unless set.
  long MaxRedirects = 5;
};

// What the final response answered so far (during a transfer) or in all.
struct TransferResult {
  long Status = 0;
  // The final response's header fields in their order, names as sent, values
  // without surrounding blanks; the fields of earlier hops (redirects, 1xx,
  // a proxy's answer) are dropped when the next response starts.
  HeaderFields Headers;
  // The body as received: content codings are not decoded.
  std::string Body;

  // The last field named `name` (ASCII case ignored), or nothing.
  std::optional<std::string> Header(std::string_view name) const;
};

// One request. Only http and https are fetched, on every hop; environment
// proxy variables are ignored.
struct TransferRequest {
  // An absolute http or https URL; a client checks its form first.
  std::string Url;
  // Request header lines "Name: value", sent as given ("Name:" removes a
  // header libcurl would send). The caller checks them for CR and LF.
  std::vector<std::string> HeaderLines;
  // With a body the request is a POST of it (its Content-Type among the
  // header lines), else a GET. Not owned; must live during Perform.
  const std::string* PostBody = nullptr;
  // "scheme://host:port" of an http(s) proxy, or "" for a direct connection.
  std::string ProxyUrl;
  // Proxy credentials (basic, digest or NTLM) when the user name is not empty.
  std::string ProxyUserName;
  std::string ProxyPassword;
  // The cookie jar, or nullptr: then the handle's own cookies (if it keeps
  // any, see HttpTransfer::KeepCookies) or none. Not owned.
  CookieShare* Cookies = nullptr;
  // libcurl CONNECT_TO entries "host:port:address:port": connections for that
  // host and port go to the address, while the Host header, cookies and TLS
  // name stay the URL's. Not used through a proxy.
  std::vector<std::string> ConnectTo;
  TransferLimits Limits;
  // Decides on every redirect before it is followed, also one to the same
  // host (another port of it is another server); the URL given is absolute,
  // with its port when the Location names one. Empty: any hop. A filter that
  // throws refuses the hop. Hops to another scheme than http or https are
  // always refused.
  std::function<bool(const std::string& nextUrl)> AllowRedirect;
  // When set, every connection libcurl opens (checked on the socket, after
  // name resolution, so DNS answers and redirect hops are covered) to a
  // loopback, private, link-local or unspecified address - IPv4, IPv6 and
  // IPv4-mapped IPv6 - is refused (TransferFailure::RefusedAddress), unless
  // the hop's host and port are named in ConnectTo. Connections to a proxy
  // are not checked: the proxy resolves the target itself. Off unless set.
  bool RefusePrivateAddresses = false;
  // Bodies are read and sent in pieces of at most this many bytes (the
  // receive buffer is kept within 1 KiB..512 KiB); 0: libcurl's own sizes.
  std::size_t ChunkBytes = 0;
  // Called after each piece of the final response's body arrives, with the
  // response so far; an exception it throws ends the transfer and leaves
  // Perform.
  std::function<void(const TransferResult& soFar)> OnReceived;
  // Called after each piece of PostBody is sent: bytes sent, bytes in all.
  std::function<void(std::size_t sent, std::size_t total)> OnSent;
};

// "scheme://host:port" of a proxy address: a bare "host[:port]" means http
// and a missing port the scheme's own (80 for http, 443 for https).
// Throws TransferError (InvalidProxy) for anything that is not an http or
// https host address; the message holds no part of it.
std::string ProxyUrl(std::string_view address);

// True when `address` (an IPv4 literal, or IPv6 without brackets) is one
// that RefusePrivateAddresses refuses: unspecified (0.0.0.0/8, ::),
// loopback (127.0.0.0/8, ::1), private (10/8, 172.16/12, 192.168/16,
// fc00::/7, fec0::/10), link-local (169.254/16, fe80::/10), also as an
// IPv4-mapped IPv6 address (::ffff:127.0.0.1). False for every other address
// and for text that is no IP literal.
bool IsPrivateAddress(std::string_view address);

// One libcurl easy handle, for transfers one after the other on one thread
// at a time (libcurl's rule). A handle that keeps cookies sends those its
// earlier responses set; otherwise each transfer starts from nothing.
class HttpTransfer {
 public:
  // Throws TransferError (Setup).
  HttpTransfer();
  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // From now on this handle keeps the cookies responses set (its own jar,
  // used by requests that name no CookieShare).
  void KeepCookies();
  // The handle's own cookies, one line each in the Netscape cookie-file form.
  std::vector<std::string> Cookies() const;

  // Performs `request` and returns the final response whatever its status
  // (an error status is the client's to judge). Throws TransferError when no
  // complete response was obtained (see TransferFailure), and rethrows what
  // OnReceived or OnSent threw.
  TransferResult Perform(const TransferRequest& request);

 private:
  void* easy_;  // CURL*
  bool keepCookies_ = false;
};

}  // namespace Quon::Plenthor::Platform::Transfer
