#pragma once

#include <any>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "quon/platform/web/multipart_form.hpp"
#include "quon/platform/web/session.hpp"
#include "quon/platform/web/url_encoded_form.hpp"

namespace Quon::Plenthor::Platform::Web {

// A request as the server read it off the wire.
struct RawRequest {
  std::string Scheme = "http";  // of the listener: "http" or "https"
  std::string Method = "GET";
  std::string Target = "/";     // exactly as received
  unsigned Version = 11;        // 10 or 11
  NameValueList Headers;        // in order, names as received
  std::string Body;
  // Host of an HTTP/1.0 request that names none (the listener's address).
  std::string DefaultHost = "localhost";
  // The peer's IP address as the socket reports it (no port); "" when
  // unknown.
  std::string RemoteAddress;
};

// Everything a handler knows of one request: a copyable value that holds no
// reference into the connection, so work may go on with a copy after the
// answer is sent. Not thread-safe; each thread works on its own copy.
class RequestContext {
 public:
  // Reads `request`. The host comes from an absolute-form target, else from
  // the Host header, else (HTTP/1.0 only) from DefaultHost; the port from the
  // same text, else the scheme's default (80, 443). Throws HttpError 400
  // ("400 Bad Request") when the host is invalid (HostHeader::Parse), when an
  // HTTP/1.1 request has no Host header, or when it has several. The query
  // pairs come from the target, the form pairs from a body of type
  // application/x-www-form-urlencoded or multipart/form-data (whose files
  // go to Files); cookies from every Cookie header. A multipart body that
  // is not well formed throws HttpError 400, one over its limits 413
  // (MultipartForm::Parse).
  explicit RequestContext(RawRequest request, SessionHandle session = {});

  // Throws what the constructor throws for the host of `request`, reading
  // nothing else; the server checks this before it reads a body.
  static void CheckHost(const RawRequest& request);
  // The path part (before "?") of a request target as received: the target
  // itself, or for an absolute-form target what follows its authority ("/"
  // when nothing does). What RawPath gives for a context of that target.
  static std::string PathOfTarget(std::string_view target);

  const std::string& Scheme() const { return scheme_; }
  // The method; a HEAD request reads as "GET" (IsHead tells them apart, and
  // the server sends no body for it).
  const std::string& Method() const { return method_; }
  bool IsHead() const { return isHead_; }
  unsigned Version() const { return version_; }

  // Validated host in lower case, without port.
  const std::string& Host() const { return host_; }
  std::uint16_t Port() const { return port_; }

  // The target exactly as received, never decoded.
  const std::string& RawTarget() const { return rawTarget_; }
  // Path and query of the target as received: the target itself, or for an
  // absolute-form target what follows its authority ("/" when nothing does).
  const std::string& RawPathAndQuery() const { return rawPathAndQuery_; }
  // The path part of RawPathAndQuery (before "?"), as received.
  std::string_view RawPath() const;
  // The query part (after "?", without it); "" when there is none.
  std::string_view RawQuery() const;
  // scheme "://" host, ":" port unless it is the scheme's default, then
  // RawPathAndQuery: the absolute address the visitor asked for.
  std::string Url() const;

  const NameValueList& Headers() const { return headers_; }
  // The first header named `name` (ignoring case); nullopt when absent.
  std::optional<std::string_view> Header(std::string_view name) const;

  const NameValueList& Cookies() const { return cookies_; }
  std::optional<std::string_view> Cookie(std::string_view name) const;

  const NameValueList& QueryPairs() const { return query_; }
  // The first query value named `name` (case-sensitive); nullopt when absent.
  std::optional<std::string_view> Query(std::string_view name) const;
  // Replaces every query pair named `name` by one with `value` (a server-side
  // transfer passing a parameter); RawTarget stays as received.
  void SetQuery(std::string name, std::string value);

  const NameValueList& FormPairs() const { return form_; }
  std::optional<std::string_view> Form(std::string_view name) const;

  // Files of a multipart/form-data body, in order.
  const std::vector<PostedFile>& Files() const { return files_; }

  const std::string& Body() const { return body_; }

  // The peer's IP address as the socket reports it: never a forwarding
  // header's text; "" when the server did not say.
  const std::string& RemoteAddress() const { return remoteAddress_; }

  // Per-request values that handlers pass each other.
  std::map<std::string, std::any, std::less<>>& Items() { return items_; }
  const std::map<std::string, std::any, std::less<>>& Items() const { return items_; }

  // The error being handled: set when a route's failure is transferred to the
  // error page.
  std::exception_ptr PendingError() const { return pendingError_; }
  void SetPendingError(std::exception_ptr error) { pendingError_ = std::move(error); }

  SessionHandle& Session() { return session_; }
  const SessionHandle& Session() const { return session_; }

  // Suspension: a handler whose answer waits on work done elsewhere (a fetch
  // on another pool) lets its worker go. Suspend returns the call that
  // completes the request: once, from any thread, after the whole answer is
  // in the handler's Response; this context and that Response stay valid
  // until then, and the handler returns without touching either again.
  // Suspend gives an empty function (the handler then finishes as usual) for
  // a context the server did not offer it on, for a copy of a context (a
  // copy never carries it), and after a first Suspend.
  using Resume = std::function<void()>;
  Resume Suspend();
  bool Suspended() const { return suspension_.Taken; }
  // For the server: what Suspend hands out.
  void OfferSuspension(std::function<Resume()> suspend) { suspension_.Make = std::move(suspend); }

 private:
  // Not copied: a copy of the context belongs to other work.
  struct Suspension {
    std::function<Resume()> Make;
    bool Taken = false;
    Suspension() = default;
    Suspension(const Suspension&) {}
    Suspension& operator=(const Suspension&) { return *this; }
    Suspension(Suspension&&) = default;
    Suspension& operator=(Suspension&&) = default;
  };

  std::string scheme_;
  std::string method_;
  bool isHead_ = false;
  unsigned version_ = 11;
  std::string host_;
  std::uint16_t port_ = 80;
  std::string rawTarget_;
  std::string rawPathAndQuery_;
  NameValueList headers_;
  NameValueList cookies_;
  NameValueList query_;
  NameValueList form_;
  std::vector<PostedFile> files_;
  std::string body_;
  std::string remoteAddress_;
  std::map<std::string, std::any, std::less<>> items_;
  std::exception_ptr pendingError_;
  SessionHandle session_;
  Suspension suspension_;
};

}  // namespace Quon::Plenthor::Platform::Web
