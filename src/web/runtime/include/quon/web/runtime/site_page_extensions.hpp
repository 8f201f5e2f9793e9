#pragma once

#include "quon/web/runtime/page_extensions.hpp"

#include <atomic>

namespace Quon::Plenthor::Web::Business {

// The page extensions the application runs: keyword boards (Billboards),
// content extraction (ContentExtraction), article lists (ArticleLists),
// article pages (ArticlePages) and the search page (Web::So), with the
// sites' fixed endpoints (SiteEndpoints), which Mount puts on the router.
//
// The steps use the web cache and memcached of the runtime that mounted the
// set (Mount, called by Runtime::MountRoutes); before that, of the installed
// runtime (Runtime::Current). Thread-safe; one set serves one runtime.
class SitePageExtensions : public PageExtensions {
 public:
  // Remembers `runtime` and mounts SiteEndpoints on `router`.
  void Mount(Platform::Web::Router& router, Runtime& runtime) const override;

  void InsertBillboards(const SiteRequest& request, Platform::Html::HtmlDocument& document) const override;
  void ExtractContents(const SiteRequest& request, Platform::Html::HtmlDocument& document) const override;
  void InsertArticleLists(const SiteRequest& request, Platform::Html::HtmlDocument& document) const override;
  void ServeArticle(const SiteRequest& request, Platform::Web::Response& response) const override;
  void ServeSearch(const SiteRequest& request, Platform::Web::Response& response,
                   const std::string& word) const override;

 private:
  Runtime& Parts() const;

  mutable std::atomic<Runtime*> runtime_{nullptr};
};

}  // namespace Quon::Plenthor::Web::Business
