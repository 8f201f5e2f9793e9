#include <algorithm>
#include <cctype>
#include <filesystem>

#include "list_fields.hpp"
#include "list_pages.hpp"
#include "quon/platform/core/ascii.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/current_site.hpp"

namespace Quon::Plenthor::Web::Management {
namespace {

namespace Model = DataAccess::Model;
using Business::CurrentSite;
using namespace Fields;

bool IsWebAddress(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

template <class R>
void Messages(ListDescriptor<R>& d, std::string what) {
  d.Added = "The " + what + " was added.";
  d.Saved = "The " + what + " was saved.";
  d.Deleted = "The " + what + " was deleted.";
  d.AddHeading = "Add a " + what;
  d.EditHeading = "Edit the " + what;
}

}  // namespace

ListDescriptor<Model::NotUpdatePage> NotUpdatePageDescriptor() {
  using R = Model::NotUpdatePage;
  ListDescriptor<R> d;
  d.Route = std::string(Routes::NotUpdatePages);
  d.Title = "Pages not refreshed";
  d.Intro = "Pages of the target site that the background refresh leaves as they are.";
  d.FamilyB = true;
  auto path = Text<R>("tbFilePath", "Page address", &R::FilePath, true);
  path.Help = "An address on the target site's domain.";
  d.Fields = {path, Check<R>("cbIsActive", "Active", &R::IsActive, true)};
  d.Checks = {{[](const ViewModel& view, PageContext& page) {
                 using Platform::Ascii::ToLower;
                 const std::string root = ToLower(Value(CurrentSite::Site(page.Request()).TargetSiteRootDomain));
                 return ToLower(Trimmed(view.Text("tbFilePath"))).find(root) == std::string::npos || root.empty();
               },
               "The address must name a page of the target site's domain."}};
  d.Id = [](const R& r) { return r.Id; };
  d.SetId = [](R& r, int id) { r.Id = id; };
  d.Condition = "SiteId = @SiteId ORDER BY Id";
  Messages(d, "page");
  d.Columns = {TextColumn<R>("Page address", &R::FilePath), YesNoColumn<R>("Active", &R::IsActive)};
  return d;
}

ListDescriptor<Model::MultiSite> MultiSiteDescriptor() {
  using R = Model::MultiSite;
  ListDescriptor<R> d;
  d.Route = std::string(Routes::MultiSites);
  d.Title = "Sister sites";
  d.Intro = "Other root domains of the target site, mapped onto this site too.";
  d.Fields = {Text<R>("tbSiteName", "Name", &R::SiteName, true), Text<R>("tbRootDomain", "Root domain", &R::RootDomain, true),
              Check<R>("cbIsEnable", "Enabled", &R::IsEnable, true)};
  d.Checks = {Empty("tbSiteName", "Enter the sister site's name."), Empty("tbRootDomain", "Enter the root domain.")};
  d.Id = [](const R& r) { return r.MultiSiteId; };
  d.SetId = [](R& r, int id) { r.MultiSiteId = id; };
  d.Condition = "SiteId = @SiteId ORDER BY MultiSiteId";
  Messages(d, "sister site");
  d.Columns = {TextColumn<R>("Name", &R::SiteName),
               {"Root domain",
                [](const R& r, PageContext& page) {
                  // The domain links to the address under which this site serves it.
                  const std::string domain = Value(r.RootDomain);
                  try {
                    const std::string url = RulesEngine::UrlParser::ConvertToSiteUrl(
                        "http://" + domain, CurrentSite::SelfSiteFromCache(page.Request()),
                        CurrentSite::TargetSiteFromCache(page.Request()), ActiveStaticExtension(page.Request()));
                    if (IsWebAddress(url)) return Json{{"text", domain}, {"href", url}};
                  } catch (const RulesEngine::UrlParserException& e) {
                    Business::Utilities::CommonHelper::LogError("sister site " + domain + " does not map: " + e.what());
                  }
                  return Json{{"text", domain}};
                }},
               YesNoColumn<R>("Enabled", &R::IsEnable)};
  return d;
}

ListDescriptor<Model::DomainSetting> DomainSettingDescriptor() {
  using R = Model::DomainSetting;
  ListDescriptor<R> d;
  d.Route = std::string(Routes::DomainSettings);
  d.Title = "Domain settings";
  d.Intro = "Charsets of other domains' pages, and domains that are never fetched.";
  auto domain = Text<R>("tbDomain", "Domain address", &R::Domain, true);
  domain.Trim = true;
  domain.Help = "An absolute address, e.g. http://www.example.test/";
  auto charset = Text<R>("tbCharset", "Charset", &R::Charset, true);
  charset.Trim = true;
  d.Fields = {Check<R>("cbIsEnable", "Enabled", &R::IsEnable, true), Text<R>("tbDomainName", "Name", &R::DomainName, true), domain,
              charset};
  d.Checks = {Empty("tbDomainName", "Enter the domain's name."), Empty("tbDomain", "Enter the domain."),
              {[](const ViewModel& view, PageContext&) {
                 const auto uri = Platform::Uri::Uri::TryParse(view.Text("tbDomain"));
                 return !uri || uri->Host().empty();
               },
               "The domain must be an absolute address with its scheme (http://…)."},
              Empty("tbCharset", "Enter the charset.")};
  d.Id = [](const R& r) { return r.DomainId; };
  d.SetId = [](R& r, int id) { r.DomainId = id; };
  d.Condition = "SiteId = @SiteId ORDER BY DomainId";
  Messages(d, "domain setting");
  d.Columns = {TextColumn<R>("Name", &R::DomainName), TextColumn<R>("Domain", &R::Domain), TextColumn<R>("Charset", &R::Charset),
               YesNoColumn<R>("Enabled", &R::IsEnable)};
  return d;
}

ListDescriptor<Model::Proxy> ProxyDescriptor() {
  using R = Model::Proxy;
  ListDescriptor<R> d;
  d.Route = std::string(Routes::Proxies);
  d.Title = "Proxies";
  d.Intro = "Outgoing HTTP proxies for the site's fetches.";
  auto password = Text<R>("tbPassword", "Password", &R::Password);
  password.Kind = FieldKind::Password;
  password.Help = "Left empty on an edit, the stored password stays.";
  d.Fields = {Text<R>("tbAddress", "Address", &R::Address, true), Text<R>("tbDomain", "Domain", &R::Domain),
              Text<R>("tbUserName", "User name", &R::UserName), password, Check<R>("cbIsEnable", "Enabled", &R::IsEnable, true)};
  d.Checks = {Empty("tbAddress", "Enter the proxy's address.")};
  d.Id = [](const R& r) { return r.ProxyId; };
  d.SetId = [](R& r, int id) { r.ProxyId = id; };
  d.Condition = "SiteId = @SiteId ORDER BY ProxyId";
  Messages(d, "proxy");
  d.Columns = {TextColumn<R>("Address", &R::Address), TextColumn<R>("Domain", &R::Domain), TextColumn<R>("User name", &R::UserName),
               YesNoColumn<R>("Enabled", &R::IsEnable)};
  return d;
}

ListDescriptor<Model::CacheServer> CacheServerDescriptor() {
  using R = Model::CacheServer;
  ListDescriptor<R> d;
  d.Route = std::string(Routes::CacheServers);
  d.Title = "Cache servers";
  d.Intro = "Host names of the target site's cache servers.";
  d.Fields = {Text<R>("tbServerName", "Server name", &R::ServerName, true), Check<R>("cbIsEnable", "Enabled", &R::IsEnable, true)};
  d.Checks = {Empty("tbServerName", "Enter the server's name.")};
  d.Id = [](const R& r) { return r.ServerId; };
  d.SetId = [](R& r, int id) { r.ServerId = id; };
  d.Condition = "SiteId = @SiteId ORDER BY ServerId";
  Messages(d, "cache server");
  d.Columns = {TextColumn<R>("Server name", &R::ServerName), YesNoColumn<R>("Enabled", &R::IsEnable)};
  return d;
}

ListDescriptor<Model::StaticType> StaticTypeDescriptor() {
  using R = Model::StaticType;
  ListDescriptor<R> d;
  d.Route = std::string(Routes::StaticTypes);
  d.Title = "Static types";
  d.Intro = "Content types whose pages are kept as static files. Changes apply when the site's cache is next built.";
  d.Fields = {Text<R>("tbName", "Name", &R::Name, true), Text<R>("tbIdentity", "Type identity", &R::TypeIdentity, true),
              Check<R>("cbIsEnable", "Enabled", &R::IsEnable, true)};
  d.Checks = {Empty("tbName", "Enter the type's name."), Empty("tbIdentity", "Enter the type identity.")};
  d.Id = [](const R& r) { return r.Id; };
  d.SetId = [](R& r, int id) { r.Id = id; };
  d.Condition = "SiteId = @SiteId ORDER BY Id";
  d.ClearCacheOnSave = d.ClearCacheOnDelete = false;
  d.BeforeStore = [](R& r, bool) { r.CreatedOn = Model::DateTime::Now(); };
  Messages(d, "static type");
  d.Columns = {TextColumn<R>("Name", &R::Name), TextColumn<R>("Type identity", &R::TypeIdentity),
               YesNoColumn<R>("Enabled", &R::IsEnable)};
  return d;
}

ListDescriptor<Model::NonStaticUrl> NonStaticUrlDescriptor() {
  using R = Model::NonStaticUrl;
  ListDescriptor<R> d;
  d.Route = std::string(Routes::NonStaticUrls);
  d.Title = "Non-static URLs";
  d.Intro = "Pages of the target site that are never kept as static files.";
  auto url = Text<R>("tbUrl", "URL", &R::Url, true);
  url.Help = "An address of the target site.";
  d.Fields = {Check<R>("cbIsEnable", "Enabled", &R::IsEnable, true), url, Text<R>("tbName", "Name", &R::Name)};
  d.Checks = {Empty("tbUrl", "Enter the URL.")};
  d.Id = [](const R& r) { return r.UrlId; };
  d.SetId = [](R& r, int id) { r.UrlId = id; };
  d.Condition = "SiteId = @SiteId ORDER BY UrlId";
  Messages(d, "URL");
  d.AfterSave = [](const R& r, PageContext& page) {
    // The page's static file goes, so that it is fetched afresh; only for a
    // URL that maps onto this site's own scheme, host and port.
    RequestContext& request = page.Request();
    const std::string extension = ActiveStaticExtension(request);
    const auto self = CurrentSite::SelfSiteFromCache(request);
    std::string siteUrl;
    try {
      siteUrl = RulesEngine::UrlParser::ConvertToSiteUrl(Value(r.Url), self, CurrentSite::TargetSiteFromCache(request), extension);
    } catch (const RulesEngine::UrlParserException&) {
      return;
    }
    const auto mapped = Platform::Uri::Uri::TryParse(siteUrl);
    if (!mapped || mapped->Scheme() != request.Scheme() || mapped->Host() != request.Host() || mapped->Port() != request.Port()) {
      return;
    }
    const std::string file = Business::Utilities::CommonHelper::GetFullFileName(siteUrl, extension);
    if (file.empty()) return;
    std::filesystem::remove(file);
  };
  d.Columns = {TextColumn<R>("Name", &R::Name), TextColumn<R>("URL", &R::Url), YesNoColumn<R>("Enabled", &R::IsEnable)};
  return d;
}

}  // namespace Quon::Plenthor::Web::Management
