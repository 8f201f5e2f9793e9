#pragma once

#include "quon/platform/web/request_context.hpp"
#include "quon/platform/web/response.hpp"

#include <string_view>

namespace Quon::Plenthor::Web::Business {

// Redirects to the address in the query value QueryName, URL-decoded once
// more after the query's own decoding ("http%253A%252F%252Fexample.org%252F"
// in the request target). Only to an absolute http or https address: 302 with
// Location the parsed address's escaped text (Uri::AbsoluteUri), so no
// decoded line break reaches a header. A missing value, one that decodes to
// control characters, or any other address: HttpError 400 (BadAddressText),
// which the router shows on the error page.
class RedirectHandler {
 public:
  static constexpr std::string_view Path = "/quon-redirect";
  static constexpr std::string_view QueryName = "url";
  static constexpr std::string_view BadAddressText = "The redirect address is not valid.";

  void ProcessRequest(Platform::Web::RequestContext& context, Platform::Web::Response& response) const;
  bool IsReusable() const { return false; }
};

}  // namespace Quon::Plenthor::Web::Business
