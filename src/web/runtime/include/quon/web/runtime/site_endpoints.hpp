#pragma once

#include "quon/platform/web/router.hpp"

namespace Quon::Plenthor::Web::Business {

class Runtime;

// The fixed endpoints of every site, mounted on `router` for `runtime`
// (which outlives the router's use):
//   UnaccessibleHandler::SearchPagePath  the search page (Web::So)
//   UnaccessibleHandler::RefreshPath     the refresh call-back (ValidateStaticFileHandler)
//   go::Path ("/go.aspx")                the interstitial page of outbound links
//   RedirectHandler::Path                the redirect handler
//   VerificationCodeHandler::Path        the verification-code picture
//   AsyncHandler::Path                   the dashboard's fragments
//   Error::Path                          the error page, also set as the router's
// The search page answers GET, HEAD and POST (a posted form keyword); the
// others GET and HEAD only, reading no body (a transfer to the error page
// runs it whatever the method). The refresh call-backs of all requests share
// one gate, the error pages one log limiter. Throws what Router::Map throws when a path is mapped already.
class SiteEndpoints {
 public:
  static void Mount(Platform::Web::Router& router, Runtime& runtime);
};

}  // namespace Quon::Plenthor::Web::Business
