#pragma once

#include "quon/data/model/records.hpp"
#include "quon/platform/cache/object_cache.hpp"
#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/platform/web/request_context.hpp"
#include "quon/rules/site_info.hpp"
#include "quon/web/runtime/cache_object.hpp"
#include "quon/web/runtime/child_sites.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Quon::Plenthor::Web::Business {

// Finds the site of a request from its scheme, host and port, and the site's
// shared records. One resolver per runtime, shared by all request threads
// (thread-safe). It reads memcached (the "SiteUrl_" entries), the web cache
// (cache objects, redirect rules) and the database; a new sub-domain of a
// site becomes a child site through ChildSites. It keeps, per address, the
// id it last resolved (bounded to 4,096 addresses; host names come from
// visitors), so a later request can read that site's entries together with
// its page's in one round trip.
class SiteResolver {
 public:
  // The fixed text of a request whose address belongs to no site (HttpError 500).
  static constexpr std::string_view NoSiteText = "500 Internal Server Error: this address belongs to no site";

  // `memcache` and `webCache` outlive the resolver.
  SiteResolver(Platform::Memcache::MemcacheClient& memcache, Platform::Cache::ObjectCache& webCache);

  // The site id of the request: memcached "SiteUrl_" + the site address
  // string, holding the id in decimal (anything else is a miss); else the
  // database, whose answer is stored there for MemcachedExpireTime seconds;
  // else an automatic child site (ChildSites::Create). Throws
  // Platform::Web::HttpError 500 (NoSiteText) when no site takes the host;
  // database errors propagate. Each call resolves again (the road calls it
  // once per request).
  std::int64_t SiteId(const Platform::Web::RequestContext& context);

  // The id last resolved for the request's address: a guess for naming the
  // entries to read along with the address's entry, never an answer by itself.
  std::optional<std::int64_t> LastSiteId(const Platform::Web::RequestContext& context) const;

  // Reads the address's memcached entry and `companions` in one multi-get.
  // When the entry holds a valid id, the result carries it with the
  // companions' values (one slot per key); nothing when the entry is missing
  // or invalid or memcached cannot be read.
  struct SiteIdWithCompanions {
    std::int64_t SiteId = 0;
    std::vector<std::optional<std::string>> Companions;
  };
  std::optional<SiteIdWithCompanions> SiteIdAlong(const Platform::Web::RequestContext& context,
                                                  const std::vector<std::string>& companions);

  // The site's cache object from the web cache ("SiteOnly_<id>_CacheObject_",
  // sliding one hour), created empty when absent.
  std::shared_ptr<const Entities::CacheObject> CacheObjectOf(std::int64_t siteId) const;

  // The installation's enabled redirect rules in ascending Priority (ties by
  // id), from the web cache ("RedirectRules", sliding one hour), loaded when absent.
  std::shared_ptr<const std::vector<DataAccess::Model::RedirectRule>> RedirectRules() const;

  // The site address string of the request: scheme "://" lower-case host ":"
  // port, the port always written (also 80 and 443).
  static std::string SiteUrlString(const Platform::Web::RequestContext& context);
  // The first site (in id order) whose protocol is the request's scheme,
  // whose port is the request's port and whose own domain (child "." root,
  // or the root alone for an empty child) equals the host, ignoring case;
  // nothing when none. Request values are bound parameters.
  static std::optional<DataAccess::Model::Site> SiteFromDatabase(const Platform::Web::RequestContext& context);

  // The host name of one end: child domain "." root domain, or the root
  // domain alone when the child domain is empty or blank.
  static std::string HostNameOf(const RulesEngine::SiteInfo& site);

  // The two ends of the URL mapping from a site record and profile.
  static RulesEngine::SiteInfo SelfSiteOf(const DataAccess::Model::Site& site,
                                          const DataAccess::Model::SiteSetting& setting);
  static RulesEngine::SiteInfo TargetSiteOf(const DataAccess::Model::Site& site,
                                            const DataAccess::Model::SiteSetting& setting);
  // The target end from a cache object's site and profile, with the site's
  // cache servers, forbidden domains and sister sites. Throws
  // std::runtime_error when the site has no active profile.
  static RulesEngine::SiteInfo TargetSiteOf(const Entities::CacheObject& cacheObject);
  // The self end from a cache object; throws likewise.
  static RulesEngine::SiteInfo SelfSiteOf(const Entities::CacheObject& cacheObject);

  ChildSites& Children() { return children_; }

 private:
  void Remember(const std::string& key, std::int64_t id);

  Platform::Memcache::MemcacheClient& memcache_;
  Platform::Cache::ObjectCache& webCache_;
  ChildSites children_;
  mutable std::mutex lastIdsMutex_;
  std::unordered_map<std::string, std::int64_t> lastIds_;
};

}  // namespace Quon::Plenthor::Web::Business
