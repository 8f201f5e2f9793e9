#pragma once

#include "quon/network/cookie_container.hpp"
#include "quon/web/runtime/fetched_page.hpp"
#include "quon/web/runtime/page_extensions.hpp"
#include "quon/web/runtime/site_request.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Web::Business {

// Fetches a mapped page from the target and rewrites it by the site's rules.
// The request's TargetUrl, TargetUri and Proxy are set (the road maps the
// page first). The fetch sends the target's address as Referer (a visitor's
// referrer on the site's own origin mapped to the target instead), the
// profile's cookie string only with SynchronizeIECookie (and then no jar),
// else the runtime's shared jar; every redirect hop must stay on a mirrored
// host. A binary answer is kept as it came; a text answer is decoded
// (encoding from the answer, the page, the domain settings, the profile),
// rewritten by its kind and encoded in the page's charset.
//
// Result: a 200 page, or a failed one: target 404 or 410 → 404 NotFoundText,
// any other failed fetch → 502 BadGatewayText (logged). A target answer that
// is no page: a 3xx the client did not follow → 302 to its Location mapped
// onto the site (TargetRedirect), or 502 when it has none or it is not
// mirrored; 204, 304 and other 1xx/3xx → 502. A text page over
// RewriteMaxBytes as fetched → 502 TooLargeText, never decoded (logged).
// Rule and database errors throw. One fetcher per runtime, shared by all threads (it keeps no
// per-request state); `extensions` and `cookies` outlive it.
class PageFetcher {
 public:
  PageFetcher(const PageExtensions& extensions, Network::CookieContainer& cookies);

  FetchedPage FetchAndRewrite(const SiteRequest& request) const;

  // The page of a failed fetch or rewrite: its status and fixed text.
  static FetchedPage Failed(int status, std::string_view text);

  // The answer of a text page too large to rewrite.
  static constexpr std::string_view TooLargeText =
      "502 Bad Gateway: the target page is too large to be mirrored";

  // The site address a target redirect sends the visitor to: `location`
  // read against the target URL, when it is mirrored (UrlParser::
  // IsMirroredUrl), mapped as links are (work modes 0 and 2:
  // UrlParser::ConvertToSiteUrl; mode 1: the site's address with the
  // location's path and query); nothing otherwise.
  static std::optional<std::string> TargetRedirect(const SiteRequest& request, std::string_view location);

 private:
  const PageExtensions& extensions_;
  Network::CookieContainer& cookies_;
};

}  // namespace Quon::Plenthor::Web::Business
