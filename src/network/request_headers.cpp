#include "request_headers.hpp"

#include "quon/platform/core/ascii.hpp"
#include "quon/network/http_exception.hpp"

#include <string_view>

namespace Quon::Plenthor::Network::Detail {
namespace {

using Platform::Ascii::EqualsIgnoreCase;

// tchar of RFC 9110: letters, digits and !#$%&'*+-.^_`|~
bool IsToken(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
  }
  return true;
}

void CheckValue(const std::string& name, const std::string& value) {
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    throw HttpException(HttpErrorKind::InvalidRequest, "the value of request header " + name + " holds CR, LF or NUL");
  }
}

}  // namespace

void RequestHeaders::Set(const std::string& name, const std::string& value) {
  if (value.empty()) return;
  CheckValue(name, value);
  for (auto& field : fields_) {
    if (EqualsIgnoreCase(field.first, name)) {
      field.second = value;
      return;
    }
  }
  fields_.emplace_back(name, value);
}

void RequestHeaders::Apply(const HttpHeader& header) {
  Set("Accept", header.Accept);
  Set("User-Agent", header.UserAgent);
  Set("Referer", header.Referer);
  if (!header.Headers) return;
  for (const auto& [name, value] : *header.Headers) {
    if (!IsToken(name)) throw HttpException(HttpErrorKind::InvalidRequest, "a request header name is not an HTTP token");
    Set(name, value);
  }
}

std::vector<std::string> RequestHeaders::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(fields_.size());
  for (const auto& [name, value] : fields_) lines.push_back(name + ": " + value);
  return lines;
}

}  // namespace Quon::Plenthor::Network::Detail
