/*
 * Turns a raw HTTP request into the lookups that pages use: host, path, query, cookies, form
 * fields and files. The constructor does all the parsing once, and a bad host or a malformed
 * multipart body throws an HttpError from it. The accessors then search the stored lists and
 * return views into this object. CheckHost and PathOfTarget answer single questions without a
 * context.
 */
#include "quon/platform/web/request_context.hpp"

#include "quon/platform/core/ascii.hpp"
#include "quon/platform/web/host_header.hpp"
#include "quon/platform/web/http_error.hpp"

namespace Quon::Plenthor::Platform::Web {
namespace {

using Ascii::EqualsIgnoreCase;
using Ascii::StartsWithIgnoreCase;
constexpr auto Trim = Ascii::TrimBlanks;
// Any scheme other than exactly "https" counts as port 80.
std::uint16_t DefaultPort(std::string_view scheme) { return scheme == "https" ? 443 : 80; }

// The authority and the path-and-query of an absolute-form target
// ("http://host:port/path?q"); nullopt for any other form.
struct AbsoluteTarget {
  // Both are views into the target passed to SplitAbsolute and must not outlive it.
  std::string_view Authority;
  std::string_view PathAndQuery;
};
std::optional<AbsoluteTarget> SplitAbsolute(std::string_view target) {
  std::size_t schemeEnd = 0;
  if (StartsWithIgnoreCase(target, "http://")) {
    schemeEnd = 7;
  } else if (StartsWithIgnoreCase(target, "https://")) {
    schemeEnd = 8;
  } else {
    return std::nullopt;
  }
  const std::string_view rest = target.substr(schemeEnd);
  // The authority ends at the first "/", "?" or "#". If none follows, PathAndQuery is empty and
  // the callers use "/" for it.
  const std::size_t end = rest.find_first_of("/?#");
  AbsoluteTarget split;
  split.Authority = rest.substr(0, end);
  split.PathAndQuery = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  return split;
}

[[noreturn]] void BadRequest(std::string detail) { throw HttpError(400, HttpError::StandardText(400), std::move(detail)); }

// Finds the host in a fixed order: an absolute-form target wins and the Host header is then not
// looked at; next comes the single Host header; last, for requests before HTTP/1.1, the default
// host. Each failure throws a 400.
HostAndPort ResolveHost(std::string_view target, unsigned version, const NameValueList& headers,
                        std::string_view defaultHost) {
  if (const auto absolute = SplitAbsolute(target)) {
    auto host = HostHeader::Parse(absolute->Authority);
    if (!host) BadRequest("invalid authority in the request target");
    return *host;
  }
  const NameValue* hostHeader = nullptr;
  for (const auto& header : headers) {
    if (!EqualsIgnoreCase(header.first, "host")) continue;
    if (hostHeader != nullptr) BadRequest("several Host headers");
    hostHeader = &header;
  }
  if (hostHeader == nullptr) {
    if (version >= 11) BadRequest("HTTP/1.1 request without Host");
    auto host = HostHeader::Parse(defaultHost);
    if (!host) BadRequest("invalid default host");
    // The default host lends only its name; with the port cleared, the constructor takes the
    // scheme's default port.
    host->Port.reset();
    return *host;
  }
  auto host = HostHeader::Parse(Trim(hostHeader->second));
  if (!host) BadRequest("invalid Host header");
  return *host;
}

// Appends to the list, so several Cookie headers add up. `a=1; b="x y"; c` gives a with 1, b with
// x y, and a nameless cookie with value c. A piece that starts with "=" is dropped, and values are
// not percent-decoded.
void ParseCookies(std::string_view header, NameValueList& cookies) {
  std::size_t start = 0;
  while (start < header.size()) {
    std::size_t end = header.find(';', start);
    if (end == std::string_view::npos) end = header.size();
    const std::string_view piece = Trim(header.substr(start, end - start));
    const std::size_t equals = piece.find('=');
    if (!piece.empty() && equals != 0) {
      if (equals == std::string_view::npos) {
        cookies.emplace_back(std::string(), std::string(piece));
      } else {
        std::string_view value = Trim(piece.substr(equals + 1));
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        cookies.emplace_back(std::string(Trim(piece.substr(0, equals))), std::string(value));
      }
    }
    start = end + 1;
  }
}

// The first match wins. The returned view points into the list and ends with its pair.
std::optional<std::string_view> FindValue(const NameValueList& pairs, std::string_view name, bool ignoreCase) {
  for (const auto& pair : pairs) {
    if (ignoreCase ? EqualsIgnoreCase(pair.first, name) : pair.first == name) return std::string_view(pair.second);
  }
  return std::nullopt;
}

bool IsFormBody(const NameValueList& headers) {
  const auto type = FindValue(headers, "content-type", true);
  if (!type) return false;
  // Parameters after ";" such as a charset do not matter for the match.
  return EqualsIgnoreCase(Trim(type->substr(0, type->find(';'))), "application/x-www-form-urlencoded");
}

}  // namespace

void RequestContext::CheckHost(const RawRequest& request) {
  // Runs the constructor's host check for its exceptions alone; it needs no session and parses no
  // body.
  ResolveHost(request.Target, request.Version, request.Headers, request.DefaultHost);
}

RequestContext::RequestContext(RawRequest request, SessionHandle session)
    : scheme_(std::move(request.Scheme)),
      method_(std::move(request.Method)),
      version_(request.Version),
      rawTarget_(std::move(request.Target)),
      headers_(std::move(request.Headers)),
      body_(std::move(request.Body)),
      remoteAddress_(std::move(request.RemoteAddress)),
      session_(std::move(session)) {
  // The request's other members have been moved from by now, so the target, version and headers
  // are read from this object; DefaultHost was not moved.
  HostAndPort host = ResolveHost(rawTarget_, version_, headers_, request.DefaultHost);
  host_ = std::move(host.Host);
  port_ = host.Port.value_or(DefaultPort(scheme_));
  // Handlers see HEAD as GET, and isHead_ keeps the difference.
  if (method_ == "HEAD") {
    method_ = "GET";
    isHead_ = true;
  }
  if (const auto absolute = SplitAbsolute(rawTarget_)) {
    rawPathAndQuery_ = absolute->PathAndQuery.empty() ? std::string("/") : std::string(absolute->PathAndQuery);
  } else {
    rawPathAndQuery_ = rawTarget_;
  }
  for (const auto& header : headers_) {
    if (EqualsIgnoreCase(header.first, "cookie")) ParseCookies(header.second, cookies_);
  }
  // RawQuery reads rawPathAndQuery_, which therefore has to be set first.
  query_ = UrlEncodedForm::Parse(RawQuery());
  if (IsFormBody(headers_)) {
    form_ = UrlEncodedForm::Parse(body_);
  } else if (const auto type = FindValue(headers_, "content-type", true)) {
    const std::string boundary = MultipartForm::Boundary(*type);
    // An empty boundary leaves the form and the files empty without an error; the body itself
    // stays available in body_.
    if (!boundary.empty()) {
      MultipartForm multipart = MultipartForm::Parse(body_, boundary);
      form_ = std::move(multipart.Fields);
      files_ = std::move(multipart.Files);
    }
  }
}

// Gives the same path as RawPath, from a bare target and as a copy.
std::string RequestContext::PathOfTarget(std::string_view target) {
  std::string pathAndQuery(target);
  if (const auto absolute = SplitAbsolute(target)) {
    pathAndQuery = absolute->PathAndQuery.empty() ? std::string("/") : std::string(absolute->PathAndQuery);
  }
  return pathAndQuery.substr(0, pathAndQuery.find('?'));
}

std::string_view RequestContext::RawPath() const {
  const std::string_view target = rawPathAndQuery_;
  return target.substr(0, target.find('?'));
}

std::string_view RequestContext::RawQuery() const {
  const std::string_view target = rawPathAndQuery_;
  const std::size_t mark = target.find('?');
  if (mark == std::string_view::npos) return {};
  std::string_view query = target.substr(mark + 1);
  // A fragment is not part of the query: "/a?x=1#f" gives "x=1".
  return query.substr(0, query.find('#'));
}

std::string RequestContext::Url() const {
  std::string url;
  // The 9 covers "://", the port's colon and up to five port digits.
  url.reserve(scheme_.size() + host_.size() + rawPathAndQuery_.size() + 9);
  url.append(scheme_).append("://").append(host_);
  if (port_ != DefaultPort(scheme_)) url.append(":").append(std::to_string(port_));
  return url.append(rawPathAndQuery_);
}

std::optional<std::string_view> RequestContext::Header(std::string_view name) const {
  // Header names ignore case; cookie, query and form names must match exactly.
  return FindValue(headers_, name, true);
}

std::optional<std::string_view> RequestContext::Cookie(std::string_view name) const {
  return FindValue(cookies_, name, false);
}

std::optional<std::string_view> RequestContext::Query(std::string_view name) const {
  return FindValue(query_, name, false);
}

void RequestContext::SetQuery(std::string name, std::string value) {
  // Removes every pair of that name and appends one, so the new value moves to the end. RawQuery
  // and Url still show the target as it was sent. Views that Query returned earlier may no longer
  // be valid.
  std::erase_if(query_, [&](const NameValue& pair) { return pair.first == name; });
  query_.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string_view> RequestContext::Form(std::string_view name) const {
  return FindValue(form_, name, false);
}

RequestContext::Resume RequestContext::Suspend() {
  // The resume can be taken once; later calls, or a request without a Make function, get an empty
  // one. Taken is set before Make runs, so a call from inside Make gets an empty one too.
  if (!suspension_.Make || suspension_.Taken) return {};
  suspension_.Taken = true;
  return suspension_.Make();
}

}  // namespace Quon::Plenthor::Platform::Web
