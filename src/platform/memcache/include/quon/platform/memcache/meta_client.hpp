#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quon/platform/memcache/server_health.hpp"

namespace boost::asio {
class io_context;
}

namespace Quon::Plenthor::Platform::Memcache {

struct MetaClientSettings {
  // "host:port" of each memcached server (port 11211 when left out), in the
  // order the blocking store numbers them (LibmemcachedStore::ServerOf).
  std::vector<std::string> Servers;
  // One per server, shared with the blocking store of the same servers;
  // created when missing.
  std::vector<std::shared_ptr<ServerHealth>> Health;
  // A check not answered in full by then fails, with every other check on
  // its connection, and the connection is closed: 1 s unless configured.
  std::chrono::milliseconds Timeout{1000};
};

// Asks memcached for the CAS numbers of keys without their values (the meta
// protocol's "mg <key> c", memcached 1.6 or later), asynchronously on Asio
// event loops: one connection per server and loop, so a check and its answer
// stay on the loop that asked. The checks that arrive while a connection is
// writing or before its next write go out together in one write, and the
// answers are read in order; a check of the same lines as one still waiting
// for that write is not sent again but shares its answer. A server in its back-off (ServerHealth) fails a
// check at once; a connection that breaks, or an answer that runs past the
// timeout, fails every check waiting on that connection and feeds the
// server's health. Each connection established (the first and every later
// one) advances Epoch: CAS numbers start over when a server restarts, so
// numbers read before a change of Epoch prove nothing after it.
// Thread-safe; callbacks run on the I/O context's threads.
class MetaClient {
 public:
  // `cas[i]` is the CAS number of the i-th key of the check, 0 when the key
  // holds no value; `answered` false (and `cas` null) when the server could
  // not answer.
  using Done = std::function<void(bool answered, const std::uint64_t* cas, std::size_t count)>;

  // Throws std::invalid_argument for a malformed server entry or no loop.
  // The loops must outlive the client.
  MetaClient(const std::vector<boost::asio::io_context*>& loops, MetaClientSettings settings);
  ~MetaClient();
  MetaClient(const MetaClient&) = delete;
  MetaClient& operator=(const MetaClient&) = delete;

  // Opens every connection now instead of at the first check.
  void Start();
  // Closes every connection; waiting and later checks fail.
  void Stop();

  // The request text checking `keys` (valid memcached keys), one line each.
  static std::string Commands(const std::vector<std::string>& keys);

  // Sends `commands` (`count` lines made by Commands) to server `server`
  // over the connection of loop `loop` (taken modulo the loops) and calls
  // `done` once with the answer, on that loop's thread, or at once on the
  // calling thread when the server is in its back-off.
  void Check(std::size_t loop, std::size_t server, std::string_view commands, std::size_t count, Done done);

  // Connections established so far.
  std::uint64_t Epoch() const { return epoch_->load(std::memory_order_acquire); }

  std::size_t ServerCount() const;

 private:
  class Connection;
  MetaClientSettings settings_;
  std::shared_ptr<std::atomic<std::uint64_t>> epoch_;
  std::vector<std::vector<std::shared_ptr<Connection>>> connections_;
  std::atomic<bool> stopped_{false};
};

}  // namespace Quon::Plenthor::Platform::Memcache
