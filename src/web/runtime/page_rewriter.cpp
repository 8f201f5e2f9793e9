#include "quon/web/runtime/page_rewriter.hpp"

#include <random>
#include <utility>

namespace Quon::Plenthor::Web::Business {

PageRewriter::PageRewriter(std::shared_ptr<const Entities::CacheObject> cacheObject, std::int64_t siteId,
                           RandomSource random)
    : cacheObject_(std::move(cacheObject)), siteId_(siteId), random_(std::move(random)) {}

// Pass-through until the rule families are wired in.
std::string PageRewriter::ApplyDeleteRules(const std::string&, std::string text) const { return text; }
std::string PageRewriter::ApplyTranslation(const std::string&, std::string text) const { return text; }
std::string PageRewriter::RewordTitle(const std::string&, std::string text) const { return text; }
std::string PageRewriter::ApplyReplaceRules(const std::string&, std::string text) const { return text; }
std::string PageRewriter::ApplyNodeRules(const std::string&, std::string text) const { return text; }

}  // namespace Quon::Plenthor::Web::Business
