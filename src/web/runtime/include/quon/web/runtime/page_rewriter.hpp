#pragma once

#include "quon/platform/html/html_document.hpp"
#include "quon/rules/node_rule.hpp"
#include "quon/web/runtime/cache_object.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::Web::Business {

// The stored-rule operations a fetched text page goes through on the mirror
// road, for one request of one site. Each takes the target URL of the page
// (the address that was fetched) and the decoded page text and returns the
// new text; the tree steps (title, node rules) also come in a form that
// edits a parsed page in place, so that one parse serves several steps
// (PagePipeline). The rules come from the site's cache object, which is only read;
// a list that cannot be loaded throws out of every operation but
// ApplyTranslation. One rewriter serves one request on one thread.
//
// A rule passes the URL filter when UrlParser::IsUrlMatch(target URL,
// rule.Url, rule.ExactMatch) holds. Delete, replace and node rules run group
// by group: each group becomes a fresh engine list handed to its engine in
// one call (which orders by Priority inside the group only), each group on
// the output of the one before; an empty group changes nothing.
class PageRewriter {
 public:
  // A uniform pick in [0, bound), bound > 0; the default draws from a
  // generator seeded from std::random_device on the rewriter's first draw.
  // It is called on the rewriter's thread only.
  using RandomSource = std::function<std::size_t(std::size_t bound)>;

  // `cacheObject` (not null) is the site's; `siteId` keys the title records.
  PageRewriter(std::shared_ptr<const Entities::CacheObject> cacheObject, std::int64_t siteId,
               RandomSource random = {});

  // Groups: the filtered MatchDeleteRules, then all CommonDeleteRules.
  std::string ApplyDeleteRules(const std::string& targetUrl, std::string text) const;

  // Passes the page through a remote translator and takes its output. The
  // rule is the first filtered MatchTranslateRules entry, else the first
  // CommonTranslateRules entry; none: the text unchanged. Its TranslateUrl,
  // with every "{0}" replaced by the target URL, is fetched (decoded with
  // the profile's Charset as fallback). Each RedirectExpression step
  // (RedirectStepSeparator between steps; an XPath, optionally
  // RedirectPartSeparator and an attribute name) takes the first node the
  // XPath finds in the page fetched last, its inner text or attribute
  // value (trimmed), resolves a relative value against the address fetched
  // last, replaces "&amp;" by "&", and fetches that address (no proxy, no
  // header; a reply carrying a Location is followed once, resolved against
  // the address). The last page fetched becomes the text. Then every match
  // of RawUrlExtractExpression (ignoring case, "." matching line ends) whose
  // group RawUrlGroupName took part has its matched text (without a final
  // RawUrlEndMark) replaced everywhere by the group's value form-decoded
  // ("+" is a space). Last, each OperationExpression operation (pattern,
  // optionally OperationPartSeparator and replacement; OperationSeparator
  // between them; empty pieces dropped) replaces every match, ignoring case,
  // "^"/"$" at every line. Never throws: a step that finds no node, no value
  // or no resolvable address gives the input unchanged; any error (fetch,
  // pattern, XPath, cache object) gives the input when it came before the
  // translator's page was taken, else the text as far as it got, and is
  // logged (type and message, never cookies or credentials) only when the
  // profile has EnableErrorLog.
  std::string ApplyTranslation(const std::string& targetUrl, std::string text) const;

  // Gives the page's title element (TitleXPath) a title of vocabulary words
  // that stays the same while the target keeps its own title. The text is
  // unchanged when no rule applies (the first filtered rule with MatchUrl,
  // else the first one without) or the rule's category has no words (both
  // checked before the page is looked at: the text form then parses
  // nothing), when the page has no title element or an empty one, when its
  // RuleType is not 0, 1 or 2, or when the old title, the new one or the
  // kept main part is longer than the table holds (2000 characters; the page
  // keeps its own title, stably). Words: Count of them drawn by the RandomSource,
  // uniformly and without repetition, in the order drawn, or all of them in
  // stored order when there are no more than Count; joined by
  // TitleWordSeparator. The title record of the page is looked up by
  // PageIdentity (MD5 of the target URL's text form; the URL as given when
  // it does not parse) and SiteId: when the first one holds the page's
  // trimmed title as OldTitle, its Title is used; otherwise the new title is
  // used and stored in that record (updated) or a new one (added). The
  // document is otherwise saved as parsed. Database errors propagate.
  //
  // The document form edits `document` in place and returns the title HTML
  // it put into the title element (stored or new), or nothing when it left
  // the document unchanged.
  //
  // The new title, with W the word text, D the rule's Delimiter and the old
  // title cut at every D into non-empty pieces:
  //   0: W " " D " " M, M = the second piece trimmed (the whole old title
  //      when fewer than two pieces);
  //   1: M " " D " " W, M = the first piece trimmed (likewise);
  //   2: W, M = the whole old title.
  // M is stored as TitleMainPart.
  std::string RewordTitle(const std::string& targetUrl, std::string text) const;
  std::optional<std::string> RewordTitle(const std::string& targetUrl, Platform::Html::HtmlDocument& document) const;

  // Whether a title rule with words applies to the page (RewordTitle would
  // look at its title).
  bool HasTitleRule(const std::string& targetUrl) const;

  // Groups: all DefaultReplaceRules (no URL test), the filtered
  // MatchReplaceRules, all CommonReplaceRules.
  std::string ApplyReplaceRules(const std::string& targetUrl, std::string text) const;

  // Whether any replace group is non-empty for the page: false means
  // ApplyReplaceRules returns every text unchanged.
  bool HasReplaceRules(const std::string& targetUrl) const;

  // Groups: the DefaultNodeRules without MatchUrl or passing the filter,
  // the filtered MatchNodeRules, all CommonNodeRules. The page is parsed as
  // HTML whatever its kind (XML pages too), once for all groups: each group
  // edits the tree the group before left (a node a rule inserted is its
  // fragment parsed alone, as inside one group). The text form returns the
  // text untouched, without parsing it, when every group is empty.
  std::string ApplyNodeRules(const std::string& targetUrl, std::string text) const;
  void ApplyNodeRules(const std::string& targetUrl, Platform::Html::HtmlDocument& document) const;

  // The non-empty node groups of the page as engine rules, in order (empty:
  // no node rule applies), and the document form over such groups.
  std::vector<std::vector<RulesEngine::NodeRule>> NodeRuleGroups(const std::string& targetUrl) const;
  static void ApplyNodeRules(const std::vector<std::vector<RulesEngine::NodeRule>>& groups,
                             Platform::Html::HtmlDocument& document);

  // Texts that stored translation and title rules are written with.
  static constexpr std::string_view RedirectStepSeparator = "||";
  static constexpr std::string_view RedirectPartSeparator = "##";
  static constexpr std::string_view OperationSeparator = "||";
  static constexpr std::string_view OperationPartSeparator = "##";
  static constexpr std::string_view RawUrlGroupName = "url";
  static constexpr std::string_view RawUrlEndMark = "\"";
  static constexpr std::string_view TitleWordSeparator = " ";
  static constexpr std::string_view TitleXPath = "//title";

 private:
  // The title rule that applies to a page and its words; Rule is null when
  // none applies or its category has no words. Holds the lists it points into.
  struct TitleRule {
    std::shared_ptr<const std::vector<DataAccess::Model::TitleOriginalRule>> Rules;
    std::shared_ptr<const std::map<int, std::vector<DataAccess::Model::TitleOriginal>>> Categories;
    const DataAccess::Model::TitleOriginalRule* Rule = nullptr;
    const std::vector<DataAccess::Model::TitleOriginal>* Words = nullptr;
  };
  TitleRule ApplicableTitleRule(const std::string& targetUrl) const;

  std::shared_ptr<const Entities::CacheObject> cacheObject_;
  std::int64_t siteId_;
  RandomSource random_;
};

}  // namespace Quon::Plenthor::Web::Business
