#pragma once

#include "quon/network/cookie_container.hpp"
#include "quon/web/runtime/fetched_page.hpp"
#include "quon/web/runtime/page_extensions.hpp"
#include "quon/web/runtime/site_request.hpp"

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
// any other failed fetch → 502 BadGatewayText (logged). Rule and database
// errors throw. One fetcher per runtime, shared by all threads (it keeps no
// per-request state); `extensions` and `cookies` outlive it.
class PageFetcher {
 public:
  PageFetcher(const PageExtensions& extensions, Network::CookieContainer& cookies);

  FetchedPage FetchAndRewrite(const SiteRequest& request) const;

  // The page of a failed fetch or rewrite: its status and fixed text.
  static FetchedPage Failed(int status, std::string_view text);

 private:
  const PageExtensions& extensions_;
  Network::CookieContainer& cookies_;
};

}  // namespace Quon::Plenthor::Web::Business
