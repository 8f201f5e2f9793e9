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

std::string PageExtensions::InsertBillboards(std::string text, const DataAccess::Model::SiteSetting&) const {
  return text;
}

std::string PageExtensions::ExtractContents(const std::string&, std::string text, const RulesEngine::SiteInfo&,
                                            const RulesEngine::SiteInfo&,
                                            const DataAccess::Model::SiteSetting&) const {
  return text;
}

std::string PageExtensions::InsertArticleLists(std::string text) const { return text; }

void PageExtensions::ServeArticle(Platform::Web::RequestContext&, Platform::Web::Response&,
                                  const std::string&) const {
  throw std::runtime_error("article pages are not served");
}

void PageExtensions::ServeSearch(Platform::Web::RequestContext&, Platform::Web::Response&, const std::string&) const {
  throw std::runtime_error("the search page is not served");
}

std::shared_ptr<const PageExtensions> PageExtensions::Current() { return Installed().load(); }

void PageExtensions::Install(std::shared_ptr<const PageExtensions> extensions) {
  Installed().store(extensions != nullptr ? std::move(extensions) : std::make_shared<const PageExtensions>());
}

}  // namespace Quon::Plenthor::Web::Business
