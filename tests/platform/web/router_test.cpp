#include "quon/platform/web/router.hpp"

#include <gtest/gtest.h>

#include "quon/platform/web/http_error.hpp"

namespace Quon::Plenthor::Platform::Web {
namespace {

RequestContext Context(const std::string& target) {
  RawRequest request;
  request.Target = target;
  request.Headers = {{"Host", "www.mirror.test"}};
  return RequestContext(std::move(request));
}

std::string PendingMessage(const RequestContext& context) {
  try {
    std::rethrow_exception(context.PendingError());
  } catch (const std::exception& e) {
    return e.what();
  }
}

class RouterTest : public ::testing::Test {
 protected:
  RouterTest() : router_([this](std::string_view line) { log_ += std::string(line) + "\n"; }) {
    router_.Map("/go.aspx", [](RequestContext&, Response& response) { response.Write("go"); });
    router_.Map("/fails.aspx", [](RequestContext&, Response& response) {
      response.Write("half");
      throw std::runtime_error("database password=secret");
    });
    router_.Map("/forbidden.aspx", [](RequestContext&, Response&) { throw HttpError(403, "no entry", "user 7"); });
    router_.Map("/error.aspx", [](RequestContext& context, Response& response) {
      response.Write("error page: " + PendingMessage(context) + " status " + std::to_string(response.Status()));
    });
    router_.Map("/search.aspx", [](RequestContext& context, Response& response) {
      response.Write("search " + std::string(context.Query("wd").value_or("")));
    });
    router_.SetNotFound([this](RequestContext& context, Response& response) {
      if (context.RawPath() == "/boom") throw std::runtime_error("mirror failed");
      if (context.RawPath() == "/marked") throw ErrorPageError(404, "marked for the page", "article 7");
      if (context.RawPath() == "/nosite") throw HttpError(500, "no site here", "host x");
      if (context.RawPath().starts_with("/so_")) {
        context.SetQuery("wd", "decoded");
        return router_.Transfer("/search.aspx", context, response);
      }
      response.Write("mirror " + context.Url());
    });
  }

  struct Case {
    std::string target;
    int status;
    std::string body;
  };
  void ExpectAnswers(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      const Response response = Run(c.target);
      EXPECT_EQ(response.Status(), c.status) << c.target;
      EXPECT_EQ(response.Body(), c.body) << c.target;
    }
  }

  Response Run(const std::string& target) {
    RequestContext context = Context(target);
    Response response;
    router_.Dispatch(context, response);
    return response;
  }

  std::string log_;
  Router router_;
};

TEST_F(RouterTest, FixedEndpointsMatchIgnoringCaseAndTheRestIsMirrored) {
  ExpectAnswers({
      {"/go.aspx?url=x", 200, "go"},
      {"/GO.ASPX", 200, "go"},
      {"/go.aspx/", 200, "mirror http://www.mirror.test/go.aspx/"},
      {"/news/a.html?b=1", 200, "mirror http://www.mirror.test/news/a.html?b=1"},
      {"/so_abc.html", 200, "search decoded"},
  });
}

TEST_F(RouterTest, ErrorsGoToTheErrorPageOrTheFixedAnswer) {
  router_.SetErrorPage("/error.aspx");
  ExpectAnswers({
      {"/fails.aspx", 500, "error page: database password=secret status 500"},
      {"/forbidden.aspx", 403, "error page: no entry: user 7 status 403"},
      {"/boom", 500, "500 Internal Server Error"},
      {"/nosite", 500, "no site here"},
      {"/marked", 404, "error page: marked for the page: article 7 status 404"},
  });
  EXPECT_NE(log_.find("http://www.mirror.test/boom: mirror failed"), std::string::npos) << log_;
  EXPECT_NE(log_.find("no site here: host x"), std::string::npos) << log_;
}

TEST_F(RouterTest, WithoutErrorPageDetailsReachOnlyTheLog) {
  ExpectAnswers({
      {"/fails.aspx", 500, "500 Internal Server Error"},
      {"/forbidden.aspx", 403, "no entry"},
      {"/marked", 404, "marked for the page"},
  });
  EXPECT_EQ(Run("/fails.aspx").ContentTypeHeader(), "text/plain; charset=utf-8");
  EXPECT_NE(log_.find("database password=secret"), std::string::npos);
}

TEST_F(RouterTest, FailingErrorPageFallsBackToTheFixedAnswer) {
  router_.Map("/broken-error.aspx", [](RequestContext&, Response&) { throw std::runtime_error("error page broke"); });
  router_.SetErrorPage("/broken-error.aspx");
  const Response response = Run("/forbidden.aspx");
  EXPECT_EQ(response.Status(), 403);
  EXPECT_EQ(response.Body(), "no entry");
  EXPECT_NE(log_.find("the error page failed: error page broke"), std::string::npos);
}

TEST_F(RouterTest, AnEndedAnswerStaysAsItIs) {
  router_.Map("/ended.aspx", [](RequestContext&, Response& response) {
    response.SetStatus(302);
    response.SetLocation("http://a.test/");
    response.End();
    throw std::runtime_error("after the end");
  });
  const Response response = Run("/ended.aspx");
  EXPECT_EQ(response.Status(), 302);
  EXPECT_EQ(response.Location(), "http://a.test/");
}

TEST_F(RouterTest, SetupMistakesThrow) {
  EXPECT_THROW(router_.Map("/GO.aspx", [](RequestContext&, Response&) {}), std::invalid_argument);
  EXPECT_THROW(router_.Map("go.aspx", [](RequestContext&, Response&) {}), std::invalid_argument);
  RequestContext context = Context("/");
  Response response;
  EXPECT_THROW(router_.Transfer("/missing.aspx", context, response), std::invalid_argument);
  Router empty;
  empty.Dispatch(context, response);
  EXPECT_EQ(response.Status(), 404);
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Web
