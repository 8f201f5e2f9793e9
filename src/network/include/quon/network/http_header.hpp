#pragma once

#include <map>
#include <optional>
#include <string>

namespace Quon::Plenthor::Network {

// Request headers that a caller lays over the chosen browser preset. Every
// member is empty or absent when created; empty values are skipped when the
// set is applied, so they keep what the preset gave.
struct HttpHeader {
  std::string Accept;     // the Accept request header
  std::string Referer;    // the Referer request header
  std::string UserAgent;  // the User-Agent request header
  // Further request headers by name (names compared ignoring case when
  // applied). Absent by default. Accept-Language (presets) and Cookie (the
  // site runtime) travel here. A name must be an HTTP token and no value may
  // hold CR, LF or NUL, or the fetch fails before connecting.
  std::optional<std::map<std::string, std::string>> Headers;
};

}  // namespace Quon::Plenthor::Network
