/*
 * Converts between lifetimes and memcached expiration numbers, where 0 means no expiry, small
 * numbers count seconds from now and larger ones are Unix times.
 */
#include "quon/platform/memcache/memcache_expiration.hpp"

namespace Quon::Plenthor::Platform::Memcache {

std::int64_t MemcacheExpiration::FromLifetime(std::chrono::seconds ttl, std::chrono::system_clock::time_point now) {
  const std::int64_t seconds = ttl.count();
  if (seconds <= 0) return 0;
  if (seconds <= kMaxRelativeSeconds) return seconds;
  // Past the limit memcached would take the bare lifetime for a date long gone, so the current
  // time is added.
  return std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() + seconds;
}

std::optional<std::chrono::system_clock::time_point> MemcacheExpiration::ExpiresAt(
    std::int64_t expiration, std::chrono::system_clock::time_point now) {
  if (expiration == 0) return std::nullopt;
  if (expiration < 0) return now;
  if (expiration <= kMaxRelativeSeconds) return now + std::chrono::seconds(expiration);
  return std::chrono::system_clock::time_point(std::chrono::seconds(expiration));
}

}  // namespace Quon::Plenthor::Platform::Memcache
