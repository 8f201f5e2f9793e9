#include "quon/web/runtime/common_helper.hpp"

#include "quon/common/log_util.hpp"
#include "selection.hpp"

#include <algorithm>
#include <cctype>

namespace Quon::Plenthor::Web::Business::Utilities {
namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::string OwnDomain(const DataAccess::Model::Site& site) {
  const std::string child = site.SiteChildDomain.value_or("");
  const std::string root = site.SiteRootDomain.value_or("");
  return child.empty() ? root : child + "." + root;
}

}  // namespace

std::string CommonHelper::GetCurrentSiteUrlString(const Platform::Web::RequestContext& context) {
  return context.Scheme() + "://" + context.Host() + ":" + std::to_string(context.Port());
}

std::optional<DataAccess::Model::Site> CommonHelper::GetCurrentSiteFromDatabase(
    const Platform::Web::RequestContext& context) {
  Selection::ParameterArray parameters{Selection::Text("Protoco", context.Scheme()),
                                       Selection::Integer("Port", context.Port()),
                                       Selection::Text("Host", context.Host())};
  const auto candidates = DataAccess::Business::Site{}.GetModelList(
      "LOWER(SiteProtoco) = @Protoco AND SitePort = @Port AND (LOWER(SiteRootDomain) = @Host OR "
      "LOWER(SiteChildDomain) || '.' || LOWER(SiteRootDomain) = @Host) ORDER BY SiteId",
      parameters);
  for (const auto& site : candidates) {
    if (EqualsIgnoreCase(OwnDomain(site), context.Host())) return site;
  }
  return std::nullopt;
}

void CommonHelper::LogError(std::string_view message) { Common::Utilities::LogUtil::Log(LoggerName, message); }

}  // namespace Quon::Plenthor::Web::Business::Utilities
