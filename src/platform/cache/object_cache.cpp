#include "quon/platform/cache/object_cache.hpp"

#include <atomic>

#include <sys/stat.h>

#include <stdexcept>

namespace Quon::Plenthor::Platform::Cache {

// What stat(2) said about one dependency file when its entry was stored.
struct ObjectCache::FileStamp {
  std::filesystem::path Path;
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  long long ModifiedSeconds = 0;
  long ModifiedNanoseconds = 0;

  static FileStamp Take(const std::filesystem::path& path) {
    FileStamp stamp;
    stamp.Path = path;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
      stamp.Exists = true;
      stamp.Device = info.st_dev;
      stamp.Inode = info.st_ino;
      stamp.Size = info.st_size;
      stamp.ModifiedSeconds = info.st_mtim.tv_sec;
      stamp.ModifiedNanoseconds = info.st_mtim.tv_nsec;
    }
    return stamp;
  }

  bool SameAs(const FileStamp& other) const {
    return Exists == other.Exists && Device == other.Device && Inode == other.Inode && Size == other.Size &&
           ModifiedSeconds == other.ModifiedSeconds && ModifiedNanoseconds == other.ModifiedNanoseconds;
  }
};

struct ObjectCache::Entry {
  CacheValue Value;
  std::optional<TimePoint> Absolute;
  std::chrono::milliseconds Sliding{0};
  TimePoint SlidingExpiry{};          // read and written under the cache's lock
  std::vector<FileStamp> Stamps;      // fixed once the entry is stored

  bool AliveAt(TimePoint now) const {
    if (Absolute && !(now < *Absolute)) return false;
    if (Sliding.count() > 0 && !(now < SlidingExpiry)) return false;
    return true;
  }
};

namespace {

constexpr std::chrono::minutes kSweepInterval{1};

// now + span, saturating at the clock's end instead of overflowing.
ObjectCache::TimePoint Later(ObjectCache::TimePoint now, std::chrono::milliseconds span) {
  const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(ObjectCache::TimePoint::max() - now);
  if (span >= room) return ObjectCache::TimePoint::max();
  return now + std::chrono::duration_cast<ObjectCache::Clock::duration>(span);
}

}  // namespace

namespace {

std::atomic<std::shared_ptr<ObjectCache>>& InstalledCache() {
  static auto* const installed = new std::atomic<std::shared_ptr<ObjectCache>>();
  return *installed;
}

}  // namespace

ObjectCache& ObjectCache::Instance() {
  if (const auto installed = InstalledCache().load()) return *installed;
  static ObjectCache* const instance = new ObjectCache();
  return *instance;
}

void ObjectCache::Install(std::shared_ptr<ObjectCache> cache) { InstalledCache().store(std::move(cache)); }

ObjectCache::ObjectCache(ClockFunction clock) : clock_(std::move(clock)) { lastSweep_ = NowLocked(); }

ObjectCache::~ObjectCache() = default;

void ObjectCache::SetClock(ClockFunction clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
  lastSweep_ = NowLocked();
}

ObjectCache::TimePoint ObjectCache::NowLocked() const { return clock_ ? clock_() : Clock::now(); }

ObjectCache::TimePoint ObjectCache::Now() const {
  std::lock_guard lock(mutex_);
  return NowLocked();
}

void ObjectCache::SweepLocked(TimePoint now, std::vector<std::shared_ptr<const Entry>>& dead) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second->AliveAt(now)) {
      ++it;
    } else {
      dead.push_back(std::move(it->second));
      it = entries_.erase(it);
      generation_.fetch_add(1, std::memory_order_acq_rel);
    }
  }
}

void ObjectCache::Set(std::string key, CacheValue value, EntryOptions options) {
  if (options.SlidingExpiration.count() < 0) throw std::invalid_argument("negative sliding expiration");
  auto entry = std::make_shared<Entry>(Entry{std::move(value), options.AbsoluteExpiration,
                                             options.SlidingExpiration, TimePoint{}, {}});
  entry->Stamps.reserve(options.FileDependencies.size());
  for (const auto& path : options.FileDependencies) entry->Stamps.push_back(FileStamp::Take(path));

  std::vector<std::shared_ptr<const Entry>> dead;  // destroyed after the lock is released
  std::lock_guard lock(mutex_);
  const TimePoint now = NowLocked();
  if (entry->Sliding.count() > 0) entry->SlidingExpiry = Later(now, entry->Sliding);
  if (now - lastSweep_ >= kSweepInterval || now < lastSweep_) {
    lastSweep_ = now;
    SweepLocked(now, dead);
  }
  auto [it, inserted] = entries_.try_emplace(std::move(key), entry);
  if (!inserted) {
    dead.push_back(std::move(it->second));
    it->second = std::move(entry);
  }
  generation_.fetch_add(1, std::memory_order_acq_rel);
}

std::optional<CacheValue> ObjectCache::GetValue(std::string_view key) {
  std::shared_ptr<const Entry> found;
  std::shared_ptr<const Entry> dead;
  {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    const TimePoint now = NowLocked();
    if (!it->second->AliveAt(now)) {
      dead = std::move(it->second);
      entries_.erase(it);
      generation_.fetch_add(1, std::memory_order_acq_rel);
      return std::nullopt;
    }
    if (it->second->Sliding.count() > 0) it->second->SlidingExpiry = Later(now, it->second->Sliding);
    found = it->second;
  }

  for (const FileStamp& stamp : found->Stamps) {
    if (FileStamp::Take(stamp.Path).SameAs(stamp)) continue;
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it != entries_.end() && it->second == found) {
      dead = std::move(it->second);
      entries_.erase(it);
      generation_.fetch_add(1, std::memory_order_acq_rel);
    }
    return std::nullopt;
  }
  return found->Value;
}

bool ObjectCache::Remove(std::string_view key) {
  std::shared_ptr<const Entry> dead;
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(key);
  if (it == entries_.end()) return false;
  dead = std::move(it->second);
  entries_.erase(it);
  generation_.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

void ObjectCache::Clear() {
  decltype(entries_) dead;
  std::lock_guard lock(mutex_);
  dead.swap(entries_);
  generation_.fetch_add(1, std::memory_order_acq_rel);
}

std::vector<std::string> ObjectCache::Keys() {
  std::vector<std::shared_ptr<const Entry>> dead;
  std::vector<std::string> keys;
  std::lock_guard lock(mutex_);
  SweepLocked(NowLocked(), dead);
  keys.reserve(entries_.size());
  for (const auto& [key, entry] : entries_) keys.push_back(key);
  return keys;
}

std::size_t ObjectCache::Count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace Quon::Plenthor::Platform::Cache
