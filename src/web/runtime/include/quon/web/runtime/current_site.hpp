#pragma once

#include "quon/data/model/records.hpp"
#include "quon/platform/web/request_context.hpp"
#include "quon/rules/site_info.hpp"
#include "quon/web/runtime/cache_object.hpp"
#include "quon/web/runtime/site_resolver.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::Web::Business {

// The site of a request, found from its scheme, host and port: the
// published names over the installed runtime's SiteResolver (Runtime::
// Current). Every property is a function of the request's context; each call
// resolves the site again (the mirror road resolves it once, into its
// SiteRequest).
class CurrentSite {
 public:
  // The fixed text of a request whose address belongs to no site (HttpError 500).
  static constexpr std::string_view NoSiteText = SiteResolver::NoSiteText;

  // The request's site id: memcached "SiteUrl_" + the site address string, holding the id
  // in decimal (anything else is a miss); else the database, whose answer is
  // stored there for MemcachedExpireTime seconds; else an automatic child
  // site under the first site whose root domain the host equals or ends with
  // "." + root. Throws Platform::Web::HttpError 500 (NoSiteText) when no site
  // takes the host or the child label would be over 60 characters (nothing
  // is written); database errors and a missing install script or
  // administrator propagate (nothing written); a failing initial-data batch
  // propagates after the site row was added (it is not run again).
  static std::int64_t SiteId(Platform::Web::RequestContext& context);

  // The id this process last resolved the request's address to: a guess for
  // naming entries to read together with the address's memcached entry, never
  // an answer by itself (SiteIdAlong checks it). Nothing when the address was
  // not resolved yet.
  static std::optional<std::int64_t> LastSiteId(const Platform::Web::RequestContext& context);

  // Reads the address's memcached entry and `companions` (memcached keys) in
  // one multi-get. When the entry holds a valid id, the result carries it
  // with the companions' values, one slot per key; nothing when the entry is missing or invalid (SiteId then
  // resolves the site as usual) or memcached cannot be read.
  using SiteIdWithCompanions = SiteResolver::SiteIdWithCompanions;
  static std::optional<SiteIdWithCompanions> SiteIdAlong(Platform::Web::RequestContext& context,
                                                         const std::vector<std::string>& companions);

  // The site record, read from the database on each call.
  static DataAccess::Model::Site Site(Platform::Web::RequestContext& context);
  // The site's first active profile, read from the database; nothing when it has none.
  static std::optional<DataAccess::Model::SiteSetting> SiteSetting(Platform::Web::RequestContext& context);

  // The site's cache object from the web cache ("SiteOnly_<id>_CacheObject_",
  // sliding one hour), created empty when absent.
  static std::shared_ptr<const Entities::CacheObject> CacheObject(Platform::Web::RequestContext& context);

  // The two ends of the URL mapping from the site and profile as the
  // database holds them now. Throws std::runtime_error when the site has no
  // active profile.
  static RulesEngine::SiteInfo SelfSite(Platform::Web::RequestContext& context);
  static RulesEngine::SiteInfo TargetSite(Platform::Web::RequestContext& context);

  // The two ends of the URL mapping from the cache object's site and
  // profile. Throws std::runtime_error when the site has no active profile.
  static RulesEngine::SiteInfo SelfSiteFromCache(Platform::Web::RequestContext& context);
  static RulesEngine::SiteInfo TargetSiteFromCache(Platform::Web::RequestContext& context);

  // The installation's enabled redirect rules in ascending Priority (ties by
  // id), from the web cache ("RedirectRules", sliding one hour), loaded when absent.
  static std::shared_ptr<const std::vector<DataAccess::Model::RedirectRule>> RedirectRules();

  // The ends from a site record and profile (the rule of both variants).
  static RulesEngine::SiteInfo SelfSiteOf(const DataAccess::Model::Site& site,
                                          const DataAccess::Model::SiteSetting& setting);
  static RulesEngine::SiteInfo TargetSiteOf(const DataAccess::Model::Site& site,
                                            const DataAccess::Model::SiteSetting& setting);
};

}  // namespace Quon::Plenthor::Web::Business
