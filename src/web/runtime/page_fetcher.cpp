#include "quon/web/runtime/page_fetcher.hpp"

#include "quon/platform/core/ascii.hpp"
#include "quon/constant/html_content.hpp"
#include "quon/network/http.hpp"
#include "quon/network/http_exception.hpp"
#include "quon/platform/html/html_document.hpp"
#include "quon/platform/text/encoding.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/rules/html_engine.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/configurations.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/page_pipeline.hpp"
#include "quon/web/runtime/unaccessible_handler.hpp"

#include <algorithm>
#include <cctype>
#include <map>

namespace Quon::Plenthor::Web::Business {
namespace {

using Platform::Ascii::EqualsIgnoreCase;

using Platform::Text::TextUtil;

// The page of a failed fetch or rewrite: its status and fixed text.
FetchedPage FailedPage(int status, std::string_view text) {
  FetchedPage page;
  page.Status = status;
  page.Body = std::string(text);
  return page;
}

// The visitor's referrer as the target should see it: only a referrer on the
// site's own origin is passed on, mapped to the target the way pages are.
std::optional<std::string> MappedReferrer(const Platform::Web::RequestContext& context,
                                          const RulesEngine::SiteInfo& selfSite,
                                          const RulesEngine::SiteInfo& targetSite, int workMode,
                                          std::string_view fileType) {
  const auto referrer = context.Header("Referer");
  if (!referrer) return std::nullopt;
  const auto parsed = Platform::Uri::Uri::TryParse(*referrer);
  const auto self = Platform::Uri::Uri::TryParse(selfSite.UrlString());
  if (!parsed || !self || !EqualsIgnoreCase(parsed->Host(), self->Host()) ||
      !EqualsIgnoreCase(parsed->Scheme(), self->Scheme()) || parsed->Port() != self->Port()) {
    return std::nullopt;
  }
  std::string mapped;
  if (workMode == 0 || workMode == 2) {
    try {
      mapped = RulesEngine::UrlParser::ConvertToRawUrl(*referrer, selfSite, targetSite, fileType);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  } else {
    mapped = targetSite.UrlString() + parsed->PathAndQuery();
  }
  return UnaccessibleHandler::EscapeOutsideUriSet(mapped, {});
}

// The encoding a fetched text is read with when neither the response nor the
// page names one: the first enabled domain setting for the target URL's
// domain, else the profile's.
std::string DefaultEncoding(const Entities::CacheObject& cacheObject, const std::string& targetUrl,
                            const RulesEngine::SiteInfo& targetSite) {
  for (const auto& entry : *cacheObject.DomainSettings()) {
    if (!entry.IsEnable) continue;
    try {
      if (RulesEngine::UrlParser::IsSameDomain(targetUrl, entry.Domain.value_or(""))) return entry.Charset.value_or("");
    } catch (const std::exception&) {
      // a domain that does not parse names no page
    }
  }
  return targetSite.Encoding;
}

}  // namespace

PageFetcher::PageFetcher(const PageExtensions& extensions, Network::CookieContainer& cookies)
    : extensions_(extensions), cookies_(cookies) {}

FetchedPage PageFetcher::Failed(int status, std::string_view text) { return FailedPage(status, text); }

std::optional<std::string> PageFetcher::TargetRedirect(const SiteRequest& request, std::string_view location) {
  try {
    const Platform::Uri::Uri next = Platform::Uri::Uri::Resolve(Platform::Uri::Uri::Parse(request.TargetUrl), location);
    const std::string absolute = next.AbsoluteUri();
    if (!RulesEngine::UrlParser::IsMirroredUrl(absolute, request.Target, request.Setting->SupportPandomain)) {
      return std::nullopt;
    }
    if (request.WorkMode == 0 || request.WorkMode == 2) {
      return RulesEngine::UrlParser::ConvertToSiteUrl(absolute, request.Self, request.Target, request.FileType);
    }
    return request.Self.UrlString() + next.PathAndQuery();
  } catch (const std::exception&) {
    return std::nullopt;  // a Location that is no address names no page
  }
}

FetchedPage PageFetcher::FetchAndRewrite(const SiteRequest& request) const {
  using Network::HttpResponseType;
  using RulesEngine::HtmlEngine;
  const DataAccess::Model::SiteSetting& siteSetting = *request.Setting;
  const RulesEngine::SiteInfo& selfSite = request.Self;
  const RulesEngine::SiteInfo& targetSite = request.Target;
  const std::string& targetUrl = request.TargetUrl;
  const auto& cacheObject = request.Cache;
  const int workMode = request.WorkMode;

  Network::HttpHeader header;
  header.Referer = targetSite.UrlString();
  const std::string cookie = siteSetting.CookieString.value_or("");
  if (siteSetting.SynchronizeIECookie && !cookie.empty()) {
    header.Headers = std::map<std::string, std::string>{{"Cookie", cookie}};
  }
  if (auto referrer = MappedReferrer(*request.Context, selfSite, targetSite, workMode, request.FileType)) {
    header.Referer = std::move(*referrer);
  }
  const bool pandomain = siteSetting.SupportPandomain;
  const auto allowHost = [&targetSite, pandomain](const std::string& url) {
    return RulesEngine::UrlParser::IsMirroredUrl(url, targetSite, pandomain);
  };
  Network::CookieContainer* cookies = siteSetting.SynchronizeIECookie ? nullptr : &cookies_;
  Network::HttpResponse httpResponse;
  std::string bytes;
  try {
    bytes = Network::Http::GetBytes(targetUrl, request.Proxy, cookies, httpResponse, header, allowHost);
  } catch (const Network::HttpException& failure) {
    Utilities::CommonHelper::LogError(std::string("the target did not deliver a page: ") + failure.what());
    const bool gone = failure.Kind() == Network::HttpErrorKind::Status &&
                      (failure.Status() == 404 || failure.Status() == 410);
    return FailedPage(gone ? 404 : 502, gone ? UnaccessibleHandler::NotFoundText : UnaccessibleHandler::BadGatewayText);
  }
  // Only a 2xx with content is a page; a redirect goes to the visitor as the
  // site's own address, anything else (204, 304, a redirect without a
  // mirrored Location) is no page at all.
  const int status = httpResponse.StatusCode;
  if (status >= 300 && status < 400 && status != 304 && httpResponse.Location) {
    if (auto mapped = TargetRedirect(request, *httpResponse.Location)) {
      FetchedPage redirect;
      redirect.Status = 302;
      redirect.TargetStatus = status;
      redirect.Location = std::move(*mapped);
      return redirect;
    }
  }
  if (status < 200 || status >= 300 || status == 204) {
    Utilities::CommonHelper::LogError("the target answered " + std::to_string(status) + " for " + targetUrl +
                                      ", which is no page");
    return FailedPage(502, UnaccessibleHandler::BadGatewayText);
  }

  FetchedPage page;
  page.TargetStatus = status;
  page.FetchedBytes = bytes.size();
  page.ContentType = httpResponse.ContentType;
  const HttpResponseType kind = httpResponse.ResponseType();
  if (kind == HttpResponseType::Binary) {
    page.Body = std::move(bytes);
    return page;
  }
  // Rewriting takes many times a page's size in memory: a page past the
  // limit is refused before it is decoded.
  if (const std::uint64_t limit = Configurations::RewriteMaxBytes(); bytes.size() > limit) {
    Utilities::CommonHelper::LogError("the page " + targetUrl + " has " + std::to_string(bytes.size()) +
                                      " bytes, over RewriteMaxBytes (" + std::to_string(limit) + "): not mirrored");
    return FailedPage(502, TooLargeText);
  }

  std::string text =
      Network::Http::GetString(bytes, DefaultEncoding(*cacheObject, targetUrl, targetSite), httpResponse);
  bytes = {};
  page.Charset = httpResponse.CharacterSet.empty() ? std::string(Constants::DEFAULT_ENCODING) : httpResponse.CharacterSet;
  text = PagePipeline(extensions_).Run(request, kind, std::move(text), page.Charset).Text;
  page.Body = Platform::Text::Encoding::FindOrUtf8(page.Charset).Encode(text);
  return page;
}

}  // namespace Quon::Plenthor::Web::Business
