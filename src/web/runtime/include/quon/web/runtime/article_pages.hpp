#pragma once

#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/platform/web/response.hpp"
#include "quon/web/runtime/site_request.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::Web::Business {

// Article pages: an address that matches ArticleLinkExpression (the article
// id for "{0}", the content template id for "{1}") is answered with the
// article laid out by that content template, and the page is kept in
// memcached.
//
// The ids are read from the page URL (UnaccessibleHandler::PageUrl) by
// ArticleLinkExpression with "{0}" as the group (?<ArticleId>[0-9]*) and "{1}"
// as (?<TemplateId>[0-9]*), ignoring case, single-line, the last match; each
// must be an int32 (leading zeros allowed: "007" is 7). The page is kept under
// "Article_<a>_<t>" (Constants::ARTICLE_CONTENT_KEY with the ids in decimal)
// and its owner, the article's SiteId, under that key + OwnerKeySuffix,
// stored first; both for the profile's CacheExpireTime seconds, and nothing
// is kept when that is absent, 0 or negative. A kept page is served when both
// entries come back from one multi-get and the owner is the request's site or
// 0 (shared); a page owned by another site is answered as a missing article
// without a database read, and the article is served from memcached (even
// disabled or deleted since) while its entries live.
//
// Building: the article (enabled, SiteId the request's site or 0) and the
// template (TemplateType Content) by id; the template's text with each
// ARTICLE placeholder naming a stored field of Article exactly (case
// included) replaced by the field's text (Model::FieldText; an absent value
// keeps the placeholder), then BodyField by the ContentValue of the article's
// content record with the lowest Id (none: the placeholder stays). Nothing
// else (site placeholders, head or body code, commands) is applied.
//
// The answer: "text/html", charset "utf-8", max-age CacheExpireTime when the
// profile has one. The five failures throw Platform::Web::ErrorPageError with
// NotFoundStatus and their fixed text; database errors reach the road as
// they are (its fixed 500). Thread-safe: shares only memcached.
class ArticlePages {
 public:
  static constexpr std::string_view LinkField = "Link";  // list templates: the article's address
  static constexpr std::string_view BodyField = "Body";  // content templates: the article's body
  static constexpr std::string_view ArticleIdGroup = "ArticleId";
  static constexpr std::string_view TemplateIdGroup = "TemplateId";
  static constexpr std::string_view OwnerKeySuffix = "_SiteId";
  static constexpr int NotFoundStatus = 404;
  static constexpr std::string_view BadArticleAddressText = "The article address is not valid.";
  static constexpr std::string_view BadTemplateAddressText = "The template address is not valid.";
  static constexpr std::string_view MissingArticleText = "The article does not exist.";
  static constexpr std::string_view MissingTemplateText = "The article template does not exist.";
  static constexpr std::string_view NotContentTemplateText = "The article template is not a content template.";

  // Keeps `memcache` (which outlives it).
  explicit ArticlePages(Platform::Memcache::MemcacheClient& memcache);

  // Answers the article address of `request` (see above).
  void Serve(const SiteRequest& request, Platform::Web::Response& response) const;

  // The field names of the ARTICLE placeholders in `articleTemplate`, in
  // order, each once; blank names are left out.
  static std::vector<std::string> FieldNames(std::string_view articleTemplate);
  // ARTICLE with `name` in place of "{0}".
  static std::string FieldPlaceholder(std::string_view name);
  // An article's address: ArticleLinkExpression with "{0}" and "{1}" (only
  // those) replaced by the two ids in decimal.
  static std::string ArticleLink(std::int64_t articleId, std::int64_t templateId);
  // The memcached key of a kept article page.
  static std::string PageKey(int articleId, int templateId);

 private:
  Platform::Memcache::MemcacheClient& memcache_;
};

}  // namespace Quon::Plenthor::Web::Business
