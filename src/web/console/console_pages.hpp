#pragma once

// The console's pages and what they share; private to the console library.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quon/data/model/records.hpp"
#include "quon/platform/web/page.hpp"
#include "quon/platform/web/template_set.hpp"
#include "quon/web/console/console.hpp"

namespace Quon::Plenthor::Web::Business {
class Runtime;
}

namespace Quon::Plenthor::Web::Management {

using Platform::Web::Json;
using Platform::Web::PageContext;
using Platform::Web::PageEvent;
using Platform::Web::RequestContext;
using Platform::Web::ViewModel;
using EventMap = std::map<std::string, PageEvent, std::less<>>;

// Shared by every console request (read only after Mount).
struct Services {
  Business::Runtime& Runtime;
  ConsoleOptions Options;
  std::string Secret;
  std::unique_ptr<Platform::Web::TemplateSet> Templates;
  std::unique_ptr<Platform::Web::PageRunner> Runner;
  std::string Stylesheet;
  std::string Script;
};

// The session key of the login picture's answer.
inline constexpr std::string_view kCodeName = "login";
std::string CodeSessionKey();

// The session entry of the logged-in administrator of `siteId`.
std::string LoginSessionKey(std::int64_t siteId);
std::optional<DataAccess::Model::SiteUser> LoggedInUser(const RequestContext& request, std::int64_t siteId);

// The console address of a site: protocol "://" [child "."] root ":" port.
std::string ConsoleAddress(const DataAccess::Model::Site& site);

// The single-sign-on token of `user` for site `targetSiteId`, valid until
// `expiry` (seconds since the epoch).
std::string LoginToken(const std::string& secret, const DataAccess::Model::SiteUser& user, std::int64_t targetSiteId,
                       std::int64_t expiry);
// The single-sign-on link to `site`'s console, valid for ten minutes.
std::string SignOnLink(const std::string& secret, const DataAccess::Model::Site& site,
                       const DataAccess::Model::SiteUser& user);
// Whether `token` is a live token of `user` for `siteId`.
bool TokenHolds(const std::string& secret, const DataAccess::Model::SiteUser& user, std::int64_t siteId,
                std::string_view token);

// The return address when it is local to the request's site, else "".
std::string LocalReturnUrl(const RequestContext& request, std::string_view value);

// The administrator's right to the site: a super administrator, or a link.
bool HasSiteRight(const DataAccess::Model::SiteUser& user, std::int64_t siteId);

// The next LastLoginOn of `user`: now, but always later than the one before,
// so that a new login or switch changes every token made before it.
DataAccess::Model::DateTime NextLoginTime(const DataAccess::Model::SiteUser& user);

// Every site other than `siteId` that `user` may manage, by SiteId.
std::vector<DataAccess::Model::Site> ManagedSites(const DataAccess::Model::SiteUser& user, std::int64_t siteId);

// The site switch from the console of `siteId` to the listed site whose id is
// `argument`: the administrator's record is reloaded (a password changed
// since the login stays), gets a new LastLoginOn, is stored and copied to the
// session, and the answer redirects to the site's sign-on link. An unlisted
// site: 400; an administrator gone meanwhile: logged out, to the login page.
void SwitchSite(Services& services, PageContext& page, std::int64_t siteId, const DataAccess::Model::SiteUser& user,
                const std::string& argument);

// The console's analytics snippet (empty unless its site key is set), its
// script carrying the answer's nonce; and the script origins it loads from.
std::string AnalyticsSnippet(const PageContext& page);
std::vector<std::string> AnalyticsScriptHosts();

// The static-file extension of the request's site's active setting profile.
// Throws std::runtime_error when the site has no active profile.
std::string ActiveStaticExtension(RequestContext& request);

// Answers a stylesheet or script of the console or the installer: UTF-8,
// revalidated on every use, never sniffed.
void ServeAsset(Platform::Web::Response& response, const std::string& body, const char* type);

// Text helpers of the pages.
std::string Trimmed(std::string_view text);
bool IsBlank(std::string_view text);
std::string Value(const std::optional<std::string>& text);

// A page inside the console frame: the login guard, the frame's data
// (product, site, user, menu, the alert script) and its actions.
class FramedPage : public Platform::Web::Page {
 public:
  FramedPage(Services& services, std::string route) : services_(services), route_(std::move(route)) {}

  bool Guard(PageContext& page) override;
  void LoadFrame(PageContext& page, bool isPostBack) override;
  void PreRender(PageContext& page) override;

 protected:
  // The page's own events; the frame's are added to them.
  virtual EventMap PageEvents() = 0;
  virtual void PreRenderPage(PageContext&) {}
  EventMap Events() final;

  std::int64_t SiteId() const { return siteId_; }
  const DataAccess::Model::SiteUser& User() const { return *user_; }
  Services& services_;
  std::string route_;

 private:
  void Alert(PageContext& page, std::string_view message);
  std::int64_t siteId_ = 0;
  std::optional<DataAccess::Model::SiteUser> user_;
};

// The handlers of the console's pages.
void ServeLogin(Services& services, RequestContext& request, Platform::Web::Response& response);
void ServeMain(Services& services, RequestContext& request, Platform::Web::Response& response);
void ServeAdministrators(Services& services, RequestContext& request, Platform::Web::Response& response);
void MountListPages(Services& services, Platform::Web::Router& router);
// The tool pages (Tools, SystemCodes, the markup pages) and, through
// MountFileManagePages, the cached-page editor and its frame.
void MountToolPages(Services& services, Platform::Web::Router& router);
void MountFileManagePages(Services& services, Platform::Web::Router& router);
void ServeSiteInfo(Services& services, RequestContext& request, Platform::Web::Response& response);
void ServeCnzzView(Services& services, RequestContext& request, Platform::Web::Response& response);
void MountContentPages(Services& services, Platform::Web::Router& router);
void ServeUpgrade(Services& services, RequestContext& request, Platform::Web::Response& response);

// Runs `page` for the request's site (its id scopes the page state).
void RunPage(Services& services, Platform::Web::Page& page, RequestContext& request,
             Platform::Web::Response& response);

}  // namespace Quon::Plenthor::Web::Management
