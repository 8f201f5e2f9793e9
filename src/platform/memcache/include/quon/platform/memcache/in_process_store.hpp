#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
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
// one process (expiration meaning, values up to 1 MiB, least recently used
// items evicted first when the byte cap is reached). Thread-safe.
class InProcessStore final : public MemcacheStore {
 public:
  explicit InProcessStore(InProcessStoreSettings settings = {});

  std::optional<std::string> Get(const std::string& key) override;
  std::vector<std::optional<std::string>> GetMany(const std::vector<std::string>& keys) override;
  // Throws MemcacheError for a value over 1 MiB or an item larger than the
  // byte cap; the key then holds nothing.
  void Set(const std::string& key, std::string_view value, std::int64_t expiration) override;
  bool Remove(const std::string& key) override;
  void Flush() override;

  // Bytes held now (keys and values).
  std::size_t Bytes() const;

 private:
  struct Item {
    std::string Key;
    std::string Value;
    std::optional<std::chrono::system_clock::time_point> ExpiresAt;
  };
  using List = std::list<Item>;

  std::chrono::system_clock::time_point Now() const;
  std::optional<std::string> GetLocked(const std::string& key, std::chrono::system_clock::time_point now);
  void EraseLocked(List::iterator item);

  InProcessStoreSettings settings_;
  mutable std::mutex mutex_;
  List items_;  // most recently used first
  std::unordered_map<std::string, List::iterator> index_;
  std::size_t bytes_ = 0;
};

}  // namespace Quon::Plenthor::Platform::Memcache
