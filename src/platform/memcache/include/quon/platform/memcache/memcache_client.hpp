#pragma once

#include <chrono>
#include <cstdint>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quon/platform/memcache/memcache_store.hpp"
#include "quon/platform/memcache/server_health.hpp"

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
// and returns false. Nothing here throws for a store failure. A server that
// cannot answer (down, hanging, in its back-off) is reported at most once a
// minute, with the number of failed calls since the last report. Thread-safe.
class InProcessStore;
class LibmemcachedStore;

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

  // GetMany with each value's CAS number (MemcacheStore::GetManyWithCas);
  // every slot empty when the read fails.
  std::vector<CasValue> GetManyWithCas(const std::vector<std::string>& keys);

  // With the in-process store: the CAS number each of `keys` holds now (0:
  // none), read without a round trip. nullopt with memcached servers.
  std::optional<std::vector<std::uint64_t>> LocalCas(const std::vector<std::string>& keys);

  // True over the in-process store.
  bool IsInProcess() const { return inProcess_ != nullptr; }
  // The largest value a Set keeps (MemcacheStore::MaxValueBytes).
  std::size_t MaxValueBytes() const { return store_->MaxValueBytes(); }
  // The configured servers ("host:port", empty over the in-process store),
  // their health (one each, shared with the store) and the call timeout.
  const std::vector<std::string>& Servers() const { return servers_; }
  const std::vector<std::shared_ptr<ServerHealth>>& Health() const { return health_; }
  std::chrono::milliseconds Timeout() const { return timeout_; }
  // The index in Servers of the server holding `key` (as normalised by
  // MemcacheKey::Normalize); 0 with one server or none.
  std::size_t ServerOf(const std::string& normalizedKey) const;
  // True while some server is in its back-off.
  bool Degraded() const;

  // Removes `key`; false when it held nothing or the call failed.
  bool Remove(std::string_view key);

  // Removes every item of the store; false when the call failed.
  bool Flush();

  // Checked forms of Get, GetMany, Set and Remove, for callers that must not
  // take a failure for an answer (an editor that reports "saved" or "not
  // cached"): the store's MemcacheError passes through instead of reading
  // as a miss or false, and is not reported through the log hook (the
  // caller answers it). Keys and lifetimes as above. SetChecked throws
  // MemcacheError for a value over MaxValueBytes without reaching the
  // store, so the key keeps what it held; after any other refusal the old
  // value may be gone. RemoveChecked is false when the key held nothing.
  std::optional<std::string> GetChecked(std::string_view key);
  std::vector<std::optional<std::string>> GetManyChecked(const std::vector<std::string>& keys);
  void SetChecked(std::string_view key, std::string_view value, std::chrono::seconds ttl);
  bool RemoveChecked(std::string_view key);

  // Typed entries through MemcacheCodec. A value that does not decode reads
  // as a miss.
  std::optional<std::string> GetText(std::string_view key);
  std::optional<std::int64_t> GetNumber(std::string_view key);
  bool SetNumber(std::string_view key, std::int64_t number, std::chrono::seconds ttl);
  std::optional<std::chrono::sys_seconds> GetTime(std::string_view key);
  bool SetTime(std::string_view key, std::chrono::sys_seconds time, std::chrono::seconds ttl);

 private:
  void Report(std::string_view message) const;
  // Reports a failure: at once for one item's refusal, at most once a minute
  // for an unavailable server.
  void ReportFailure(const std::exception& failure, const std::string& message) const;

  std::unique_ptr<MemcacheStore> store_;
  InProcessStore* inProcess_ = nullptr;
  LibmemcachedStore* serversStore_ = nullptr;
  std::vector<std::string> servers_;
  std::vector<std::shared_ptr<ServerHealth>> health_;
  std::chrono::milliseconds timeout_{1000};
  LogHook log_;
  Clock clock_;
  mutable std::mutex reportMutex_;
  mutable std::chrono::steady_clock::time_point lastOutageReport_{};
  mutable std::uint64_t unreported_ = 0;
};

}  // namespace Quon::Plenthor::Platform::Memcache
