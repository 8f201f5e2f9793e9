#pragma once

#include "quon/platform/core/error.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Platform::Uri {

// Text that is no absolute URI, or a reference that cannot be resolved.
class UriFormatException : public Platform::Error {
 public:
  using Platform::Error::Error;
};

// An absolute URI, parsed once and normalised once. Every accessor returns
// the normalised, escaped form; nothing is decoded again later.
//
// Normalisation:
// - Tab, CR and LF are removed anywhere; leading and trailing spaces and
//   control characters are dropped.
// - Scheme and host are lower case; the port is the one given or the
//   scheme's default (http 80, https 443, ftp 21, ws 80, wss 443).
// - Host: a DNS name (labels of letters, digits, "-" and "_", at most 63
//   characters each, 253 in all), an IPv4 address (written by the rules
//   browsers use, "127.1" and "0x7f.0.0.1" included, and kept as its dotted
//   quad) or an IPv6 address in brackets (kept in its compressed form). A
//   non-ASCII name becomes its IDNA A-label (UTS #46, non-transitional):
//   "bücher.example" is "xn--bcher-kva.example". Anything else (empty labels,
//   "%", a trailing dot, …) is a UriFormatException.
// - http and https: "\" reads as "/" (also in "http:\\host"), any number of
//   slashes may follow the scheme, and the authority ends at "/", "\", "?" or
//   "#". The user information ends at the last "@" of the authority.
// - Path: escapes of unreserved characters (letters, digits, "-._~") are
//   decoded before dot segments are removed (RFC 3986 §5.2.4), so no ".."
//   survives in any spelling; every other escape stays as written; a space,
//   control characters, `"<>^`{|}`, DEL and every non-ASCII byte become %XX
//   (upper-case hex) of their UTF-8 bytes; a "%" that starts no escape becomes
//   "%25". An empty path is "/" wherever there is an authority.
// - Query, fragment and user information are escaped the same way, but their
//   escapes are not decoded and dot segments mean nothing there.
// - A URI without "//" after the scheme (mailto:, javascript:, urn:) has no
//   host and no port; its path is kept as written, escaped as above.
//
// A value type; all operations are thread-safe.
class Uri {
 public:
  // Parses `text` as an absolute URI. Throws UriFormatException otherwise.
  static Uri Parse(std::string_view text);

  // Parse(text), or std::nullopt instead of the exception.
  static std::optional<Uri> TryParse(std::string_view text);

  // Resolves `reference` against `base` (RFC 3986 §5.2.2, with the parse
  // rules above; as browsers do, "http:g" against an http base is the
  // relative reference "g", and "\" is "/" for http and https bases).
  // Throws UriFormatException when the result is no absolute URI, or when a
  // relative path meets a base without a hierarchical path (mailto:).
  static Uri Resolve(const Uri& base, std::string_view reference);

  // The normalised form of a bare host name as above (no port, no brackets
  // for IPv4; IPv6 in brackets), or std::nullopt when it is no valid host.
  static std::optional<std::string> NormalizeHost(std::string_view host);

  // `text` with every escape ("%" and two hex digits) decoded to its byte;
  // a "%" that starts no escape stays. The result need not be UTF-8.
  static std::string UnescapeDataString(std::string_view text);

  // The default port of a lower-case scheme, or -1 when it has none.
  static int DefaultPort(std::string_view scheme);

  const std::string& Scheme() const { return scheme_; }
  // "" when the URI has no authority; IPv6 addresses in brackets.
  const std::string& Host() const { return host_; }
  // The port given, else the scheme's default; -1 when neither exists.
  int Port() const { return port_; }
  bool IsDefaultPort() const { return port_ == DefaultPort(scheme_); }
  bool HasAuthority() const { return hasAuthority_; }
  // Without the "@"; "" when absent.
  const std::string& UserInfo() const { return userInfo_; }
  // The escaped path, "/" at least when there is an authority.
  const std::string& AbsolutePath() const { return path_; }
  // "" or "?" and the escaped query.
  const std::string& Query() const { return query_; }
  // "" or "#" and the escaped fragment.
  const std::string& Fragment() const { return fragment_; }
  std::string PathAndQuery() const { return path_ + query_; }
  // Host, and ":" and the port unless it is the default.
  std::string Authority() const;
  // Scheme, "://" and Authority(); "scheme:" for a URI without authority.
  // Origin() + PathAndQuery() is the address that is fetched.
  std::string Origin() const;
  // The whole escaped URI with user information and fragment.
  std::string AbsoluteUri() const;

  // The text form used for cache keys, hashes and placeholders: Origin()
  // and the path and query with the escapes of unreserved characters and of
  // well-formed non-ASCII UTF-8 sequences decoded. Every other escape stays
  // as written (reserved characters such as %2F, %26, %3D, also %25,
  // controls and invalid UTF-8), so two URIs that fetch different pages never
  // share a text. No user information, no fragment.
  std::string Text() const;

  // True when both name the same resource: the same Text().
  bool EquivalentTo(const Uri& other) const { return Text() == other.Text(); }

 private:
  Uri() = default;

  // Parse without the exception: std::nullopt, with `why` naming the fault,
  // for text that is no absolute URI.
  static std::optional<Uri> Build(std::string_view text, std::string_view& why);

  std::string scheme_;
  std::string userInfo_;
  std::string host_;
  int port_ = -1;
  bool hasAuthority_ = false;
  std::string path_;
  std::string query_;
  std::string fragment_;
};

}  // namespace Quon::Plenthor::Platform::Uri
