#include "quon/platform/web/router.hpp"

#include <stdexcept>

#include "quon/platform/core/ascii.hpp"
#include "quon/platform/web/http_error.hpp"

namespace Quon::Plenthor::Platform::Web {
namespace {

using Ascii::EqualsIgnoreCase;

std::string Describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception of unknown type";
  }
}

// The status of an error's answer: an HttpError's own, else 500.
int StatusOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const HttpError& e) {
    return e.Status();
  } catch (...) {
    return 500;
  }
}

void WriteFixedAnswer(std::exception_ptr error, Response& response) {
  std::string text = HttpError::StandardText(500);
  int status = 500;
  try {
    std::rethrow_exception(error);
  } catch (const HttpError& e) {
    status = e.Status();
    text = e.Message();
  } catch (...) {
  }
  response.AnswerText(status, text);
}

bool IsForErrorPage(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ErrorPageError&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

Router::Router(LogHook log) : log_(std::move(log)) {}

void Router::Map(std::string path, Handler handler, RouteOptions options) {
  if (path.empty() || path.front() != '/') throw std::invalid_argument("route path must start with /: " + path);
  if (Find(path) != nullptr) throw std::invalid_argument("route mapped twice: " + path);
  routes_.push_back(Route{std::move(path), std::move(handler), std::move(options)});
}

void Router::SetNotFound(Handler handler, RouteOptions options) {
  notFound_ = std::move(handler);
  notFoundOptions_ = std::move(options);
}

RouteOptions Router::OptionsFor(std::string_view rawPath) const {
  const Route* route = Find(rawPath);
  return route != nullptr ? route->Options : notFoundOptions_;
}

void Router::SetErrorPage(std::string path) { errorPage_ = std::move(path); }

const Router::Route* Router::Find(std::string_view path) const {
  for (const auto& route : routes_) {
    if (EqualsIgnoreCase(route.Path, path)) return &route;
  }
  return nullptr;
}

void Router::Dispatch(RequestContext& context, Response& response) const noexcept {
  const Route* route = Find(context.RawPath());
  try {
    if (route != nullptr) {
      route->Run(context, response);
    } else if (notFound_) {
      notFound_(context, response);
    } else {
      throw HttpError(404);
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    ShowError(error, route != nullptr || IsForErrorPage(error), context, response);
  }
}

void Router::Transfer(std::string_view path, RequestContext& context, Response& response) const {
  const Route* route = Find(path);
  if (route == nullptr) throw std::invalid_argument("transfer to an unmapped route: " + std::string(path));
  route->Run(context, response);
}

void Router::ShowError(std::exception_ptr error, bool mayUseErrorPage, RequestContext& context,
                       Response& response) const noexcept {
  Report(log_, "error answering " + context.Method() + " " + context.Url() + ": " + Describe(error));
  if (response.Ended()) return;
  const Route* errorPage = errorPage_.empty() ? nullptr : Find(errorPage_);
  if (mayUseErrorPage && errorPage != nullptr && !EqualsIgnoreCase(context.RawPath(), errorPage_)) {
    try {
      context.SetPendingError(error);
      response.Clear();
      response.SetStatus(StatusOf(error));
      errorPage->Run(context, response);
      return;
    } catch (...) {
      Report(log_, "the error page failed: " + Describe(std::current_exception()));
    }
  }
  try {
    WriteFixedAnswer(error, response);
  } catch (...) {
    // Clear, SetStatus and Write of fixed values do not throw.
  }
}

}  // namespace Quon::Plenthor::Platform::Web
