#pragma once

#include "quon/data/model/records.hpp"
#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/platform/web/request_context.hpp"
#include "quon/platform/web/response.hpp"
#include "quon/rules/site_info.hpp"
#include "quon/web/runtime/cache_object.hpp"
#include "quon/web/runtime/fetched_page.hpp"
#include "quon/web/runtime/site_request.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::Web::Business {

// The mirror handler: the road of every request that no fixed endpoint takes.
// In order: the page URL; the global redirect rules; the site (CurrentSite,
// which may create a child site); the site-closed answer (200,
// SiteClosedText) for a site whose status is off; the 301 to the site's own
// address when the page URL names another host; search addresses
// ("/so_<encoded word>.<ext>", answered by the installed PageExtensions) and
// article addresses (likewise); then the page: its memcached copy, its static
// copy, else its target address, where pages that are not mirrored or of a
// forbidden type are sent (302). A mirrored page is fetched (requests that
// miss on the same page at the same time share one fetch), rewritten by the
// site's rules, answered and kept: in memcached, or as a static file when the
// target's content type is one of the site's static types; pages on the
// site's non-static list are never kept. A target that has no such page (404
// or 410) is answered 404 NotFoundText, any other failed fetch 502
// BadGatewayText; old copies stay. Any other failure on the road (no active
// profile, no target address, no ArticleLinkExpression, an unreadable
// sidecar, a database error) is logged and answered 500 ServerErrorText.
// A request carrying the item "refresh" (the background refresh) skips the
// memcached copy and writes nothing for a visitor.
//
// The road in parts: SiteResolver finds the site, the request is resolved
// once into a SiteRequest, PageStore serves and keeps copies, SharedFetch
// coalesces misses and PageFetcher fetches and rewrites. The handler reads
// the parts of the runtime it was built with and keeps no state of its own:
// one handler serves all request threads.
class Runtime;

class UnaccessibleHandler {
 public:
  // A handler on `runtime`'s parts (which outlives it).
  explicit UnaccessibleHandler(Runtime& runtime);
  // A handler on the installed runtime (Runtime::Current).
  UnaccessibleHandler();

  // The answer of a request that failed on the road (the log has the detail).
  static constexpr std::string_view ServerErrorText = "500 Internal Server Error: the page cannot be served";
  // The answer of a site whose status is off.
  static constexpr std::string_view SiteClosedText = "This site is closed.";
  // The answer of a page that maps to no target address.
  static constexpr std::string_view NoTargetText = ServerErrorText;
  // The answer of a page the target site does not have (it answered 404 or 410).
  static constexpr std::string_view NotFoundText = "404 Not Found: the target site has no such page";
  // The answer of a page the target site did not deliver (an error status,
  // a timeout, a body over the limit, a damaged body, no connection).
  static constexpr std::string_view BadGatewayText = "502 Bad Gateway: the target site did not deliver the page";

  // The address the refresh snippet calls, with the encoded page URL as
  // the value of RefreshQueryName.
  static constexpr std::string_view RefreshPath = "/quon-refresh";
  static constexpr std::string_view RefreshQueryName = "u";
  // The refresh snippet: {0} is the site's own address, {1} the encoded page
  // URL. An invisible image on the site's origin: the browser requests it
  // and never runs what comes back.
  static constexpr std::string_view RefreshSnippet =
      "<img src=\"{0}/quon-refresh?u={1}\" width=\"1\" height=\"1\" alt=\"\" style=\"display:none\" />";
  // The search page that decoded search addresses are answered by.
  static constexpr std::string_view SearchPagePath = "/Search/";
  // Separates the analytics site id from the password in a site's CNZZCredentials.
  static constexpr std::string_view CredentialsSeparator = "|";
  // The analytics snippet of a site's pages: the site's own counter
  // (STATISTICS_CODE_CNZZ with the id) when its CNZZCredentials split at
  // CredentialsSeparator into exactly two parts, else the built-in one
  // (STATISTICS_CODE; "" while its account is not configured).
  static std::string StatisticsCode(const DataAccess::Model::Site& site);

  // The page URL of the request: the request item "URL" (a std::string, or
  // another text form the item holds) when present; otherwise the raw target
  // after its first ";" (a forwarded missing-resource address), or the whole
  // raw target when it holds no ";".
  static std::string PageUrl(const Platform::Web::RequestContext& context);

  void ProcessRequest(Platform::Web::RequestContext& context, Platform::Web::Response& response) const;

  bool IsReusable() const { return false; }

  // The installation's redirect rules in order against `pageUrl`: a regular
  // expression (case-sensitive) found anywhere, else with ExactMatch the
  // whole URL, else the expression as a part of it. The first matching rule
  // with a RedirectUrl answers 302 there; returns true when one did.
  static bool ApplyRedirectRules(const std::string& pageUrl, Platform::Web::Response& response);
  static bool ApplyRedirectRules(const std::vector<DataAccess::Model::RedirectRule>& rules,
                                 const std::string& pageUrl, Platform::Web::Response& response);

  // True when the page URL is an article address: ArticleLinkExpression
  // with "{0}" and "{1}" (only those; other braces stay) replaced by
  // NUMBER_EXPRESSION, as a case-sensitive regular expression found anywhere
  // in `pageUrl`. Each pattern is compiled once. Throws std::runtime_error
  // (and logs) when ArticleLinkExpression is empty, RegexException when the
  // pattern does not compile.
  static bool IsArticleUrl(std::string_view pageUrl);

  // Sets the content type of a script or style-sheet address by its
  // extension: "css" (any case) gives CssContentType, "js" gives
  // JavascriptContentType; any other address leaves `response` alone.
  // Returns true when it set one.
  static bool SetContentTypeByExtension(std::string_view pageUrl, Platform::Web::Response& response);

  // The content type a static file is served with: the text of its sidecar
  // (a UTF-8 byte-order mark skipped) when one exists, else the type of its
  // extension (SetContentTypeByExtension's, else the server's table).
  // Throws std::runtime_error when the sidecar exists but cannot be read.
  static std::string StaticFileContentType(const std::string& fileName);

  // Keeps `body` as the static copy of `pageUrl` (CommonHelper::
  // GetFullFileName with `fileType`); no name: nothing. Creates the folders.
  // The sidecar (byte-order mark and `contentType`) is written first, for a
  // file in a quon_dynamic or quon_long folder and for a plain name whose
  // extension would give another media type; a stale sidecar is removed when
  // none is needed. Each file is written to a temporary name in its folder
  // and renamed into place, so readers never see a partial file. Errors are
  // logged and swallowed (the page is then not kept on disk). `selfSite` is
  // the site's own end (its folder is derived from `pageUrl`). Returns true
  // when the copy was kept.
  static bool WriteStaticFile(std::string_view pageUrl, std::string_view body, const RulesEngine::SiteInfo& selfSite,
                              std::string_view fileType, std::string_view contentType);

  // The page's memcached key K: "SiteContent_<siteId>_" followed by the MD5
  // of the page URL's text form (Uri::Text: two spellings of one address
  // share it, two addresses that fetch different pages never do).
  static std::string ContentCacheKey(std::int64_t siteId, const Platform::Uri::Uri& pageUrl);

  // The memcached copy of a page: K, K_ContentType and K_Expire in one
  // multi-get. A hit needs the body and the content-type entry (memcached
  // evicts keys singly; an empty type still hits). On a hit the answer gets
  // the body, the stored content type when it is non-empty, and a max-age:
  // the time left until K_Expire (epoch seconds) when that lies after `now`,
  // else `cacheExpireTime` when set, else none. The body read from memcached
  // becomes the answer's body without a copy. Returns false on a miss, also
  // when memcached cannot be read (the client logs that).
  static bool ServeFromMemcached(Platform::Memcache::MemcacheClient& memcache, const std::string& key,
                                 std::optional<std::int64_t> cacheExpireTime,
                                 std::chrono::system_clock::time_point now, Platform::Web::Response& response);

  // The static copy of a page (CommonHelper::GetFullFileName with
  // `fileType`): when the file exists, answers its bytes with
  // StaticFileContentType and no max-age and returns true. Throws
  // std::runtime_error when the file or its sidecar cannot be read.
  static bool ServeFromStaticFile(std::string_view pageUrl, std::string_view fileType,
                                  Platform::Web::Response& response);

  // The search word of a search address: the path and query after "/so_",
  // cut at its first ".", through UrlParser::DecryptString. Throws
  // RulesEngine::UrlParserException when it does not decode.
  static std::string DecodeSearchWord(const Platform::Uri::Uri& pageUrl);

  // The file types of a ForbiddenFileType text: split at ",", ";", "|" and
  // white space (ForbiddenFileTypeSeparators), empty pieces dropped.
  static std::vector<std::string> SplitForbiddenFileTypes(std::string_view forbiddenFileType);

  // True when `targetUrl` has an extension (UrlParser::GetExtensionName)
  // equal, ignoring case, to one of the forbidden file types.
  static bool IsForbiddenFileType(std::string_view targetUrl, std::string_view forbiddenFileType);

  // The target URL of a page by the profile's work mode: 0 and 2 map it with
  // UrlParser::ConvertToRawUrl (with `fileType`); 1 replaces only the host,
  // when it is the site's own host name (ignoring case), by the target's
  // host name and the port by the target's port, keeping scheme, path and
  // query; any other mode, or a
  // page URL that does not parse, gives "". Throws what ConvertToRawUrl throws.
  static std::string GetTargetUrl(std::string_view pageUrl, const RulesEngine::SiteInfo& selfSite,
                                  const RulesEngine::SiteInfo& targetSite, int workMode, std::string_view fileType);

  static constexpr std::string_view ForbiddenFileTypeSeparators = ",;| \t\r\n\f\v";
  static constexpr std::string_view HtmlExtension = "html";
  static constexpr std::string_view CssContentType = "text/css";
  static constexpr std::string_view JavascriptContentType = "application/x-javascript";

  using FetchedPage = Business::FetchedPage;

  // A URL as placeholders write it: its text form (Uri::Text) with every
  // byte outside the URI character set, and ' " < > \, percent-encoded, so
  // the value is inert in markup, script and style text alike.
  static std::string PlaceholderUrl(const Platform::Uri::Uri& url);
  // `text` with every byte outside the URI character set (unreserved,
  // reserved and "%") percent-encoded, and the bytes of `alsoEscaped` too.
  static std::string EscapeOutsideUriSet(std::string_view text, std::string_view alsoEscaped);

  // The five placeholders of a text page, each occurrence replaced exactly:
  // [*SiteDomain*], [*SiteUrl*], [*TargetSiteUrl*], [*CurrentUrl*] (the page
  // URL) and [*RAW_URL*] (the target URL), the last two by PlaceholderUrl.
  static std::string ReplacePlaceholders(std::string text, const RulesEngine::SiteInfo& selfSite,
                                         const RulesEngine::SiteInfo& targetSite, const Platform::Uri::Uri& pageUrl,
                                         const Platform::Uri::Uri& targetUrl);

  // True when `targetUrl` is, as a URI, one of the site's non-static
  // addresses (entries that do not parse are skipped).
  static bool IsNonStaticUrl(const std::vector<DataAccess::Model::NonStaticUrl>& nonStaticUrls,
                             const Platform::Uri::Uri& targetUrl);

  // True when an entry's TypeIdentity is exactly `contentType` (the whole
  // text, case-sensitive).
  static bool IsStaticType(const std::vector<DataAccess::Model::StaticType>& staticTypes,
                           std::string_view contentType);

  // Keeps a page in memcached under `key`: K_ContentType, K_Charset (a text
  // page) or its removal (a binary one), K_Expire (epoch seconds, when
  // `cacheExpireTime` is set, else removed), then K last, each for
  // `lifetime`. A failed companion stores no K; a body over the largest
  // memcached value is not stored. Returns true when K was stored; failures
  // are logged, never thrown.
  static bool StoreInMemcached(Platform::Memcache::MemcacheClient& memcache, const std::string& key,
                               const FetchedPage& page, std::optional<std::int64_t> cacheExpireTime,
                               std::chrono::seconds lifetime, std::chrono::system_clock::time_point now);

 private:
  void Road(const std::string& pageUrl, Platform::Web::RequestContext& context,
            Platform::Web::Response& response) const;
  // The site's and the page's memcached entries read ahead in one round trip.
  struct PageEntries {
    std::int64_t SiteId = 0;
    std::string Key;
    std::vector<std::optional<std::string>> Values;
  };
  std::optional<PageEntries> ReadSiteAndPage(const Platform::Uri::Uri& page,
                                             Platform::Web::RequestContext& context) const;
  void ServePage(SiteRequest& request, Platform::Web::Response& response, std::optional<PageEntries> readAhead) const;
  // Fetches, rewrites and keeps the page; a failure is logged and becomes
  // a 500 page.
  FetchedPage FetchAndKeep(SiteRequest& request) const;
  // Writes a fetched (or shared) page into the visitor's answer.
  void AnswerFetched(const SiteRequest& request, const FetchedPage& page, Platform::Web::Response& response) const;
  // The fetch of a missed page: on the runtime's fetch pool while the
  // request waits without its worker (RequestContext::Suspend), else here.
  void RequestUrlContent(SiteRequest& request, Platform::Web::Response& response) const;
  static void Answer(Platform::Web::Response& response, int status, std::string_view text);

  Runtime& runtime_;
};

}  // namespace Quon::Plenthor::Web::Business
