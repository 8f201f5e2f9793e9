#include "quon/web/runtime/constants.hpp"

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

}  // namespace
}  // namespace Quon::Plenthor::Web::Business
