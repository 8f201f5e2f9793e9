#pragma once

#include "quon/platform/web/request_context.hpp"
#include "quon/platform/web/response.hpp"

#include <string>

namespace Quon::Plenthor::Web::Business {

// The mirror handler: the road of every request that no fixed endpoint takes.
// Built so far: the page URL; the global redirect rules; the site (CurrentSite, which may create a child
// site); the site-closed answer (200, SiteClosedText) for a site whose status
// is off; the 301 to the site's own address when the page URL names another
// host. Everything after the 301 (search,
// articles, cached and fetched pages) are not built yet: such a request is
// answered 501 with NotMirroredText, so that no request is answered as if it
// had been mirrored.
class UnaccessibleHandler {
 public:
  // The fixed answer of a request the mirror road cannot serve yet.
  static constexpr std::string_view NotMirroredText = "501 Not Implemented: pages are not mirrored yet";
  // The answer of a site whose status is off.
  static constexpr std::string_view SiteClosedText = "This site is closed.";

  // The page URL of the request: the request item "URL" (a std::string, or
  // another text form the item holds) when present; otherwise the raw target
  // after its first ";" (a forwarded missing-resource address), or the whole
  // raw target when it holds no ";".
  static std::string PageUrl(const Platform::Web::RequestContext& context);

  void ProcessRequest(Platform::Web::RequestContext& context, Platform::Web::Response& response) const;

  bool IsReusable() const { return false; }

  // The installation's redirect rules in order against `pageUrl`: a regular
  // expression (case-sensitive) found anywhere, else with ExactMatch the
  // whole URL, else the expression as a part of it. The first matching rule
  // with a RedirectUrl answers 302 there; returns true when one did.
  static bool ApplyRedirectRules(const std::string& pageUrl, Platform::Web::Response& response);

 private:
  static void Answer(Platform::Web::Response& response, int status, std::string_view text);
};

}  // namespace Quon::Plenthor::Web::Business
