#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace Quon::Plenthor::Platform::Cache {

// An immutable value of any type, shared between the cache and its readers.
// A reader keeps its copy alive after the entry is dropped or replaced.
class CacheValue {
 public:
  template <class T>
  static CacheValue Of(std::shared_ptr<const T> value) {
    return CacheValue(std::shared_ptr<const void>(std::move(value)), typeid(T));
  }

  // The value as a T; nullptr when it holds another type (the type must
  // match exactly: no conversion, no base class).
  template <class T>
  std::shared_ptr<const T> As() const {
    if (type_ != std::type_index(typeid(T))) return nullptr;
    return std::static_pointer_cast<const T>(value_);
  }

  std::type_index Type() const { return type_; }

 private:
  CacheValue(std::shared_ptr<const void> value, std::type_index type) : value_(std::move(value)), type_(type) {}

  std::shared_ptr<const void> value_;
  std::type_index type_;
};

// How long an entry lives. An entry lives while now < expiry; with neither
// lifetime set it lives until it is removed, replaced or the cache is
// cleared.
struct EntryOptions {
  using TimePoint = std::chrono::steady_clock::time_point;

  // The moment the entry dies, on the cache's clock (take it from
  // ObjectCache::Now()). Absent: no absolute expiry. A moment that is not
  // after now stores an entry that is already dead (the next read misses).
  std::optional<TimePoint> AbsoluteExpiration{};

  // Zero: no sliding expiry. Otherwise the entry dies this long after it was
  // stored or last read, whichever is later; each read that finds it alive
  // moves its expiry to now + SlidingExpiration. With both lifetimes set the
  // earlier expiry wins. Negative durations are refused.
  std::chrono::milliseconds SlidingExpiration{0};

  // Files whose change drops the entry: on each read the files are stat-ed
  // (outside the cache's lock), and the entry is dropped when any of them
  // changed inode, size or modification time, appeared or disappeared since
  // the entry was stored. A file that does not exist when the entry is
  // stored is watched for its appearance.
  std::vector<std::filesystem::path> FileDependencies{};
};

// The in-process object cache: string keys (compared exactly, with case) to
// immutable values of any type. Every operation is thread-safe; values are
// destroyed outside the cache's lock. Expired entries are dropped when a
// read or a key snapshot meets them and, at most once a minute on the
// cache's clock, by a sweep during Set; so entries nobody reads again still
// go. There is no size limit: callers store a bounded set of keys.
class ObjectCache {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;
  using ClockFunction = std::function<TimePoint()>;

  // The process-wide cache: the one installed by the application's runtime
  // (Install), else a built-in one (built on first use, never destroyed, so
  // it may be used from static destructors and detached threads).
  static ObjectCache& Instance();
  // Makes `cache` the process-wide cache (nullptr: the built-in one again).
  // The installer keeps it alive until it installs another; references taken
  // from Instance() before stay valid only that long. Thread-safe.
  static void Install(std::shared_ptr<ObjectCache> cache);

  // A cache of its own (tests, or a component that wants one). `clock`
  // nullptr: std::chrono::steady_clock::now.
  explicit ObjectCache(ClockFunction clock = nullptr);
  ~ObjectCache();
  ObjectCache(const ObjectCache&) = delete;
  ObjectCache& operator=(const ObjectCache&) = delete;

  // Replaces the clock (nullptr: steady_clock again); tests move time with
  // it, and a test that sets it on Instance() sets nullptr again before it
  // ends. The clock is called under the cache's lock and must not call the
  // cache.
  void SetClock(ClockFunction clock);

  // Now on the cache's clock, for computing an AbsoluteExpiration.
  TimePoint Now() const;

  // Stores `value` under `key`, replacing any entry the key held (its old
  // lifetime and dependencies go with it). The file dependencies are stat-ed
  // here, before the entry is visible. Throws std::invalid_argument for a
  // negative SlidingExpiration; the cache is then unchanged.
  void Set(std::string key, CacheValue value, EntryOptions options = {});

  template <class T>
  void Set(std::string key, std::shared_ptr<const T> value, EntryOptions options = {}) {
    Set(std::move(key), CacheValue::Of<T>(std::move(value)), std::move(options));
  }

  // The live value under `key`, or nothing (absent, expired, or a
  // dependency changed: the dead entry is dropped). A hit renews a sliding
  // lifetime.
  std::optional<CacheValue> GetValue(std::string_view key);

  // GetValue as a T; nullptr when absent or when the entry holds another
  // type (the entry is then left as it is).
  template <class T>
  std::shared_ptr<const T> Get(std::string_view key) {
    const std::optional<CacheValue> value = GetValue(key);
    return value ? value->As<T>() : nullptr;
  }

  // Drops the entry under `key`; true when there was one (live or not yet
  // swept).
  bool Remove(std::string_view key);

  // Drops every entry.
  void Clear();

  // The keys of the entries alive by their lifetimes at this moment, in no
  // particular order (dependencies are checked on read only). A copy:
  // entries may come and go while the caller walks it.
  std::vector<std::string> Keys();

  // How many entries are held, dead ones not yet swept included.
  std::size_t Count() const;

  // A number that grows whenever an entry is stored, removed or dropped (the
  // cache cleared, an entry found dead or swept), after the change is
  // visible: while it stays the same, every key still holds the value a read
  // found before it was taken. A sliding lifetime running out is seen only
  // when the entry is read or swept. Lock-free.
  std::uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }

 private:
  struct FileStamp;
  struct Entry;
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };

  TimePoint NowLocked() const;
  void SweepLocked(TimePoint now, std::vector<std::shared_ptr<const Entry>>& dead);

  mutable std::mutex mutex_;
  ClockFunction clock_;
  std::unordered_map<std::string, std::shared_ptr<Entry>, KeyHash, std::equal_to<>> entries_;
  TimePoint lastSweep_;
  std::atomic<std::uint64_t> generation_{0};
};

}  // namespace Quon::Plenthor::Platform::Cache
