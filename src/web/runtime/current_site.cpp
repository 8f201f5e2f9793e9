#include "quon/web/runtime/current_site.hpp"

#include "quon/web/runtime/runtime.hpp"
#include "quon/web/runtime/site_resolver.hpp"
#include "selection.hpp"

#include <stdexcept>

namespace Quon::Plenthor::Web::Business {
namespace {

namespace Model = DataAccess::Model;
namespace Bll = DataAccess::Business;
using Platform::Web::RequestContext;

Model::SiteSetting ActiveProfile(RequestContext& context) {
  std::optional<Model::SiteSetting> setting = CurrentSite::SiteSetting(context);
  if (!setting) throw std::runtime_error("site " + std::to_string(CurrentSite::SiteId(context)) + " has no active profile");
  return std::move(*setting);
}

SiteResolver& Sites() { return Runtime::Current().Sites(); }

}  // namespace

std::optional<std::int64_t> CurrentSite::LastSiteId(const RequestContext& context) {
  return Sites().LastSiteId(context);
}

std::optional<CurrentSite::SiteIdWithCompanions> CurrentSite::SiteIdAlong(RequestContext& context,
                                                                          const std::vector<std::string>& companions) {
  return Sites().SiteIdAlong(context, companions);
}

std::int64_t CurrentSite::SiteId(RequestContext& context) { return Sites().SiteId(context); }

Model::Site CurrentSite::Site(RequestContext& context) {
  const std::int64_t id = SiteId(context);
  std::optional<Model::Site> site = Bll::Site{}.GetModel(static_cast<int>(id));
  if (!site) throw std::runtime_error("site " + std::to_string(id) + " is not in the database");
  return std::move(*site);
}

std::optional<Model::SiteSetting> CurrentSite::SiteSetting(RequestContext& context) {
  auto profiles =
      Selection::OfSite<Bll::SiteSetting>("SiteId = @SiteId AND IsActive = 1 ORDER BY SettingId", SiteId(context));
  if (profiles.empty()) return std::nullopt;
  return std::move(profiles.front());
}

std::shared_ptr<const Entities::CacheObject> CurrentSite::CacheObject(RequestContext& context) {
  return Sites().CacheObjectOf(SiteId(context));
}

std::shared_ptr<const std::vector<Model::RedirectRule>> CurrentSite::RedirectRules() {
  return Sites().RedirectRules();
}

RulesEngine::SiteInfo CurrentSite::SelfSiteOf(const Model::Site& site, const Model::SiteSetting& setting) {
  return SiteResolver::SelfSiteOf(site, setting);
}

RulesEngine::SiteInfo CurrentSite::TargetSiteOf(const Model::Site& site, const Model::SiteSetting& setting) {
  return SiteResolver::TargetSiteOf(site, setting);
}

RulesEngine::SiteInfo CurrentSite::SelfSite(RequestContext& context) {
  return SelfSiteOf(Site(context), ActiveProfile(context));
}

RulesEngine::SiteInfo CurrentSite::TargetSite(RequestContext& context) {
  return TargetSiteOf(Site(context), ActiveProfile(context));
}

RulesEngine::SiteInfo CurrentSite::SelfSiteFromCache(RequestContext& context) {
  return SiteResolver::SelfSiteOf(*CacheObject(context));
}

RulesEngine::SiteInfo CurrentSite::TargetSiteFromCache(RequestContext& context) {
  return SiteResolver::TargetSiteOf(*CacheObject(context));
}

}  // namespace Quon::Plenthor::Web::Business
