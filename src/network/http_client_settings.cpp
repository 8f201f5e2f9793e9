#include "quon/network/http_client_settings.hpp"

#include "quon/network/http_exception.hpp"

#include <arpa/inet.h>

#include <string_view>

namespace Quon::Plenthor::Network {
namespace {

[[noreturn]] void Fail(const std::string& what) { throw HttpException(HttpErrorKind::Settings, what); }

bool IsPort(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value >= 1 && value <= 65535;
}

bool IsIpv4(const std::string& text) {
  in_addr address{};
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// "[v6]" with a valid IPv6 address inside.
bool IsBracketedIpv6(std::string_view text) {
  if (text.size() < 3 || text.front() != '[' || text.back() != ']') return false;
  const std::string inner(text.substr(1, text.size() - 2));
  in6_addr address{};
  return inet_pton(AF_INET6, inner.c_str(), &address) == 1;
}

// A DNS host name: labels of letters, digits and "-", at most 253 characters.
bool IsHostName(std::string_view text) {
  if (text.empty() || text.size() > 253) return false;
  std::size_t label = 0;
  for (const char c : text) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok || ++label > 63) return false;
  }
  return label != 0;
}

// Splits "host:port" at its last colon; false when there is none.
bool SplitHostPort(std::string_view text, std::string_view& host, std::string_view& port) {
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  host = text.substr(0, colon);
  port = text.substr(colon + 1);
  return true;
}

void ValidateOverride(const std::string& from, const std::string& to) {
  const std::string entry = "ResolveOverrides entry \"" + from + "\"";
  std::string_view host, port;
  if (!SplitHostPort(from, host, port) || !IsPort(port) ||
      !(IsHostName(host) || IsIpv4(std::string(host)) || IsBracketedIpv6(host))) {
    Fail(entry + ": the key must be host:port");
  }
  if (!SplitHostPort(to, host, port) || !IsPort(port) || !(IsIpv4(std::string(host)) || IsBracketedIpv6(host))) {
    Fail(entry + ": the value must be address:port with an IP address (IPv6 in brackets)");
  }
}

}  // namespace

void HttpClientSettings::Validate() const {
  if (ConnectTimeout.count() <= 0) Fail("ConnectTimeout must be positive");
  if (TotalTimeout.count() <= 0) Fail("TotalTimeout must be positive");
  if (MaxBodyBytes == 0) Fail("MaxBodyBytes must be positive");
  for (const auto& [from, to] : ResolveOverrides) ValidateOverride(from, to);
}

}  // namespace Quon::Plenthor::Network
