#pragma once

#include "quon/platform/core/error.hpp"

#include <cstdint>
#include <memory>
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

// A server that cannot answer now: down, refusing connections, timed out,
// or skipped during its back-off (ServerHealth). Reports of these are rate
// limited by MemcacheClient, unlike refusals of one item.
class MemcacheUnavailable : public MemcacheError {
 public:
  using MemcacheError::MemcacheError;
};

// Largest value memcached keeps: its default item size.
inline constexpr std::size_t kMaxValueBytes = 1024 * 1024;

// One value with the store's change number (CAS) of it: every store of a
// key gives it a new number, so an unchanged number means an unchanged value.
struct CasValue {
  std::shared_ptr<const std::string> Value;  // nullptr: no value under the key
  std::uint64_t Cas = 0;                     // 0 with no value
};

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

  // GetMany with each value's CAS number, in one round trip per server. The
  // in-process store hands out its own buffers (no copy). A store that keeps
  // no numbers (this default) gives 0 for every value. Throws MemcacheError
  // when the store cannot answer.
  virtual std::vector<CasValue> GetManyWithCas(const std::vector<std::string>& keys) {
    std::vector<CasValue> values(keys.size());
    auto plain = GetMany(keys);
    for (std::size_t i = 0; i < plain.size() && i < values.size(); ++i) {
      if (plain[i]) values[i].Value = std::make_shared<const std::string>(std::move(*plain[i]));
    }
    return values;
  }

  // Largest value Set accepts: memcached's item size (kMaxValueBytes), or
  // the in-process store's byte cap.
  virtual std::size_t MaxValueBytes() const { return kMaxValueBytes; }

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
