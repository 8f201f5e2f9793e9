#pragma once

#include "quon/platform/web/request_context.hpp"
#include "quon/platform/web/response.hpp"

#include <string>
#include <string_view>

namespace Quon::Plenthor::Web {

// The interstitial page of outbound links ("/go.aspx?url=<address>", the
// redirect page that Constants::REDIRECT_URL names in rewritten links).
// `url` must parse as an absolute http or https address; the page then leads
// the visitor on to it: a link with rel="nofollow noopener noreferrer" and a
// meta refresh after RefreshSeconds, both writing the parsed address's
// escaped text (Uri::AbsoluteUri), HTML-encoded. Without such an address
// (missing, empty, another scheme, a relative or scheme-relative one) the
// answer is 302 to the site's home, scheme "://" host [":" port] "/" of the
// request. One object per request.
class go {
 public:
  static constexpr std::string_view Path = "/go.aspx";
  static constexpr std::string_view QueryName = "url";
  static constexpr int RefreshSeconds = 3;

  // The outbound address: the query value, then its parsed escaped text.
  std::string target;

  void Page_Load(Platform::Web::RequestContext& context, Platform::Web::Response& response);

  // scheme "://" host, ":" port unless it is the scheme's default, "/".
  static std::string HomeAddress(const Platform::Web::RequestContext& context);
};

}  // namespace Quon::Plenthor::Web
