#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quon/platform/memcache/memcache_store.hpp"

namespace Quon::Plenthor::Platform::Memcache {

struct MemcacheSettings {
  // "host:port" of each memcached server; empty: the in-process store.
  std::vector<std::string> Servers;
  // Handles kept per process for the servers: 8 unless configured.
  std::size_t PoolSize = 8;
  // Timeout of one memcached call: 1 s unless configured.
  std::chrono::milliseconds Timeout{1000};
  // Byte cap of the in-process store: 64 MiB unless configured.
  std::size_t InProcessMaxBytes = 64 * 1024 * 1024;
};

// The memcached facade every reader and writer of the system uses. Keys of
// any text are made valid (MemcacheKey::Normalize), lifetimes follow
// MemcacheExpiration::FromLifetime (0 never expires, negative reads 0, beyond
// 30 days an absolute time), values use MemcacheCodec. A cache outage is never
// an error: a failed read is reported through the log hook and reads as a
// miss, a failed or refused store is reported (key and size, never the value)
// and returns false. Nothing here throws for a store failure. Thread-safe.
class MemcacheClient {
 public:
  using LogHook = std::function<void(std::string_view message)>;
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // A client over `store`. `log` receives failure reports (dropped when
  // empty); `clock` (the system clock when empty) dates long lifetimes.
  explicit MemcacheClient(std::unique_ptr<MemcacheStore> store, LogHook log = {}, Clock clock = {});

  // The libmemcached store for `settings.Servers`, else the in-process store.
  // Throws std::invalid_argument for a malformed server entry.
  static std::unique_ptr<MemcacheClient> Create(const MemcacheSettings& settings, LogHook log = {});

  // The bytes under `key`; nullopt on a miss or a failed read.
  std::optional<std::string> Get(std::string_view key);

  // The bytes under each of `keys`, one slot per key in order; every slot
  // empty when the read fails.
  std::vector<std::optional<std::string>> GetMany(const std::vector<std::string>& keys);

  // Stores `value` under `key` for `ttl`, replacing an existing value. False
  // when refused (over 1 MiB, server down); reported through the log hook.
  bool Set(std::string_view key, std::string_view value, std::chrono::seconds ttl);

  // Removes `key`; false when it held nothing or the call failed.
  bool Remove(std::string_view key);

  // Removes every item of the store; false when the call failed.
  bool Flush();

  // Typed entries through MemcacheCodec. A value that does not decode reads
  // as a miss.
  std::optional<std::string> GetText(std::string_view key);
  std::optional<std::int64_t> GetNumber(std::string_view key);
  bool SetNumber(std::string_view key, std::int64_t number, std::chrono::seconds ttl);
  std::optional<std::chrono::sys_seconds> GetTime(std::string_view key);
  bool SetTime(std::string_view key, std::chrono::sys_seconds time, std::chrono::seconds ttl);

 private:
  void Report(std::string_view message) const;

  std::unique_ptr<MemcacheStore> store_;
  LogHook log_;
  Clock clock_;
};

}  // namespace Quon::Plenthor::Platform::Memcache
