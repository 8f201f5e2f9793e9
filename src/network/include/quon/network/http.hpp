#pragma once

#include "quon/network/cookie_container.hpp"
#include "quon/network/http_client_settings.hpp"
#include "quon/network/http_exception.hpp"
#include "quon/network/http_header.hpp"
#include "quon/network/http_proxy.hpp"
#include "quon/network/http_response.hpp"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Network {

// Decides whether a redirect may be followed: called with the absolute URL
// of the next hop (its port included when the Location names one) on every
// hop, also to the same host. Returning false fails the fetch (kind Redirect).
using RedirectHostFilter = std::function<bool(const std::string& url)>;

// The HTTP client: one GET per call, dressed as a desktop browser. All
// members are thread-safe.
//
// Every fetch:
// - stores a fresh HttpResponse in its response slot first; the slot keeps
//   that empty record when the fetch fails;
// - sends the preset picked by the local hour (hour % 3), then the caller's
//   header over it (non-empty values replace, empty ones keep the preset's);
// - uses the given cookie jar, or none (then only a Cookie given in
//   header.Headers is sent and cookies that the response sets are dropped);
// - follows at most 5 redirects, each to http or https only; every hop
//   must pass `allowHost` when one is given;
// - connects to no loopback, private, link-local or unspecified address
//   unless the settings allow it (AllowPrivateTargets) or the hop's host:port
//   is a ResolveOverrides key;
// - is bounded by the HttpClientSettings in force when it starts
//   (ConnectTimeout, TotalTimeout over the whole chain, MaxBodyBytes on
//   received and on decoded bytes);
// - decodes the body by its Content-Encoding: gzip/x-gzip, deflate (zlib or
//   raw), identity or none; any other coding fails the call;
// - throws HttpException for every failure (see HttpErrorKind): a URL that is
//   not absolute http(s), a bad header, no response, an error status
//   (Status() holds it), a tripped limit, a refused redirect, a bad body.
//   Nothing is retried.
// The overloads without a jar parameter use SharedCookies(); those without a
// proxy send directly (an http_proxy in the environment is ignored); those
// without a response slot use one of their own.
class Http {
 public:
  // --- Fetching bytes -----------------------------------------------------
  static std::string GetBytes(const std::string& url);
  static std::string GetBytes(const std::string& url, const std::optional<HttpHeader>& header);
  static std::string GetBytes(const std::string& url, const std::optional<HttpProxy>& proxy);
  static std::string GetBytes(const std::string& url, const std::optional<HttpProxy>& proxy,
                              const std::optional<HttpHeader>& header);
  static std::string GetBytes(const std::string& url, const std::optional<HttpProxy>& proxy,
                              const std::optional<HttpHeader>& header, HttpResponse& httpResponse,
                              const RedirectHostFilter& allowHost = {});
  static std::string GetBytes(const std::string& url, const std::optional<HttpProxy>& proxy,
                              CookieContainer* cookieContainer);
  static std::string GetBytes(const std::string& url, const std::optional<HttpProxy>& proxy,
                              CookieContainer* cookieContainer, const std::optional<HttpHeader>& header);
  static std::string GetBytes(const std::string& url, const std::optional<HttpProxy>& proxy,
                              CookieContainer* cookieContainer, HttpResponse& httpResponse);
  // The full form. `cookieContainer` null means no jar.
  static std::string GetBytes(const std::string& url, const std::optional<HttpProxy>& proxy,
                              CookieContainer* cookieContainer, HttpResponse& httpResponse,
                              const std::optional<HttpHeader>& header, const RedirectHostFilter& allowHost = {});

  // --- Fetching text (GetBytes, then decoding) ---------------------------
  static std::string GetString(const std::string& url, const std::string& encoding);
  static std::string GetString(const std::string& url, const std::string& encoding,
                               const std::optional<HttpHeader>& header);
  static std::string GetString(const std::string& url, const std::string& encoding,
                               const std::optional<HttpProxy>& proxy);
  static std::string GetString(const std::string& url, const std::string& encoding,
                               const std::optional<HttpProxy>& proxy, const std::optional<HttpHeader>& header);
  static std::string GetString(const std::string& url, const std::string& encoding,
                               const std::optional<HttpProxy>& proxy, const std::optional<HttpHeader>& header,
                               HttpResponse& httpResponse);
  static std::string GetString(const std::string& url, const std::string& encoding,
                               const std::optional<HttpProxy>& proxy, CookieContainer* cookieContainer);
  static std::string GetString(const std::string& url, const std::string& encoding,
                               const std::optional<HttpProxy>& proxy, CookieContainer* cookieContainer,
                               const std::optional<HttpHeader>& header);
  // The full form: GetBytes(url, proxy, cookieContainer, httpResponse, header,
  // allowHost), then GetString(bytes, encoding, httpResponse).
  static std::string GetString(const std::string& url, const std::string& encoding,
                               const std::optional<HttpProxy>& proxy, CookieContainer* cookieContainer,
                               const std::optional<HttpHeader>& header, HttpResponse& httpResponse,
                               const RedirectHostFilter& allowHost = {});

  // Decodes fetched bytes to UTF-8 text. The encoding is looked up by
  // httpResponse.CharacterSet when non-empty, else by `encoding`; an empty
  // or unknown name gives UTF-8; undecodable bytes become U+FFFD. Only when
  // CharacterSet was empty, the charset the document declares (an XML
  // declaration as its very first node, else the last charset of its
  // Content-Type meta elements, else - when it has no such meta element -
  // the first meta charset attribute) re-decodes the bytes if that name is
  // known. Sets httpResponse.CharacterSet to the lower-case body name of the
  // encoding used (GBK is "gb2312"). Never throws for encoding names.
  static std::string GetString(std::string_view contentBytes, const std::string& encoding,
                               HttpResponse& httpResponse);

  // --- Process-wide state -------------------------------------------------
  // The jar of every fetch that names none: the one installed by the
  // application's runtime (InstallSharedCookies), else a built-in one
  // created on first use and never emptied.
  static CookieContainer& SharedCookies();
  // Makes `jar` the shared jar (nullptr: the built-in one again). The
  // installer keeps it alive while fetches may use it. Thread-safe.
  static void InstallSharedCookies(std::shared_ptr<CookieContainer> jar);
  // Presets 0, 1 and 2: three desktop browser identities (Accept, UserAgent;
  // no Referer) sharing one Headers map with Accept-Language only.
  static const std::array<HttpHeader, 3>& HeaderPresets();

  // Validates `settings` (see HttpClientSettings::Validate) and installs them
  // for fetches that start afterwards; fetches under way keep theirs. On
  // failure the settings in force stay.
  static void Configure(HttpClientSettings settings);
  // The settings in force (the defaults until Configure is called).
  static std::shared_ptr<const HttpClientSettings> Settings();
};

}  // namespace Quon::Plenthor::Network
