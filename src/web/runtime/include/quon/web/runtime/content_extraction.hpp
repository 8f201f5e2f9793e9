#pragma once

#include "quon/platform/html/html_document.hpp"
#include "quon/rules/command_engine.hpp"
#include "quon/web/runtime/site_request.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::Web::Business {

// Content extraction: each command "[*ContentExtract<rule,limit,type,arg,...>*]"
// in a page becomes the items that the site's content-extraction rule `rule`
// (CacheObject::ContentExtractionRules, RuleId read as an integer) finds in
// its source page, laid out by the rule's ContentTemplate.
//
// Parameters: 1 the rule id; 2, optional, the most items (an integer above 0,
// else all); 3 the source type and 4 on the source arguments, used only when
// there are at least four parameters and the third is an integer. The
// arguments are resolved by the source type against the page:
//   1  each names a query parameter of the target URL (CommonHelper::
//      GetQueryStringCollection): present, its value as written; else it stays;
//   2  the first is a regular expression on the target URL; the arguments
//      become groups 1, 2, ... of every match in turn (none: no arguments);
//   3  each is a regular expression on the page text as this step received
//      it: group 1 of its last match ("" without group 1); no match: it stays;
//   4  each is an XPath into the page, optionally followed by "#" and an
//      attribute name (cut at the last "#"): the first node's attribute when
//      named and present, else its inner text (raw); no node: "";
//   other  they stay.
// Then every argument is escaped (EscapeArgument) and the rule's Url is
// formatted with them (FormatUrl); without source arguments the Url is used
// as stored. The source page is fetched (Http::GetString with the rule's
// Encoding and the request's proxy), its ContentExpression nodes (at most the
// limit) with the fields of ChildExpression laid out (ChildExpression::
// BuildItems). A failure on the way (pattern, XPath, format, fetch) is logged
// and counts as no result. No result: the rule's NoResultText takes the
// command's place; otherwise the items do, after CommonHelper::
// ReplaceBasicHtmlTagUrl (the rule's stored Url as the page address) when
// IsConvertToLocalUrl is set.
//
// A command without parameters or naming no rule of the site stays as
// written. At most PageCommands::MaxCommandsPerKind distinct commands run
// (fetch) per page. Stateless; thread-safe.
class ContentExtraction {
 public:
  // The attribute separator of source type 4.
  static constexpr char AttributeSeparator = '#';

  // Replaces the page's content-extraction commands in `document` (see above).
  void Extract(const SiteRequest& request, Platform::Html::HtmlDocument& document) const;

  // `argument` with every byte but the unreserved characters (A-Z a-z 0-9
  // - . _ ~) and well-formed "%XX" escapes percent-encoded ("%26"), so an
  // argument fills only the place of its "{n}" and adds no path segment,
  // query pair, fragment or authority: "a&b=c/../x" gives
  // "a%26b%3Dc%2F..%2Fx"; a query value written escaped stays as written.
  static std::string EscapeArgument(std::string_view argument);

  // `url` with every "{n}" (decimal n) replaced by arguments[n]; other braces
  // stay. Throws std::out_of_range when an n has no argument (the Url cannot
  // be formed).
  static std::string FormatUrl(std::string_view url, const std::vector<std::string>& arguments);

 private:
  std::optional<std::string> Content(const SiteRequest& request, const RulesEngine::Command& command,
                                     const Platform::Html::HtmlDocument& document,
                                     std::optional<std::string>& pageText) const;
};

}  // namespace Quon::Plenthor::Web::Business
