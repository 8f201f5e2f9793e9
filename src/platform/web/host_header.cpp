/*
 * Splits a host with an optional port into a lower-case host and a number, or gives nothing if any
 * part is malformed. Parse first cuts the text, by the closing bracket for an IPv6 literal and by
 * the first colon otherwise, and then has each piece checked. So "Example.com:8080" becomes
 * "example.com" and 8080.
 */
#include "quon/platform/web/host_header.hpp"

#include "quon/platform/core/ascii.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace Quon::Plenthor::Platform::Web {
namespace {

// The cast matters: isalnum is undefined for negative values, which a plain char above 127 can
// have.
bool IsLabelChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

bool IsHostName(std::string_view name) {
  if (name.empty() || name.size() > HostHeader::kMaxHostLength) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = name.find('.', start);
    const std::string_view label = name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // An empty label covers a leading, doubled or trailing dot: "a.b." ends in one and is refused.
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    if (!std::all_of(label.begin(), label.end(), IsLabelChar)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool IsIpv6Literal(std::string_view bracketed) {
  if (bracketed.size() < 3 || bracketed.size() > 64 || bracketed.front() != '[' || bracketed.back() != ']') return false;
  // inet_pton needs a terminated string, which a view does not promise, hence the copy without
  // brackets.
  const std::string inside(bracketed.substr(1, bracketed.size() - 2));
  in6_addr address{};
  return inet_pton(AF_INET6, inside.c_str(), &address) == 1;
}

std::optional<std::uint16_t> ParsePort(std::string_view digits) {
  // Five digits at most keep the sum within 99999, so it cannot overflow before the range check.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<HostAndPort> HostHeader::Parse(std::string_view text) {
  std::string_view host = text;
  std::string_view port;
  bool hasPort = false;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = text.substr(0, close + 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
      hasPort = true;
    }
    if (!IsIpv6Literal(host)) return std::nullopt;
  } else {
    const std::size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
      host = text.substr(0, colon);
      port = text.substr(colon + 1);
      hasPort = true;
    }
    // Every IPv4 literal is also a valid name of digit labels.
    if (!IsHostName(host)) return std::nullopt;
  }
  HostAndPort result;
  result.Host = Ascii::ToLower(host);
  // hasPort tells "host" from "host:": the second has an empty port, which ParsePort refuses.
  if (hasPort) {
    result.Port = ParsePort(port);
    if (!result.Port) return std::nullopt;
  }
  return result;
}

}  // namespace Quon::Plenthor::Platform::Web
