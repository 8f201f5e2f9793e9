#include "quon/web/runtime/constants.hpp"

#include "quon/platform/text/regex.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/rules/command_engine.hpp"
#include "quon/web/runtime/replace_place_holder.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Web::Business {
namespace {

// The texts are shared with stored data (memcached keys, static-file folders,
// query words), so each is pinned here as it must stay.
TEST(ConstantsTest, KeyPrefixesFoldersAndWords) {
  struct {
    std::string_view actual, expected;
  } const cases[] = {
      {Constants::DEFAULT_FILE_NAME, "index"},
      {Constants::DEFAULT_FILE_TYPE, "html"},
      {Constants::HTTPS, "https"},
      {Constants::HTTP, "http"},
      {Constants::DEFAULT_ENCODING, "utf-8"},
      {Constants::SLASH, "/"},
      {Constants::DOT, "."},
      {Constants::QUESTION_MARK, "?"},
      {Constants::SEMICOLON, ";"},
      {Constants::HTML_SPACE, "&nbsp;"},
      {Constants::SEARCH_PAGE_START, "so_"},
      {Constants::SEARCH_PAGE_FOLDER, "Search"},
      {Constants::SEARCH_PAGE_WORD, "wd"},
      {Constants::SEARCH_CHILD_EXPRESSION_KEY_DELIMITER, ";"},
      {Constants::REDIRECT_URL, "go.aspx?url="},
      {Constants::EMAIL_SIGN, "@"},
      {Constants::REFRESH_STATIC_QUERY, "refresh"},
      {Constants::EQUAL, "="},
      {Constants::QUERY_AND_SIGN, "&"},
      {Constants::DYNAMIC_FOLDER, "quon_dynamic"},
      {Constants::LONG_FOLDER, "quon_long"},
      {Constants::URL_ITEM_NAME, "URL"},
      {Constants::DES_FILE_EXTENSION, ".des"},
      {Constants::SITE_URL_MEMCACHED_KEY, "SiteUrl_"},
      {Constants::SITE_CONTENT_MEMCACHED_KEY, "SiteContent_{0}_"},
      {Constants::CONTENT_TYPE_MEMCACHED_KEY_SUFFIX, "_ContentType"},
      {Constants::CONTENT_EXPIRE_MEMCACHED_KEY_SUFFIX, "_Expire"},
      {Constants::CONTENT_CHARSET_MEMCACHED_KEY_SUFFIX, "_Charset"},
      {Constants::ARTICLE_CONTENT_KEY, "Article_{0}_{1}"},
      {Constants::SITE_ONLY_PREFIX, "SiteOnly_"},
      {Constants::CACHE_OBJECT_CACHE_KEY, "_CacheObject_"},
      {Constants::REDIRECT_RULES_KEY, "RedirectRules"},
      {Constants::BILLBOARD_CACHE_KEY, "Billboard_"},
      {Constants::SEARCH_TEMPLATE_CACHE_KEY, "SearchTemplate_"},
      {Constants::LOGIN_USER_SESSION_KEY, "LoginUser_"},
      {Constants::NUMBER_EXPRESSION, "[0-9]*"},
      {Constants::ANY_CHARACTER_EXPRESSION, ".*?"},
      {Constants::VERTICAL_LINE, "|"},
      {Constants::SEARCH_CHILD_EXPRESSION_DELIMITER, "||"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// Templates, stored rules and head and body code hold these texts; the three
// command patterns find their commands, and ARTICLE_EXPRESSION finds ARTICLE.
TEST(ConstantsTest, PlaceholdersInTheirOrder) {
  using P = ReplacePlaceHolder;
  const std::string_view actual[] = {
      P::BILLBOARD, P::CONTENTEXTRACT, P::SEARCH_TITLE, P::SEARCH_KEYWORD, P::SEARCH_TAB, P::SEARCH_CONTENT,
      P::SEARCH_NOTICE, P::SEARCH_CONTENT_VALUE, P::SEARCH_SITE_NAME, P::SEARCH_ALL_CONTENT,
      P::SEARCH_RELATED_KEYWORDS, P::SITE_DOMAIN, P::SITE_URL, P::TARGET_SITE_URL, P::CURRENT_URL, P::RAW_URL,
      P::ARTICLE_LIST, P::ARTICLE, P::ARTICLE_EXPRESSION};
  const std::string_view expected[] = {
      "[*Billboard{0}*]", "[*ContentExtract{0}*]", "[*Title*]", "[*Keyword*]", "[*Tab*]", "[*Content*]",
      "[*Notice*]", "[*ContentValue({0})*]", "[*SiteName*]", "[*AllContent*]", "[*RelatedSearchKeywords*]",
      "[*SiteDomain*]", "[*SiteUrl*]", "[*TargetSiteUrl*]", "[*CurrentUrl*]", "[*RAW_URL*]", "[*ArticleList{0}*]",
      "[*Article({0})*]", "\\[\\*Article\\({0}\\)\\*\\]"};
  ASSERT_EQ(std::size(actual), std::size(expected));
  for (std::size_t i = 0; i < std::size(actual); ++i) EXPECT_EQ(actual[i], expected[i]) << i;

  for (const auto& [pattern, page] : {std::pair{P::BILLBOARD, "x [*Billboard<1,5>*] y"},
                                      std::pair{P::CONTENTEXTRACT, "x [*ContentExtract<5,0,0,a>*] y"},
                                      std::pair{P::ARTICLE_LIST, "x [*ArticleList<3,10,5,11>*] y"}}) {
    const auto commands = RulesEngine::CommandEngine::ExtractCommands(page, pattern);
    ASSERT_EQ(commands.size(), 1u) << pattern;
    EXPECT_EQ(commands[0].CommandString, std::string_view(page).substr(2, std::string_view(page).size() - 4));
  }
  const auto match = Platform::Text::Regex(Platform::Text::TextUtil::ReplaceAll(P::ARTICLE_EXPRESSION, "{0}", "(?<n>.*?)"))
                         .Match("<h1>[*Article(Title)*]</h1>");
  EXPECT_EQ(match.Group("n").Value, "Title");
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Business
