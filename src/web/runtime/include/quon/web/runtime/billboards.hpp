#pragma once

#include "quon/platform/cache/object_cache.hpp"
#include "quon/platform/html/html_document.hpp"
#include "quon/rules/command_engine.hpp"
#include "quon/web/runtime/site_request.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Web::Business {

// Keyword boards: each command "[*Billboard<id>*]" or "[*Billboard<id,limit>*]"
// in a page becomes the keywords of the site's board `id` (CacheObject::
// Billboards, its id written in decimal equal to the parameter), extracted
// from the board's source page, as keyword links (KeywordLink) joined with
// KeywordLink::Separator.
//
// For a command whose board is found: its extraction rules are read from the
// database on every use ("BillboardId = @id AND IsEnable = 1", by RuleId);
// the source page comes from the web cache under "Billboard_" + the board's
// Url, else is fetched (Http::GetString with FallbackEncoding; the shared
// cookie jar; no proxy) and kept there for SourceLifetime from the fetch
// (absolute; one entry for all sites with that address; a failed fetch keeps
// nothing). Each rule extracts the text of every node its XPath selects
// (DataType from the board: 0 RSS, 1 HTML; any other selects nothing), in
// order, duplicates kept; a second parameter that is an integer above 0
// keeps the first that many links. Links found: they replace the command;
// none: "" does.
//
// The command stays as written when it has no parameter, names no board of
// the site, the board has no enabled rules, or anything fails (the database,
// the fetch, a feed that is no XML, a bad XPath: logged). At most
// PageCommands::MaxCommandsPerKind distinct commands run per page.
// Thread-safe: shares only the web cache.
class Billboards {
 public:
  static constexpr std::string_view FallbackEncoding = "utf-8";
  static constexpr std::chrono::hours SourceLifetime{1};

  // Keeps `webCache` (which outlives it) for the source pages.
  explicit Billboards(Platform::Cache::ObjectCache& webCache);

  // Replaces the page's keyword-board commands in `document` (see above).
  void Insert(const SiteRequest& request, Platform::Html::HtmlDocument& document) const;

 private:
  // The text of `command`, or nothing when it stays as written.
  std::optional<std::string> Links(const SiteRequest& request, const RulesEngine::Command& command) const;
  std::shared_ptr<const std::string> SourcePage(const std::string& url) const;

  Platform::Cache::ObjectCache& webCache_;
};

}  // namespace Quon::Plenthor::Web::Business
