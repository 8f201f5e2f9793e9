/*
 * Fronts one memcache store, either in this process or on memcached servers, and decides how its
 * failures reach callers. The plain calls catch a store's exceptions, report them and answer with
 * a miss or false, so a broken cache only costs speed; the Checked calls let the same exceptions
 * through. Reads and writes by key pass the key through MemcacheKey::Normalize before the store
 * sees it. The typed calls for text, numbers and times sit on top of Get and Set, and so inherit
 * their quiet failure. Reports of unavailable servers are throttled through state shared by all
 * threads under one mutex.
 */
#include "quon/platform/memcache/memcache_client.hpp"

#include "quon/platform/memcache/in_process_store.hpp"
#include "quon/platform/memcache/libmemcached_store.hpp"
#include "quon/platform/memcache/memcache_codec.hpp"
#include "quon/platform/memcache/memcache_expiration.hpp"
#include "quon/platform/memcache/memcache_key.hpp"

namespace Quon::Plenthor::Platform::Memcache {

namespace {

constexpr std::chrono::minutes kOutageReportInterval{1};

}  // namespace

MemcacheClient::MemcacheClient(std::unique_ptr<MemcacheStore> store, LogHook log, Clock clock)
    : store_(std::move(store)), log_(std::move(log)), clock_(std::move(clock)) {
  // These pointers borrow from store_ and stay valid only as long as it does. At most one is set,
  // and calls that suit just one kind of store test its pointer for null.
  inProcess_ = dynamic_cast<InProcessStore*>(store_.get());
  serversStore_ = dynamic_cast<LibmemcachedStore*>(store_.get());
  if (serversStore_ != nullptr) health_ = serversStore_->Health();
}

std::unique_ptr<MemcacheClient> MemcacheClient::Create(const MemcacheSettings& settings, LogHook log) {
  std::unique_ptr<MemcacheStore> store;
  // Without servers the cache lives in this process, so entries are neither shared with other
  // processes nor kept after a restart.
  if (settings.Servers.empty()) {
    store = std::make_unique<InProcessStore>(InProcessStoreSettings{settings.InProcessMaxBytes, {}});
  } else {
    store = std::make_unique<LibmemcachedStore>(
        LibmemcachedStoreSettings{settings.Servers, settings.PoolSize, settings.Timeout, {}});
  }
  auto client = std::make_unique<MemcacheClient>(std::move(store), std::move(log));
  client->servers_ = settings.Servers;
  client->timeout_ = settings.Timeout;
  return client;
}

std::size_t MemcacheClient::ServerOf(const std::string& normalizedKey) const {
  // An in-process store counts as one server, number 0. The key must already be normalized, or the
  // answer may name a server that does not hold the entry.
  return serversStore_ == nullptr ? 0 : serversStore_->ServerOf(normalizedKey);
}

bool MemcacheClient::Degraded() const {
  // The list is filled for a store with servers only, so an in-process store is not degraded. One
  // failing server is enough for true.
  for (const auto& health : health_) {
    if (health->InBackOff()) return true;
  }
  return false;
}

void MemcacheClient::ReportFailure(const std::exception& failure, const std::string& message) const {
  // Only unavailability is throttled, as an outage makes call after call fail the same way; other
  // errors are reported one by one.
  if (dynamic_cast<const MemcacheUnavailable*>(&failure) == nullptr) {
    Report(message);
    return;
  }
  std::uint64_t skipped = 0;
  {
    const std::lock_guard lock(reportMutex_);
    const auto now = std::chrono::steady_clock::now();
    // A zero time point means that no outage was reported yet, so the first one goes out at once.
    // With failures at 0 s, 10 s, 20 s and 70 s, the first is reported, the next two are counted,
    // and the last is reported with "2 more failed calls".
    if (lastOutageReport_ != std::chrono::steady_clock::time_point{} && now - lastOutageReport_ < kOutageReportInterval) {
      ++unreported_;
      return;
    }
    lastOutageReport_ = now;
    skipped = unreported_;
    unreported_ = 0;
  }
  std::string text = message;
  if (skipped > 0) text += " (" + std::to_string(skipped) + " more failed calls since the last report)";
  text += "; servers that fail are skipped for a back-off, further failures are reported once a minute";
  // The log hook runs after the lock is released, so a slow log target does not block other
  // threads that have a failure to count.
  Report(text);
}

std::vector<CasValue> MemcacheClient::GetManyWithCas(const std::vector<std::string>& keys) {
  std::vector<std::string> stored;
  stored.reserve(keys.size());
  for (const auto& key : keys) stored.push_back(MemcacheKey::Normalize(key));
  try {
    return store_->GetManyWithCas(stored);
  } catch (const std::exception& e) {
    ReportFailure(e, "memcache get of " + std::to_string(keys.size()) + " keys failed, read as misses: " + e.what());
    // One default entry per key, so a caller can still match results to keys by position after a
    // failure.
    return std::vector<CasValue>(keys.size());
  }
}

std::optional<std::vector<std::uint64_t>> MemcacheClient::LocalCas(const std::vector<std::string>& keys) {
  // An empty optional says that there is no in-process store to ask, which differs from a list of
  // numbers.
  if (inProcess_ == nullptr) return std::nullopt;
  return inProcess_->CasOf(keys);
}

void MemcacheClient::Report(std::string_view message) const {
  if (!log_) return;
  try {
    log_(message);
  } catch (...) {
    // A failing log target must not turn a cache miss into an error.
  }
}

std::optional<std::string> MemcacheClient::Get(std::string_view key) {
  const std::string stored = MemcacheKey::Normalize(key);
  try {
    return store_->Get(stored);
  } catch (const std::exception& e) {
    ReportFailure(e, "memcache get of key " + stored + " failed, read as a miss: " + e.what());
    return std::nullopt;
  }
}

std::vector<std::optional<std::string>> MemcacheClient::GetMany(const std::vector<std::string>& keys) {
  std::vector<std::string> stored;
  stored.reserve(keys.size());
  for (const auto& key : keys) stored.push_back(MemcacheKey::Normalize(key));
  try {
    return store_->GetMany(stored);
  } catch (const std::exception& e) {
    ReportFailure(e, "memcache get of " + std::to_string(keys.size()) + " keys failed, read as misses: " + e.what());
    return std::vector<std::optional<std::string>>(keys.size());
  }
}

bool MemcacheClient::Set(std::string_view key, std::string_view value, std::chrono::seconds ttl) {
  const std::string stored = MemcacheKey::Normalize(key);
  // The clock matters for long lifetimes, which are sent as an absolute time. An injected clock
  // replaces the system's, so the conversion can be driven by a chosen time.
  const auto now = clock_ ? clock_() : std::chrono::system_clock::now();
  try {
    store_->Set(stored, value, MemcacheExpiration::FromLifetime(ttl, now));
    return true;
  } catch (const std::exception& e) {
    ReportFailure(e, "memcache set of key " + stored + " (" + std::to_string(value.size()) + " bytes) failed: " + e.what());
    return false;
  }
}

bool MemcacheClient::Remove(std::string_view key) {
  const std::string stored = MemcacheKey::Normalize(key);
  try {
    return store_->Remove(stored);
  } catch (const std::exception& e) {
    ReportFailure(e, "memcache remove of key " + stored + " failed: " + e.what());
    // False covers a failed call as well as a false from the store; a caller that must tell them
    // apart needs RemoveChecked.
    return false;
  }
}

bool MemcacheClient::Flush() {
  try {
    store_->Flush();
    return true;
  } catch (const std::exception& e) {
    ReportFailure(e, std::string("memcache flush failed: ") + e.what());
    return false;
  }
}

std::optional<std::string> MemcacheClient::GetChecked(std::string_view key) {
  return store_->Get(MemcacheKey::Normalize(key));
}

std::vector<std::optional<std::string>> MemcacheClient::GetManyChecked(const std::vector<std::string>& keys) {
  std::vector<std::string> stored;
  stored.reserve(keys.size());
  for (const auto& key : keys) stored.push_back(MemcacheKey::Normalize(key));
  auto values = store_->GetMany(stored);
  // Forces one entry per key: a shorter answer from the store is padded with misses, so indexing
  // by key position stays in range.
  values.resize(keys.size());
  return values;
}

void MemcacheClient::SetChecked(std::string_view key, std::string_view value, std::chrono::seconds ttl) {
  const std::string stored = MemcacheKey::Normalize(key);
  // The limit is inclusive, so a value of exactly MaxValueBytes passes. Testing here gives the
  // caller an error with both sizes before the store is called.
  if (value.size() > store_->MaxValueBytes()) {
    throw MemcacheError("memcache set of key " + stored + " refused: " + std::to_string(value.size()) +
                        " bytes, over the largest value of " + std::to_string(store_->MaxValueBytes()));
  }
  const auto now = clock_ ? clock_() : std::chrono::system_clock::now();
  store_->Set(stored, value, MemcacheExpiration::FromLifetime(ttl, now));
}

bool MemcacheClient::RemoveChecked(std::string_view key) { return store_->Remove(MemcacheKey::Normalize(key)); }

std::optional<std::string> MemcacheClient::GetText(std::string_view key) {
  auto bytes = Get(key);
  if (!bytes) return std::nullopt;
  // Bytes that are not valid UTF-8 give an empty optional, which looks the same as a miss.
  return MemcacheCodec::DecodeText(std::move(*bytes));
}

std::optional<std::int64_t> MemcacheClient::GetNumber(std::string_view key) {
  const auto bytes = Get(key);
  if (!bytes) return std::nullopt;
  // An entry that is not a whole decimal number also reads as a miss, so a caller recomputes it
  // rather than using a wrong value.
  return MemcacheCodec::DecodeNumber(*bytes);
}

bool MemcacheClient::SetNumber(std::string_view key, std::int64_t number, std::chrono::seconds ttl) {
  return Set(key, MemcacheCodec::EncodeNumber(number), ttl);
}

std::optional<std::chrono::sys_seconds> MemcacheClient::GetTime(std::string_view key) {
  const auto bytes = Get(key);
  if (!bytes) return std::nullopt;
  return MemcacheCodec::DecodeTime(*bytes);
}

bool MemcacheClient::SetTime(std::string_view key, std::chrono::sys_seconds time, std::chrono::seconds ttl) {
  return Set(key, MemcacheCodec::EncodeTime(time), ttl);
}

}  // namespace Quon::Plenthor::Platform::Memcache
