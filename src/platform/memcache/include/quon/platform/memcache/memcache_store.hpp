#pragma once

#include "quon/platform/core/error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::Platform::Memcache {

// A store that could not answer or refused an operation (server down,
// timeout, item too large). The message names the key and the reason, never
// the value.
class MemcacheError : public Platform::Error {
 public:
  using Platform::Error::Error;
};

// Largest value either store keeps: memcached's default item size.
inline constexpr std::size_t kMaxValueBytes = 1024 * 1024;

// The storage behind MemcacheClient. Keys handed to a store are valid
// memcached keys (1 to 250 bytes, each 0x21..0x7E); MemcacheClient makes them
// so. `expiration` has memcached's meaning: 0 never expires, 1..2,592,000 is
// seconds from now, anything larger an absolute Unix time. Implementations
// are thread-safe.
class MemcacheStore {
 public:
  virtual ~MemcacheStore() = default;

  // The value under `key`, or nullopt when there is none (or it expired).
  // Throws MemcacheError when the store cannot answer.
  virtual std::optional<std::string> Get(const std::string& key) = 0;

  // The values of `keys`, one slot per key in the same order, in one round
  // trip per server. Throws MemcacheError when the store cannot answer.
  virtual std::vector<std::optional<std::string>> GetMany(const std::vector<std::string>& keys) = 0;

  // Stores `value` under `key`, replacing what the key held. Throws
  // MemcacheError when the store refuses it; the old value may then be gone.
  virtual void Set(const std::string& key, std::string_view value, std::int64_t expiration) = 0;

  // Removes `key`; false when it held nothing. Throws MemcacheError when the
  // store cannot answer.
  virtual bool Remove(const std::string& key) = 0;

  // Removes every item. Throws MemcacheError when the store cannot answer.
  virtual void Flush() = 0;
};

}  // namespace Quon::Plenthor::Platform::Memcache
