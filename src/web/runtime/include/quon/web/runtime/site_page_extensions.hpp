#pragma once

#include "quon/web/runtime/page_extensions.hpp"

#include <atomic>

namespace Quon::Plenthor::Web::Business {

// The page extensions the application runs: keyword boards (Billboards),
// content extraction (ContentExtraction), article lists (ArticleLists) and
// article pages (ArticlePages). The search page stays the base class's
// (refused: the road's fixed 500).
//
// The steps use the web cache and memcached of the runtime that mounted the
// set (Mount, called by Runtime::MountRoutes); before that, of the installed
// runtime (Runtime::Current). Thread-safe; one set serves one runtime.
class SitePageExtensions : public PageExtensions {
 public:
  // Remembers `runtime`; mounts no route.
  void Mount(Platform::Web::Router& router, Runtime& runtime) const override;

  void InsertBillboards(const SiteRequest& request, Platform::Html::HtmlDocument& document) const override;
  void ExtractContents(const SiteRequest& request, Platform::Html::HtmlDocument& document) const override;
  void InsertArticleLists(const SiteRequest& request, Platform::Html::HtmlDocument& document) const override;
  void ServeArticle(const SiteRequest& request, Platform::Web::Response& response) const override;

 private:
  Runtime& Parts() const;

  mutable std::atomic<Runtime*> runtime_{nullptr};
};

}  // namespace Quon::Plenthor::Web::Business
