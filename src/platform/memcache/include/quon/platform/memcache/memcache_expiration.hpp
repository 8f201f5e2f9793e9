#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace Quon::Plenthor::Platform::Memcache {

// memcached's expiration field. Values up to kMaxRelativeSeconds count from
// now; larger ones are an absolute Unix time.
class MemcacheExpiration {
 public:
  static constexpr std::int64_t kMaxRelativeSeconds = 2'592'000;  // 30 days

  // The expiration to send for a lifetime of `ttl` from `now`: 0 (never
  // expires) for 0 and for negative lifetimes, `ttl` itself up to 30 days,
  // now + ttl as Unix time beyond that.
  static std::int64_t FromLifetime(std::chrono::seconds ttl, std::chrono::system_clock::time_point now);

  // The moment an item stored at `now` with `expiration` expires; nullopt when
  // it never does. Negative values expire at once, as in memcached.
  static std::optional<std::chrono::system_clock::time_point> ExpiresAt(
      std::int64_t expiration, std::chrono::system_clock::time_point now);
};

}  // namespace Quon::Plenthor::Platform::Memcache
