#include "quon/web/runtime/site_endpoints.hpp"

#include "quon/web/runtime/async_handler.hpp"
#include "quon/web/runtime/error.hpp"
#include "quon/web/runtime/go.hpp"
#include "quon/web/runtime/redirect_handler.hpp"
#include "quon/web/runtime/runtime.hpp"
#include "quon/web/runtime/so.hpp"
#include "quon/web/runtime/unaccessible_handler.hpp"
#include "quon/web/runtime/validate_static_file_handler.hpp"
#include "quon/web/runtime/verification_code_handler.hpp"

#include <memory>
#include <string>

namespace Quon::Plenthor::Web::Business {

using Platform::Web::RequestContext;
using Platform::Web::Response;
using Platform::Web::RouteOptions;

namespace {

// Pages that read nothing but their address.
RouteOptions Reading() { return RouteOptions{.Methods = {"GET", "HEAD"}, .TakesBody = false}; }

}  // namespace

void SiteEndpoints::Mount(Platform::Web::Router& router, Runtime& runtime) {
  router.Map(std::string(UnaccessibleHandler::SearchPagePath),
             [&runtime](RequestContext& context, Response& response) { So(runtime).Page_Load(context, response); },
             RouteOptions{.Methods = {"GET", "HEAD", "POST"}, .TakesBody = true});  // the keyword may be posted
  auto gate = std::make_shared<ValidateStaticFileHandler::Gate>();
  router.Map(std::string(UnaccessibleHandler::RefreshPath), [&runtime, gate](RequestContext& context, Response& response) {
    ValidateStaticFileHandler(runtime, gate).ProcessRequest(context, response);
  }, Reading());
  router.Map(
      std::string(go::Path), [](RequestContext& context, Response& response) { go().Page_Load(context, response); },
      Reading());
  router.Map(std::string(RedirectHandler::Path), [](RequestContext& context, Response& response) {
    RedirectHandler().ProcessRequest(context, response);
  }, Reading());
  router.Map(std::string(VerificationCodeHandler::Path), [&runtime](RequestContext& context, Response& response) {
    VerificationCodeHandler(runtime.CodeRandom()).ProcessRequest(context, response);
  }, Reading());
  router.Map(std::string(AsyncHandler::Path), [&runtime](RequestContext& context, Response& response) {
    AsyncHandler(runtime).ProcessRequest(context, response);
  }, Reading());
  auto limiter = std::make_shared<Error::LogLimiter>();
  router.Map(std::string(Error::Path), [&runtime, limiter](RequestContext& context, Response& response) {
    Error(runtime, limiter).Page_Load(context, response);
  }, Reading());
  router.SetErrorPage(std::string(Error::Path));
}

}  // namespace Quon::Plenthor::Web::Business
