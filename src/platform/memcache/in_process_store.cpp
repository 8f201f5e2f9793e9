/*
 * Keeps cached items in a list ordered by last use, with a hash index from key to list position
 * and a running byte total, all under one mutex. Reads go through FindLocked, which moves a live
 * item to the front and erases an expired one. Set replaces the old item, puts the new one in
 * front and evicts from the back until the total fits. Nothing sweeps expired items: they stay
 * until their key is touched, they are evicted or the store is flushed.
 */
#include "quon/platform/memcache/in_process_store.hpp"

#include "quon/platform/memcache/memcache_expiration.hpp"

namespace Quon::Plenthor::Platform::Memcache {
namespace {

std::size_t ItemBytes(std::size_t keyBytes, std::size_t valueBytes) { return keyBytes + valueBytes; }

}  // namespace

InProcessStore::InProcessStore(InProcessStoreSettings settings) : settings_(std::move(settings)) {}

// Callers read the time before locking, so a supplied clock never runs under mutex_ but may be
// called from several threads at once.
std::chrono::system_clock::time_point InProcessStore::Now() const {
  return settings_.Clock ? settings_.Clock() : std::chrono::system_clock::now();
}

// The caller must hold mutex_ and use the result only while holding it. An item is expired from
// the exact instant of its expiry.
InProcessStore::Item* InProcessStore::FindLocked(const std::string& key, std::chrono::system_clock::time_point now) {
  const auto found = index_.find(key);
  if (found == index_.end()) return nullptr;
  const auto item = found->second;
  if (item->ExpiresAt && *item->ExpiresAt <= now) {
    EraseLocked(item);
    return nullptr;
  }
  // Splicing relinks the node without moving it, so the iterator in index_ stays valid.
  items_.splice(items_.begin(), items_, item);
  return &*item;
}

// The order matters: the size and the index key are read from the item, so the list node goes
// last.
void InProcessStore::EraseLocked(List::iterator item) {
  bytes_ -= ItemBytes(item->Key.size(), item->Value->size());
  index_.erase(item->Key);
  items_.erase(item);
}

std::optional<std::string> InProcessStore::Get(const std::string& key) {
  const auto now = Now();
  std::lock_guard lock(mutex_);
  const Item* item = FindLocked(key, now);
  if (item == nullptr) return std::nullopt;
  return *item->Value;
}

std::vector<std::optional<std::string>> InProcessStore::GetMany(const std::vector<std::string>& keys) {
  const auto now = Now();
  std::lock_guard lock(mutex_);
  std::vector<std::optional<std::string>> values;
  values.reserve(keys.size());
  for (const auto& key : keys) {
    const Item* item = FindLocked(key, now);
    values.push_back(item == nullptr ? std::nullopt : std::optional<std::string>(*item->Value));
  }
  return values;
}

std::vector<CasValue> InProcessStore::GetManyWithCas(const std::vector<std::string>& keys) {
  const auto now = Now();
  std::lock_guard lock(mutex_);
  std::vector<CasValue> values(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (const Item* item = FindLocked(keys[i], now)) values[i] = CasValue{item->Value, item->Cas};
  }
  return values;
}

std::vector<std::uint64_t> InProcessStore::CasOf(const std::vector<std::string>& keys) {
  const auto now = Now();
  std::lock_guard lock(mutex_);
  // 0 can mean absent because the first number given out is 1.
  std::vector<std::uint64_t> numbers(keys.size(), 0);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (const Item* item = FindLocked(keys[i], now)) numbers[i] = item->Cas;
  }
  return numbers;
}

void InProcessStore::Set(const std::string& key, std::string_view value, std::int64_t expiration) {
  const auto now = Now();
  const std::size_t size = ItemBytes(key.size(), value.size());
  // The copy is made outside the lock.
  auto buffer = size > settings_.MaxBytes ? nullptr : std::make_shared<const std::string>(value);
  std::lock_guard lock(mutex_);
  // The old item goes before the size check and the expiry check, so a refused or already expired
  // store still leaves the key empty.
  if (const auto found = index_.find(key); found != index_.end()) EraseLocked(found->second);
  if (buffer == nullptr) throw MemcacheError("item larger than the store's byte cap refused");
  const auto expiresAt = MemcacheExpiration::ExpiresAt(expiration, now);
  if (expiresAt && *expiresAt <= now) return;  // already expired: memcached stores nothing readable
  items_.push_front(Item{key, std::move(buffer), ++lastCas_, expiresAt});
  index_.emplace(key, items_.begin());
  // The new item is in front and fits the cap by itself, so eviction stops before reaching it.
  // With a cap of 100, adding 50 to a held 60 makes 110, and dropping the older item leaves 50.
  bytes_ += size;
  while (bytes_ > settings_.MaxBytes) EraseLocked(std::prev(items_.end()));
}

bool InProcessStore::Remove(const std::string& key) {
  const auto now = Now();
  std::lock_guard lock(mutex_);
  const auto found = index_.find(key);
  if (found == index_.end()) return false;
  // An expired item is erased as well but reported as not held.
  const bool live = !found->second->ExpiresAt || *found->second->ExpiresAt > now;
  EraseLocked(found->second);
  return live;
}

// lastCas_ is kept, so a number seen before the flush cannot match an item stored after it.
void InProcessStore::Flush() {
  std::lock_guard lock(mutex_);
  items_.clear();
  index_.clear();
  bytes_ = 0;
}

std::size_t InProcessStore::Bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace Quon::Plenthor::Platform::Memcache
