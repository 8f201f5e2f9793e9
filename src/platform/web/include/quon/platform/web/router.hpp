#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quon/platform/web/log_hook.hpp"
#include "quon/platform/web/request_context.hpp"
#include "quon/platform/web/response.hpp"
#include "quon/platform/web/route_options.hpp"

namespace Quon::Plenthor::Platform::Web {

// A route: a plain request -> response function. It may throw; the router
// decides what the visitor then gets.
using Handler = std::function<void(RequestContext& context, Response& response)>;

// Sends each request to a fixed endpoint by path, everything else to the
// not-found route. Set up before serving, then only read (thread-safe for
// Dispatch and Transfer).
//
// Errors:
// - a fixed endpoint's error is transferred to the error page (SetErrorPage)
//   with the error as the context's PendingError, the response cleared and its
//   status set to the error's (HttpError) or 500;
// - an error of the not-found route gets the fixed answer, unless it is an
//   ErrorPageError, which goes to the error page like a fixed endpoint's;
// - the fixed answer: an HttpError's status and message, else "500 Internal
//   Server Error"; the same when no error page is set or the error page
//   itself fails;
// - what() of every error goes only to the log hook;
// - an error after the response was ended leaves the response as it is.
class Router {
 public:
  explicit Router(LogHook log = {});

  // A fixed endpoint for `path` ("/go.aspx"), matched against the request's
  // raw path ignoring ASCII case. Throws std::invalid_argument for a path not
  // starting with "/" or one already mapped.
  // `options`: the methods it answers and whether it reads a body (every
  // method and a body unless given).
  void Map(std::string path, Handler handler, RouteOptions options = {});

  // The route of every request no fixed endpoint takes. Without one such
  // requests get "404 Not Found".
  void SetNotFound(Handler handler, RouteOptions options = {});

  // The options of the route that `rawPath` goes to (the fixed endpoint's,
  // else the not-found route's), for the server to ask before it reads a
  // body (ServerSettings::RouteOf).
  RouteOptions OptionsFor(std::string_view rawPath) const;

  // True when a fixed endpoint is mapped for `path` (ASCII case ignored).
  bool IsMapped(std::string_view path) const { return Find(path) != nullptr; }

  // The fixed endpoint that shows errors; it must be mapped by the time a
  // request fails.
  void SetErrorPage(std::string path);

  // Runs the request's route and handles its errors as above. Never throws.
  void Dispatch(RequestContext& context, Response& response) const noexcept;

  // Server-side transfer: runs the fixed endpoint `path` on the same context
  // and response (the pending error and items included) and lets its errors
  // through. Throws std::invalid_argument when `path` is not mapped.
  void Transfer(std::string_view path, RequestContext& context, Response& response) const;

 private:
  struct Route {
    std::string Path;
    Handler Run;
    RouteOptions Options;
  };
  const Route* Find(std::string_view path) const;
  void ShowError(std::exception_ptr error, bool mayUseErrorPage, RequestContext& context,
                 Response& response) const noexcept;

  LogHook log_;
  std::vector<Route> routes_;
  Handler notFound_;
  RouteOptions notFoundOptions_;
  std::string errorPage_;
};

}  // namespace Quon::Plenthor::Platform::Web
