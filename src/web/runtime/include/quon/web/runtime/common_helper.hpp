#pragma once

#include "quon/data/model/records.hpp"
#include "quon/network/http_proxy.hpp"
#include "quon/platform/html/html_document.hpp"
#include "quon/platform/sql/data_table.hpp"
#include "quon/platform/web/request_context.hpp"
#include "quon/rules/site_info.hpp"
#include "quon/web/runtime/cache_object.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Web::Business::Utilities {

// Operations of the runtime that several handlers and the console use.
class CommonHelper {
 public:
  // The logger LogError writes to.
  static constexpr std::string_view LoggerName = "Quon.Plenthor.Web.Business";

  // The site address string of the request: scheme "://" lower-case host ":"
  // port, the port always written (also 80 and 443).
  static std::string GetCurrentSiteUrlString(const Platform::Web::RequestContext& context);

  // The first site (in id order) whose protocol is the request's scheme,
  // whose port is the request's port and whose own domain (child "." root,
  // or the root alone for an empty child) equals the host, ignoring case;
  // nothing when none. Request values are bound parameters.
  static std::optional<DataAccess::Model::Site> GetCurrentSiteFromDatabase(
      const Platform::Web::RequestContext& context);

  // Writes `message` to the runtime's logger.
  static void LogError(std::string_view message);

  // Rewrites, in place, the style-sheet, script, link and image addresses of
  // `document` from the target site to the site, reading relative addresses
  // against `url` (the page's address on the site): style sheets, scripts,
  // links (with the profile's StaticExtension as file type) and, when the
  // profile collects images, images through the site; otherwise image sources
  // are made absolute on the target site, resolved against the page's
  // target-side address (so that visitors load them from there).
  static void ReplaceBasicHtmlTagUrl(std::string_view url, Platform::Html::HtmlDocument& document,
                                     const RulesEngine::SiteInfo& selfSite, const RulesEngine::SiteInfo& targetSite,
                                     const DataAccess::Model::SiteSetting& siteSetting);
  // The same on page text: parsed, rewritten and returned as saved.
  static std::string ReplaceBasicHtmlTagUrl(std::string_view url, std::string_view content,
                                            const RulesEngine::SiteInfo& selfSite,
                                            const RulesEngine::SiteInfo& targetSite,
                                            const DataAccess::Model::SiteSetting& siteSetting);

  // Drops web-cache entries from a snapshot of the keys (entries added
  // meanwhile may survive): with `siteOnly` false every entry; with it true
  // every entry whose key does not start with "SiteOnly_" (the global ones)
  // and every one that starts with "SiteOnly_" followed by the request's site
  // id in decimal (a plain prefix: site 1 also drops 10-19, 100, ...).
  // The other servers of the installation learn of it from a fresh token in
  // memcached (SiteResolver::PublishClear): the request's site's, or with
  // `siteOnly` false every site's in the database (a database that cannot be
  // read is logged; the local clear still happens).
  static void ClearWebCache(Platform::Web::RequestContext& context, bool siteOnly = true);

  // The query pairs of `url` (an absolute URL), taken from its text after the
  // first "?" up to its fragment ("#"; a "?" in the fragment starts no
  // query), split at "&" (empty pieces dropped) and "=" (a piece of
  // exactly two parts is a pair; others are skipped), neither decoded nor
  // trimmed. A name met a second time ends the walk: the pairs before it are
  // returned. A URL that does not parse gives an empty map. Never throws.
  static std::map<std::string, std::string> GetQueryStringCollection(std::string_view url);

  // The rows of the CSV file `path` (RFC 4180: comma-separated, fields in
  // double quotes may hold commas, line breaks and doubled quotes; CRLF or LF
  // line ends; a UTF-8 byte-order mark is skipped). The first line names the
  // columns; every value is text; a short row is filled with empty texts. One
  // table named after the file. Throws std::runtime_error for a file that
  // cannot be read, is over 16 MiB, has no header line, an empty or repeated
  // column name, a row with more fields than columns, or an unclosed quote.
  static Platform::Sql::DataSet ReadCSV(const std::filesystem::path& path);

  // The proxy of an outbound fetch for the request's site: none when the
  // active profile lacks UseProxy or the site has no enabled proxies; the one
  // proxy, or one drawn at random from several. The address is the stored
  // one; credentials only when Domain, UserName and Password are all set.
  static std::optional<Network::HttpProxy> GetSiteProxy(Platform::Web::RequestContext& context);
  // The same for a site's cache object (the road draws it from its SiteRequest).
  static std::optional<Network::HttpProxy> GetSiteProxy(const Entities::CacheObject& cacheObject);

  // The folder of one site's static files: StaticFolder followed by
  // "<scheme>_<host>_<port>" of `url` (an absolute URL on the site; host in
  // lower case, the port always written); empty for text that is no absolute
  // URL with a host, or with no configuration installed.
  static std::filesystem::path GetSiteStaticFolder(std::string_view url);

  // The static-file path of the page `url` (an absolute URL) for the file
  // type `fileType`, inside GetSiteStaticFolder(url). The URL's escaped,
  // normalised path and query P is split after its last "/" before the query
  // into the folder F and the rest R; the name N is "index.<type>" for a
  // folder URL, R itself when it has an extension and no query, and
  // otherwise "quon_dynamic/" + UrlParser::EncryptString(R) + ".<type>".
  // The path is the site folder, F and N, nothing decoded. When F and N
  // reach 260 bytes, F reaches 248, or one component is over 255 bytes, it
  // is instead "quon_long/" + MD5(F + N) + ".<type>" at the site folder's
  // top. Returns "" (and logs) when the URL does not parse or the path is not
  // lexically inside the site folder, and "" (no log) for a path that could
  // name a file of the store's own making or share another path's file: a
  // segment "quon_dynamic" or "quon_long", a last segment ending in ".des",
  // an empty segment ("//") or a segment starting with "."; so two addresses
  // never share a file. Never throws.
  static std::string GetFullFileName(std::string_view url, std::string_view fileType);

  // The content-type sidecar of a static file: `fileName` followed by ".des"
  // (the name of "a.css" is "a.css.des"), which no page's own file has.
  static std::string GetDescriptionFileName(std::string_view fileName);
};

}  // namespace Quon::Plenthor::Web::Business::Utilities
