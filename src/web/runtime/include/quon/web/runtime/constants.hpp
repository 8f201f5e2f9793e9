#pragma once

#include <string_view>

namespace Quon::Plenthor::Web::Business {

// Every literal the site runtime and the console share: cache-key prefixes,
// folder names, separators and query words. No behaviour.
struct Constants {
  static constexpr std::string_view DEFAULT_FILE_NAME = "index";
  static constexpr std::string_view DEFAULT_FILE_TYPE = "html";
  static constexpr std::string_view HTTPS = "https";
  static constexpr std::string_view HTTP = "http";
  static constexpr std::string_view DEFAULT_ENCODING = "utf-8";
  static constexpr std::string_view SLASH = "/";
  static constexpr std::string_view DOT = ".";
  static constexpr std::string_view QUESTION_MARK = "?";
  static constexpr std::string_view SEMICOLON = ";";
  static constexpr std::string_view HTML_SPACE = "&nbsp;";
  static constexpr std::string_view SEARCH_PAGE_START = "so_";
  static constexpr std::string_view SEARCH_PAGE_FOLDER = "Search";
  static constexpr std::string_view SEARCH_PAGE_WORD = "wd";
  static constexpr std::string_view SEARCH_CHILD_EXPRESSION_KEY_DELIMITER = ";";
  static constexpr std::string_view REDIRECT_URL = "go.aspx?url=";
  static constexpr std::string_view EMAIL_SIGN = "@";
  static constexpr std::string_view REFRESH_STATIC_QUERY = "refresh";
  static constexpr std::string_view EQUAL = "=";
  static constexpr std::string_view QUERY_AND_SIGN = "&";
  static constexpr std::string_view DYNAMIC_FOLDER = "quon_dynamic";
  static constexpr std::string_view LONG_FOLDER = "quon_long";
  static constexpr std::string_view URL_ITEM_NAME = "URL";
  static constexpr std::string_view DES_FILE_EXTENSION = ".des";
  static constexpr std::string_view SITE_URL_MEMCACHED_KEY = "SiteUrl_";
  static constexpr std::string_view SITE_CONTENT_MEMCACHED_KEY = "SiteContent_{0}_";
  static constexpr std::string_view CONTENT_TYPE_MEMCACHED_KEY_SUFFIX = "_ContentType";
  static constexpr std::string_view CONTENT_EXPIRE_MEMCACHED_KEY_SUFFIX = "_Expire";
  static constexpr std::string_view CONTENT_CHARSET_MEMCACHED_KEY_SUFFIX = "_Charset";
  static constexpr std::string_view ARTICLE_CONTENT_KEY = "Article_{0}_{1}";
  static constexpr std::string_view SITE_ONLY_PREFIX = "SiteOnly_";
  static constexpr std::string_view CACHE_OBJECT_CACHE_KEY = "_CacheObject_";
  // Memcached "SiteOnly_<id>_Generation": the token a web-cache clear of the
  // site leaves for the other servers of the installation.
  static constexpr std::string_view SITE_GENERATION_MEMCACHED_KEY_SUFFIX = "_Generation";
  static constexpr std::string_view REDIRECT_RULES_KEY = "RedirectRules";
  static constexpr std::string_view BILLBOARD_CACHE_KEY = "Billboard_";
  static constexpr std::string_view SEARCH_TEMPLATE_CACHE_KEY = "SearchTemplate_";
  static constexpr std::string_view LOGIN_USER_SESSION_KEY = "LoginUser_";
  static constexpr std::string_view NUMBER_EXPRESSION = "[0-9]*";
  static constexpr std::string_view ANY_CHARACTER_EXPRESSION = ".*?";
  static constexpr std::string_view VERTICAL_LINE = "|";
  static constexpr std::string_view SEARCH_CHILD_EXPRESSION_DELIMITER = "||";
};

}  // namespace Quon::Plenthor::Web::Business
