#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "quon/platform/memcache/memcache_store.hpp"
#include "quon/platform/memcache/server_health.hpp"

namespace Quon::Plenthor::Platform::Memcache {

struct LibmemcachedStoreSettings {
  // "host:port" entries (port 11211 when left out); items spread over them by
  // consistent (ketama) hashing.
  std::vector<std::string> Servers;

  // Connection handles kept for concurrent calls: 8 unless configured. A call
  // that finds none free opens one of its own for the call (closed after it)
  // instead of waiting for a handle another call holds.
  std::size_t PoolSize = 8;

  // Connect, send and receive timeout of one call: 1 s unless configured.
  std::chrono::milliseconds Timeout{1000};

  // The health of each server, in Servers order (created when empty). With a
  // single server, a call during its back-off fails at once with
  // MemcacheUnavailable, and each call's outcome feeds it. With several,
  // libmemcached keeps the other servers' answers when one fails.
  std::vector<std::shared_ptr<ServerHealth>> Health;
};

// A memcached cluster through libmemcached, text protocol, binary-safe values.
// A libmemcached handle is not thread-safe, so each call borrows one from a
// pool of clones. With a single server, gets go over a plain socket the
// handle carries instead, each value received straight into its string; a
// broken or unexpected answer is a MemcacheError and that socket is
// reconnected on its next use. Unreachable, refusing or timed-out servers
// throw MemcacheUnavailable. Thread-safe.
class LibmemcachedStore final : public MemcacheStore {
 public:
  // Throws std::invalid_argument for an empty list or an entry that is not
  // "host[:port]"; connects lazily, so an unreachable server is no error yet.
  explicit LibmemcachedStore(LibmemcachedStoreSettings settings);
  ~LibmemcachedStore() override;
  LibmemcachedStore(const LibmemcachedStore&) = delete;
  LibmemcachedStore& operator=(const LibmemcachedStore&) = delete;

  std::optional<std::string> Get(const std::string& key) override;
  std::vector<std::optional<std::string>> GetMany(const std::vector<std::string>& keys) override;
  std::vector<CasValue> GetManyWithCas(const std::vector<std::string>& keys) override;
  void Set(const std::string& key, std::string_view value, std::int64_t expiration) override;
  bool Remove(const std::string& key) override;
  void Flush() override;

  // The index (in Servers order) of the server that holds `key`, by the same
  // consistent hashing the calls use.
  std::size_t ServerOf(const std::string& key) const;
  const std::vector<std::shared_ptr<ServerHealth>>& Health() const;

 private:
  std::vector<std::optional<std::string>> GetManyUnguarded(const std::vector<std::string>& keys,
                                                           std::vector<std::optional<std::string>> values);
  class Pool;
  std::unique_ptr<Pool> pool_;
};

}  // namespace Quon::Plenthor::Platform::Memcache
