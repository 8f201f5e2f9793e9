#include "quon/web/runtime/cache_object.hpp"

#include "selection.hpp"

#include <stdexcept>

namespace Quon::Plenthor::Web::Business::Entities {

namespace Bll = DataAccess::Business;

namespace {

constexpr std::string_view kDefaultReplaceRules = "IsDefault = 1 AND IsEnable = 1 ORDER BY Priority, RuleId";
constexpr std::string_view kMatchReplaceRules =
    "SiteId = @SiteId AND IsEnable = 1 AND IsDefault = 0 AND MatchUrl = 1 ORDER BY Priority, RuleId";

}  // namespace

std::vector<Model::ReplaceRule> CacheObject::ReadDefaultReplaceRules() {
  return Selection::OfSite<Bll::ReplaceRule>(kDefaultReplaceRules, 0);
}

std::vector<Model::ReplaceRule> CacheObject::ReadMatchReplaceRules(std::int64_t siteId) {
  return Selection::OfSite<Bll::ReplaceRule>(kMatchReplaceRules, siteId);
}

template <class Table, class Record>
std::shared_ptr<const std::vector<Record>> CacheObject::LoadList(const Lazy<std::vector<Record>>& lazy,
                                                                 std::string_view where) const {
  return lazy.Get([&] { return std::optional(Selection::OfSite<Table>(where, siteId_)); });
}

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
  return LoadList<Bll::CacheServer>(cacheServers_, "SiteId = @SiteId AND IsEnable = 1 ORDER BY ServerId");
}

std::shared_ptr<const std::vector<Model::Proxy>> CacheObject::Proxies() const {
  return LoadList<Bll::Proxy>(proxies_, "SiteId = @SiteId AND IsEnable = 1 ORDER BY ProxyId");
}

std::shared_ptr<const std::vector<Model::Billboard>> CacheObject::Billboards() const {
  return LoadList<Bll::Billboard>(billboards_, "SiteId = @SiteId AND IsEnable = 1 ORDER BY BillboardId");
}

std::shared_ptr<const std::vector<Model::ReplaceRule>> CacheObject::DefaultReplaceRules() const {
  return LoadList<Bll::ReplaceRule>(defaultReplaceRules_, kDefaultReplaceRules);
}

std::shared_ptr<const std::vector<Model::ReplaceRule>> CacheObject::CommonReplaceRules() const {
  return LoadList<Bll::ReplaceRule>(commonReplaceRules_, "SiteId = @SiteId AND IsEnable = 1 AND IsDefault = 0 AND MatchUrl = 0 ORDER BY Priority, RuleId");
}

std::shared_ptr<const std::vector<Model::ReplaceRule>> CacheObject::MatchReplaceRules() const {
  return LoadList<Bll::ReplaceRule>(matchReplaceRules_, kMatchReplaceRules);
}

std::shared_ptr<const std::vector<Model::DeleteRule>> CacheObject::CommonDeleteRules() const {
  return LoadList<Bll::DeleteRule>(commonDeleteRules_, "SiteId = @SiteId AND IsEnable = 1 AND MatchUrl = 0 ORDER BY Priority, RuleId");
}

std::shared_ptr<const std::vector<Model::DeleteRule>> CacheObject::MatchDeleteRules() const {
  return LoadList<Bll::DeleteRule>(matchDeleteRules_, "SiteId = @SiteId AND IsEnable = 1 AND MatchUrl = 1 ORDER BY Priority, RuleId");
}

std::shared_ptr<const std::vector<Model::NodeRule>> CacheObject::DefaultNodeRules() const {
  return LoadList<Bll::NodeRule>(defaultNodeRules_, "IsDefault = 1 AND IsEnable = 1 ORDER BY Priority, RuleId");
}

std::shared_ptr<const std::vector<Model::NodeRule>> CacheObject::CommonNodeRules() const {
  return LoadList<Bll::NodeRule>(commonNodeRules_, "SiteId = @SiteId AND IsEnable = 1 AND IsDefault = 0 AND MatchUrl = 0 ORDER BY Priority, RuleId");
}

std::shared_ptr<const std::vector<Model::NodeRule>> CacheObject::MatchNodeRules() const {
  return LoadList<Bll::NodeRule>(matchNodeRules_, "SiteId = @SiteId AND IsEnable = 1 AND IsDefault = 0 AND MatchUrl = 1 ORDER BY Priority, RuleId");
}

std::shared_ptr<const std::vector<Model::TranslateRule>> CacheObject::CommonTranslateRules() const {
  return LoadList<Bll::TranslateRule>(commonTranslateRules_, "SiteId = @SiteId AND IsEnable = 1 AND IsDefault = 0 AND MatchUrl = 0 ORDER BY Priority, RuleId");
}

std::shared_ptr<const std::vector<Model::TranslateRule>> CacheObject::MatchTranslateRules() const {
  return LoadList<Bll::TranslateRule>(matchTranslateRules_, "SiteId = @SiteId AND IsEnable = 1 AND IsDefault = 0 AND MatchUrl = 1 ORDER BY Priority, RuleId");
}

std::shared_ptr<const std::vector<Model::NotUpdatePage>> CacheObject::NotUpdatePages() const {
  return LoadList<Bll::NotUpdatePage>(notUpdatePages_, "SiteId = @SiteId AND IsActive = 1 ORDER BY Id");
}

std::shared_ptr<const std::vector<Model::NonStaticUrl>> CacheObject::NonStaticUrls() const {
  return LoadList<Bll::NonStaticUrl>(nonStaticUrls_, "SiteId = @SiteId AND IsEnable = 1 ORDER BY UrlId");
}

std::shared_ptr<const std::vector<Model::UrlEncodingRule>> CacheObject::UrlEncodingRules() const {
  return LoadList<Bll::UrlEncodingRule>(urlEncodingRules_, "SiteId = @SiteId AND IsEnable = 1 ORDER BY Priority, RuleId");
}

std::shared_ptr<const std::vector<Model::DomainSetting>> CacheObject::DomainSettings() const {
  return LoadList<Bll::DomainSetting>(domainSettings_, "SiteId = @SiteId ORDER BY DomainId");
}

std::shared_ptr<const std::vector<Model::MultiSite>> CacheObject::MultiSites() const {
  return LoadList<Bll::MultiSite>(multiSites_, "SiteId = @SiteId AND IsEnable = 1 ORDER BY MultiSiteId");
}

std::shared_ptr<const std::vector<Model::ContentExtractionRule>> CacheObject::ContentExtractionRules() const {
  return LoadList<Bll::ContentExtractionRule>(contentExtractionRules_, "SiteId = @SiteId AND IsEnable = 1 ORDER BY RuleId");
}

std::shared_ptr<const std::vector<Model::TitleOriginalRule>> CacheObject::TitleOriginalRules() const {
  return LoadList<Bll::TitleOriginalRule>(titleOriginalRules_, "SiteId = @SiteId AND IsEnable = 1 ORDER BY Priority, RuleId");
}

std::shared_ptr<const std::vector<Model::StaticType>> CacheObject::StaticTypes() const {
  return LoadList<Bll::StaticType>(staticTypes_, "SiteId = @SiteId AND IsEnable = 1 ORDER BY Id");
}

std::shared_ptr<const std::map<int, std::vector<Model::TitleOriginal>>> CacheObject::CategoryTitleOriginals() const {
  return categoryTitleOriginals_.Get([this] {
    std::map<int, std::vector<Model::TitleOriginal>> categories;
    for (auto& word : Selection::OfSite<Bll::TitleOriginal>("SiteId IN (@SiteId, 0) ORDER BY OriginalId", siteId_)) {
      categories[word.CategoryId].push_back(std::move(word));
    }
    return std::optional(std::move(categories));
  });
}

}  // namespace Quon::Plenthor::Web::Business::Entities
