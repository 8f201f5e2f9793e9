#include "quon/web/runtime/page_extensions.hpp"

#include <stdexcept>
#include <utility>

namespace Quon::Plenthor::Web::Business {

void PageExtensions::Mount(Platform::Web::Router&, Runtime&) const {}

void PageExtensions::InsertBillboards(const SiteRequest&, Platform::Html::HtmlDocument&) const {}

void PageExtensions::ExtractContents(const SiteRequest&, Platform::Html::HtmlDocument&) const {}

void PageExtensions::InsertArticleLists(const SiteRequest&, Platform::Html::HtmlDocument&) const {}

void PageExtensions::ServeArticle(const SiteRequest&, Platform::Web::Response&) const {
  throw std::runtime_error("article pages are not served");
}

void PageExtensions::ServeSearch(const SiteRequest&, Platform::Web::Response&, const std::string&) const {
  throw std::runtime_error("the search page is not served");
}

}  // namespace Quon::Plenthor::Web::Business
