#pragma once

#include <optional>
#include <string>

namespace Quon::Plenthor::Network {

// A forward proxy for a fetch.
struct HttpProxy {
  // "http://host:port", "https://host:port" or a bare "host[:port]", which
  // means http. Without a port, http means 80 and https 443.
  std::string Address;
  // Credentials, sent as Basic, Digest or NTLM as the proxy's 407 asks. With
  // a domain the user name goes as "Domain\UserName". They never appear in
  // error messages.
  std::optional<std::string> UserName;
  std::optional<std::string> Password;
  std::optional<std::string> Domain;
};

}  // namespace Quon::Plenthor::Network
