#include "quon/web/runtime/article_pages.hpp"

#include "quon/data/business/tables.hpp"
#include "quon/data/model/field_text.hpp"
#include "quon/platform/memcache/memcache_codec.hpp"
#include "quon/platform/text/regex.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/platform/web/http_error.hpp"
#include "quon/web/runtime/article_template_type.hpp"
#include "quon/web/runtime/configurations.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/page_commands.hpp"
#include "quon/web/runtime/replace_place_holder.hpp"
#include "quon/web/runtime/unaccessible_handler.hpp"

#include "selection.hpp"

#include <chrono>
#include <set>

namespace Quon::Plenthor::Web::Business {
namespace {

namespace Bll = DataAccess::Business;
using Platform::Text::Regex;
using Platform::Text::RegexOptions;
using Platform::Text::TextUtil;

[[noreturn]] void NotFound(std::string_view text) {
  throw Platform::Web::ErrorPageError(ArticlePages::NotFoundStatus, std::string(text));
}

void Answer(Platform::Web::Response& response, std::string_view page, std::optional<int> cacheExpireTime) {
  response.Clear();
  response.SetContentType("text/html");
  response.SetCharset(std::string(Constants::DEFAULT_ENCODING));
  if (cacheExpireTime) response.SetMaxAge(std::chrono::seconds(*cacheExpireTime));
  response.Write(page);
  response.End();
}

}  // namespace

ArticlePages::ArticlePages(Platform::Memcache::MemcacheClient& memcache) : memcache_(memcache) {}

void ArticlePages::Serve(const SiteRequest& request, Platform::Web::Response& response) const {
  const std::string pattern =
      TextUtil::ReplaceAll(TextUtil::ReplaceAll(Configurations::ArticleLinkExpression(), "{0}",
                                                "(?<" + std::string(ArticleIdGroup) + ">[0-9]*)"),
                           "{1}", "(?<" + std::string(TemplateIdGroup) + ">[0-9]*)");
  const auto matches = Regex::Cached(pattern, RegexOptions::IgnoreCase | RegexOptions::Singleline)
                           .Matches(UnaccessibleHandler::PageUrl(*request.Context));
  if (matches.empty()) NotFound(BadArticleAddressText);
  const std::optional<int> articleId = PageCommands::Integer(matches.back().Group(ArticleIdGroup).Value);
  if (!articleId) NotFound(BadArticleAddressText);
  const std::optional<int> templateId = PageCommands::Integer(matches.back().Group(TemplateIdGroup).Value);
  if (!templateId) NotFound(BadTemplateAddressText);

  const std::optional<int> cacheExpireTime = request.Setting->CacheExpireTime;
  const std::string key = PageKey(*articleId, *templateId);
  const std::string ownerKey = key + std::string(OwnerKeySuffix);
  const auto entries = memcache_.GetMany({ownerKey, key});
  if (entries[0]) {
    const std::optional<std::int64_t> owner = Platform::Memcache::MemcacheCodec::DecodeNumber(*entries[0]);
    if (owner && *owner != 0 && *owner != request.SiteId) NotFound(MissingArticleText);
    if (owner && entries[1]) return Answer(response, *entries[1], cacheExpireTime);
  }

  const auto article = Bll::Article{}.GetModel(*articleId);
  if (!article || !article->IsEnable || (article->SiteId != 0 && article->SiteId != request.SiteId)) {
    NotFound(MissingArticleText);
  }
  const auto articleTemplate = Bll::ArticleTemplate{}.GetModel(*templateId);
  if (!articleTemplate) NotFound(MissingTemplateText);
  if (articleTemplate->TemplateType != static_cast<int>(Entities::ArticleTemplateType::Content)) {
    NotFound(NotContentTemplateText);
  }
  Selection::ParameterArray parameters{Selection::Integer("ArticleId", *articleId)};
  const auto contents = Bll::ArticleContent{}.GetModelList("ArticleId = @ArticleId ORDER BY Id", parameters);

  std::string page = articleTemplate->Template.value_or("");
  for (const std::string& name : FieldNames(page)) {
    if (auto value = DataAccess::Model::GetFieldValue(*article, name)) page = TextUtil::ReplaceAll(page, FieldPlaceholder(name), *value);
  }
  if (!contents.empty()) {
    page = TextUtil::ReplaceAll(page, FieldPlaceholder(BodyField), contents.front().ContentValue.value_or(""));
  }

  if (cacheExpireTime && *cacheExpireTime > 0) {
    const std::chrono::seconds lifetime(*cacheExpireTime);
    if (memcache_.SetNumber(ownerKey, article->SiteId, lifetime)) memcache_.Set(key, page, lifetime);
  }
  Answer(response, page, cacheExpireTime);
}

std::vector<std::string> ArticlePages::FieldNames(std::string_view articleTemplate) {
  const std::string pattern = TextUtil::ReplaceAll(ReplacePlaceHolder::ARTICLE_EXPRESSION, "{0}", "(?<Name>.*?)");
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const auto& match : Regex::Cached(pattern).Matches(articleTemplate)) {
    std::string name = match.Group("Name").Value;
    if (TextUtil::Trim(name).empty() || !seen.insert(name).second) continue;
    names.push_back(std::move(name));
  }
  return names;
}

std::string ArticlePages::FieldPlaceholder(std::string_view name) {
  return TextUtil::ReplaceAll(ReplacePlaceHolder::ARTICLE, "{0}", name);
}

std::string ArticlePages::ArticleLink(std::int64_t articleId, std::int64_t templateId) {
  return TextUtil::ReplaceAll(TextUtil::ReplaceAll(Configurations::ArticleLinkExpression(), "{0}", std::to_string(articleId)),
                              "{1}", std::to_string(templateId));
}

std::string ArticlePages::PageKey(int articleId, int templateId) {
  return TextUtil::ReplaceAll(TextUtil::ReplaceAll(Constants::ARTICLE_CONTENT_KEY, "{0}", std::to_string(articleId)),
                              "{1}", std::to_string(templateId));
}

}  // namespace Quon::Plenthor::Web::Business
