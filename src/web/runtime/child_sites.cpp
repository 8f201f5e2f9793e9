#include "quon/web/runtime/child_sites.hpp"

#include "quon/platform/core/ascii.hpp"
#include "quon/common/log_util.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/data/utility/db_helper_sql.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/platform/web/http_error.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/configurations.hpp"
#include "quon/web/runtime/site_data_script.hpp"
#include "quon/web/runtime/site_resolver.hpp"
#include "selection.hpp"
#include "throttled_log.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>

namespace Quon::Plenthor::Web::Business {
namespace {

namespace Model = DataAccess::Model;
namespace Bll = DataAccess::Business;
using Platform::Web::HttpError;
using Platform::Web::RequestContext;

HttpError NoSite(const RequestContext& context, std::string_view text) {
  return HttpError(500, std::string(text), "no site for " + SiteResolver::SiteUrlString(context));
}

// The first site whose root domain is the host or ends it at a label
// boundary, and whose own scheme and port are the request's: a visitor picks
// the label, never the scheme or the port the site is reached and fetched on.
std::optional<Model::Site> FindParent(const RequestContext& context) {
  const std::string& host = context.Host();
  Selection::ParameterArray parameters{Selection::Text("Host", host), Selection::Text("Protoco", context.Scheme()),
                                       Selection::Integer("Port", context.Port())};
  const auto candidates = Bll::Site{}.GetModelList(
      "SiteRootDomain <> '' AND (LOWER(SiteRootDomain) = @Host OR @Host LIKE '%.' || LOWER(SiteRootDomain)) "
      "AND LOWER(SiteProtoco) = @Protoco AND SitePort = @Port ORDER BY SiteId",
      parameters);
  for (const auto& site : candidates) {
    const std::string root = Platform::Ascii::ToLower(site.SiteRootDomain.value_or(""));
    if (root.empty()) continue;
    if (host == root || (host.size() > root.size() + 1 && host.ends_with(root) &&
                         host[host.size() - root.size() - 1] == '.')) {
      return site;
    }
  }
  return std::nullopt;
}

// The sites that count as the parent's children: the other sites on its root
// domain, scheme and port that mirror its target root domain (the rows
// created for it; console-made sites of that shape count too).
int ChildCount(const Model::Site& parent, const std::string& root) {
  Selection::ParameterArray parameters{
      Selection::Text("Root", root), Selection::Text("Protoco", Platform::Ascii::ToLower(parent.SiteProtoco.value_or(""))),
      Selection::Integer("Port", parent.SitePort),
      Selection::Text("TargetRoot", Platform::Ascii::ToLower(parent.TargetSiteRootDomain.value_or(""))),
      Selection::Integer("Parent", parent.SiteId)};
  return Bll::Site{}.GetRecordCount(
      "LOWER(SiteRootDomain) = @Root AND LOWER(SiteProtoco) = @Protoco AND SitePort = @Port AND "
      "LOWER(TargetSiteRootDomain) = @TargetRoot AND SiteId <> @Parent",
      parameters);
}

Internal::ThrottledLog& LimitLog() {
  static Internal::ThrottledLog log;
  return log;
}

}  // namespace

void ChildSites::WaitForCreation() { const std::lock_guard wait(mutex_); }

void ChildSites::AddInitialData(std::int64_t siteId, const std::string& userName, const std::string& password,
                                std::string_view encoding) {
  SiteDataScript::ForSystemDatabase().AddSiteData(siteId, userName, password, encoding);
}

std::int64_t ChildSites::Create(const RequestContext& context, std::string_view noSiteText) {
  std::optional<Model::Site> parent = FindParent(context);
  if (!parent) throw NoSite(context, noSiteText);
  const std::string& host = context.Host();
  const std::string root = Platform::Ascii::ToLower(parent->SiteRootDomain.value_or(""));
  std::string label = host.substr(0, host.size() - root.size());
  if (label.ends_with('.')) label.pop_back();
  // A longer label would be cut by the column and never match again.
  if (label.size() > MaxLabel) throw NoSite(context, noSiteText);

  const std::lock_guard lock(mutex_);
  // The parent's scheme and port are the request's (FindParent); the target
  // end keeps the parent's own.
  Model::Site child = *parent;
  child.SiteChildDomain = label;
  child.TargetSiteChildDomain = label;

  Selection::ParameterArray existing{Selection::Text("Child", label), Selection::Text("Root", root),
                                     Selection::Text("Protoco", context.Scheme()),
                                     Selection::Integer("Port", context.Port())};
  const auto found = Bll::Site{}.GetModelList(
      "LOWER(SiteChildDomain) = @Child AND LOWER(SiteRootDomain) = @Root AND LOWER(SiteProtoco) = @Protoco "
      "AND SitePort = @Port ORDER BY SiteId",
      existing);
  if (!found.empty()) return found.front().SiteId;

  const std::int64_t limit = Configurations::ChildSiteLimit();
  if (limit <= 0 || ChildCount(*parent, root) >= limit) {
    LimitLog().Log("site " + std::to_string(parent->SiteId) + " has reached ChildSiteLimit (" + std::to_string(limit) +
                   "): no child site for " + SiteResolver::SiteUrlString(context));
    throw NoSite(context, noSiteText);
  }

  // The script is read before anything is written: a missing one writes nothing.
  const SiteDataScript script = SiteDataScript::ForSystemDatabase();
  const auto administrators = Bll::SiteUser{}.GetModelList("UserType = 0 AND IsActive = 1 ORDER BY UserId");
  if (administrators.empty()) throw std::runtime_error("no active administrator for a new child site");
  const Model::SiteUser& administrator = administrators.front();

  const std::int64_t id = Bll::Site{}.Add(child);
  Common::Utilities::LogUtil::Log(Utilities::CommonHelper::LoggerName,
                                  "created child site " + std::to_string(id) + " for " +
                                      SiteResolver::SiteUrlString(context));
  script.AddSiteData(id, administrator.UserName.value_or(""), administrator.Password.value_or(""),
                     Constants::DEFAULT_ENCODING);
  return id;
}

}  // namespace Quon::Plenthor::Web::Business
