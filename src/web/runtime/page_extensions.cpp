#include "quon/web/runtime/page_extensions.hpp"

#include <atomic>
#include <stdexcept>
#include <utility>

namespace Quon::Plenthor::Web::Business {
namespace {

std::atomic<std::shared_ptr<const PageExtensions>>& Installed() {
  static std::atomic<std::shared_ptr<const PageExtensions>> installed{std::make_shared<const PageExtensions>()};
  return installed;
}

}  // namespace

void PageExtensions::InsertBillboards(const SiteRequest&, Platform::Html::HtmlDocument&) const {}

void PageExtensions::ExtractContents(const SiteRequest&, Platform::Html::HtmlDocument&) const {}

void PageExtensions::InsertArticleLists(const SiteRequest&, Platform::Html::HtmlDocument&) const {}

void PageExtensions::ServeArticle(const SiteRequest&, Platform::Web::Response&) const {
  throw std::runtime_error("article pages are not served");
}

void PageExtensions::ServeSearch(const SiteRequest&, Platform::Web::Response&, const std::string&) const {
  throw std::runtime_error("the search page is not served");
}

std::shared_ptr<const PageExtensions> PageExtensions::Current() { return Installed().load(); }

void PageExtensions::Install(std::shared_ptr<const PageExtensions> extensions) {
  Installed().store(extensions != nullptr ? std::move(extensions) : std::make_shared<const PageExtensions>());
}

}  // namespace Quon::Plenthor::Web::Business
