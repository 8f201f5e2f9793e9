#pragma once

#include "quon/network/cookie_container.hpp"
#include "quon/network/http.hpp"
#include "quon/network/http_client_settings.hpp"
#include "quon/network/http_proxy.hpp"

#include <optional>
#include <string>
#include <vector>

namespace Quon::Plenthor::Network::Detail {

// One GET with libcurl, redirects followed.
struct TransferRequest {
  std::string Url;                          // validated absolute http(s) URL
  std::vector<std::string> HeaderLines;     // "Name: value", validated
  const HttpProxy* Proxy = nullptr;         // null: direct
  CookieContainer* Jar = nullptr;           // null: no cookie engine
  const HttpClientSettings* Settings = nullptr;
  const RedirectHostFilter* AllowHost = nullptr;  // null or empty: any host
};

// What the final hop answered; the body still carries its content coding.
struct TransferResult {
  long Status = 0;  // the final response's status (below 400)
  std::string Body;
  std::string ContentType;
  std::optional<std::string> Location;
  std::string ContentEncoding;
};

// Performs the request. Throws HttpException for every failure: no response,
// a tripped limit or refused redirect, an error status (with Status() set).
TransferResult Transfer(const TransferRequest& request);

}  // namespace Quon::Plenthor::Network::Detail
