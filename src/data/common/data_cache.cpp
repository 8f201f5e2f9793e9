#include "quon/data/common/data_cache.hpp"

namespace Quon::Plenthor::DataAccess::Common {

using Platform::Cache::EntryOptions;
using Platform::Cache::ObjectCache;

DataCache::TimePoint DataCache::Now() { return ObjectCache::Instance().Now(); }

std::optional<CacheValue> DataCache::GetCache(std::string_view CacheKey) {
  return ObjectCache::Instance().GetValue(CacheKey);
}

void DataCache::SetCache(std::string CacheKey, CacheValue objObject) {
  ObjectCache::Instance().Set(std::move(CacheKey), std::move(objObject));
}

void DataCache::SetCache(std::string CacheKey, CacheValue objObject, TimePoint absoluteExpiration,
                         std::chrono::milliseconds slidingExpiration) {
  EntryOptions options;
  options.AbsoluteExpiration = absoluteExpiration;
  options.SlidingExpiration = slidingExpiration;
  ObjectCache::Instance().Set(std::move(CacheKey), std::move(objObject), std::move(options));
}

}  // namespace Quon::Plenthor::DataAccess::Common
