#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "quon/platform/memcache/memcache_store.hpp"

namespace Quon::Plenthor::Platform::Memcache {

struct InProcessStoreSettings {
  // Bytes of keys and values kept before the least recently used items go:
  // 64 MiB unless configured.
  std::size_t MaxBytes = 64 * 1024 * 1024;

  // The wall clock expirations are measured against; the system clock when
  // empty. Tests pass their own.
  std::function<std::chrono::system_clock::time_point()> Clock;
};

// The store used when no memcached server is configured: memcached's rules in
// one process (expiration meaning, least recently used items evicted first
// when the byte cap is reached), values of any size up to the byte cap. Each
// value is one shared immutable buffer with its CAS number (a new one per
// store): readers may keep the buffer without copying it. Thread-safe.
class InProcessStore final : public MemcacheStore {
 public:
  explicit InProcessStore(InProcessStoreSettings settings = {});

  std::optional<std::string> Get(const std::string& key) override;
  std::vector<std::optional<std::string>> GetMany(const std::vector<std::string>& keys) override;
  std::vector<CasValue> GetManyWithCas(const std::vector<std::string>& keys) override;
  std::size_t MaxValueBytes() const override { return settings_.MaxBytes; }
  // Throws MemcacheError for an item larger than the byte cap; the key then
  // holds nothing.
  void Set(const std::string& key, std::string_view value, std::int64_t expiration) override;

  // The CAS number each of `keys` holds now (0: no live value), in one
  // lookup under the lock; counts as a read for the eviction order.
  std::vector<std::uint64_t> CasOf(const std::vector<std::string>& keys);
  bool Remove(const std::string& key) override;
  void Flush() override;

  // Bytes held now (keys and values).
  std::size_t Bytes() const;

 private:
  struct Item {
    std::string Key;
    std::shared_ptr<const std::string> Value;
    std::uint64_t Cas = 0;
    std::optional<std::chrono::system_clock::time_point> ExpiresAt;
  };
  using List = std::list<Item>;

  std::chrono::system_clock::time_point Now() const;
  // The live item of `key` (moved to the front), or nullptr.
  Item* FindLocked(const std::string& key, std::chrono::system_clock::time_point now);
  void EraseLocked(List::iterator item);

  InProcessStoreSettings settings_;
  mutable std::mutex mutex_;
  List items_;  // most recently used first
  std::unordered_map<std::string, List::iterator> index_;
  std::size_t bytes_ = 0;
  std::uint64_t lastCas_ = 0;
};

}  // namespace Quon::Plenthor::Platform::Memcache
