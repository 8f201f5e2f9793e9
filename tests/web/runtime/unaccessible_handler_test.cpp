#include "quon/web/runtime/unaccessible_handler.hpp"

#include "quon/web/runtime/global.hpp"

#include "quon/testing/test_runtime.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Web::Business {
namespace {

using Platform::Web::RawRequest;
using Platform::Web::RequestContext;
using Platform::Web::Response;

RequestContext Context(std::string target, std::string host = "www.mirror.test:8080") {
  RawRequest request;
  request.Target = std::move(target);
  request.Headers.emplace_back("Host", std::move(host));
  return RequestContext(std::move(request));
}

TEST(UnaccessibleHandlerTest, PageUrlFromTheItemElseFromTheTarget) {
  struct {
    const char* target;
    const char* expected;
  } const cases[] = {
      {"/news/a.html?x=%41", "/news/a.html?x=%41"},                     // raw, never decoded
      {"/404.aspx?404;http://www.mirror.test/a.html", "http://www.mirror.test/a.html"},  // after the first ";"
      {"/a;b;c", "b;c"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnaccessibleHandler::PageUrl(Context(c.target)), c.expected) << c.target;

  RequestContext context = Context("/ignored;x");
  context.Items()["URL"] = std::string("http://www.mirror.test/b.html");
  EXPECT_EQ(UnaccessibleHandler::PageUrl(context), "http://www.mirror.test/b.html");
}

// The road after the page URL is tested with a site (mirror_road_test, and
// tests/e2e); here nothing is installed, so the road fails after storing the
// URL and answers its fixed server error.
TEST(UnaccessibleHandlerTest, NotFoundRouteStoresTheUrlBeforeTheMirrorRoad) {
  const auto runtime = Testing::InstallRuntime();  // no configuration, no database: the road fails
  RequestContext context = Context("/news/%7Ea.html?q=1", "WWW.Mirror.Test:8080");
  Response response;
  Web::Global::Application_Error(context, response);
  EXPECT_EQ(std::any_cast<std::string>(context.Items().at("URL")), "http://www.mirror.test:8080/news/%7Ea.html?q=1");
  EXPECT_EQ(response.Status(), 500);
  EXPECT_EQ(response.Body(), UnaccessibleHandler::ServerErrorText);
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Business
