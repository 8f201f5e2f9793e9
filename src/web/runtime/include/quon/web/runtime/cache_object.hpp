#pragma once

#include "quon/data/model/records.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::Web::Business::Entities {

namespace Model = DataAccess::Model;

// One site's records, held in the web cache and shared by every request of
// the site and its background work. Each property loads on its first read, at
// most once even when many threads read it first at the same time; later
// reads return the same object. A load that fails leaves the property
// unloaded and rethrows (the next read tries again); an empty list stays
// loaded until the object is dropped; a site without an active profile leaves
// SiteSetting unloaded (nullptr, read again next time). Lists are never
// changed after loading: callers that sort pass copies. Lists with a Priority
// are in ascending Priority, ties by key; the others by key. The per-site
// selections use the id the object was made for. Thread-safe.
class CacheObject {
 public:
  // An object that loads nothing until read: for site 0 without an id, or for `siteId`.
  CacheObject() = default;
  explicit CacheObject(std::int64_t siteId) : siteId_(siteId) {}

  // The site id this object was made for.
  std::int64_t SiteId() const { return siteId_; }

  // The site record; throws std::runtime_error when the site is gone.
  std::shared_ptr<const Model::Site> Site() const;
  // The site's first active profile, or nullptr while it has none.
  std::shared_ptr<const Model::SiteSetting> SiteSetting() const;
  // The site's enabled cache servers.
  std::shared_ptr<const std::vector<Model::CacheServer>> CacheServers() const;
  // The site's enabled proxies.
  std::shared_ptr<const std::vector<Model::Proxy>> Proxies() const;
  // The site's enabled keyword boards.
  std::shared_ptr<const std::vector<Model::Billboard>> Billboards() const;
  // The enabled global replace rules of the whole installation.
  std::shared_ptr<const std::vector<Model::ReplaceRule>> DefaultReplaceRules() const;
  // The site's enabled replace rules without URL filter (global ones left out).
  std::shared_ptr<const std::vector<Model::ReplaceRule>> CommonReplaceRules() const;
  // The site's enabled replace rules with a URL filter (global ones left out).
  std::shared_ptr<const std::vector<Model::ReplaceRule>> MatchReplaceRules() const;
  // The site's enabled delete rules without URL filter.
  std::shared_ptr<const std::vector<Model::DeleteRule>> CommonDeleteRules() const;
  // The site's enabled delete rules with a URL filter.
  std::shared_ptr<const std::vector<Model::DeleteRule>> MatchDeleteRules() const;
  // The enabled global node rules of the whole installation, with or without URL filter.
  std::shared_ptr<const std::vector<Model::NodeRule>> DefaultNodeRules() const;
  // The site's enabled node rules without URL filter (global ones left out).
  std::shared_ptr<const std::vector<Model::NodeRule>> CommonNodeRules() const;
  // The site's enabled node rules with a URL filter (global ones left out).
  std::shared_ptr<const std::vector<Model::NodeRule>> MatchNodeRules() const;
  // The site's enabled translation rules without URL filter (global ones left out).
  std::shared_ptr<const std::vector<Model::TranslateRule>> CommonTranslateRules() const;
  // The site's enabled translation rules with a URL filter (global ones left out).
  std::shared_ptr<const std::vector<Model::TranslateRule>> MatchTranslateRules() const;
  // The site's pages the background refresh leaves alone (IsActive set).
  std::shared_ptr<const std::vector<Model::NotUpdatePage>> NotUpdatePages() const;
  // The site's enabled target URLs whose pages are never stored.
  std::shared_ptr<const std::vector<Model::NonStaticUrl>> NonStaticUrls() const;
  // The site's enabled URL-encoding rules.
  std::shared_ptr<const std::vector<Model::UrlEncodingRule>> UrlEncodingRules() const;
  // All the site's domain settings, enabled and disabled (disabled ones are forbidden domains).
  std::shared_ptr<const std::vector<Model::DomainSetting>> DomainSettings() const;
  // The site's enabled sister sites.
  std::shared_ptr<const std::vector<Model::MultiSite>> MultiSites() const;
  // The site's enabled content-extraction rules.
  std::shared_ptr<const std::vector<Model::ContentExtractionRule>> ContentExtractionRules() const;
  // The site's enabled title rules, with or without URL filter.
  std::shared_ptr<const std::vector<Model::TitleOriginalRule>> TitleOriginalRules() const;
  // The site's enabled static content types.
  std::shared_ptr<const std::vector<Model::StaticType>> StaticTypes() const;
  // The rows of DefaultReplaceRules and MatchReplaceRules (same selection,
  // same order) read from the database on each call, for work that must see
  // edits at once (the search page). Database errors propagate.
  static std::vector<Model::ReplaceRule> ReadDefaultReplaceRules();
  static std::vector<Model::ReplaceRule> ReadMatchReplaceRules(std::int64_t siteId);

  // The site's title vocabulary words and the shared ones (SiteId 0), by
  // CategoryId, each list in read order (by key).
  std::shared_ptr<const std::map<int, std::vector<Model::TitleOriginal>>> CategoryTitleOriginals() const;

 private:
  // One lazily loaded value.
  template <class T>
  class Lazy {
   public:
    // The value, loading it with `load` (nullopt: nothing to hold yet) under
    // the lock when it is not loaded.
    std::shared_ptr<const T> Get(const std::function<std::optional<T>()>& load) const {
      const std::lock_guard lock(mutex_);
      if (value_ == nullptr) {
        if (std::optional<T> loaded = load()) value_ = std::make_shared<const T>(std::move(*loaded));
      }
      return value_;
    }

   private:
    mutable std::mutex mutex_;
    mutable std::shared_ptr<const T> value_;
  };

  template <class Table, class Record = typename Table::RecordType>
  std::shared_ptr<const std::vector<Record>> LoadList(const Lazy<std::vector<Record>>& lazy,
                                                      std::string_view where) const;

  std::int64_t siteId_ = 0;
  Lazy<Model::Site> site_;
  Lazy<Model::SiteSetting> siteSetting_;
  Lazy<std::vector<Model::CacheServer>> cacheServers_;
  Lazy<std::vector<Model::Proxy>> proxies_;
  Lazy<std::vector<Model::Billboard>> billboards_;
  Lazy<std::vector<Model::ReplaceRule>> defaultReplaceRules_;
  Lazy<std::vector<Model::ReplaceRule>> commonReplaceRules_;
  Lazy<std::vector<Model::ReplaceRule>> matchReplaceRules_;
  Lazy<std::vector<Model::DeleteRule>> commonDeleteRules_;
  Lazy<std::vector<Model::DeleteRule>> matchDeleteRules_;
  Lazy<std::vector<Model::NodeRule>> defaultNodeRules_;
  Lazy<std::vector<Model::NodeRule>> commonNodeRules_;
  Lazy<std::vector<Model::NodeRule>> matchNodeRules_;
  Lazy<std::vector<Model::TranslateRule>> commonTranslateRules_;
  Lazy<std::vector<Model::TranslateRule>> matchTranslateRules_;
  Lazy<std::vector<Model::NotUpdatePage>> notUpdatePages_;
  Lazy<std::vector<Model::NonStaticUrl>> nonStaticUrls_;
  Lazy<std::vector<Model::UrlEncodingRule>> urlEncodingRules_;
  Lazy<std::vector<Model::DomainSetting>> domainSettings_;
  Lazy<std::vector<Model::MultiSite>> multiSites_;
  Lazy<std::vector<Model::ContentExtractionRule>> contentExtractionRules_;
  Lazy<std::vector<Model::TitleOriginalRule>> titleOriginalRules_;
  Lazy<std::vector<Model::StaticType>> staticTypes_;
  Lazy<std::map<int, std::vector<Model::TitleOriginal>>> categoryTitleOriginals_;
};

}  // namespace Quon::Plenthor::Web::Business::Entities
