#pragma once

#include "quon/data/model/records.hpp"
#include "quon/platform/web/request_context.hpp"
#include "quon/platform/web/response.hpp"
#include "quon/rules/site_info.hpp"
#include "quon/web/runtime/site_request.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::Web {

namespace Business {
class Runtime;
}

// The search page of every site: runs a keyword against the site's search
// sources (InternalSiteSearch rows: enabled, by Priority, then Id), lays the
// results into the site's search template and keeps the finished page in
// memcached. Reached at UnaccessibleHandler::SearchPagePath ("/Search/")
// with the keyword "wd" (Constants::SEARCH_PAGE_WORD) from the query, the
// form or the cookies, the first found; or through the road's search
// addresses ("/so_<encoded keyword>.<ext>", decoded by the road).
//
// The keyword is cut to MaxKeywordCodePoints code points. The template is
// the file named by the profile's InternalSearchTemplate in TemplateFolder()
// (a plain file name), read as UTF-8 without its byte-order mark and kept in
// the web cache under "SearchTemplate_<site id>" (sliding 30 minutes,
// dropped when the file changes). Its placeholders are filled in one pass
// (a value put in is never read for placeholders again):
//   [*Notice*]  the local time, "YYYY-MM-DD HH:MM:SS"
//   [*Title*]   the keyword, HTML-encoded; DefaultTitle without a keyword
//   [*Keyword*], [*Tab*], [*AllContent*], [*RelatedSearchKeywords*]
//               the keyword HTML-encoded, the tabs, the contents and the
//               related-keyword links; all empty without a keyword
//   [*SiteName*] the site's SiteName
// then the statistics snippet when the profile enables it.
//
// Per source, in order: a result adds TabFormat with its Name (the default
// source's: DefaultLabel) and ContentFormat with FormatSourceContent; the
// default source without a result adds TabFormat with NoResultLabel and
// ContentFormat with NoResultText; another source without a result adds
// nothing.
//
// A keyword's page is kept under SearchPageKey for CacheExpireTime seconds
// (nothing when it is absent or not above 0) and answered from there without
// asking a source. A site without an active profile, or a template name that
// is no plain file name or names no file: ErrorPageError 500
// (MissingTemplateText), no path shown. A failing source only adds no
// result (logged).
//
// One object per request (it collects the related keywords); the runtime
// outlives it.
class So {
 public:
  static constexpr std::string_view TabFormat = "<li>{0}</li>";
  static constexpr std::string_view ContentFormat = "<div class=\"result\">{0}</div>";
  static constexpr std::string_view DefaultLabel = "Web";
  static constexpr std::string_view NoResultLabel = "No results";
  static constexpr std::string_view NoResultText = "Nothing was found.";
  static constexpr std::string_view DefaultTitle = "Search";
  static constexpr std::string_view MissingTemplateText = "The search page template is missing.";
  static constexpr std::size_t MaxKeywordCodePoints = 100;
  static constexpr std::chrono::minutes TemplateLifetime{30};
  // The template installed with the system, copied into TemplateFolder().
  static constexpr std::string_view DefaultTemplateName = "default.html";

  explicit So(Business::Runtime& runtime);

  // The "/Search/" route: resolves the request's site and answers its search
  // page for the request's keyword. A closed site gets the road's closed text.
  void Page_Load(Platform::Web::RequestContext& context, Platform::Web::Response& response);

  // The search page of `keyword` for the resolved request (the road's search
  // addresses). An empty keyword gives the page without a keyword.
  void Serve(const Business::SiteRequest& request, Platform::Web::Response& response, std::string keyword);

  // One source's result HTML for `keyword` (possibly empty); its related
  // keywords are added to RelatedKeywords(). The address is the source's Url
  // with "{0}" the keyword percent-encoded (EncodeKeyword) and "{1}" the
  // site's SiteRootDomain as stored; fetched with the source's Encoding and
  // the request's proxy. Items: ContentExpression with the ChildExpression
  // fields laid out by ContentTemplate; a result then gets the site's
  // addresses (CommonHelper::ReplaceBasicHtmlTagUrl, the stored Url as page
  // address) and the replace rules: the default ones, then the site's
  // URL-filtered ones that pass for the stored Url, both read anew. Related
  // keywords (RelatedKeywordExpression, inner text) are read also when the
  // result is empty or failed. Never throws: a failure is logged and gives
  // "" (keywords read before it stay).
  std::string SearchSource(const std::string& keyword, const DataAccess::Model::InternalSiteSearch& source,
                           const Business::SiteRequest& request);

  // `result` inside the source's ContentOutTemplate ([*Content*] replaced)
  // when that is not blank, else `result`.
  static std::string FormatSourceContent(const DataAccess::Model::InternalSiteSearch& source,
                                         const std::string& result);

  // One KeywordLink per keyword, in order, joined without separator.
  static std::string BuildRelatedKeywordLinks(const std::vector<std::string>& keywords,
                                              std::string_view staticExtension);

  const std::vector<std::string>& RelatedKeywords() const { return relatedKeywords; }

  // The memcached key of a keyword's page: UnaccessibleHandler::
  // ContentCacheKey of the site's own address, "/so_", EncryptString of the
  // keyword, "." and `staticExtension`. Requests for one keyword share it
  // whether it came by address, query, form or cookie.
  static std::string SearchPageKey(std::int64_t siteId, const RulesEngine::SiteInfo& self, std::string_view keyword,
                                   std::string_view staticExtension);
  // Every byte of `keyword` but the unreserved characters (A-Z a-z 0-9 - . _
  // ~) as "%XX": "a&b=c d" gives "a%26b%3Dc%20d".
  static std::string EncodeKeyword(std::string_view keyword);
  // The first MaxKeywordCodePoints code points of `keyword` (UTF-8; a byte
  // that starts no sequence counts as one).
  static std::string CutKeyword(std::string_view keyword);
  // True for a name that is a file name alone: not empty, no "/" or "\",
  // no control character, not "." or "..".
  static bool IsPlainFileName(std::string_view name);
  // <DataFolder>/Search (Constants::SEARCH_PAGE_FOLDER); empty without a
  // configuration.
  static std::filesystem::path TemplateFolder();
  // Copies <shareFolder>/www/Search/default.html into `dataFolder`/Search
  // when no file of that name is there; an existing file is never
  // overwritten. Returns true when it copied. Throws std::runtime_error when
  // the copy fails.
  static bool InstallDefaultTemplate(const std::filesystem::path& shareFolder, const std::filesystem::path& dataFolder);

 private:
  std::string TemplateText(std::int64_t siteId, const DataAccess::Model::SiteSetting& setting) const;

  Business::Runtime& runtime_;
  std::vector<std::string> relatedKeywords;
};

}  // namespace Quon::Plenthor::Web
