#include "quon/web/runtime/unaccessible_handler.hpp"

#include "quon/platform/core/ascii.hpp"
#include "quon/platform/text/regex.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/configurations.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/page_store.hpp"
#include "quon/web/runtime/replace_place_holder.hpp"
#include "quon/web/runtime/site_resolver.hpp"

#include <algorithm>
#include <stdexcept>

// The mirror handler's published address and page-type operations, and its
// forwarders to the page store: plain functions of their arguments, apart
// from the road itself (unaccessible_handler.cpp).
namespace Quon::Plenthor::Web::Business {
namespace {

using Platform::Ascii::EqualsIgnoreCase;
using Platform::Text::TextUtil;

}  // namespace

std::string UnaccessibleHandler::PlaceholderUrl(const Platform::Uri::Uri& url) {
  return EscapeOutsideUriSet(url.Text(), "'\"<>\\");
}

std::string UnaccessibleHandler::ReplacePlaceholders(std::string text, const RulesEngine::SiteInfo& selfSite,
                                                     const RulesEngine::SiteInfo& targetSite,
                                                     const Platform::Uri::Uri& pageUrl,
                                                     const Platform::Uri::Uri& targetUrl) {
  text = TextUtil::ReplaceAll(std::move(text), ReplacePlaceHolder::SITE_DOMAIN, SiteResolver::HostNameOf(selfSite));
  text = TextUtil::ReplaceAll(std::move(text), ReplacePlaceHolder::SITE_URL, selfSite.UrlString());
  text = TextUtil::ReplaceAll(std::move(text), ReplacePlaceHolder::TARGET_SITE_URL, targetSite.UrlString());
  text = TextUtil::ReplaceAll(std::move(text), ReplacePlaceHolder::CURRENT_URL, PlaceholderUrl(pageUrl));
  return TextUtil::ReplaceAll(std::move(text), ReplacePlaceHolder::RAW_URL, PlaceholderUrl(targetUrl));
}

std::string UnaccessibleHandler::EscapeOutsideUriSet(std::string_view text, std::string_view alsoEscaped) {
  static constexpr std::string_view kUriSet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=%";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    if (kUriSet.find(c) != std::string_view::npos && alsoEscaped.find(c) == std::string_view::npos) {
      escaped += c;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    escaped += '%';
    escaped += kHex[byte >> 4];
    escaped += kHex[byte & 0x0F];
  }
  return escaped;
}

bool UnaccessibleHandler::IsNonStaticUrl(const std::vector<DataAccess::Model::NonStaticUrl>& nonStaticUrls,
                                         const Platform::Uri::Uri& targetUrl) {
  return std::ranges::any_of(nonStaticUrls, [&](const DataAccess::Model::NonStaticUrl& entry) {
    const auto url = Platform::Uri::Uri::TryParse(entry.Url.value_or(""));
    return url && url->EquivalentTo(targetUrl);
  });
}

bool UnaccessibleHandler::IsStaticType(const std::vector<DataAccess::Model::StaticType>& staticTypes,
                                       std::string_view contentType) {
  return std::ranges::any_of(staticTypes, [&](const DataAccess::Model::StaticType& entry) {
    return entry.TypeIdentity && *entry.TypeIdentity == contentType;
  });
}

std::string UnaccessibleHandler::DecodeSearchWord(const Platform::Uri::Uri& pageUrl) {
  const std::string pathAndQuery = pageUrl.PathAndQuery();
  const std::string encoded = pathAndQuery.substr(1 + Constants::SEARCH_PAGE_START.size());
  return RulesEngine::UrlParser::DecryptString(encoded.substr(0, encoded.find('.')));
}

bool UnaccessibleHandler::IsArticleUrl(std::string_view pageUrl) {
  const std::string expression = Configurations::ArticleLinkExpression();
  if (expression.empty()) {
    Utilities::CommonHelper::LogError("ArticleLinkExpression is empty: article addresses cannot be told apart");
    throw std::runtime_error("ArticleLinkExpression is not configured");
  }
  const std::string pattern =
      TextUtil::ReplaceAll(TextUtil::ReplaceAll(expression, "{0}", Constants::NUMBER_EXPRESSION), "{1}", Constants::NUMBER_EXPRESSION);
  return Platform::Text::Regex::Cached(pattern).IsMatch(pageUrl);
}

bool UnaccessibleHandler::SetContentTypeByExtension(std::string_view pageUrl, Platform::Web::Response& response) {
  if (RulesEngine::UrlParser::IsCSSType(pageUrl)) {
    response.SetContentType(std::string(CssContentType));
    return true;
  }
  if (RulesEngine::UrlParser::IsJSType(pageUrl)) {
    response.SetContentType(std::string(JavascriptContentType));
    return true;
  }
  return false;
}

std::vector<std::string> UnaccessibleHandler::SplitForbiddenFileTypes(std::string_view forbiddenFileType) {
  std::vector<std::string> types;
  std::size_t start = 0;
  while (start < forbiddenFileType.size()) {
    const std::size_t end = std::min(forbiddenFileType.find_first_of(ForbiddenFileTypeSeparators, start),
                                     forbiddenFileType.size());
    if (end > start) types.emplace_back(forbiddenFileType.substr(start, end - start));
    start = end + 1;
  }
  return types;
}

bool UnaccessibleHandler::IsForbiddenFileType(std::string_view targetUrl, std::string_view forbiddenFileType) {
  const std::string extension = RulesEngine::UrlParser::GetExtensionName(targetUrl);
  if (extension.empty()) return false;
  return std::ranges::any_of(SplitForbiddenFileTypes(forbiddenFileType),
                             [&](const std::string& type) { return EqualsIgnoreCase(type, extension); });
}

std::string UnaccessibleHandler::GetTargetUrl(std::string_view pageUrl, const RulesEngine::SiteInfo& selfSite,
                                              const RulesEngine::SiteInfo& targetSite, int workMode,
                                              std::string_view fileType) {
  if (workMode == 0 || workMode == 2) {
    return RulesEngine::UrlParser::ConvertToRawUrl(pageUrl, selfSite, targetSite, fileType);
  }
  if (workMode != 1) return {};
  const auto page = Platform::Uri::Uri::TryParse(pageUrl);
  if (!page) return {};
  std::string host = page->Host();
  int port = page->Port();
  // On the site's own host the page lies on the target's host and port.
  if (EqualsIgnoreCase(host, SiteResolver::HostNameOf(selfSite))) {
    host = SiteResolver::HostNameOf(targetSite);
    port = targetSite.Port;
  }
  const bool defaultPort = (page->Scheme() == "https" && port == 443) || (page->Scheme() == "http" && port == 80);
  return page->Scheme() + "://" + host + (defaultPort || port <= 0 ? "" : ":" + std::to_string(port)) +
         page->PathAndQuery();
}

std::string UnaccessibleHandler::ContentCacheKey(std::int64_t siteId, const Platform::Uri::Uri& pageUrl) {
  return PageStore::ContentCacheKey(siteId, pageUrl);
}

bool UnaccessibleHandler::ServeFromMemcached(Platform::Memcache::MemcacheClient& memcache, const std::string& key,
                                             std::optional<std::int64_t> cacheExpireTime,
                                             std::chrono::system_clock::time_point now,
                                             Platform::Web::Response& response) {
  return PageStore::ServeFromMemcached(memcache, key, cacheExpireTime, now, response);
}

bool UnaccessibleHandler::StoreInMemcached(Platform::Memcache::MemcacheClient& memcache, const std::string& key,
                                           const FetchedPage& page, std::optional<std::int64_t> cacheExpireTime,
                                           std::chrono::seconds lifetime, std::chrono::system_clock::time_point now) {
  return PageStore::StoreInMemcached(memcache, key, page, cacheExpireTime, lifetime, now);
}

std::string UnaccessibleHandler::StaticFileContentType(const std::string& fileName) {
  return PageStore::StaticFileContentType(fileName);
}

bool UnaccessibleHandler::ServeFromStaticFile(std::string_view pageUrl, std::string_view fileType,
                                              Platform::Web::Response& response) {
  return PageStore::ServeFromStaticFile(pageUrl, fileType, response);
}

bool UnaccessibleHandler::WriteStaticFile(std::string_view pageUrl, std::string_view body,
                                          const RulesEngine::SiteInfo& /*selfSite*/, std::string_view fileType,
                                          std::string_view contentType) {
  return PageStore::WriteStaticFile(pageUrl, body, fileType, contentType);
}

}  // namespace Quon::Plenthor::Web::Business
