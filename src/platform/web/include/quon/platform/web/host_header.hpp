#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Platform::Web {

// A validated host and optional port, as a Host header or an absolute-form
// request target names them.
struct HostAndPort {
  std::string Host;                   // lower case; an IPv6 literal keeps its brackets
  std::optional<std::uint16_t> Port;  // absent when the text names none
};

class HostHeader {
 public:
  // Longest host name accepted (without port).
  static constexpr std::size_t kMaxHostLength = 253;

  // The host of `text` ("Host[:port]"): DNS-style labels of letters, digits,
  // "-" and "_" (1 to 63 characters, no leading or trailing "-", dot
  // separated, at most 253 characters), or an IPv4 literal, or an IPv6
  // literal in brackets; then optionally ":" and a port 1..65535. nullopt for
  // anything else (empty text, empty label, trailing dot, user info, blanks,
  // other characters, port 0 or over 65535, an empty port).
  static std::optional<HostAndPort> Parse(std::string_view text);
};

}  // namespace Quon::Plenthor::Platform::Web
