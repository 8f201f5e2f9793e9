#include "quon/web/runtime/cache_object.hpp"

#include "selection.hpp"

#include <stdexcept>

namespace Quon::Plenthor::Web::Business::Entities {

namespace Model = DataAccess::Model;
namespace Bll = DataAccess::Business;

std::shared_ptr<const Model::Site> CacheObject::Site() const {
  return site_.Get([this]() -> std::optional<Model::Site> {
    std::optional<Model::Site> site = Bll::Site{}.GetModel(static_cast<int>(siteId_));
    if (!site) throw std::runtime_error("site " + std::to_string(siteId_) + " is not in the database");
    return site;
  });
}

std::shared_ptr<const Model::SiteSetting> CacheObject::SiteSetting() const {
  return siteSetting_.Get([this]() -> std::optional<Model::SiteSetting> {
    auto profiles = Selection::OfSite<Bll::SiteSetting>("SiteId = @SiteId AND IsActive = 1 ORDER BY SettingId", siteId_);
    if (profiles.empty()) return std::nullopt;
    return std::move(profiles.front());
  });
}

std::shared_ptr<const std::vector<Model::CacheServer>> CacheObject::CacheServers() const {
  return cacheServers_.Get([this] {
    return std::optional(
        Selection::OfSite<Bll::CacheServer>("SiteId = @SiteId AND IsEnable = 1 ORDER BY ServerId", siteId_));
  });
}

std::shared_ptr<const std::vector<Model::DomainSetting>> CacheObject::DomainSettings() const {
  return domainSettings_.Get([this] {
    return std::optional(Selection::OfSite<Bll::DomainSetting>("SiteId = @SiteId ORDER BY DomainId", siteId_));
  });
}

std::shared_ptr<const std::vector<Model::MultiSite>> CacheObject::MultiSites() const {
  return multiSites_.Get([this] {
    return std::optional(
        Selection::OfSite<Bll::MultiSite>("SiteId = @SiteId AND IsEnable = 1 ORDER BY MultiSiteId", siteId_));
  });
}

}  // namespace Quon::Plenthor::Web::Business::Entities
