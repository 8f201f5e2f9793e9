#pragma once

#include <string_view>

namespace Quon::Plenthor::Web::Business {

// The placeholders administrators write into head and body code, rules and
// article and search templates, in their fixed order. The three command
// constants (BILLBOARD, CONTENTEXTRACT, ARTICLE_LIST) are CommandEngine
// patterns: "{0}" stands for "<", the parameters separated by ",", and ">"
// ("[*Billboard<1,5>*]"). SEARCH_CONTENT_VALUE and ARTICLE take a field name
// in place of "{0}"; ARTICLE_EXPRESSION is ARTICLE as a regular expression
// whose "{0}" is replaced by a sub-pattern for the name. No behaviour.
struct ReplacePlaceHolder {
  // Keyword board: board id, optional link limit (page steps).
  static constexpr std::string_view BILLBOARD = "[*Billboard{0}*]";
  // Content extraction: rule id, optional item limit, source type, source arguments.
  static constexpr std::string_view CONTENTEXTRACT = "[*ContentExtract{0}*]";
  // The search page's title, keyword, source tabs, one source's result,
  // time of the search.
  static constexpr std::string_view SEARCH_TITLE = "[*Title*]";
  static constexpr std::string_view SEARCH_KEYWORD = "[*Keyword*]";
  static constexpr std::string_view SEARCH_TAB = "[*Tab*]";
  static constexpr std::string_view SEARCH_CONTENT = "[*Content*]";
  static constexpr std::string_view SEARCH_NOTICE = "[*Notice*]";
  // One extracted field of one result item (content extraction, search page).
  static constexpr std::string_view SEARCH_CONTENT_VALUE = "[*ContentValue({0})*]";
  static constexpr std::string_view SEARCH_SITE_NAME = "[*SiteName*]";
  static constexpr std::string_view SEARCH_ALL_CONTENT = "[*AllContent*]";
  static constexpr std::string_view SEARCH_RELATED_KEYWORDS = "[*RelatedSearchKeywords*]";
  // The five site placeholders of every text response.
  static constexpr std::string_view SITE_DOMAIN = "[*SiteDomain*]";
  static constexpr std::string_view SITE_URL = "[*SiteUrl*]";
  static constexpr std::string_view TARGET_SITE_URL = "[*TargetSiteUrl*]";
  static constexpr std::string_view CURRENT_URL = "[*CurrentUrl*]";
  static constexpr std::string_view RAW_URL = "[*RAW_URL*]";
  // Article list: category id, list template id, number of articles, content template id.
  static constexpr std::string_view ARTICLE_LIST = "[*ArticleList{0}*]";
  // One field of an article in an article template.
  static constexpr std::string_view ARTICLE = "[*Article({0})*]";
  static constexpr std::string_view ARTICLE_EXPRESSION = "\\[\\*Article\\({0}\\)\\*\\]";
};

}  // namespace Quon::Plenthor::Web::Business
