#pragma once

#include "quon/platform/web/request_context.hpp"
#include "quon/platform/web/response.hpp"

namespace Quon::Plenthor::Web {

// The application's request entry.
class Global {
 public:
  // The route of every request that no fixed endpoint takes (the server's
  // not-found route): answers a path under the upload folder
  // (UploadFiles::Serve); otherwise stores the request's absolute address (scheme "://"
  // host[":" port] raw target) under the request item "URL" and runs the
  // mirror handler on the request. Its errors reach the router, which answers
  // them with its fixed text unless they ask for the error page.
  static void Application_Error(Platform::Web::RequestContext& context, Platform::Web::Response& response);
};

}  // namespace Quon::Plenthor::Web
