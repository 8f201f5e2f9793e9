#include "quon/web/runtime/current_site.hpp"

#include "quon/data/utility/db_helper_sql.hpp"
#include "quon/platform/cache/object_cache.hpp"
#include "quon/platform/web/http_error.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/configurations.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/site_data_script.hpp"
#include "quon/web/runtime/web_services.hpp"
#include "selection.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace Quon::Plenthor::Web::Business {
namespace {

namespace Model = DataAccess::Model;
namespace Bll = DataAccess::Business;
using Platform::Web::HttpError;
using Platform::Web::RequestContext;
using Utilities::CommonHelper;

// The longest child label a site row holds.
constexpr std::size_t kMaxChildLabel = 60;

// Serialises the creation of child sites in this process.
std::mutex& CreateSiteLock() {
  static std::mutex lock;
  return lock;
}

std::string Lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::optional<std::int64_t> ParseSiteId(std::string_view text) {
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size() || id <= 0) return std::nullopt;
  return id;
}

// One end of the mapping: "https" in any case means https, anything else http.
RulesEngine::SiteInfo End(const std::optional<std::string>& protoco, const std::optional<std::string>& child,
                          const std::optional<std::string>& root, int port) {
  RulesEngine::SiteInfo info;
  info.Protoco = Lower(protoco.value_or("")) == Constants::HTTPS ? RulesEngine::Protoco::Https
                                                                 : RulesEngine::Protoco::Http;
  info.ChildDomain = child.value_or("");
  info.RootDomain = root.value_or("");
  info.Port = port;
  return info;
}

HttpError NoSite(const RequestContext& context) {
  return HttpError(500, std::string(CurrentSite::NoSiteText), "no site for " + CommonHelper::GetCurrentSiteUrlString(context));
}

// The first site whose root domain is the host or ends it at a label boundary.
std::optional<Model::Site> FindParent(const RequestContext& context) {
  const std::string& host = context.Host();
  Selection::ParameterArray parameters{Selection::Text("Host", host)};
  const auto candidates = Bll::Site{}.GetModelList(
      "SiteRootDomain <> '' AND (LOWER(SiteRootDomain) = @Host OR @Host LIKE '%.' || LOWER(SiteRootDomain)) "
      "ORDER BY SiteId",
      parameters);
  for (const auto& site : candidates) {
    const std::string root = Lower(site.SiteRootDomain.value_or(""));
    if (root.empty()) continue;
    if (host == root || (host.size() > root.size() + 1 && host.ends_with(root) &&
                         host[host.size() - root.size() - 1] == '.')) {
      return site;
    }
  }
  return std::nullopt;
}

std::int64_t CreateChildSite(const RequestContext& context) {
  std::optional<Model::Site> parent = FindParent(context);
  if (!parent) throw NoSite(context);
  const std::string& host = context.Host();
  const std::string root = Lower(parent->SiteRootDomain.value_or(""));
  std::string label = host.substr(0, host.size() - root.size());
  if (label.ends_with('.')) label.pop_back();
  // A longer label would be cut by the column and never match again.
  if (label.size() > kMaxChildLabel) throw NoSite(context);

  const std::lock_guard lock(CreateSiteLock());
  Model::Site child = *parent;
  child.SiteChildDomain = label;
  child.TargetSiteChildDomain = label;
  child.SiteProtoco = context.Scheme();
  child.TargetSiteProtoco = context.Scheme();
  child.SitePort = context.Port();
  child.TargetSitePort = context.Port();

  Selection::ParameterArray existing{Selection::Text("Child", label), Selection::Text("Root", root),
                                     Selection::Text("Protoco", context.Scheme()),
                                     Selection::Integer("Port", context.Port())};
  const auto found = Bll::Site{}.GetModelList(
      "LOWER(SiteChildDomain) = @Child AND LOWER(SiteRootDomain) = @Root AND LOWER(SiteProtoco) = @Protoco "
      "AND SitePort = @Port ORDER BY SiteId",
      existing);
  if (!found.empty()) return found.front().SiteId;

  const auto dialect = Platform::Sql::DialectOf(DataAccess::Utility::DbHelperSQL::connectionString());
  if (!dialect) throw std::runtime_error("the connection string names no known database");
  const SiteDataScript script = SiteDataScript::Load(SiteDataScript::PathOf(*dialect));
  const auto administrators =
      Bll::SiteUser{}.GetModelList("UserType = 0 AND IsActive = 1 ORDER BY UserId");
  if (administrators.empty()) throw std::runtime_error("no active administrator for a new child site");
  const Model::SiteUser& administrator = administrators.front();

  const std::int64_t id = Bll::Site{}.Add(child);
  CommonHelper::LogError("created child site " + std::to_string(id) + " for " + CommonHelper::GetCurrentSiteUrlString(context));
  DataAccess::Utility::DbHelperSQL::ExecuteSql(script.SiteData(id, administrator.UserName.value_or(""),
                                                               administrator.Password.value_or(""),
                                                               Constants::DEFAULT_ENCODING));
  return id;
}

}  // namespace

namespace {

Model::SiteSetting ActiveProfile(RequestContext& context) {
  std::optional<Model::SiteSetting> setting = CurrentSite::SiteSetting(context);
  if (!setting) throw std::runtime_error("site " + std::to_string(CurrentSite::SiteId(context)) + " has no active profile");
  return std::move(*setting);
}

}  // namespace

namespace {

std::string SiteUrlKey(const RequestContext& context) {
  return std::string(Constants::SITE_URL_MEMCACHED_KEY) + CommonHelper::GetCurrentSiteUrlString(context);
}

// The id each address was last resolved to, by its memcached key. Bounded:
// host names come from visitors.
class LastIds {
 public:
  static LastIds& Instance() {
    static LastIds ids;
    return ids;
  }
  std::optional<std::int64_t> Find(const std::string& key) {
    const std::lock_guard lock(mutex_);
    const auto found = ids_.find(key);
    if (found == ids_.end()) return std::nullopt;
    return found->second;
  }
  void Remember(const std::string& key, std::int64_t id) {
    const std::lock_guard lock(mutex_);
    if (ids_.size() >= kMaxAddresses && !ids_.contains(key)) ids_.clear();
    ids_[key] = id;
  }

 private:
  static constexpr std::size_t kMaxAddresses = 4096;
  std::mutex mutex_;
  std::unordered_map<std::string, std::int64_t> ids_;
};

}  // namespace

std::optional<std::int64_t> CurrentSite::LastSiteId(const RequestContext& context) {
  return LastIds::Instance().Find(SiteUrlKey(context));
}

std::optional<CurrentSite::SiteIdWithCompanions> CurrentSite::SiteIdAlong(RequestContext& context,
                                                                          const std::vector<std::string>& companions) {
  const std::string key = SiteUrlKey(context);
  std::vector<std::string> keys;
  keys.reserve(companions.size() + 1);
  keys.push_back(key);
  keys.insert(keys.end(), companions.begin(), companions.end());
  auto values = WebServices::Memcache()->GetMany(keys);
  const std::optional<std::int64_t> id = values.front() ? ParseSiteId(*values.front()) : std::nullopt;
  if (!id) return std::nullopt;
  context.SetMemoisedSiteId(*id);
  LastIds::Instance().Remember(key, *id);
  SiteIdWithCompanions found;
  found.SiteId = *id;
  found.Companions.assign(std::make_move_iterator(values.begin() + 1), std::make_move_iterator(values.end()));
  return found;
}

std::int64_t CurrentSite::SiteId(RequestContext& context) {
  if (const auto memoised = context.MemoisedSiteId()) return *memoised;
  const std::string key = SiteUrlKey(context);
  const auto memcache = WebServices::Memcache();
  std::optional<std::int64_t> id;
  if (const auto cached = memcache->Get(key)) id = ParseSiteId(*cached);
  if (!id) {
    if (const auto site = CommonHelper::GetCurrentSiteFromDatabase(context)) {
      // A child site becomes visible before its profile is written (both
      // under the creation lock): wait for a creation in progress to finish.
      { const std::lock_guard wait(CreateSiteLock()); }
      id = site->SiteId;
      memcache->Set(key, std::to_string(*id), std::chrono::seconds(Configurations::MemcachedExpireTime()));
    } else {
      id = CreateChildSite(context);
    }
  }
  context.SetMemoisedSiteId(*id);
  LastIds::Instance().Remember(key, *id);
  return *id;
}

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
  const std::int64_t id = SiteId(context);
  const std::string key =
      std::string(Constants::SITE_ONLY_PREFIX) + std::to_string(id) + std::string(Constants::CACHE_OBJECT_CACHE_KEY);
  auto& cache = Platform::Cache::ObjectCache::Instance();
  if (auto object = cache.Get<Entities::CacheObject>(key); object != nullptr && object->SiteId() == id) return object;
  auto object = std::make_shared<const Entities::CacheObject>(id);
  Platform::Cache::EntryOptions options;
  options.SlidingExpiration = std::chrono::hours(1);
  cache.Set(key, object, options);
  return object;
}

std::shared_ptr<const std::vector<Model::RedirectRule>> CurrentSite::RedirectRules() {
  auto& cache = Platform::Cache::ObjectCache::Instance();
  using List = std::vector<Model::RedirectRule>;
  if (auto rules = cache.Get<List>(Constants::REDIRECT_RULES_KEY)) return rules;
  auto rules = std::make_shared<const List>(Bll::RedirectRule{}.GetModelList("IsEnable = 1 ORDER BY Priority, Id"));
  Platform::Cache::EntryOptions options;
  options.SlidingExpiration = std::chrono::hours(1);
  cache.Set(std::string(Constants::REDIRECT_RULES_KEY), rules, options);
  return rules;
}

RulesEngine::SiteInfo CurrentSite::SelfSiteOf(const Model::Site& site, const Model::SiteSetting& setting) {
  RulesEngine::SiteInfo info = End(site.SiteProtoco, site.SiteChildDomain, site.SiteRootDomain, site.SitePort);
  info.WorkMode = setting.WorkMode;
  if (setting.ConvertToRedirectLink) info.RedirectUrlName = Constants::REDIRECT_URL;
  return info;
}

RulesEngine::SiteInfo CurrentSite::TargetSiteOf(const Model::Site& site, const Model::SiteSetting& setting) {
  RulesEngine::SiteInfo info =
      End(site.TargetSiteProtoco, site.TargetSiteChildDomain, site.TargetSiteRootDomain, site.TargetSitePort);
  info.Encoding = setting.Charset.value_or("");
  return info;
}

RulesEngine::SiteInfo CurrentSite::SelfSite(RequestContext& context) {
  return SelfSiteOf(Site(context), ActiveProfile(context));
}

RulesEngine::SiteInfo CurrentSite::TargetSite(RequestContext& context) {
  return TargetSiteOf(Site(context), ActiveProfile(context));
}

RulesEngine::SiteInfo CurrentSite::SelfSiteFromCache(RequestContext& context) {
  const auto object = CacheObject(context);
  const auto setting = object->SiteSetting();
  if (setting == nullptr) throw std::runtime_error("site " + std::to_string(object->SiteId()) + " has no active profile");
  return SelfSiteOf(*object->Site(), *setting);
}

RulesEngine::SiteInfo CurrentSite::TargetSiteFromCache(RequestContext& context) {
  const auto object = CacheObject(context);
  const auto setting = object->SiteSetting();
  if (setting == nullptr) throw std::runtime_error("site " + std::to_string(object->SiteId()) + " has no active profile");
  RulesEngine::SiteInfo info = TargetSiteOf(*object->Site(), *setting);
  for (const auto& server : *object->CacheServers()) info.CacheServer.push_back(server.ServerName.value_or(""));
  for (const auto& domain : *object->DomainSettings()) {
    if (!domain.IsEnable) info.ForbiddenDomain.push_back(domain.Domain.value_or(""));
  }
  for (const auto& sister : *object->MultiSites()) {
    info.MultiSite.push_back({sister.MultiSiteId, sister.RootDomain.value_or("")});
  }
  return info;
}

}  // namespace Quon::Plenthor::Web::Business
