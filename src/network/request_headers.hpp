#pragma once

#include "quon/network/http_header.hpp"

#include <string>
#include <utility>
#include <vector>

namespace Quon::Plenthor::Network::Detail {

// The request header lines of one fetch, in the order first set.
class RequestHeaders {
 public:
  // Lays `header` over what is set: Accept, User-Agent, Referer, then each
  // Headers entry, each only when non-empty; a name already set (compared
  // ignoring case) gets the new value in place. Throws HttpException
  // (InvalidRequest) for a Headers name that is no HTTP token or a value
  // holding CR, LF or NUL; the message names neither the value nor a bad name.
  void Apply(const HttpHeader& header);

  // "Name: value" lines for libcurl.
  std::vector<std::string> Lines() const;

 private:
  void Set(const std::string& name, const std::string& value);
  std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace Quon::Plenthor::Network::Detail
