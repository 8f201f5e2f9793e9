#include "quon/web/runtime/site_resolver.hpp"

#include "quon/platform/core/ascii.hpp"
#include "quon/platform/web/http_error.hpp"
#include "quon/web/runtime/configurations.hpp"
#include "quon/web/runtime/constants.hpp"
#include "selection.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <stdexcept>

namespace Quon::Plenthor::Web::Business {
namespace {

using Platform::Ascii::EqualsIgnoreCase;

namespace Model = DataAccess::Model;
namespace Bll = DataAccess::Business;
using Platform::Web::RequestContext;

// Addresses whose last id is kept; the table starts over past it.
constexpr std::size_t kMaxAddresses = 4096;

std::optional<std::int64_t> ParseSiteId(std::string_view text) {
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size() || id <= 0) return std::nullopt;
  return id;
}

std::string SiteUrlKey(const RequestContext& context) {
  return std::string(Constants::SITE_URL_MEMCACHED_KEY) + SiteResolver::SiteUrlString(context);
}

std::string OwnDomain(const Model::Site& site) {
  const std::string child = site.SiteChildDomain.value_or("");
  const std::string root = site.SiteRootDomain.value_or("");
  return child.empty() ? root : child + "." + root;
}

// One end of the mapping: "https" in any case means https, anything else http.
RulesEngine::SiteInfo End(const std::optional<std::string>& protoco, const std::optional<std::string>& child,
                          const std::optional<std::string>& root, int port) {
  RulesEngine::SiteInfo info;
  info.Protoco = Platform::Ascii::ToLower(protoco.value_or("")) == Constants::HTTPS ? RulesEngine::Protoco::Https
                                                                 : RulesEngine::Protoco::Http;
  info.ChildDomain = child.value_or("");
  info.RootDomain = root.value_or("");
  info.Port = port;
  return info;
}

const Model::SiteSetting& ActiveProfile(const Entities::CacheObject& object,
                                        const std::shared_ptr<const Model::SiteSetting>& setting) {
  if (setting == nullptr) throw std::runtime_error("site " + std::to_string(object.SiteId()) + " has no active profile");
  return *setting;
}

}  // namespace

SiteResolver::SiteResolver(Platform::Memcache::MemcacheClient& memcache, Platform::Cache::ObjectCache& webCache)
    : memcache_(memcache), webCache_(webCache) {}

std::string SiteResolver::SiteUrlString(const RequestContext& context) {
  return context.Scheme() + "://" + context.Host() + ":" + std::to_string(context.Port());
}

std::optional<Model::Site> SiteResolver::SiteFromDatabase(const RequestContext& context) {
  Selection::ParameterArray parameters{Selection::Text("Protoco", context.Scheme()),
                                       Selection::Integer("Port", context.Port()),
                                       Selection::Text("Host", context.Host())};
  const auto candidates = Bll::Site{}.GetModelList(
      "LOWER(SiteProtoco) = @Protoco AND SitePort = @Port AND (LOWER(SiteRootDomain) = @Host OR "
      "LOWER(SiteChildDomain) || '.' || LOWER(SiteRootDomain) = @Host) ORDER BY SiteId",
      parameters);
  for (const auto& site : candidates) {
    if (EqualsIgnoreCase(OwnDomain(site), context.Host())) return site;
  }
  return std::nullopt;
}

void SiteResolver::Remember(const std::string& key, std::int64_t id) {
  const std::lock_guard lock(lastIdsMutex_);
  if (lastIds_.size() >= kMaxAddresses && !lastIds_.contains(key)) lastIds_.clear();
  lastIds_[key] = id;
}

std::optional<std::int64_t> SiteResolver::LastSiteId(const RequestContext& context) const {
  const std::string key = SiteUrlKey(context);
  const std::lock_guard lock(lastIdsMutex_);
  const auto found = lastIds_.find(key);
  if (found == lastIds_.end()) return std::nullopt;
  return found->second;
}

std::optional<SiteResolver::SiteIdWithCompanions> SiteResolver::SiteIdAlong(
    const RequestContext& context, const std::vector<std::string>& companions) {
  const std::string key = SiteUrlKey(context);
  std::vector<std::string> keys;
  keys.reserve(companions.size() + 1);
  keys.push_back(key);
  keys.insert(keys.end(), companions.begin(), companions.end());
  auto values = memcache_.GetMany(keys);
  const std::optional<std::int64_t> id = values.front() ? ParseSiteId(*values.front()) : std::nullopt;
  if (!id) return std::nullopt;
  Remember(key, *id);
  SiteIdWithCompanions found;
  found.SiteId = *id;
  found.Companions.assign(std::make_move_iterator(values.begin() + 1), std::make_move_iterator(values.end()));
  return found;
}

std::int64_t SiteResolver::SiteId(const RequestContext& context) {
  const std::string key = SiteUrlKey(context);
  std::optional<std::int64_t> id;
  if (const auto cached = memcache_.Get(key)) id = ParseSiteId(*cached);
  if (!id) {
    if (const auto site = SiteFromDatabase(context)) {
      children_.WaitForCreation();
      id = site->SiteId;
      memcache_.Set(key, std::to_string(*id), std::chrono::seconds(Configurations::MemcachedExpireTime()));
    } else {
      id = children_.Create(context, NoSiteText);
    }
  }
  Remember(key, *id);
  return *id;
}

std::shared_ptr<const Entities::CacheObject> SiteResolver::CacheObjectOf(std::int64_t siteId) const {
  const std::string key =
      std::string(Constants::SITE_ONLY_PREFIX) + std::to_string(siteId) + std::string(Constants::CACHE_OBJECT_CACHE_KEY);
  if (auto object = webCache_.Get<Entities::CacheObject>(key); object != nullptr && object->SiteId() == siteId) {
    return object;
  }
  auto object = std::make_shared<const Entities::CacheObject>(siteId);
  Platform::Cache::EntryOptions options;
  options.SlidingExpiration = std::chrono::hours(1);
  webCache_.Set(key, object, options);
  return object;
}

std::shared_ptr<const std::vector<Model::RedirectRule>> SiteResolver::RedirectRules() const {
  using List = std::vector<Model::RedirectRule>;
  if (auto rules = webCache_.Get<List>(Constants::REDIRECT_RULES_KEY)) return rules;
  auto rules = std::make_shared<const List>(Bll::RedirectRule{}.GetModelList("IsEnable = 1 ORDER BY Priority, Id"));
  Platform::Cache::EntryOptions options;
  options.SlidingExpiration = std::chrono::hours(1);
  webCache_.Set(std::string(Constants::REDIRECT_RULES_KEY), rules, options);
  return rules;
}

std::string SiteResolver::HostNameOf(const RulesEngine::SiteInfo& site) {
  const bool blank = std::ranges::all_of(site.ChildDomain, [](unsigned char c) { return std::isspace(c) != 0; });
  return blank ? site.RootDomain : site.ChildDomain + "." + site.RootDomain;
}

RulesEngine::SiteInfo SiteResolver::SelfSiteOf(const Model::Site& site, const Model::SiteSetting& setting) {
  RulesEngine::SiteInfo info = End(site.SiteProtoco, site.SiteChildDomain, site.SiteRootDomain, site.SitePort);
  info.WorkMode = setting.WorkMode;
  if (setting.ConvertToRedirectLink) info.RedirectUrlName = Constants::REDIRECT_URL;
  return info;
}

RulesEngine::SiteInfo SiteResolver::TargetSiteOf(const Model::Site& site, const Model::SiteSetting& setting) {
  RulesEngine::SiteInfo info =
      End(site.TargetSiteProtoco, site.TargetSiteChildDomain, site.TargetSiteRootDomain, site.TargetSitePort);
  info.Encoding = setting.Charset.value_or("");
  return info;
}

RulesEngine::SiteInfo SiteResolver::SelfSiteOf(const Entities::CacheObject& object) {
  const auto setting = object.SiteSetting();
  return SelfSiteOf(*object.Site(), ActiveProfile(object, setting));
}

RulesEngine::SiteInfo SiteResolver::TargetSiteOf(const Entities::CacheObject& object) {
  const auto setting = object.SiteSetting();
  RulesEngine::SiteInfo info = TargetSiteOf(*object.Site(), ActiveProfile(object, setting));
  for (const auto& server : *object.CacheServers()) info.CacheServer.push_back(server.ServerName.value_or(""));
  for (const auto& domain : *object.DomainSettings()) {
    if (!domain.IsEnable) info.ForbiddenDomain.push_back(domain.Domain.value_or(""));
  }
  for (const auto& sister : *object.MultiSites()) {
    info.MultiSite.push_back({sister.MultiSiteId, sister.RootDomain.value_or("")});
  }
  return info;
}

}  // namespace Quon::Plenthor::Web::Business
