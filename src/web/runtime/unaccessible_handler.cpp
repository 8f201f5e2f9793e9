#include "quon/web/runtime/unaccessible_handler.hpp"

#include "quon/common/md5.hpp"
#include "quon/constant/html_content.hpp"
#include "quon/network/http.hpp"
#include "quon/network/http_exception.hpp"
#include "quon/platform/html/html_document.hpp"
#include "quon/platform/memcache/memcache_store.hpp"
#include "quon/platform/text/encoding.hpp"
#include "quon/rules/html_engine.hpp"
#include "quon/platform/memcache/memcache_codec.hpp"
#include "quon/platform/text/regex.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/platform/web/http_error.hpp"
#include "quon/platform/web/mime_map.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/configurations.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/current_site.hpp"
#include "quon/web/runtime/page_extensions.hpp"
#include "quon/web/runtime/page_pipeline.hpp"
#include "quon/web/runtime/web_services.hpp"

#include <algorithm>
#include <any>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <unistd.h>

namespace Quon::Plenthor::Web::Business {
namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

using Platform::Text::TextUtil;

// The media type of a content-type text: before any ";", trimmed, lower case.
std::string MediaType(std::string_view contentType) {
  std::string_view type = contentType.substr(0, contentType.find(';'));
  while (!type.empty() && std::isspace(static_cast<unsigned char>(type.front()))) type.remove_prefix(1);
  while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back()))) type.remove_suffix(1);
  std::string lower(type);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// The type a file name's extension gives when the file is served.
std::string ExtensionContentType(const std::string& fileName) {
  const std::string extension = std::filesystem::path(fileName).extension().string();
  if (EqualsIgnoreCase(extension, ".css")) return std::string(UnaccessibleHandler::CssContentType);
  if (EqualsIgnoreCase(extension, ".js")) return std::string(UnaccessibleHandler::JavascriptContentType);
  return std::string(Platform::Web::MimeMap::ForPath(fileName));
}

// Writes `bytes` to `path` through a temporary file in the same folder and a
// rename. The temporary name holds a space, which no static file name has
// (addresses escape it). Throws std::runtime_error.
void WriteAtomically(const std::filesystem::path& path, std::string_view first, std::string_view bytes) {
  static std::atomic<unsigned long> counter{0};
  const std::filesystem::path temporary =
      path.parent_path() /
      (".quon tmp " + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + " " +
       path.filename().string().substr(0, 100));
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(first.data(), static_cast<std::streamsize>(first.size()));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw std::runtime_error("cannot write " + temporary.string());
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw std::runtime_error("cannot rename into " + path.string() + ": " + error.message());
  }
}

// Requests that miss on the same page key at the same time share one fetch
// and rewrite: the first becomes the leader and runs it, the others wait for
// its page. The target sees one request, not one per visitor.
class SharedFetches {
 public:
  using Page = std::shared_ptr<const UnaccessibleHandler::FetchedPage>;
  using Promise = std::promise<Page>;

  // How long a waiting request allows the leader beyond the fetch timeout.
  static constexpr std::chrono::seconds RewriteAllowance{10};

  struct Ticket {
    std::shared_future<Page> Result;
    std::shared_ptr<Promise> Leader;  // set for the request that must fetch
  };

  static SharedFetches& Instance() {
    static SharedFetches fetches;
    return fetches;
  }

  Ticket Join(const std::string& key) {
    const std::lock_guard lock(mutex_);
    if (const auto it = flights_.find(key); it != flights_.end()) return {it->second, nullptr};
    auto promise = std::make_shared<Promise>();
    std::shared_future<SharedFetches::Page> future = promise->get_future().share();
    flights_.emplace(key, future);
    return {std::move(future), std::move(promise)};
  }

  // The leader's page goes to every waiting request; later requests read the stores again.
  void Finish(const std::string& key, const Ticket& ticket, Page page) {
    {
      const std::lock_guard lock(mutex_);
      flights_.erase(key);
    }
    ticket.Leader->set_value(std::move(page));
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_future<Page>> flights_;
};

// The page of a failed fetch or rewrite: its status and fixed text.
UnaccessibleHandler::FetchedPage FailedPage(int status, std::string_view text) {
  UnaccessibleHandler::FetchedPage page;
  page.Status = status;
  page.Body = std::string(text);
  return page;
}

// The site's host name: child domain, ".", root domain; the root domain
// alone when the child domain is empty or blank.
std::string HostName(const RulesEngine::SiteInfo& site) {
  const bool blank = std::ranges::all_of(site.ChildDomain, [](unsigned char c) { return std::isspace(c) != 0; });
  return blank ? site.RootDomain : site.ChildDomain + "." + site.RootDomain;
}

// `text` with every byte outside the URI character set (unreserved,
// reserved and "%") percent-encoded, and the bytes of `alsoEscaped` too.
std::string EscapeOutsideUriSet(std::string_view text, std::string_view alsoEscaped) {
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
  return EscapeOutsideUriSet(mapped, {});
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

// K, K_ContentType and K_Expire of the page key K.
std::vector<std::string> PageEntryKeys(const std::string& key) {
  return {key, key + std::string(Constants::CONTENT_TYPE_MEMCACHED_KEY_SUFFIX),
          key + std::string(Constants::CONTENT_EXPIRE_MEMCACHED_KEY_SUFFIX)};
}

// Answers a page from its entries (PageEntryKeys order); false on a miss.
bool ServeEntries(std::vector<std::optional<std::string>> entries, std::optional<std::int64_t> cacheExpireTime,
                  std::chrono::system_clock::time_point now, Platform::Web::Response& response) {
  if (!entries[0] || !entries[1]) return false;
  response.Clear();
  if (!entries[1]->empty()) response.SetContentType(std::move(*entries[1]));
  std::optional<std::chrono::seconds> maxAge;
  if (cacheExpireTime) maxAge = std::chrono::seconds(*cacheExpireTime);
  if (entries[2]) {
    if (const auto expire = Platform::Memcache::MemcacheCodec::DecodeTime(*entries[2])) {
      const auto left = std::chrono::floor<std::chrono::seconds>(*expire - now);
      if (left.count() > 0) maxAge = left;
    }
  }
  response.SetMaxAge(maxAge);
  response.Write(std::move(*entries[0]));  // the read buffer becomes the body
  response.End();
  return true;
}

}  // namespace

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
    throw;  // answers of the platform's own (no site for the address, a bad request)
  } catch (const std::exception& failure) {
    Utilities::CommonHelper::LogError("the page " + pageUrl + " cannot be served: " + failure.what());
    Answer(response, 500, ServerErrorText);
  }
}

void UnaccessibleHandler::Road(const std::string& pageUrl, Platform::Web::RequestContext& context,
                               Platform::Web::Response& response) const {
  if (ApplyRedirectRules(pageUrl, response)) return;
  const auto page = Platform::Uri::Uri::TryParse(pageUrl);
  std::optional<PageEntries> readAhead = page ? ReadSiteAndPage(*page, context) : std::nullopt;
  const auto cacheObject = CurrentSite::CacheObject(context);
  if (!cacheObject->Site()->SiteStatus) {
    Answer(response, 200, SiteClosedText);
    return;
  }
  const RulesEngine::SiteInfo self = CurrentSite::SelfSiteFromCache(context);
  if (!page) throw std::runtime_error("the page URL does not parse");
  if (!EqualsIgnoreCase(page->Host(), HostName(self))) {
    response.Clear();
    response.SetStatus(301);
    response.SetLocation(self.UrlString());
    response.End();
    return;
  }
  const auto siteSetting = cacheObject->SiteSetting();
  if (siteSetting == nullptr) throw std::runtime_error("the site has no active profile");

  SiteRequest request{
      .SiteId = cacheObject->SiteId(),
      .Cache = cacheObject,
      .Setting = siteSetting,
      .Self = self,
      .Target = CurrentSite::TargetSiteFromCache(context),
      .Page = *page,
      // Entries read ahead were read under the request's own site id.
      .ContentCacheKey = readAhead ? readAhead->Key : ContentCacheKey(CurrentSite::SiteId(context), *page),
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
    PageExtensions::Current()->ServeSearch(request, response, DecodeSearchWord(*page));
    return;
  }
  if (IsArticleUrl(pageUrl)) {
    PageExtensions::Current()->ServeArticle(request, response);
    return;
  }
  ServePage(request, response, std::move(readAhead));
}

// A page request of an address seen before reads the address's site entry
// and the page's entries under the id it had then in one round trip. The
// entries are used only when the site entry still names that id (which the
// request then has as its site id): each request sees what memcached holds now.
std::optional<UnaccessibleHandler::PageEntries> UnaccessibleHandler::ReadSiteAndPage(const Platform::Uri::Uri& page,
                                                                                     Platform::Web::RequestContext& context) {
  if (context.MemoisedSiteId() || context.Items().contains(Constants::REFRESH_STATIC_QUERY)) return std::nullopt;
  const std::optional<std::int64_t> guess = CurrentSite::LastSiteId(context);
  if (!guess) return std::nullopt;
  PageEntries entries;
  entries.Key = ContentCacheKey(*guess, page);
  auto found = CurrentSite::SiteIdAlong(context, PageEntryKeys(entries.Key));
  if (!found || found->SiteId != *guess) return std::nullopt;
  entries.Values = std::move(found->Companions);
  return entries;
}

void UnaccessibleHandler::ServePage(SiteRequest& request, Platform::Web::Response& response,
                                    std::optional<PageEntries> readAhead) const {
  const DataAccess::Model::SiteSetting& siteSetting = *request.Setting;
  std::optional<std::int64_t> cacheExpireTime;
  if (siteSetting.CacheExpireTime) cacheExpireTime = *siteSetting.CacheExpireTime;
  if (!request.Refresh) {
    const auto now = std::chrono::system_clock::now();
    const bool hit = readAhead ? ServeEntries(std::move(readAhead->Values), cacheExpireTime, now, response)
                               : ServeFromMemcached(*WebServices::Memcache(), request.ContentCacheKey,
                                                    cacheExpireTime, now, response);
    if (hit) return;
  }
  const std::string pageUrl = request.Page.AbsoluteUri();
  if (ServeFromStaticFile(pageUrl, request.FileType, response)) return;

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

void UnaccessibleHandler::RequestUrlContent(SiteRequest& request, Platform::Web::Response& response) const {
  const std::string& contentCacheKey = request.ContentCacheKey;
  SharedFetches::Ticket ticket = SharedFetches::Instance().Join(contentCacheKey);
  std::shared_ptr<const FetchedPage> page;
  if (ticket.Leader != nullptr) {
    // Whatever happens, the waiting requests get a page and the key is freed.
    auto fetched = std::make_shared<FetchedPage>(FailedPage(500, ServerErrorText));
    try {
      request.Proxy = Utilities::CommonHelper::GetSiteProxy(*request.Context);
      *fetched = FetchAndRewrite(request);
      if (fetched->Status == 200) KeepPage(request, *fetched);
    } catch (const std::exception& failure) {
      Utilities::CommonHelper::LogError("the page " + request.Page.Text() + " cannot be served: " + failure.what());
      *fetched = FailedPage(500, ServerErrorText);
    } catch (...) {
      SharedFetches::Instance().Finish(contentCacheKey, ticket, fetched);
      throw;
    }
    page = fetched;
    SharedFetches::Instance().Finish(contentCacheKey, ticket, page);
  } else {
    const auto patience = Network::Http::Settings()->TotalTimeout + SharedFetches::RewriteAllowance;
    if (ticket.Result.wait_for(patience) == std::future_status::ready) {
      page = ticket.Result.get();
    } else {
      Utilities::CommonHelper::LogError("the shared fetch of " + request.Page.Text() + " did not finish in time");
      page = std::make_shared<const FetchedPage>(FailedPage(502, BadGatewayText));
    }
  }

  if (page->Status != 200) {
    Answer(response, page->Status, page->Body);
    return;
  }
  response.Clear();
  if (!request.Refresh) {
    if (!page->ContentType.empty()) response.SetContentType(page->ContentType);
    if (!page->Charset.empty()) response.SetCharset(page->Charset);
    if (request.Setting->CacheExpireTime) response.SetMaxAge(std::chrono::seconds(*request.Setting->CacheExpireTime));
    response.Write(page->Body);
  }
  response.End();
}

UnaccessibleHandler::FetchedPage UnaccessibleHandler::FetchAndRewrite(const SiteRequest& request) {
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
  Network::CookieContainer* cookies = siteSetting.SynchronizeIECookie ? nullptr : &Network::Http::SharedCookies();
  Network::HttpResponse httpResponse;
  std::string bytes;
  try {
    bytes = Network::Http::GetBytes(targetUrl, request.Proxy, cookies, httpResponse, header, allowHost);
  } catch (const Network::HttpException& failure) {
    Utilities::CommonHelper::LogError(std::string("the target did not deliver a page: ") + failure.what());
    const bool gone = failure.Kind() == Network::HttpErrorKind::Status &&
                      (failure.Status() == 404 || failure.Status() == 410);
    return FailedPage(gone ? 404 : 502, gone ? NotFoundText : BadGatewayText);
  }

  FetchedPage page;
  page.ContentType = httpResponse.ContentType;
  const HttpResponseType kind = httpResponse.ResponseType();
  if (kind == HttpResponseType::Binary) {
    page.Body = std::move(bytes);
    return page;
  }

  std::string text =
      Network::Http::GetString(bytes, DefaultEncoding(*cacheObject, targetUrl, targetSite), httpResponse);
  bytes = {};
  page.Charset = httpResponse.CharacterSet.empty() ? std::string(Constants::DEFAULT_ENCODING) : httpResponse.CharacterSet;
  const auto extensions = PageExtensions::Current();
  text = PagePipeline(*extensions).Run(request, kind, std::move(text), page.Charset).Text;
  page.Body = Platform::Text::Encoding::FindOrUtf8(page.Charset).Encode(text);
  return page;
}

void UnaccessibleHandler::KeepPage(const SiteRequest& request, FetchedPage& page) {
  const Entities::CacheObject& cacheObject = *request.Cache;
  const DataAccess::Model::SiteSetting& siteSetting = *request.Setting;
  if (IsNonStaticUrl(*cacheObject.NonStaticUrls(), *request.TargetUri)) return;
  if (IsStaticType(*cacheObject.StaticTypes(), page.ContentType)) {
    page.Stored = WriteStaticFile(request.Page.AbsoluteUri(), page.Body, request.Self, request.FileType,
                                  page.ContentType);
    return;
  }
  std::optional<std::int64_t> cacheExpireTime;
  if (siteSetting.CacheExpireTime) cacheExpireTime = *siteSetting.CacheExpireTime;
  page.Stored = StoreInMemcached(*WebServices::Memcache(), request.ContentCacheKey, page, cacheExpireTime,
                                 std::chrono::seconds(Configurations::MemcachedExpireTime()),
                                 std::chrono::system_clock::now());
}

std::string UnaccessibleHandler::PlaceholderUrl(const Platform::Uri::Uri& url) {
  return EscapeOutsideUriSet(url.Text(), "'\"<>\\");
}

std::string UnaccessibleHandler::ReplacePlaceholders(std::string text, const RulesEngine::SiteInfo& selfSite,
                                                     const RulesEngine::SiteInfo& targetSite,
                                                     const Platform::Uri::Uri& pageUrl,
                                                     const Platform::Uri::Uri& targetUrl) {
  text = TextUtil::ReplaceAll(std::move(text), "[*SiteDomain*]", HostName(selfSite));
  text = TextUtil::ReplaceAll(std::move(text), "[*SiteUrl*]", selfSite.UrlString());
  text = TextUtil::ReplaceAll(std::move(text), "[*TargetSiteUrl*]", targetSite.UrlString());
  text = TextUtil::ReplaceAll(std::move(text), "[*CurrentUrl*]", PlaceholderUrl(pageUrl));
  return TextUtil::ReplaceAll(std::move(text), "[*RAW_URL*]", PlaceholderUrl(targetUrl));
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

bool UnaccessibleHandler::StoreInMemcached(Platform::Memcache::MemcacheClient& memcache, const std::string& key,
                                           const FetchedPage& page, std::optional<std::int64_t> cacheExpireTime,
                                           std::chrono::seconds lifetime, std::chrono::system_clock::time_point now) {
  if (page.Body.size() > Platform::Memcache::kMaxValueBytes) {
    Utilities::CommonHelper::LogError("a page of " + std::to_string(page.Body.size()) +
                                      " bytes is over the largest memcached value and is not kept (" + key + ")");
    return false;
  }
  const std::string charsetKey = key + std::string(Constants::CONTENT_CHARSET_MEMCACHED_KEY_SUFFIX);
  const std::string expireKey = key + std::string(Constants::CONTENT_EXPIRE_MEMCACHED_KEY_SUFFIX);
  bool companions = memcache.Set(key + std::string(Constants::CONTENT_TYPE_MEMCACHED_KEY_SUFFIX), page.ContentType,
                                 lifetime);
  if (companions && !page.Charset.empty()) {
    companions = memcache.Set(charsetKey, page.Charset, lifetime);
  } else if (companions) {
    memcache.Remove(charsetKey);
  }
  if (companions && cacheExpireTime) {
    const auto expire = std::chrono::floor<std::chrono::seconds>(now) + std::chrono::seconds(*cacheExpireTime);
    companions = memcache.SetTime(expireKey, expire, lifetime);
  } else if (companions) {
    memcache.Remove(expireKey);
  }
  if (!companions) {
    Utilities::CommonHelper::LogError("the page entries of " + key + " were not kept: memcached refused a companion");
    return false;
  }
  return memcache.Set(key, page.Body, lifetime);
}

std::string UnaccessibleHandler::DecodeSearchWord(const Platform::Uri::Uri& pageUrl) {
  const std::string pathAndQuery = pageUrl.PathAndQuery();
  const std::string encoded = pathAndQuery.substr(1 + Constants::SEARCH_PAGE_START.size());
  return RulesEngine::UrlParser::DecryptString(encoded.substr(0, encoded.find('.')));
}

bool UnaccessibleHandler::ApplyRedirectRules(const std::string& pageUrl, Platform::Web::Response& response) {
  // Held for the loop: the web cache may drop or replace its copy meanwhile.
  const auto rules = CurrentSite::RedirectRules();
  for (const auto& rule : *rules) {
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

void UnaccessibleHandler::Answer(Platform::Web::Response& response, int status, std::string_view text) {
  response.AnswerText(status, text);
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

std::string UnaccessibleHandler::StaticFileContentType(const std::string& fileName) {
  const std::string sidecar = Utilities::CommonHelper::GetDescriptionFileName(fileName);
  std::error_code error;
  if (!std::filesystem::exists(sidecar, error)) {
    if (error) throw std::runtime_error("cannot read the sidecar " + sidecar + ": " + error.message());
    return ExtensionContentType(fileName);
  }
  std::ifstream file(sidecar, std::ios::binary);
  std::string type((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file && !file.eof()) throw std::runtime_error("cannot read the sidecar " + sidecar);
  if (type.starts_with(kByteOrderMark)) type.erase(0, kByteOrderMark.size());
  return type;
}

bool UnaccessibleHandler::WriteStaticFile(std::string_view pageUrl, std::string_view body,
                                          const RulesEngine::SiteInfo& /*selfSite*/, std::string_view fileType,
                                          std::string_view contentType) {
  const std::string fileName = Utilities::CommonHelper::GetFullFileName(pageUrl, fileType);
  if (fileName.empty()) return false;
  const std::filesystem::path path(fileName);
  const std::string folder = path.parent_path().filename().string();
  const bool needsSidecar = folder == Constants::DYNAMIC_FOLDER || folder == Constants::LONG_FOLDER ||
                            MediaType(contentType) != MediaType(ExtensionContentType(fileName));
  const std::string sidecar = Utilities::CommonHelper::GetDescriptionFileName(fileName);
  try {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) throw std::runtime_error("cannot create " + path.parent_path().string() + ": " + error.message());
    if (needsSidecar) WriteAtomically(sidecar, kByteOrderMark, contentType);
    WriteAtomically(path, {}, body);
    if (!needsSidecar) std::filesystem::remove(sidecar, error);
    return true;
  } catch (const std::exception& failure) {
    Utilities::CommonHelper::LogError(std::string("the static copy was not kept: ") + failure.what());
    return false;
  }
}

std::string UnaccessibleHandler::ContentCacheKey(std::int64_t siteId, const Platform::Uri::Uri& pageUrl) {
  return TextUtil::ReplaceAll(std::string(Constants::SITE_CONTENT_MEMCACHED_KEY), "{0}", std::to_string(siteId)) +
         Common::Crypto::MD5::EncryptString(pageUrl.Text());
}

bool UnaccessibleHandler::ServeFromMemcached(Platform::Memcache::MemcacheClient& memcache, const std::string& key,
                                             std::optional<std::int64_t> cacheExpireTime,
                                             std::chrono::system_clock::time_point now,
                                             Platform::Web::Response& response) {
  return ServeEntries(memcache.GetMany(PageEntryKeys(key)), cacheExpireTime, now, response);
}

bool UnaccessibleHandler::ServeFromStaticFile(std::string_view pageUrl, std::string_view fileType,
                                              Platform::Web::Response& response) {
  const std::string fileName = Utilities::CommonHelper::GetFullFileName(pageUrl, fileType);
  if (fileName.empty()) return false;
  std::error_code error;
  if (!std::filesystem::is_regular_file(fileName, error)) return false;
  std::string contentType = StaticFileContentType(fileName);
  std::ifstream file(fileName, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file && !file.eof()) throw std::runtime_error("cannot read the static file " + fileName);
  response.Clear();
  response.SetContentType(std::move(contentType));
  response.Write(bytes);
  response.End();
  return true;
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
  if (EqualsIgnoreCase(host, HostName(selfSite))) host = HostName(targetSite);
  return page->Scheme() + "://" + host + (page->IsDefaultPort() ? "" : ":" + std::to_string(page->Port())) +
         page->PathAndQuery();
}

}  // namespace Quon::Plenthor::Web::Business
