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
//
// Several servers: a web-cache clear on one server (CommonHelper::
// ClearWebCache) leaves a fresh random token in memcached under
// GenerationKey(site) for each site it cleared. The read that resolves a
// site (the address entry's multi-get, or the address entry's read in
// SiteId) also reads that site's token when the address was resolved
// before, and the resolver keeps the token it saw with the site's cache
// object. A token that differs from the kept one (changed, appeared or gone)
// clears this process's web cache as a site clear does (ClearSite), once.
// The site's first cache object in the process reads the token itself
// before it is made (one read per site and process). A token
// is trusted only when the address entry came back in the same read and,
// with several memcached servers, lives on the same server: a failed read
// changes nothing.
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

  // "SiteOnly_<id>_Generation", the memcached key of a site's clearing token.
  static std::string GenerationKey(std::int64_t siteId);

  // Drops this process's web-cache entries of a site clear: every entry whose
  // key does not start with "SiteOnly_" (the global ones) and every one that
  // starts with "SiteOnly_" followed by `siteId` in decimal (a plain prefix:
  // site 1 also drops 10-19, 100, ...).
  void ClearSite(std::int64_t siteId);

  // Stores a fresh random token under GenerationKey of each of `siteIds`
  // (never expiring) and keeps it as this process's own, so that the other
  // servers clear their copies of those sites while this one does not clear
  // again. A refused store is logged by the memcache client; nothing throws
  // for it.
  void PublishClear(const std::vector<std::int64_t>& siteIds);

 private:
  void Remember(const std::string& key, std::int64_t id);
  std::optional<std::int64_t> LastIdOf(const std::string& key) const;
  // Whether a token slot read together with the address entry `addressKey`
  // is an answer (not a failed server's miss).
  bool TokenReadable(const std::string& addressKey, const std::string& generationKey) const;
  // Compares `token` (the site's token as read just now) with the one kept
  // for the site's cache object; clears the site when they differ.
  void Observe(std::int64_t siteId, const std::optional<std::string>& token);

  // The token kept for a site, and the cache object it belongs to.
  struct Generation {
    std::optional<std::string> Token;
    std::weak_ptr<const Entities::CacheObject> Object;
  };

  Platform::Memcache::MemcacheClient& memcache_;
  Platform::Cache::ObjectCache& webCache_;
  ChildSites children_;
  mutable std::mutex lastIdsMutex_;
  std::unordered_map<std::string, std::int64_t> lastIds_;
  mutable std::mutex generationsMutex_;
  mutable std::unordered_map<std::int64_t, Generation> generations_;
};

}  // namespace Quon::Plenthor::Web::Business
