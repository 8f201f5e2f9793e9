#include "quon/web/runtime/validate_static_file_handler.hpp"

#include "quon/platform/core/ascii.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/platform/web/http_error.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/runtime.hpp"
#include "quon/web/runtime/unaccessible_handler.hpp"
#include "local_time.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace Quon::Plenthor::Web::Business {
namespace {

using Platform::Ascii::EqualsIgnoreCase;
using Utilities::CommonHelper;

[[noreturn]] void BadAddress(std::string detail) {
  throw Platform::Web::HttpError(400, std::string(ValidateStaticFileHandler::BadAddressText), std::move(detail));
}

// The page URL the parameter names, on the request's own origin.
Platform::Uri::Uri PageOf(const Platform::Web::RequestContext& context) {
  const auto value = context.Query(UnaccessibleHandler::RefreshQueryName);
  if (!value || value->empty()) BadAddress("no page address");
  std::string decoded;
  try {
    decoded = RulesEngine::UrlParser::DecryptString(*value);
  } catch (const std::exception&) {
    BadAddress("the page address does not decode");
  }
  if (std::ranges::any_of(decoded, [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
    BadAddress("the page address holds control characters");
  }
  const auto page = Platform::Uri::Uri::TryParse(decoded);
  if (!page || !page->HasAuthority() || page->Scheme() != context.Scheme() ||
      !EqualsIgnoreCase(page->Host(), context.Host()) || page->Port() != static_cast<int>(context.Port())) {
    BadAddress("the page address is not on the request's origin");
  }
  return *page;
}

bool IsSearchAddress(const Platform::Uri::Uri& page) {
  const std::string searchStart = std::string(Constants::SLASH) + std::string(Constants::SEARCH_PAGE_START);
  return Platform::Ascii::StartsWithIgnoreCase(page.AbsolutePath(), searchStart);
}

}  // namespace

bool ValidateStaticFileHandler::Gate::TryEnter(const std::string& key, Clock::time_point now) {
  const std::lock_guard lock(mutex_);
  if (const auto it = entries_.find(key); it != entries_.end()) {
    if (it->second.Busy || now - it->second.Started < RepeatInterval) return false;
  }
  if (entries_.size() >= MaxEntries) {
    std::erase_if(entries_, [&](const auto& entry) { return !entry.second.Busy && now - entry.second.Started >= RepeatInterval; });
  }
  if (entries_.size() >= MaxEntries) return false;
  entries_[key] = Entry{.Busy = true, .Started = now};
  return true;
}

void ValidateStaticFileHandler::Gate::Leave(const std::string& key) {
  const std::lock_guard lock(mutex_);
  if (const auto it = entries_.find(key); it != entries_.end()) it->second.Busy = false;
}

std::size_t ValidateStaticFileHandler::Gate::Size() const {
  const std::lock_guard lock(mutex_);
  return entries_.size();
}

ValidateStaticFileHandler::ValidateStaticFileHandler(Runtime& runtime, std::shared_ptr<Gate> gate)
    : runtime_(runtime), gate_(std::move(gate)) {}

void ValidateStaticFileHandler::ProcessRequest(Platform::Web::RequestContext& context,
                                               Platform::Web::Response& response) const {
  const Platform::Uri::Uri page = PageOf(context);
  const std::int64_t siteId = runtime_.Sites().SiteId(context);
  const std::string key = UnaccessibleHandler::ContentCacheKey(siteId, page);
  const std::optional<std::chrono::sys_seconds> expire =
      runtime_.Memcache().GetTime(key + std::string(Constants::CONTENT_EXPIRE_MEMCACHED_KEY_SUFFIX));

  response.Clear();
  response.SetContentType("text/plain");
  response.SetCharset(std::string(Constants::DEFAULT_ENCODING));
  response.Write(expire ? Internal::LocalTimeText(*expire) : std::string(EarliestTimeText));
  response.End();

  if (IsSearchAddress(page)) return;
  const auto cacheObject = runtime_.Sites().CacheObjectOf(siteId);
  const auto setting = cacheObject->SiteSetting();
  if (setting == nullptr) return;
  if (!setting->CacheExpireTime || *setting->CacheExpireTime <= 0) return;
  if (expire && std::chrono::system_clock::now() <= *expire) return;
  const std::string pageUrl = page.Text();
  const std::string targetUrl = RulesEngine::UrlParser::ConvertToRawUrl(
      pageUrl, SiteResolver::SelfSiteOf(*cacheObject), SiteResolver::TargetSiteOf(*cacheObject),
      setting->StaticExtension.value_or(""));
  for (const auto& notUpdated : *cacheObject->NotUpdatePages()) {
    const std::string filePath = notUpdated.FilePath.value_or("");
    if (!filePath.empty() && RulesEngine::UrlParser::IsUrlMatch(targetUrl, filePath, false)) return;
  }
  if (!gate_->TryEnter(key, Gate::Clock::now())) return;

  Platform::Web::RequestContext copy = context;
  copy.SetPendingError(nullptr);
  copy.Items()[std::string(Constants::URL_ITEM_NAME)] = pageUrl;
  copy.Items()[std::string(Constants::REFRESH_STATIC_QUERY)] = std::string("1");
  Runtime& runtime = runtime_;
  std::shared_ptr<Gate> gate = gate_;
  const bool queued = runtime_.Background().Run(
      [&runtime, gate, key, pageUrl, copy = std::move(copy)]() mutable {
        try {
          Platform::Web::Response discard;
          discard.SetDiscard(true);
          runtime.MirrorHandler().ProcessRequest(copy, discard);
        } catch (const std::exception& failure) {
          CommonHelper::LogError("the refresh of " + pageUrl + " failed: " + failure.what());
        }
        gate->Leave(key);
      },
      "refresh of " + pageUrl);
  if (!queued) gate_->Leave(key);
}

}  // namespace Quon::Plenthor::Web::Business
