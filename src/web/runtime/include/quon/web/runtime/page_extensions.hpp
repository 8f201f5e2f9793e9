#pragma once

#include "quon/data/model/records.hpp"
#include "quon/platform/web/request_context.hpp"
#include "quon/platform/web/response.hpp"
#include "quon/rules/site_info.hpp"

#include <memory>
#include <string>

namespace Quon::Plenthor::Web::Business {

// The page steps and pages that the mirror road reaches but that belong to
// the billboard, extraction, article and search features. The road calls the
// installed set; the base class passes every text through unchanged and
// refuses article and search requests (std::runtime_error, which the road
// answers with its fixed server error). Implementations are shared by all
// request threads and must be thread-safe.
class PageExtensions {
 public:
  virtual ~PageExtensions() = default;

  // Billboard markup put into an HTML page (only when the profile enables billboards).
  virtual std::string InsertBillboards(std::string text, const DataAccess::Model::SiteSetting& siteSetting) const;
  // Content extraction rules on an HTML page.
  virtual std::string ExtractContents(const std::string& targetUrl, std::string text,
                                      const RulesEngine::SiteInfo& selfSite, const RulesEngine::SiteInfo& targetSite,
                                      const DataAccess::Model::SiteSetting& siteSetting) const;
  // Article lists put into an HTML page.
  virtual std::string InsertArticleLists(std::string text) const;
  // Answers an article address of the site.
  virtual void ServeArticle(Platform::Web::RequestContext& context, Platform::Web::Response& response,
                            const std::string& pageUrl) const;
  // Answers the site's search page for the decoded search word.
  virtual void ServeSearch(Platform::Web::RequestContext& context, Platform::Web::Response& response,
                           const std::string& word) const;

  // The installed set (the base class until Install is called). Thread-safe.
  static std::shared_ptr<const PageExtensions> Current();
  static void Install(std::shared_ptr<const PageExtensions> extensions);
};

}  // namespace Quon::Plenthor::Web::Business
