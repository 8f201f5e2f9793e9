#pragma once

#include <string_view>

namespace Quon::Plenthor::Web::Management {

// The title categories a site's pages offer (TitleCategory rows): the
// site's own (@SiteId, bound as a parameter) and the shared ones that the
// vocabulary page makes (SiteId 0, IsDefault 1). The title-rule page and the
// vocabulary page use this one condition (and add their own order).
inline constexpr std::string_view kTitleOriginalCategoryCondition =
    "(SiteId = @SiteId OR (SiteId = 0 AND IsDefault = 1))";

}  // namespace Quon::Plenthor::Web::Management
