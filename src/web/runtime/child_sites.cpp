#include "quon/web/runtime/child_sites.hpp"

#include "quon/platform/core/ascii.hpp"
#include "quon/common/log_util.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/data/utility/db_helper_sql.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/platform/web/http_error.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/site_data_script.hpp"
#include "quon/web/runtime/site_resolver.hpp"
#include "selection.hpp"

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

// The first site whose root domain is the host or ends it at a label boundary.
std::optional<Model::Site> FindParent(const RequestContext& context) {
  const std::string& host = context.Host();
  Selection::ParameterArray parameters{Selection::Text("Host", host)};
  const auto candidates = Bll::Site{}.GetModelList(
      "SiteRootDomain <> '' AND (LOWER(SiteRootDomain) = @Host OR @Host LIKE '%.' || LOWER(SiteRootDomain)) "
      "ORDER BY SiteId",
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

}  // namespace

void ChildSites::WaitForCreation() { const std::lock_guard wait(mutex_); }

void ChildSites::AddInitialData(std::int64_t siteId, const std::string& userName, const std::string& password,
                                std::string_view encoding) {
  const auto dialect = Platform::Sql::DialectOf(DataAccess::Utility::DbHelperSQL::connectionString());
  if (!dialect) throw std::runtime_error("the connection string names no known database");
  const SiteDataScript script = SiteDataScript::Load(SiteDataScript::PathOf(*dialect));
  DataAccess::Utility::DbHelperSQL::ExecuteSql(script.SiteData(siteId, userName, password, encoding));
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
  Model::Site child = *parent;
  child.SiteChildDomain = label;
  child.TargetSiteChildDomain = label;
  child.SiteProtoco = context.Scheme();
  child.TargetSiteProtoco = context.Scheme();
  child.SitePort = context.Port();
  child.TargetSitePort = context.Port();

  Selection::ParameterArray existing{Selection::Text("Child", label), Selection::Text("Root", root),
                                     Selection::Text("Protoco", context.Scheme()),
                                     Selection::Integer("Port", context.Port())};
  const auto found = Bll::Site{}.GetModelList(
      "LOWER(SiteChildDomain) = @Child AND LOWER(SiteRootDomain) = @Root AND LOWER(SiteProtoco) = @Protoco "
      "AND SitePort = @Port ORDER BY SiteId",
      existing);
  if (!found.empty()) return found.front().SiteId;

  // The script is read before anything is written: a missing one writes nothing.
  const auto dialect = Platform::Sql::DialectOf(DataAccess::Utility::DbHelperSQL::connectionString());
  if (!dialect) throw std::runtime_error("the connection string names no known database");
  const SiteDataScript script = SiteDataScript::Load(SiteDataScript::PathOf(*dialect));
  const auto administrators = Bll::SiteUser{}.GetModelList("UserType = 0 AND IsActive = 1 ORDER BY UserId");
  if (administrators.empty()) throw std::runtime_error("no active administrator for a new child site");
  const Model::SiteUser& administrator = administrators.front();

  const std::int64_t id = Bll::Site{}.Add(child);
  Common::Utilities::LogUtil::Log(Utilities::CommonHelper::LoggerName,
                                  "created child site " + std::to_string(id) + " for " +
                                      SiteResolver::SiteUrlString(context));
  DataAccess::Utility::DbHelperSQL::ExecuteSql(script.SiteData(id, administrator.UserName.value_or(""),
                                                               administrator.Password.value_or(""),
                                                               Constants::DEFAULT_ENCODING));
  return id;
}

}  // namespace Quon::Plenthor::Web::Business
