#include "quon/web/runtime/unaccessible_handler.hpp"

#include "quon/constant/html_content.hpp"
#include "quon/platform/core/ascii.hpp"
#include "quon/platform/text/regex.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/platform/web/http_error.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/configurations.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/current_site.hpp"
#include "quon/web/runtime/page_fetcher.hpp"
#include "quon/web/runtime/replace_place_holder.hpp"
#include "quon/web/runtime/runtime.hpp"

#include <malloc.h>

#include <algorithm>
#include <any>
#include <cctype>
#include <stdexcept>

namespace Quon::Plenthor::Web::Business {
namespace {

using Platform::Ascii::EqualsIgnoreCase;

using Platform::Text::TextUtil;

// Fetched pages from this size on leave enough freed memory behind their
// rewrite to hand back to the system at once.
constexpr std::size_t kTrimAfterBytes = std::size_t{1} << 20;

// Returns the allocator's free memory to the system: a burst of large
// rewrites would otherwise stay in the process's resident size.
void ReturnFreedMemory() { ::malloc_trim(0); }

}  // namespace

UnaccessibleHandler::UnaccessibleHandler(Runtime& runtime) : runtime_(runtime) {}

UnaccessibleHandler::UnaccessibleHandler() : runtime_(Runtime::Current()) {}

std::string UnaccessibleHandler::StatisticsCode(const DataAccess::Model::Site& site) {
  const std::string credentials = site.CNZZCredentials.value_or("");
  const std::size_t separator = credentials.find(CredentialsSeparator);
  if (!credentials.empty() && separator != std::string::npos &&
      credentials.find(CredentialsSeparator, separator + 1) == std::string::npos) {
    return TextUtil::ReplaceAll(Constant::HtmlContent::STATISTICS_CODE_CNZZ(), "{0}", credentials.substr(0, separator));
  }
  return Constant::HtmlContent::STATISTICS_CODE();
}

std::string UnaccessibleHandler::PageUrl(const Platform::Web::RequestContext& context) {
  const auto& items = context.Items();
  if (const auto it = items.find(Constants::URL_ITEM_NAME); it != items.end()) {
    if (const auto* text = std::any_cast<std::string>(&it->second)) return *text;
    if (const auto* view = std::any_cast<std::string_view>(&it->second)) return std::string(*view);
    if (const auto* chars = std::any_cast<const char*>(&it->second)) return *chars;
  }
  const std::string& target = context.RawTarget();
  const std::size_t semicolon = target.find(Constants::SEMICOLON);
  return semicolon == std::string::npos ? target : target.substr(semicolon + 1);
}

void UnaccessibleHandler::ProcessRequest(Platform::Web::RequestContext& context,
                                         Platform::Web::Response& response) const {
  const std::string pageUrl = PageUrl(context);
  try {
    Road(pageUrl, context, response);
  } catch (const Platform::Web::HttpError&) {
    // answers of the platform's own (no site for the address, a bad request)
    // and a page's own failure for the error page (ErrorPageError: an article
    // that does not exist)
    throw;
  } catch (const std::exception& failure) {
    Utilities::CommonHelper::LogError("the page " + pageUrl + " cannot be served: " + failure.what());
    Answer(response, 500, ServerErrorText);
  }
}

void UnaccessibleHandler::Road(const std::string& pageUrl, Platform::Web::RequestContext& context,
                               Platform::Web::Response& response) const {
  {
    // Held for the loop: the web cache may drop or replace its copy meanwhile.
    const auto rules = runtime_.Sites().RedirectRules();
    if (ApplyRedirectRules(*rules, pageUrl, response)) return;
  }
  const auto page = Platform::Uri::Uri::TryParse(pageUrl);
  std::optional<PageEntries> readAhead = page ? ReadSiteAndPage(*page, context) : std::nullopt;
  const std::int64_t siteId = readAhead ? readAhead->SiteId : runtime_.Sites().SiteId(context);
  const auto cacheObject = runtime_.Sites().CacheObjectOf(siteId);
  if (!cacheObject->Site()->SiteStatus) {
    Answer(response, 200, SiteClosedText);
    return;
  }
  const RulesEngine::SiteInfo self = SiteResolver::SelfSiteOf(*cacheObject);
  if (!page) throw std::runtime_error("the page URL does not parse");
  if (!EqualsIgnoreCase(page->Host(), SiteResolver::HostNameOf(self))) {
    response.Clear();
    response.SetStatus(301);
    response.SetLocation(self.UrlString());
    response.End();
    return;
  }
  const auto siteSetting = cacheObject->SiteSetting();
  if (siteSetting == nullptr) throw std::runtime_error("the site has no active profile");

  SiteRequest request{
      .SiteId = siteId,
      .Cache = cacheObject,
      .Setting = siteSetting,
      .Self = self,
      .Target = SiteResolver::TargetSiteOf(*cacheObject),
      .Page = *page,
      // Entries read ahead were read under the request's own site id.
      .ContentCacheKey = readAhead ? readAhead->Key : PageStore::ContentCacheKey(siteId, *page),
      .WorkMode = siteSetting->WorkMode,
      .FileType = siteSetting->StaticExtension.value_or(""),
      .Refresh = context.Items().contains(Constants::REFRESH_STATIC_QUERY),
      .TargetUrl = {},
      .TargetUri = std::nullopt,
      .Proxy = std::nullopt,
      .Context = &context,
  };

  const std::string pathAndQuery = page->PathAndQuery();
  const std::string searchStart = "/" + std::string(Constants::SEARCH_PAGE_START);
  if (pathAndQuery.find('.') != std::string::npos && pathAndQuery.size() >= searchStart.size() &&
      EqualsIgnoreCase(std::string_view(pathAndQuery).substr(0, searchStart.size()), searchStart)) {
    runtime_.Extensions().ServeSearch(request, response, DecodeSearchWord(*page));
    return;
  }
  if (IsArticleUrl(pageUrl)) {
    runtime_.Extensions().ServeArticle(request, response);
    return;
  }
  ServePage(request, response, std::move(readAhead));
}

// A page request of an address seen before reads the address's site entry
// and the page's entries under the id it had then in one round trip. The
// entries are used only when the site entry still names that id (which the
// request then has as its site id): each request sees what memcached holds now.
std::optional<UnaccessibleHandler::PageEntries> UnaccessibleHandler::ReadSiteAndPage(
    const Platform::Uri::Uri& page, Platform::Web::RequestContext& context) const {
  if (context.Items().contains(Constants::REFRESH_STATIC_QUERY)) return std::nullopt;
  const std::optional<std::int64_t> guess = runtime_.Sites().LastSiteId(context);
  if (!guess) return std::nullopt;
  PageEntries entries;
  entries.Key = PageStore::ContentCacheKey(*guess, page);
  auto found = runtime_.Sites().SiteIdAlong(context, PageStore::EntryKeys(entries.Key));
  if (!found || found->SiteId != *guess) return std::nullopt;
  entries.SiteId = found->SiteId;
  entries.Values = std::move(found->Companions);
  return entries;
}

void UnaccessibleHandler::ServePage(SiteRequest& request, Platform::Web::Response& response,
                                    std::optional<PageEntries> readAhead) const {
  const DataAccess::Model::SiteSetting& siteSetting = *request.Setting;
  std::optional<std::vector<std::optional<std::string>>> entries;
  if (readAhead) entries = std::move(readAhead->Values);
  if (runtime_.Pages().Serve(request, std::move(entries), response)) return;

  const std::string pageUrl = request.Page.AbsoluteUri();
  const int workMode = request.WorkMode;
  request.TargetUrl = GetTargetUrl(pageUrl, request.Self, request.Target, workMode, request.FileType);
  if (request.TargetUrl.empty()) {
    throw std::runtime_error("the page has no target address in work mode " + std::to_string(workMode));
  }
  request.TargetUri = Platform::Uri::Uri::Parse(request.TargetUrl);
  bool mirrored = true;
  if (workMode == 0 || workMode == 2) {
    const auto targetEnd = Platform::Uri::Uri::Parse(request.Target.UrlString());
    if (!EqualsIgnoreCase(request.TargetUri->Host(), targetEnd.Host()) ||
        !EqualsIgnoreCase(request.TargetUri->Scheme(), targetEnd.Scheme())) {
      mirrored = siteSetting.SupportPandomain;
    }
  }
  // Only the target's own hosts and ports are ever fetched.
  mirrored = mirrored && RulesEngine::UrlParser::IsMirroredUrl(request.TargetUrl, request.Target,
                                                               siteSetting.SupportPandomain);
  const bool sendAway = !mirrored || IsForbiddenFileType(request.TargetUrl, siteSetting.ForbiddenFileType.value_or("")) ||
                        (workMode == 1 && !siteSetting.CollectImage && RulesEngine::UrlParser::IsImageType(pageUrl));
  if (sendAway) {
    response.Clear();
    response.SetStatus(302);
    response.SetLocation(request.TargetUrl);
    response.End();
    return;
  }
  RequestUrlContent(request, response);
}

FetchedPage UnaccessibleHandler::FetchAndKeep(SiteRequest& request) const {
  try {
    request.Proxy = Utilities::CommonHelper::GetSiteProxy(*request.Cache);
    FetchedPage fetched = runtime_.Fetcher().FetchAndRewrite(request);
    if (fetched.Status == 200 && fetched.TargetStatus == 200) runtime_.Pages().Keep(request, fetched);
    if (fetched.FetchedBytes >= kTrimAfterBytes) ReturnFreedMemory();
    return fetched;
  } catch (const std::exception& failure) {
    Utilities::CommonHelper::LogError("the page " + request.Page.Text() + " cannot be served: " + failure.what());
    return PageFetcher::Failed(500, ServerErrorText);
  }
}

void UnaccessibleHandler::AnswerFetched(const SiteRequest& request, const FetchedPage& page,
                                        Platform::Web::Response& response) const {
  if (page.Status == 302) {
    response.Clear();
    response.SetStatus(302);
    response.SetLocation(page.Location);
    response.End();
    return;
  }
  if (page.Status != 200) {
    Answer(response, page.Status, page.Body);
    return;
  }
  response.Clear();
  if (!request.Refresh) {
    if (!page.ContentType.empty()) response.SetContentType(page.ContentType);
    if (!page.Charset.empty()) response.SetCharset(page.Charset);
    // A page that is never kept is fetched anew each time: no browser may keep it either.
    const bool nonStatic = IsNonStaticUrl(*request.Cache->NonStaticUrls(), *request.TargetUri);
    if (request.Setting->CacheExpireTime && !nonStatic) {
      response.SetMaxAge(std::chrono::seconds(*request.Setting->CacheExpireTime));
    }
    response.Write(page.Body);
  }
  response.End();
}

void UnaccessibleHandler::RequestUrlContent(SiteRequest& request, Platform::Web::Response& response) const {
  const auto patience = std::chrono::duration_cast<std::chrono::milliseconds>(runtime_.Http().TotalTimeout) +
                        SharedFetch::RewriteAllowance;
  const auto failed = [] { return PageFetcher::Failed(500, ServerErrorText); };
  const auto late = [text = request.Page.Text()] {
    Utilities::CommonHelper::LogError("the shared fetch of " + text + " did not finish in time");
    return PageFetcher::Failed(502, BadGatewayText);
  };
  // While memcached cannot keep pages, one fetch a second per page serves them all.
  const auto linger = runtime_.Memcache().Degraded() ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(0);

  // A request the server lets wait without its worker: the fetch and the
  // rewrite run on the fetch pool, and the answer is written when the
  // shared run publishes its page.
  Platform::Web::RequestContext::Resume resume = request.Context != nullptr ? request.Context->Suspend() : nullptr;
  if (resume) {
    auto held = std::make_shared<SiteRequest>(request);
    runtime_.Fetches().Start(
        request.ContentCacheKey, [this, held] { return FetchAndKeep(*held); }, runtime_.FetchPool(), patience, failed,
        late, linger, [this, held, &response, resume = std::move(resume)](SharedFetch::Page page) {
          try {
            AnswerFetched(*held, *page, response);
          } catch (const std::exception& failure) {
            Utilities::CommonHelper::LogError("the page " + held->Page.Text() + " cannot be served: " + failure.what());
            if (!response.Ended()) Answer(response, 500, ServerErrorText);
          }
          resume();
        });
    return;
  }
  const auto page = runtime_.Fetches().Run(
      request.ContentCacheKey, [&] { return FetchAndKeep(request); }, patience, failed, late, linger);
  AnswerFetched(request, *page, response);
}

void UnaccessibleHandler::Answer(Platform::Web::Response& response, int status, std::string_view text) {
  response.AnswerText(status, text);
}

bool UnaccessibleHandler::ApplyRedirectRules(const std::string& pageUrl, Platform::Web::Response& response) {
  // Held for the loop: the web cache may drop or replace its copy meanwhile.
  const auto rules = CurrentSite::RedirectRules();
  return ApplyRedirectRules(*rules, pageUrl, response);
}

bool UnaccessibleHandler::ApplyRedirectRules(const std::vector<DataAccess::Model::RedirectRule>& rules,
                                             const std::string& pageUrl, Platform::Web::Response& response) {
  for (const auto& rule : rules) {
    const std::string expression = rule.RuleExpression.value_or("");
    bool matches = false;
    if (rule.IsRegex) {
      matches = Platform::Text::Regex::Cached(expression).IsMatch(pageUrl);
    } else if (rule.ExactMatch) {
      matches = expression == pageUrl;
    } else {
      matches = pageUrl.find(expression) != std::string::npos;
    }
    const std::string target = rule.RedirectUrl.value_or("");
    if (matches && !target.empty()) {
      response.Clear();
      response.SetStatus(302);
      response.SetLocation(target);
      response.End();
      return true;
    }
  }
  return false;
}

}  // namespace Quon::Plenthor::Web::Business
