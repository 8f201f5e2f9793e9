#pragma once

#include <string>
#include <vector>

namespace Quon::Plenthor::Platform::Web {

// What a route accepts, told to the server before a request's body is read.
struct RouteOptions {
  // The methods the route answers ("GET", "HEAD", "POST", compared exactly);
  // any other gets 405 with an Allow header listing these. Empty: every method.
  std::vector<std::string> Methods;
  // Whether the route reads a request body. When false a body is read and
  // dropped as it arrives (never kept in memory) and the route sees none.
  bool TakesBody = true;

  // Methods joined by ", " (the Allow header), "" when any method goes.
  std::string Allow() const {
    std::string allow;
    for (const std::string& method : Methods) allow += (allow.empty() ? "" : ", ") + method;
    return allow;
  }
};

}  // namespace Quon::Plenthor::Platform::Web
