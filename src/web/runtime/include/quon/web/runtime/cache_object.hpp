#pragma once

#include "quon/data/model/records.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Quon::Plenthor::Web::Business {

namespace Entities {

// One site's records, held in the web cache and shared by every request of
// the site. Each property loads on its first read, at most once even when
// many threads read it first at the same time; later reads return the same
// object. A load that fails leaves the property unloaded and rethrows (the
// next read tries again); an empty list stays loaded; a site without an
// active profile leaves SiteSetting unloaded (nullptr), read again next time.
// Thread-safe.
//
// Built so far: the site, its profile and the three lists the target end of
// the mapping needs. The rule and content lists follow with the mirror road.
class CacheObject {
 public:
  // An object that loads nothing until read; the object for site `siteId`.
  CacheObject() = default;
  explicit CacheObject(std::int64_t siteId) : siteId_(siteId) {}

  // The site id this object was made for.
  std::int64_t SiteId() const { return siteId_; }

  // The site record; throws std::runtime_error when the site is gone.
  std::shared_ptr<const DataAccess::Model::Site> Site() const;
  // The site's active profile, or nullptr while it has none.
  std::shared_ptr<const DataAccess::Model::SiteSetting> SiteSetting() const;
  // The site's enabled cache servers.
  std::shared_ptr<const std::vector<DataAccess::Model::CacheServer>> CacheServers() const;
  // All the site's domain settings, enabled and disabled.
  std::shared_ptr<const std::vector<DataAccess::Model::DomainSetting>> DomainSettings() const;
  // The site's enabled sister sites.
  std::shared_ptr<const std::vector<DataAccess::Model::MultiSite>> MultiSites() const;

 private:
  // One lazily loaded value.
  template <class T>
  class Lazy {
   public:
    // The value, loading it with `load` (nullopt: nothing to hold yet) under
    // the lock when it is not loaded.
    std::shared_ptr<const T> Get(const std::function<std::optional<T>()>& load) const {
      const std::lock_guard lock(mutex_);
      if (value_ == nullptr) {
        if (std::optional<T> loaded = load()) value_ = std::make_shared<const T>(std::move(*loaded));
      }
      return value_;
    }

   private:
    mutable std::mutex mutex_;
    mutable std::shared_ptr<const T> value_;
  };

  std::int64_t siteId_ = 0;
  Lazy<DataAccess::Model::Site> site_;
  Lazy<DataAccess::Model::SiteSetting> siteSetting_;
  Lazy<std::vector<DataAccess::Model::CacheServer>> cacheServers_;
  Lazy<std::vector<DataAccess::Model::DomainSetting>> domainSettings_;
  Lazy<std::vector<DataAccess::Model::MultiSite>> multiSites_;
};

}  // namespace Entities

}  // namespace Quon::Plenthor::Web::Business
