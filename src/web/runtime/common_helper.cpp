#include "quon/web/runtime/common_helper.hpp"

#include "quon/common/log_util.hpp"
#include "quon/platform/cache/object_cache.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/rules/html_engine.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/current_site.hpp"
#include "selection.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <random>

namespace Quon::Plenthor::Web::Business::Utilities {
namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::string OwnDomain(const DataAccess::Model::Site& site) {
  const std::string child = site.SiteChildDomain.value_or("");
  const std::string root = site.SiteRootDomain.value_or("");
  return child.empty() ? root : child + "." + root;
}

}  // namespace

std::string CommonHelper::GetCurrentSiteUrlString(const Platform::Web::RequestContext& context) {
  return context.Scheme() + "://" + context.Host() + ":" + std::to_string(context.Port());
}

std::optional<DataAccess::Model::Site> CommonHelper::GetCurrentSiteFromDatabase(
    const Platform::Web::RequestContext& context) {
  Selection::ParameterArray parameters{Selection::Text("Protoco", context.Scheme()),
                                       Selection::Integer("Port", context.Port()),
                                       Selection::Text("Host", context.Host())};
  const auto candidates = DataAccess::Business::Site{}.GetModelList(
      "LOWER(SiteProtoco) = @Protoco AND SitePort = @Port AND (LOWER(SiteRootDomain) = @Host OR "
      "LOWER(SiteChildDomain) || '.' || LOWER(SiteRootDomain) = @Host) ORDER BY SiteId",
      parameters);
  for (const auto& site : candidates) {
    if (EqualsIgnoreCase(OwnDomain(site), context.Host())) return site;
  }
  return std::nullopt;
}

void CommonHelper::LogError(std::string_view message) { Common::Utilities::LogUtil::Log(LoggerName, message); }

void CommonHelper::ReplaceBasicHtmlTagUrl(std::string_view url, Platform::Html::HtmlDocument& document,
                                          const RulesEngine::SiteInfo& selfSite,
                                          const RulesEngine::SiteInfo& targetSite,
                                          const DataAccess::Model::SiteSetting& siteSetting) {
  using RulesEngine::HtmlEngine;
  HtmlEngine::ReplaceCSSUrl(url, document, selfSite, targetSite);
  HtmlEngine::ReplaceScriptUrl(url, document, selfSite, targetSite);
  HtmlEngine::ReplaceLinkUrl(url, document, selfSite, targetSite, siteSetting.StaticExtension.value_or(""));
  if (siteSetting.CollectImage) {
    HtmlEngine::ReplaceImageUrl(url, document, selfSite, targetSite);
    return;
  }
  // Images stay on the target: resolve them against the page's address there,
  // not against its address on this site, or they would point back here.
  std::string rawUrl;
  try {
    rawUrl = RulesEngine::UrlParser::ConvertToRawUrl(url, selfSite, targetSite, "");
  } catch (const std::exception&) {
    return;  // a page address that does not map leaves the images alone
  }
  HtmlEngine::ConvertImageUrlToAbsolute(rawUrl, document);
}

std::string CommonHelper::ReplaceBasicHtmlTagUrl(std::string_view url, std::string_view content,
                                                 const RulesEngine::SiteInfo& selfSite,
                                                 const RulesEngine::SiteInfo& targetSite,
                                                 const DataAccess::Model::SiteSetting& siteSetting) {
  Platform::Html::HtmlDocument document = Platform::Html::HtmlDocument::Parse(std::string(content));
  ReplaceBasicHtmlTagUrl(url, document, selfSite, targetSite, siteSetting);
  return RulesEngine::HtmlEngine::GetContentFromHtmlDocument(document);
}

void CommonHelper::ClearWebCache(Platform::Web::RequestContext& context, bool siteOnly) {
  auto& cache = Platform::Cache::ObjectCache::Instance();
  if (!siteOnly) {
    for (const std::string& key : cache.Keys()) cache.Remove(key);
    return;
  }
  const std::string own = std::string(Constants::SITE_ONLY_PREFIX) + std::to_string(CurrentSite::SiteId(context));
  for (const std::string& key : cache.Keys()) {
    if (!key.starts_with(Constants::SITE_ONLY_PREFIX) || key.starts_with(own)) cache.Remove(key);
  }
}

std::map<std::string, std::string> CommonHelper::GetQueryStringCollection(std::string_view url) {
  std::map<std::string, std::string> pairs;
  if (!Platform::Uri::Uri::TryParse(url)) return pairs;
  const std::size_t question = url.find('?');
  if (question == std::string_view::npos) return pairs;
  std::string_view rest = url.substr(question + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (piece.empty()) continue;
    const std::size_t equal = piece.find('=');
    if (equal == std::string_view::npos || piece.find('=', equal + 1) != std::string_view::npos) continue;
    if (!pairs.emplace(std::string(piece.substr(0, equal)), std::string(piece.substr(equal + 1))).second) break;
  }
  return pairs;
}

std::optional<Network::HttpProxy> CommonHelper::GetSiteProxy(Platform::Web::RequestContext& context) {
  const auto cacheObject = CurrentSite::CacheObject(context);
  const auto setting = cacheObject->SiteSetting();
  if (setting == nullptr || !setting->UseProxy) return std::nullopt;
  const auto proxies = cacheObject->Proxies();
  if (proxies->empty()) return std::nullopt;
  std::size_t index = 0;
  if (proxies->size() > 1) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::mt19937 generator(static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000));
    index = std::uniform_int_distribution<std::size_t>(0, proxies->size() - 1)(generator);
  }
  const auto& stored = (*proxies)[index];
  Network::HttpProxy proxy;
  proxy.Address = stored.Address.value_or("");
  const std::string domain = stored.Domain.value_or("");
  const std::string user = stored.UserName.value_or("");
  const std::string password = stored.Password.value_or("");
  if (!domain.empty() && !user.empty() && !password.empty()) {
    proxy.Domain = domain;
    proxy.UserName = user;
    proxy.Password = password;
  }
  return proxy;
}

}  // namespace Quon::Plenthor::Web::Business::Utilities
