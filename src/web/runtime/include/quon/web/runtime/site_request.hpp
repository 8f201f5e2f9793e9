#pragma once

#include "quon/data/model/records.hpp"
#include "quon/network/http_proxy.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/platform/web/request_context.hpp"
#include "quon/rules/site_info.hpp"
#include "quon/web/runtime/cache_object.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Quon::Plenthor::Web::Business {

// One request of one site, resolved once at the start of the road and passed
// down by const reference to every later step: no step parses the page or
// target address again or asks CurrentSite. Built by the road (SiteResolver)
// after the site and its profile are known; the shared parts (cache object,
// profile) are the site's own and are only read. The value lives as long as
// the request; `Context` points at the request's context, which outlives it.
// One request's value is used on one thread at a time.
struct SiteRequest {
  std::int64_t SiteId = 0;
  // The site's cache object (never null) and its active profile (never null).
  std::shared_ptr<const Entities::CacheObject> Cache;
  std::shared_ptr<const DataAccess::Model::SiteSetting> Setting;
  // The two ends of the URL mapping, from the cache object's site and profile.
  RulesEngine::SiteInfo Self;
  RulesEngine::SiteInfo Target;
  // The page address as the visitor asked for it.
  Platform::Uri::Uri Page;
  // The page's memcached key K (UnaccessibleHandler::ContentCacheKey).
  std::string ContentCacheKey;
  // The profile's work mode and StaticExtension (the file type of mapped names).
  int WorkMode = 0;
  std::string FileType;
  // True for the background refresh (request item "refresh"): the memcached
  // copy is skipped and nothing is written for a visitor.
  bool Refresh = false;
  // The target address by the work mode (UnaccessibleHandler::GetTargetUrl)
  // and its parsed form; empty / nothing until the road has mapped the page
  // (the hit road never does).
  std::string TargetUrl;
  std::optional<Platform::Uri::Uri> TargetUri;
  // The proxy of the page's fetch (CommonHelper::GetSiteProxy), drawn once
  // when the road maps the page.
  std::optional<Network::HttpProxy> Proxy;
  // The request this value was resolved for (never null).
  Platform::Web::RequestContext* Context = nullptr;
};

}  // namespace Quon::Plenthor::Web::Business
