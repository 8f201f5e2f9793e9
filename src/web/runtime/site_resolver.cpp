#include "quon/web/runtime/site_resolver.hpp"

#include "quon/platform/core/ascii.hpp"
#include "quon/platform/memcache/memcache_key.hpp"
#include "quon/platform/web/http_error.hpp"
#include "quon/web/runtime/configurations.hpp"
#include "quon/web/runtime/constants.hpp"
#include "selection.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <random>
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

std::string CacheObjectKey(std::int64_t siteId) {
  return std::string(Constants::SITE_ONLY_PREFIX) + std::to_string(siteId) + std::string(Constants::CACHE_OBJECT_CACHE_KEY);
}

// 128 random bits in hexadecimal.
std::string FreshToken() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (int half = 0; half < 2; ++half) {
    std::uint64_t bits = generator();
    for (int i = 0; i < 16; ++i, bits >>= 4) token += kDigits[bits & 0xF];
  }
  return token;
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

std::optional<std::int64_t> SiteResolver::LastIdOf(const std::string& key) const {
  const std::lock_guard lock(lastIdsMutex_);
  const auto found = lastIds_.find(key);
  if (found == lastIds_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::int64_t> SiteResolver::LastSiteId(const RequestContext& context) const {
  return LastIdOf(SiteUrlKey(context));
}

std::string SiteResolver::GenerationKey(std::int64_t siteId) {
  return std::string(Constants::SITE_ONLY_PREFIX) + std::to_string(siteId) +
         std::string(Constants::SITE_GENERATION_MEMCACHED_KEY_SUFFIX);
}

bool SiteResolver::TokenReadable(const std::string& addressKey, const std::string& generationKey) const {
  if (memcache_.IsInProcess() || memcache_.Servers().size() <= 1) return true;
  // A failed server's keys read as misses: only a token beside the address
  // entry, which did come back, is known to be an answer.
  return memcache_.ServerOf(Platform::Memcache::MemcacheKey::Normalize(addressKey)) ==
         memcache_.ServerOf(Platform::Memcache::MemcacheKey::Normalize(generationKey));
}

void SiteResolver::Observe(std::int64_t siteId, const std::optional<std::string>& token) {
  const std::lock_guard lock(generationsMutex_);
  Generation& kept = generations_[siteId];
  const auto current = webCache_.Get<Entities::CacheObject>(CacheObjectKey(siteId));
  if (current != nullptr && current->SiteId() == siteId) {
    // Unchanged, for the object the token was kept with.
    if (kept.Object.lock() == current && kept.Token == token) return;
    ClearSite(siteId);
  }
  kept.Token = token;
  kept.Object.reset();
}

void SiteResolver::ClearSite(std::int64_t siteId) {
  const std::string own = std::string(Constants::SITE_ONLY_PREFIX) + std::to_string(siteId);
  for (const std::string& key : webCache_.Keys()) {
    if (!key.starts_with(Constants::SITE_ONLY_PREFIX) || key.starts_with(own)) webCache_.Remove(key);
  }
}

void SiteResolver::PublishClear(const std::vector<std::int64_t>& siteIds) {
  for (const std::int64_t siteId : siteIds) {
    const std::string token = FreshToken();
    memcache_.Set(GenerationKey(siteId), token, std::chrono::seconds(0));
    const std::lock_guard lock(generationsMutex_);
    Generation& kept = generations_[siteId];
    kept.Token = token;
    // The objects made from now on hold the new token; one made before keeps
    // the old and is cleared at its next read.
    kept.Object.reset();
  }
}

std::optional<SiteResolver::SiteIdWithCompanions> SiteResolver::SiteIdAlong(
    const RequestContext& context, const std::vector<std::string>& companions) {
  const std::string key = SiteUrlKey(context);
  const std::optional<std::int64_t> guess = LastIdOf(key);
  std::vector<std::string> keys;
  keys.reserve(companions.size() + 2);
  keys.push_back(key);
  keys.insert(keys.end(), companions.begin(), companions.end());
  if (guess) keys.push_back(GenerationKey(*guess));
  auto values = memcache_.GetMany(keys);
  const std::optional<std::int64_t> id = values.front() ? ParseSiteId(*values.front()) : std::nullopt;
  if (!id) return std::nullopt;
  if (guess && *id == *guess && TokenReadable(key, keys.back())) Observe(*id, values.back());
  Remember(key, *id);
  SiteIdWithCompanions found;
  found.SiteId = *id;
  found.Companions.assign(std::make_move_iterator(values.begin() + 1),
                          std::make_move_iterator(values.begin() + 1 + static_cast<std::ptrdiff_t>(companions.size())));
  return found;
}

std::int64_t SiteResolver::SiteId(const RequestContext& context) {
  const std::string key = SiteUrlKey(context);
  const std::optional<std::int64_t> guess = LastIdOf(key);
  std::optional<std::int64_t> id;
  if (guess) {
    // The site's clearing token rides along with the address entry.
    const std::string generationKey = GenerationKey(*guess);
    const auto values = memcache_.GetMany({key, generationKey});
    if (values.front()) id = ParseSiteId(*values.front());
    if (id && *id == *guess && TokenReadable(key, generationKey)) Observe(*id, values.back());
  } else if (const auto cached = memcache_.Get(key)) {
    id = ParseSiteId(*cached);
  }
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
  const std::string key = CacheObjectKey(siteId);
  if (auto object = webCache_.Get<Entities::CacheObject>(key); object != nullptr && object->SiteId() == siteId) {
    return object;
  }
  bool known = false;
  {
    const std::lock_guard lock(generationsMutex_);
    known = generations_.contains(siteId);
  }
  // The site's first object in this process reads the token first (once per
  // site): a token read before it could not name it.
  std::optional<std::string> first;
  if (!known) first = memcache_.Get(GenerationKey(siteId));
  auto object = std::make_shared<const Entities::CacheObject>(siteId);
  Platform::Cache::EntryOptions options;
  options.SlidingExpiration = std::chrono::hours(1);
  webCache_.Set(key, object, options);
  {
    // The new object loads after the token last read: it holds that token.
    const std::lock_guard lock(generationsMutex_);
    const auto [kept, added] = generations_.try_emplace(siteId);
    if (added) kept->second.Token = std::move(first);
    kept->second.Object = object;
  }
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
