#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>

namespace Quon::Plenthor::Network {

// Limits and test seams of every fetch. Http::Configure installs a set for
// the whole process; each fetch works with the set it started with.
struct HttpClientSettings {
  // Time to establish one connection (TCP and TLS). 10 s unless configured.
  std::chrono::milliseconds ConnectTimeout{std::chrono::seconds(10)};
  // Time for the whole fetch, every redirect hop included. 30 s unless configured.
  std::chrono::milliseconds TotalTimeout{std::chrono::seconds(30)};
  // Outbound body cap, checked on the received bytes and again on the bytes
  // after content decoding. 16 MiB unless configured.
  std::size_t MaxBodyBytes = 16u * 1024u * 1024u;
  // "host:port" -> "address:port" (address an IP literal, IPv6 in brackets):
  // connections for that host and port go to the address instead, on every
  // hop, while the Host header, cookies and TLS name stay the URL's. Not used
  // through a proxy, which resolves names itself. Empty unless configured.
  std::map<std::string, std::string> ResolveOverrides;
  // False: a connection to a loopback, private, link-local or unspecified
  // address (after name resolution, on every hop; IPv4, IPv6, IPv4-mapped)
  // fails the fetch (kind Connection), unless the hop's host:port is a
  // ResolveOverrides key. Fetches through a proxy are not checked (the proxy
  // resolves names). False unless configured.
  bool AllowPrivateTargets = false;
  // The local hour (0-23) that picks the browser preset; empty means the
  // system's local clock.
  std::function<int()> LocalHour;

  // Throws HttpException (kind Settings) naming the first bad value: a
  // timeout or cap that is not positive, or a ResolveOverrides entry that is
  // not "host:port" -> "IP-literal:port" with ports 1-65535.
  void Validate() const;
};

}  // namespace Quon::Plenthor::Network
