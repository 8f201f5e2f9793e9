#pragma once

#include "quon/platform/cache/object_cache.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Quon::Plenthor::DataAccess::Common {

using Platform::Cache::CacheValue;

// The business layer's access to the process-wide web cache
// (Platform::Cache::ObjectCache::Instance()), which the web runtime shares:
// clearing the web cache clears these entries too. Values are immutable and
// shared: a reader keeps its copy after the entry goes. Thread-safe.
class DataCache {
 public:
  using TimePoint = Platform::Cache::ObjectCache::TimePoint;

  // Now on the web cache's clock, for computing an absolute expiry.
  static TimePoint Now();

  // The live value under CacheKey, or nothing.
  static std::optional<CacheValue> GetCache(std::string_view CacheKey);
  // As a T; nullptr when absent or holding another type.
  template <class T>
  static std::shared_ptr<const T> GetCache(std::string_view CacheKey) {
    const std::optional<CacheValue> value = GetCache(CacheKey);
    return value ? value->As<T>() : nullptr;
  }

  // Stores objObject under CacheKey without expiry, replacing what the key held.
  static void SetCache(std::string CacheKey, CacheValue objObject);
  // Stores with an absolute expiry (the entry lives while now <
  // absoluteExpiration) and a sliding one (zero: none).
  static void SetCache(std::string CacheKey, CacheValue objObject, TimePoint absoluteExpiration,
                       std::chrono::milliseconds slidingExpiration);

  template <class T>
  static void SetCache(std::string CacheKey, std::shared_ptr<const T> objObject) {
    SetCache(std::move(CacheKey), CacheValue::Of<T>(std::move(objObject)));
  }
  template <class T>
  static void SetCache(std::string CacheKey, std::shared_ptr<const T> objObject, TimePoint absoluteExpiration,
                       std::chrono::milliseconds slidingExpiration) {
    SetCache(std::move(CacheKey), CacheValue::Of<T>(std::move(objObject)), absoluteExpiration, slidingExpiration);
  }
};

}  // namespace Quon::Plenthor::DataAccess::Common
