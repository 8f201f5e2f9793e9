#include <algorithm>
#include <chrono>

#include "console_pages.hpp"
#include "quon/common/md5.hpp"
#include "quon/constant/html_content.hpp"
#include "quon/constant/product.hpp"
#include "quon/data/business/tables.hpp"
#include "quon/platform/crypto/digest.hpp"
#include "quon/platform/crypto/hmac.hpp"
#include "quon/platform/sql/parameter.hpp"
#include "quon/platform/uri/form_url_encoding.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/platform/web/http_error.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/current_site.hpp"
#include "quon/web/runtime/page_store.hpp"
#include "quon/web/runtime/runtime.hpp"

namespace Quon::Plenthor::Web::Management {
namespace {

namespace Bll = DataAccess::Business;
using DataAccess::Model::SiteUser;

constexpr std::string_view kDoneText = "Done.";
constexpr std::string_view kFailedText = "The action failed; see the log.";
constexpr std::int64_t kTokenLifetimeSeconds = 600;

void AppendField(std::string& out, std::string_view field) {
  out += std::to_string(field.size());
  out += ':';
  out.append(field);
}

std::string LoginOnText(const SiteUser& user) { return user.LastLoginOn ? user.LastLoginOn->ToString() : ""; }

std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A JSON string literal that is safe inside a script element.
std::string ScriptString(std::string_view text) {
  std::string out = Json(std::string(text)).dump();
  std::string safe;
  for (const char c : out) {
    if (c == '<') safe += "\\u003c";
    else if (c == '>') safe += "\\u003e";
    else if (c == '&') safe += "\\u0026";
    else safe += c;
  }
  return safe;
}

struct MenuEntry {
  std::string_view Group, Text, Route;
};
constexpr MenuEntry kMenu[] = {
    {"Console", "Sites", Routes::Main},
    {"Console", "Administrators", Routes::Administrators},
    {"Site", "This site", Routes::SiteInfo},
    {"Site", "Setting profiles", Routes::SiteSettings},
    {"Site", "Add a site", Routes::AddSite},
    {"Site", "Statistics", Routes::CnzzView},
    {"Site lists", "Pages not refreshed", Routes::NotUpdatePages},
    {"Site lists", "Sister sites", Routes::MultiSites},
    {"Site lists", "Domain settings", Routes::DomainSettings},
    {"Site lists", "Proxies", Routes::Proxies},
    {"Site lists", "Cache servers", Routes::CacheServers},
    {"Site lists", "Static types", Routes::StaticTypes},
    {"Site lists", "Non-static URLs", Routes::NonStaticUrls},
    {"Rules", "Delete rules", Routes::DeleteRules},
    {"Rules", "Replace rules", Routes::ReplaceRules},
    {"Rules", "Node rules", Routes::NodeRules},
    {"Rules", "Global node rules", Routes::GlobalNodeRules},
    {"Rules", "Translation rules", Routes::TranslateRules},
    {"Rules", "URL encoding rules", Routes::UrlEncodingRules},
    {"Rules", "Content extraction", Routes::ContentExtractionRules},
    {"Rules", "Search engines", Routes::InternalSiteSearch},
    {"Rules", "Title rules", Routes::TitleOriginalRules},
    {"Rules", "Redirect rules", Routes::RedirectRules},
    {"Content", "Articles", Routes::ArticleList},
    {"Content", "Add an article", Routes::Article},
    {"Content", "Article categories", Routes::ArticleCategories},
    {"Content", "Article templates", Routes::ArticleTemplates},
    {"Content", "Keyword boards", Routes::Billboards},
    {"Content", "Title vocabulary", Routes::TitleVocabulary},
    {"Tools", "Addresses and expressions", Routes::Tools},
    {"Tools", "Cached pages", Routes::FileManage},
    {"Tools", "Placeholders", Routes::SystemCodes},
    {"Tools", "Original content", Routes::Original},
    {"Tools", "Services", Routes::Service},
    {"Tools", "Database backup", Routes::BackupDB},
    {"Tools", "Several servers", Routes::Cloud},
    {"Installation", "Upgrade", Routes::Upgrade},
};

}  // namespace

std::string LoginSessionKey(std::int64_t siteId) {
  return std::string(Business::Constants::LOGIN_USER_SESSION_KEY) + std::to_string(siteId);
}

std::optional<SiteUser> LoggedInUser(const RequestContext& request, std::int64_t siteId) {
  const std::any entry = request.Session().Get(LoginSessionKey(siteId));
  if (const auto* user = std::any_cast<SiteUser>(&entry)) return *user;
  return std::nullopt;
}

std::string ConsoleAddress(const DataAccess::Model::Site& site) {
  const std::string child = Value(site.SiteChildDomain);
  return Value(site.SiteProtoco) + "://" + (child.empty() ? "" : child + ".") + Value(site.SiteRootDomain) + ":" +
         std::to_string(site.SitePort);
}

std::string LoginToken(const std::string& secret, const SiteUser& user, std::int64_t targetSiteId, std::int64_t expiry) {
  std::string message;
  AppendField(message, std::to_string(user.UserId));
  AppendField(message, Value(user.UserName));
  AppendField(message, Value(user.Password));
  AppendField(message, LoginOnText(user));
  AppendField(message, Value(user.LastLoginIP));
  AppendField(message, std::to_string(targetSiteId));
  AppendField(message, std::to_string(expiry));
  return std::to_string(expiry) + "." + Platform::Crypto::ToHex(Platform::Crypto::HmacSha256(secret, message));
}

std::string SignOnLink(const std::string& secret, const DataAccess::Model::Site& site, const SiteUser& user) {
  const std::string token = LoginToken(secret, user, site.SiteId, NowSeconds() + kTokenLifetimeSeconds);
  return ConsoleAddress(site) + std::string(Routes::Login) + "?user=" + Platform::Uri::FormUrlEncoding::Encode(Value(user.UserName)) +
         "&token=" + Platform::Uri::FormUrlEncoding::Encode(token);
}

bool TokenHolds(const std::string& secret, const SiteUser& user, std::int64_t siteId, std::string_view token) {
  const std::size_t dot = token.find('.');
  if (dot == std::string_view::npos) return false;
  std::int64_t seconds = 0;
  for (const char c : token.substr(0, dot)) {
    if (c < '0' || c > '9' || token.substr(0, dot).size() > 12) return false;
    seconds = seconds * 10 + (c - '0');
  }
  if (dot == 0 || seconds < NowSeconds()) return false;
  return Platform::Crypto::ConstantTimeEquals(LoginToken(secret, user, siteId, seconds), token);
}

std::string LocalReturnUrl(const RequestContext& request, std::string_view value) {
  if (value.empty()) return {};
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return {};
  }
  if (value[0] == '/') {
    if (value.size() > 1 && (value[1] == '/' || value[1] == '\\')) return {};
    return std::string(value);
  }
  const auto uri = Platform::Uri::Uri::TryParse(value);
  if (!uri || uri->Host().empty()) return {};
  if (uri->Scheme() != request.Scheme() || uri->Host() != request.Host() || uri->Port() != request.Port()) return {};
  if (!uri->UserInfo().empty()) return {};
  return std::string(value);
}

bool HasSiteRight(const SiteUser& user, std::int64_t siteId) {
  if (user.UserType == 0) return true;
  DataAccess::Utility::ParameterArray parameters{
      Platform::Sql::Parameter{"UserId", Platform::Sql::DbType::Int, 0, Platform::Sql::ParameterDirection::Input,
                               std::int64_t(user.UserId)},
      Platform::Sql::Parameter{"SiteId", Platform::Sql::DbType::Int, 0, Platform::Sql::ParameterDirection::Input,
                               siteId}};
  return !Bll::UserSite{}.GetModelList("UserId = @UserId AND SiteId = @SiteId", parameters).empty();
}

DataAccess::Model::DateTime NextLoginTime(const SiteUser& user) {
  auto now = DataAccess::Model::DateTime::Now();
  if (user.LastLoginOn && now <= *user.LastLoginOn) now = user.LastLoginOn->AddSeconds(1);
  return now;
}

std::vector<DataAccess::Model::Site> ManagedSites(const SiteUser& user, std::int64_t siteId) {
  DataAccess::Utility::ParameterArray parameters{
      Platform::Sql::Parameter{"SiteId", Platform::Sql::DbType::Int, 0, Platform::Sql::ParameterDirection::Input, siteId},
      Platform::Sql::Parameter{"UserId", Platform::Sql::DbType::Int, 0, Platform::Sql::ParameterDirection::Input,
                               std::int64_t(user.UserId)}};
  if (user.UserType == 0) return Bll::Site{}.GetModelList("SiteId <> @SiteId ORDER BY SiteId", parameters);
  return Bll::Site{}.GetModelList(
      "SiteId <> @SiteId AND SiteId IN (SELECT SiteId FROM UserSite WHERE UserId = @UserId) ORDER BY SiteId", parameters);
}

void SwitchSite(Services& services, PageContext& page, std::int64_t siteId, const SiteUser& user,
                const std::string& argument) {
  const auto id = ParseInt32(argument);
  const auto sites = ManagedSites(user, siteId);
  const auto site = std::find_if(sites.begin(), sites.end(), [&](const auto& s) { return id && s.SiteId == *id; });
  if (site == sites.end()) throw Platform::Web::HttpError(400, "400 Bad Request", "a site switch to an unlisted site");
  auto fresh = Bll::SiteUser{}.GetModel(user.UserId);
  if (!fresh) {
    page.Request().Session().Remove(LoginSessionKey(siteId));
    return page.Redirect(std::string(Routes::Login));
  }
  fresh->LastLoginOn = NextLoginTime(*fresh);
  Bll::SiteUser{}.Update(*fresh);
  page.Request().Session().Set(LoginSessionKey(siteId), *fresh);
  page.Redirect(SignOnLink(services.Secret, *site, *fresh));
}

std::string AnalyticsSnippet(const PageContext& page) {
  std::string snippet = Constant::HtmlContent::STATISTICS_CODE_BAIDU();
  constexpr std::string_view open = "<script ";
  if (snippet.starts_with(open)) snippet.insert(open.size(), "nonce=\"" + page.Nonce() + "\" ");
  return snippet;
}

std::vector<std::string> AnalyticsScriptHosts() {
  if (Constant::HtmlContent::STATISTICS_CODE_BAIDU().empty()) return {};
  return {"https://hm.baidu.com", "http://hm.baidu.com"};
}

// ---- the frame

bool FramedPage::Guard(PageContext& page) {
  siteId_ = Business::CurrentSite::SiteId(page.Request());
  user_ = LoggedInUser(page.Request(), siteId_);
  if (user_) return true;
  page.Redirect(std::string(Routes::Login) + "?ReturnUrl=" + Platform::Uri::FormUrlEncoding::Encode(page.Request().Url()));
  return false;
}

void FramedPage::LoadFrame(PageContext& page, bool) {
  ViewModel& view = page.View();
  view.Set("alertScript", "");
  view.Set("version", std::string(Constant::Product::ProductVersion));
  view.Set("siteName", std::string(Constant::Product::ProductName));
  view.Set("siteNameAlias", std::string(Constant::Product::ProductNameAlias));
  view.Set("siteId", siteId_);
  const auto site = Business::CurrentSite::Site(page.Request());
  view.Set("siteLabel", (Value(site.SiteName).empty() ? std::string() : Value(site.SiteName) + " · ") + ConsoleAddress(site));
  view.Set("currentUser", Value(user_->UserName));
  view.Set("sCodeBaidu", AnalyticsSnippet(page));
}

void FramedPage::Alert(PageContext& page, std::string_view message) {
  page.View().Set("alertScript", "<script nonce=\"" + page.Nonce() + "\">alert(" + ScriptString(message) + ");</script>");
}

EventMap FramedPage::Events() {
  EventMap events = PageEvents();
  events.emplace("quit", [this](PageContext& page, const std::string&) {
    page.Request().Session().Remove(LoginSessionKey(siteId_));
    page.Redirect(std::string(Routes::Login));
  });
  events.emplace("lbRefreshIndexPage", [this](PageContext& page, const std::string&) {
    try {
      const auto self = Business::CurrentSite::SelfSiteFromCache(page.Request());
      const auto home = Platform::Uri::Uri::Parse(self.UrlString() + "/");
      const std::string key = Business::PageStore::ContentCacheKey(siteId_, home);
      auto& memcache = services_.Runtime.Memcache();
      memcache.Remove(key);
      memcache.Remove(key + "_ContentType");
      memcache.Remove(key + "_Expire");
      Alert(page, kDoneText);
    } catch (const std::exception& e) {
      services_.Runtime.Log(std::string("refreshing the home page failed: ") + e.what());
      Alert(page, kFailedText);
    }
  });
  events.emplace("lbClearCache", [this](PageContext& page, const std::string&) {
    try {
      Business::Utilities::CommonHelper::ClearWebCache(page.Request(), false);
      Alert(page, kDoneText);
    } catch (const std::exception& e) {
      services_.Runtime.Log(std::string("clearing the web cache failed: ") + e.what());
      Alert(page, kFailedText);
    }
  });
  events.emplace("lbGC", [this](PageContext&, const std::string&) { services_.Runtime.Memcache().Flush(); });
  events.emplace("CheckUpdate", [](PageContext&, const std::string&) {});
  events.emplace("SwitchSite", [this](PageContext& page, const std::string& argument) {
    SwitchSite(services_, page, siteId_, *user_, argument);
  });
  return events;
}

void FramedPage::PreRender(PageContext& page) {
  PreRenderPage(page);
  Json groups = Json::array();
  for (const auto& entry : kMenu) {
    if (groups.empty() || groups.back()["name"] != entry.Group) groups.push_back(Json{{"name", entry.Group}, {"items", Json::array()}});
    groups.back()["items"].push_back(
        Json{{"text", entry.Text}, {"href", entry.Route}, {"current", entry.Route == route_}});
  }
  page.View().Set("menu", std::move(groups));
  page.View().Set("route", route_);
  // The top bar's site switcher: the sites this administrator may manage.
  Json sites = Json::array();
  for (const auto& site : ManagedSites(*user_, siteId_)) {
    sites.push_back(Json{{"id", site.SiteId},
                         {"label", (Value(site.SiteName).empty() ? std::string() : Value(site.SiteName) + " · ") +
                                       ConsoleAddress(site)}});
  }
  page.View().Set("switchSites", std::move(sites));
}

}  // namespace Quon::Plenthor::Web::Management
