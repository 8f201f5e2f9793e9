#include "quon/web/runtime/site_page_extensions.hpp"

#include "quon/web/runtime/article_lists.hpp"
#include "quon/web/runtime/article_pages.hpp"
#include "quon/web/runtime/billboards.hpp"
#include "quon/web/runtime/content_extraction.hpp"
#include "quon/web/runtime/runtime.hpp"
#include "quon/web/runtime/site_endpoints.hpp"
#include "quon/web/runtime/so.hpp"

namespace Quon::Plenthor::Web::Business {

void SitePageExtensions::Mount(Platform::Web::Router& router, Runtime& runtime) const {
  runtime_.store(&runtime);
  SiteEndpoints::Mount(router, runtime);
}

Runtime& SitePageExtensions::Parts() const {
  Runtime* runtime = runtime_.load();
  return runtime != nullptr ? *runtime : Runtime::Current();
}

void SitePageExtensions::InsertBillboards(const SiteRequest& request, Platform::Html::HtmlDocument& document) const {
  Billboards(Parts().WebCache()).Insert(request, document);
}

void SitePageExtensions::ExtractContents(const SiteRequest& request, Platform::Html::HtmlDocument& document) const {
  ContentExtraction().Extract(request, document);
}

void SitePageExtensions::InsertArticleLists(const SiteRequest& request, Platform::Html::HtmlDocument& document) const {
  ArticleLists().Insert(request, document);
}

void SitePageExtensions::ServeArticle(const SiteRequest& request, Platform::Web::Response& response) const {
  ArticlePages(Parts().Memcache()).Serve(request, response);
}

void SitePageExtensions::ServeSearch(const SiteRequest& request, Platform::Web::Response& response,
                                     const std::string& word) const {
  Web::So(Parts()).Serve(request, response, word);
}

}  // namespace Quon::Plenthor::Web::Business
