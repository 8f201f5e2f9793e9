#pragma once

#include <string_view>

namespace Quon::Plenthor::Web::Management {

// The title categories a site's pages offer: the site's own and the shared
// ones (SiteId 0, IsDefault), binding @SiteId.
inline constexpr std::string_view kTitleOriginalCategoryCondition =
    "(SiteId = @SiteId OR (SiteId = 0 AND IsDefault = 1))";

}  // namespace Quon::Plenthor::Web::Management
