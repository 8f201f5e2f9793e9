#include "quon/web/runtime/hit_road.hpp"

#include "quon/data/model/records.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/platform/core/ascii.hpp"
#include "quon/platform/memcache/memcache_codec.hpp"
#include "quon/platform/memcache/memcache_key.hpp"
#include "quon/platform/web/host_header.hpp"
#include "quon/platform/web/response.hpp"
#include "quon/web/runtime/cache_object.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/page_store.hpp"
#include "quon/web/runtime/site_resolver.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace Quon::Plenthor::Web::Business {
namespace {

using Platform::Memcache::MemcacheKey;
using Platform::Web::FastAnswer;
using Platform::Web::FastPath;
using Clock = std::chrono::system_clock;
using RuleList = std::vector<DataAccess::Model::RedirectRule>;

using Platform::Ascii::EqualsIgnoreCase;
using Platform::Ascii::TrimBlanks;

std::shared_ptr<const void> CurrentSnapshot() {
  const auto configuration = Platform::Config::Configuration::Process();
  if (configuration == nullptr) return nullptr;
  return configuration->Current();
}

std::optional<std::int64_t> ParseId(std::string_view text) {
  std::int64_t id = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (ec != std::errc() || end != text.data() + text.size() || id <= 0) return std::nullopt;
  return id;
}

constexpr std::chrono::minutes kReportInterval{1};
constexpr std::chrono::nanoseconds kLookInterval = std::chrono::seconds(1);
constexpr std::size_t kFileBytes = 16 * 1024;

}  // namespace

HitRoad::HitRoad(Platform::Memcache::MemcacheClient& memcache, Platform::Cache::ObjectCache& webCache,
                 std::size_t hotCopyBytes, LogHook log)
    : memcache_(memcache), webCache_(webCache), copies_(hotCopyBytes), log_(std::move(log)) {}

HitRoad::~HitRoad() { Stop(); }

void HitRoad::Start(const std::vector<boost::asio::io_context*>& loops) {
  if (memcache_.IsInProcess() || memcache_.Servers().empty() || meta_ != nullptr) return;
  Platform::Memcache::MetaClientSettings settings;
  settings.Servers = memcache_.Servers();
  settings.Health = memcache_.Health();
  settings.Timeout = memcache_.Timeout();
  meta_ = std::make_unique<Platform::Memcache::MetaClient>(loops, std::move(settings));
  meta_->Start();
  metaPointer_.store(meta_.get(), std::memory_order_release);
}

void HitRoad::Stop() {
  metaPointer_.store(nullptr, std::memory_order_release);
  if (meta_ != nullptr) meta_->Stop();
  meta_.reset();
}

std::string HitRoad::AddressOf(std::string_view scheme, std::string_view host, std::uint16_t port,
                               std::string_view target) {
  std::string address;
  address.reserve(scheme.size() + host.size() + target.size() + 10);
  address.append(scheme).append("://").append(host).append(":").append(std::to_string(port)).append(target);
  return address;
}

bool HitRoad::StillHolds(const HotPage& page) {
  for (const auto& file : page.Files) {
    if (!file.Holds()) return false;
  }
  // The numbers first: a change made after they are read shows at the next
  // request.
  const std::uint64_t generation = webCache_.Generation();
  const std::uint64_t changes = Platform::Config::Configuration::Changes();
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
  if (generation == page.CheckedCacheGeneration.load(std::memory_order_relaxed) &&
      changes == page.CheckedConfigurationChanges.load(std::memory_order_relaxed) &&
      now - page.CheckedAt.load(std::memory_order_relaxed) < kLookInterval.count()) {
    return true;
  }
  // Looked up again at least once a second: the lookups renew the entries'
  // sliding lifetimes, find one that ran out, and let the configuration look
  // at its file.
  if (webCache_.Get<Entities::CacheObject>(page.CacheObjectKey).get() != page.CacheObject.get()) return false;
  if (webCache_.Get<RuleList>(Constants::REDIRECT_RULES_KEY).get() != page.RedirectRules.get()) return false;
  if (CurrentSnapshot().get() != page.Snapshot.get()) return false;
  page.CheckedCacheGeneration.store(generation, std::memory_order_relaxed);
  page.CheckedConfigurationChanges.store(changes, std::memory_order_relaxed);
  page.CheckedAt.store(now, std::memory_order_relaxed);
  return true;
}

FastAnswer HitRoad::AnswerOf(const HotPage& page, unsigned version, bool keepAlive, bool head,
                             Clock::time_point now) const {
  FastAnswer answer;
  answer.Head = page.Head(version, keepAlive, now);
  if (!head) {
    answer.Body = page.Body;
    answer.File = page.File;
  }
  answer.Close = !keepAlive;
  return answer;
}

void HitRoad::ReportStale() {
  std::uint64_t count = 0;
  {
    const std::lock_guard lock(reportMutex_);
    ++staleAnswers_;
    const auto now = std::chrono::steady_clock::now();
    if (lastReport_ != std::chrono::steady_clock::time_point{} && now - lastReport_ < kReportInterval) return;
    lastReport_ = now;
    count = staleAnswers_;
    staleAnswers_ = 0;
  }
  if (log_) {
    log_("memcached cannot be asked whether kept pages still hold: answering copies younger than their expiry (" +
         std::to_string(count) + " answers since the last report; reported once a minute)");
  }
}

FastPath::Outcome HitRoad::TryServe(const Platform::Web::FastRequest& request, FastAnswer& answer,
                                    const Platform::Web::FastReply& reply) {
  if (copies_.MaxBytes() == 0) return Outcome::Declined;
  const auto& raw = request.Raw;
  if (raw.Target.empty() || raw.Target.front() != '/') return Outcome::Declined;
  const std::string* hostHeader = nullptr;
  for (const auto& [name, value] : raw.Headers) {
    if (name.size() != 4 || !EqualsIgnoreCase(name, "host")) continue;
    if (hostHeader != nullptr) return Outcome::Declined;
    hostHeader = &value;
  }
  if (hostHeader == nullptr) return Outcome::Declined;
  const auto host = Platform::Web::HostHeader::Parse(TrimBlanks(*hostHeader));
  if (!host) return Outcome::Declined;
  const std::uint16_t port = host->Port.value_or(raw.Scheme == "https" ? 443 : 80);
  const std::string address = AddressOf(raw.Scheme, host->Host, port, raw.Target);
  auto page = copies_.Find(address);
  if (page == nullptr) return Outcome::Declined;
  if (!StillHolds(*page)) {
    copies_.Drop(address, page.get());
    return Outcome::Declined;
  }
  const unsigned version = raw.Version;
  const std::size_t loop = request.Loop;
  const bool keepAlive = request.KeepAlive;
  const bool head = request.Head;

  if (memcache_.IsInProcess()) {
    const auto cas = memcache_.LocalCas(page->Keys);
    if (!cas || *cas != page->Cas) {
      copies_.Drop(address, page.get());
      return Outcome::Declined;
    }
    answer = AnswerOf(*page, version, keepAlive, head, Clock::now());
    return Outcome::Answered;
  }

  Platform::Memcache::MetaClient* meta = metaPointer_.load(std::memory_order_acquire);
  if (meta == nullptr) return Outcome::Declined;
  const std::uint64_t epoch = meta->Epoch();
  if (page->Epoch != epoch) {
    // Numbers read before a reconnection prove nothing: every copy goes.
    std::uint64_t cleared = clearedEpoch_.load();
    if (cleared != epoch && clearedEpoch_.compare_exchange_strong(cleared, epoch)) copies_.Clear();
    copies_.Drop(address, page.get());
    return Outcome::Declined;
  }

  // The verdict once every server answered (or one could not).
  struct Verdict {
    std::shared_ptr<const HotPage> Page;
    Platform::Web::FastReply Reply;
    std::atomic<std::size_t> Left;
    std::atomic<bool> Changed{false};
    std::atomic<bool> Unanswered{false};
    Verdict(std::shared_ptr<const HotPage> page, Platform::Web::FastReply reply, std::size_t left)
        : Page(std::move(page)), Reply(std::move(reply)), Left(left) {}
  };
  auto verdict = std::make_shared<Verdict>(page, reply, page->Checks.size());
  for (const auto& check : page->Checks) {
    meta->Check(loop, check.Server, check.Commands, check.Slots.size(),
                [this, verdict, &check, version, keepAlive, head](bool answered, const std::uint64_t* cas, std::size_t count) {
                  const HotPage& kept = *verdict->Page;
                  if (!answered) {
                    verdict->Unanswered = true;
                  } else if (count != check.Slots.size()) {
                    verdict->Changed = true;
                  } else {
                    for (std::size_t i = 0; i < count; ++i) {
                      if (cas[i] != kept.Cas[check.Slots[i]]) verdict->Changed = true;
                    }
                  }
                  if (verdict->Left.fetch_sub(1) != 1) return;
                  const auto now = Clock::now();
                  if (verdict->Changed) {
                    copies_.Drop(kept.Address, &kept);
                    verdict->Reply.Decline();
                  } else if (!verdict->Unanswered) {
                    verdict->Reply.Send(AnswerOf(kept, version, keepAlive, head, now));
                  } else if (kept.Fresh(now)) {
                    ReportStale();
                    verdict->Reply.Send(AnswerOf(kept, version, keepAlive, head, now));
                  } else {
                    verdict->Reply.Decline();
                  }
                });
  }
  return Outcome::Pending;
}

void HitRoad::Keep(const SiteRequest& request, std::uint64_t epoch, std::string_view contentType,
                   std::vector<std::string> keys, const std::vector<Platform::Memcache::CasValue>& values,
                   std::shared_ptr<HotPage> kept) {
  HotPage& page = *kept;
  const auto& context = *request.Context;
  page.Address = AddressOf(context.Scheme(), context.Host(), context.Port(), context.RawTarget());
  page.SiteId = request.SiteId;
  Platform::Web::Response typed;
  if (!contentType.empty()) typed.SetContentType(std::string(contentType));
  page.ContentTypeHeader = typed.ContentTypeHeader();
  page.Keys = std::move(keys);
  for (const auto& value : values) page.Cas.push_back(value.Value ? value.Cas : 0);
  if (!memcache_.IsInProcess()) {
    for (std::size_t i = 0; i < page.Keys.size(); ++i) {
      const std::size_t server = memcache_.ServerOf(page.Keys[i]);
      auto found = std::ranges::find_if(page.Checks, [&](const HotPage::ServerCheck& c) { return c.Server == server; });
      if (found == page.Checks.end()) {
        page.Checks.push_back(HotPage::ServerCheck{server, {}, {}});
        found = std::prev(page.Checks.end());
      }
      found->Commands += Platform::Memcache::MetaClient::Commands({page.Keys[i]});
      found->Slots.push_back(i);
    }
  }
  page.Epoch = epoch;
  page.CacheObject = request.Cache;
  page.CacheObjectKey = std::string(Constants::SITE_ONLY_PREFIX) + std::to_string(request.SiteId) +
                        std::string(Constants::CACHE_OBJECT_CACHE_KEY);
  // Read before the objects: an object replaced meanwhile shows at the next request.
  page.CheckedCacheGeneration = webCache_.Generation();
  page.CheckedConfigurationChanges = Platform::Config::Configuration::Changes();
  page.CheckedAt = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
  page.RedirectRules = webCache_.Get<RuleList>(Constants::REDIRECT_RULES_KEY);
  page.Snapshot = CurrentSnapshot();
  if (webCache_.Get<Entities::CacheObject>(page.CacheObjectKey).get() != request.Cache.get()) return;
  copies_.Put(std::move(kept));
}

std::optional<std::uint64_t> HitRoad::KeepingEpoch(const SiteRequest& request) const {
  if (copies_.MaxBytes() == 0 || request.Refresh || request.Context == nullptr) return std::nullopt;
  const auto& target = request.Context->RawTarget();
  if (target.empty() || target.front() != '/') return std::nullopt;
  if (memcache_.IsInProcess()) return 0;
  Platform::Memcache::MetaClient* meta = metaPointer_.load(std::memory_order_acquire);
  if (meta == nullptr) return std::nullopt;
  return meta->Epoch();
}

void HitRoad::RememberStatic(const SiteRequest& request, const std::string& fileName) noexcept {
  try {
    const auto epoch = KeepingEpoch(request);
    if (!epoch) return;
    const auto& context = *request.Context;

    // The file answers while the page has no memcached copy: K must stay
    // absent (and the address's site and the site's clearing token the same).
    std::vector<std::string> keys{
        MemcacheKey::Normalize(std::string(Constants::SITE_URL_MEMCACHED_KEY) + SiteResolver::SiteUrlString(context)),
        MemcacheKey::Normalize(request.ContentCacheKey),
        MemcacheKey::Normalize(SiteResolver::GenerationKey(request.SiteId))};
    auto values = memcache_.GetManyWithCas(keys);
    if (values.size() != keys.size()) return;
    if (!values[0].Value || values[0].Cas == 0 || ParseId(*values[0].Value) != request.SiteId) return;
    if (values[1].Value) return;
    if (values[2].Value && values[2].Cas == 0) return;

    auto page = std::make_shared<HotPage>();
    // The sidecar's stamp around its reading: a change meanwhile keeps nothing.
    const std::string sidecarName = Utilities::CommonHelper::GetDescriptionFileName(fileName);
    const auto sidecarBefore = HotPage::FileStamp::Of(sidecarName);
    const std::string contentType = PageStore::StaticFileContentType(fileName);
    const auto sidecar = HotPage::FileStamp::Of(sidecarName);
    if (!(sidecar == sidecarBefore)) return;
    auto file = Platform::Web::FastFile::Open(fileName);
    if (file == nullptr) return;
    const auto stamp = HotPage::FileStamp::OfOpen(file->Descriptor(), fileName);
    if (!stamp.Exists || stamp.Size != file->Size()) return;
    page->Body = std::make_shared<const std::string>(file->Read());
    page->File = std::move(file);
    page->Files = {stamp, sidecar};
    Keep(request, *epoch, contentType, std::move(keys), values, std::move(page));
  } catch (const std::exception& failure) {
    if (log_) log_(std::string("a static page was not kept in the process: ") + failure.what());
  }
}

void HitRoad::Remember(const SiteRequest& request) noexcept {
  try {
    const auto epoch = KeepingEpoch(request);
    if (!epoch) return;
    const auto& context = *request.Context;

    const std::string& key = request.ContentCacheKey;
    std::vector<std::string> keys{
        MemcacheKey::Normalize(std::string(Constants::SITE_URL_MEMCACHED_KEY) + SiteResolver::SiteUrlString(context)),
        MemcacheKey::Normalize(key),
        MemcacheKey::Normalize(key + std::string(Constants::CONTENT_TYPE_MEMCACHED_KEY_SUFFIX)),
        MemcacheKey::Normalize(key + std::string(Constants::CONTENT_EXPIRE_MEMCACHED_KEY_SUFFIX)),
        MemcacheKey::Normalize(key + std::string(PageStore::PartsSuffix)),
        MemcacheKey::Normalize(SiteResolver::GenerationKey(request.SiteId))};
    auto values = memcache_.GetManyWithCas(keys);
    if (values.size() != keys.size()) return;
    if (!values[0].Value || ParseId(*values[0].Value) != request.SiteId) return;
    if (!values[1].Value || !values[2].Value) return;
    for (const auto& value : values) {
      if (value.Value && value.Cas == 0) return;  // a store without numbers cannot be checked
    }
    auto page = std::make_shared<HotPage>();
    page->Body = values[1].Value;
    if (values[4].Value) {
      const auto parts = PageStore::ParseParts(*values[4].Value);
      if (!parts) return;
      std::vector<std::string> partKeys;
      for (std::size_t i = 1; i < parts->Count; ++i) partKeys.push_back(MemcacheKey::Normalize(PageStore::PartKey(key, i)));
      auto partValues = memcache_.GetManyWithCas(partKeys);
      auto body = std::make_shared<std::string>(*values[1].Value);
      for (std::size_t i = 0; i < partKeys.size(); ++i) {
        if (i >= partValues.size() || !partValues[i].Value || partValues[i].Cas == 0) return;
        *body += *partValues[i].Value;
        keys.push_back(partKeys[i]);
        values.push_back(partValues[i]);
      }
      if (body->size() != parts->Bytes) return;
      page->Body = std::move(body);
    }

    if (values[3].Value) {
      if (const auto expire = Platform::Memcache::MemcacheCodec::DecodeTime(*values[3].Value)) page->Expire = *expire;
    }
    if (request.Setting->CacheExpireTime) page->CacheExpireTime = *request.Setting->CacheExpireTime;
    // Bodies of a few pages and more go to the kernel from a file: no copy
    // into the socket's buffers.
    if (page->Body->size() >= kFileBytes) page->File = Platform::Web::FastFile::Of(*page->Body);
    Keep(request, *epoch, *values[2].Value, std::move(keys), values, std::move(page));
  } catch (const std::exception& failure) {
    if (log_) log_(std::string("a page was not kept in the process: ") + failure.what());
  }
}

}  // namespace Quon::Plenthor::Web::Business
