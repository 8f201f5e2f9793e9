#include "quon/web/runtime/unaccessible_handler.hpp"

#include "quon/common/md5.hpp"
#include "quon/platform/memcache/memcache_codec.hpp"
#include "quon/platform/text/regex.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/platform/web/mime_map.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/configurations.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/current_site.hpp"
#include "quon/web/runtime/web_services.hpp"

#include <algorithm>
#include <any>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace Quon::Plenthor::Web::Business {
namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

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
  if (ApplyRedirectRules(pageUrl, response)) return;
  const auto cacheObject = CurrentSite::CacheObject(context);
  if (!cacheObject->Site()->SiteStatus) {
    Answer(response, 200, SiteClosedText);
    return;
  }
  const RulesEngine::SiteInfo self = CurrentSite::SelfSiteFromCache(context);
  const auto page = Platform::Uri::Uri::TryParse(pageUrl);
  if (!page) throw std::runtime_error("the page URL does not parse");
  const std::string selfHost = self.ChildDomain.empty() ? self.RootDomain : self.ChildDomain + "." + self.RootDomain;
  if (!EqualsIgnoreCase(page->Host(), selfHost)) {
    response.Clear();
    response.SetStatus(301);
    response.SetLocation(self.UrlString());
    response.End();
    return;
  }
  try {
    const auto siteSetting = cacheObject->SiteSetting();
    if (siteSetting == nullptr) throw std::runtime_error("the site has no active profile");
    const std::string pathAndQuery = page->PathAndQuery();
    const std::string searchStart = "/" + std::string(Constants::SEARCH_PAGE_START);
    if (pathAndQuery.find('.') != std::string::npos && pathAndQuery.size() >= searchStart.size() &&
        EqualsIgnoreCase(std::string_view(pathAndQuery).substr(0, searchStart.size()), searchStart)) {
      DecodeSearchWord(*page);
      throw std::runtime_error("search pages are not served yet");
    }
    if (IsArticleUrl(pageUrl)) throw std::runtime_error("article pages are not served yet");
    ServePage(context, response, *page, *siteSetting);
  } catch (const std::exception& failure) {
    Utilities::CommonHelper::LogError("the page " + page->Text() + " cannot be served: " + failure.what());
    Answer(response, 500, ServerErrorText);
  }
}

void UnaccessibleHandler::ServePage(Platform::Web::RequestContext& context, Platform::Web::Response& response,
                                    const Platform::Uri::Uri& page,
                                    const DataAccess::Model::SiteSetting& siteSetting) const {
  const std::string contentCacheKey = ContentCacheKey(CurrentSite::SiteId(context), page);
  const bool refresh = context.Items().contains(Constants::REFRESH_STATIC_QUERY);
  std::optional<std::int64_t> cacheExpireTime;
  if (siteSetting.CacheExpireTime) cacheExpireTime = *siteSetting.CacheExpireTime;
  if (!refresh && ServeFromMemcached(*WebServices::Memcache(), contentCacheKey, cacheExpireTime,
                                     std::chrono::system_clock::now(), response)) {
    return;
  }
  const std::string pageUrl = page.AbsoluteUri();
  const std::string fileType = siteSetting.StaticExtension.value_or("");
  if (ServeFromStaticFile(pageUrl, fileType, response)) return;

  const RulesEngine::SiteInfo self = CurrentSite::SelfSiteFromCache(context);
  const RulesEngine::SiteInfo target = CurrentSite::TargetSiteFromCache(context);
  const int workMode = siteSetting.WorkMode;
  const std::string targetUrl = GetTargetUrl(pageUrl, self, target, workMode, fileType);
  if (targetUrl.empty()) throw std::runtime_error("the page has no target address in work mode " + std::to_string(workMode));
  bool mirrored = true;
  if (workMode == 0 || workMode == 2) {
    const auto mapped = Platform::Uri::Uri::Parse(targetUrl);
    const auto targetEnd = Platform::Uri::Uri::Parse(target.UrlString());
    if (!EqualsIgnoreCase(mapped.Host(), targetEnd.Host()) || !EqualsIgnoreCase(mapped.Scheme(), targetEnd.Scheme())) {
      mirrored = siteSetting.SupportPandomain;
    }
  }
  const bool sendAway = !mirrored || IsForbiddenFileType(targetUrl, siteSetting.ForbiddenFileType.value_or("")) ||
                        (workMode == 1 && !siteSetting.CollectImage && RulesEngine::UrlParser::IsImageType(pageUrl));
  if (sendAway) {
    response.Clear();
    response.SetStatus(302);
    response.SetLocation(targetUrl);
    response.End();
    return;
  }
  Answer(response, 501, NotMirroredText);
}

std::string UnaccessibleHandler::DecodeSearchWord(const Platform::Uri::Uri& pageUrl) {
  const std::string pathAndQuery = pageUrl.PathAndQuery();
  const std::string encoded = pathAndQuery.substr(1 + Constants::SEARCH_PAGE_START.size());
  return RulesEngine::UrlParser::DecryptString(encoded.substr(0, encoded.find('.')));
}

bool UnaccessibleHandler::ApplyRedirectRules(const std::string& pageUrl, Platform::Web::Response& response) {
  for (const auto& rule : *CurrentSite::RedirectRules()) {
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
      ReplaceAll(ReplaceAll(expression, "{0}", Constants::NUMBER_EXPRESSION), "{1}", Constants::NUMBER_EXPRESSION);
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

void UnaccessibleHandler::WriteStaticFile(std::string_view pageUrl, std::string_view body,
                                          const RulesEngine::SiteInfo& /*selfSite*/, std::string_view fileType,
                                          std::string_view contentType) {
  const std::string fileName = Utilities::CommonHelper::GetFullFileName(pageUrl, fileType);
  if (fileName.empty()) return;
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
  } catch (const std::exception& failure) {
    Utilities::CommonHelper::LogError(std::string("the static copy was not kept: ") + failure.what());
  }
}

std::string UnaccessibleHandler::ContentCacheKey(std::int64_t siteId, const Platform::Uri::Uri& pageUrl) {
  return ReplaceAll(std::string(Constants::SITE_CONTENT_MEMCACHED_KEY), "{0}", std::to_string(siteId)) +
         Common::Crypto::MD5::EncryptString(pageUrl.Text());
}

bool UnaccessibleHandler::ServeFromMemcached(Platform::Memcache::MemcacheClient& memcache, const std::string& key,
                                             std::optional<std::int64_t> cacheExpireTime,
                                             std::chrono::system_clock::time_point now,
                                             Platform::Web::Response& response) {
  auto entries = memcache.GetMany({key, key + std::string(Constants::CONTENT_TYPE_MEMCACHED_KEY_SUFFIX),
                                   key + std::string(Constants::CONTENT_EXPIRE_MEMCACHED_KEY_SUFFIX)});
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
  const auto hostName = [](const RulesEngine::SiteInfo& site) {
    const bool blank = std::ranges::all_of(site.ChildDomain, [](unsigned char c) { return std::isspace(c) != 0; });
    return blank ? site.RootDomain : site.ChildDomain + "." + site.RootDomain;
  };
  std::string host = page->Host();
  if (EqualsIgnoreCase(host, hostName(selfSite))) host = hostName(targetSite);
  return page->Scheme() + "://" + host + (page->IsDefaultPort() ? "" : ":" + std::to_string(page->Port())) +
         page->PathAndQuery();
}

}  // namespace Quon::Plenthor::Web::Business
