#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "quon/platform/web/fast_path.hpp"

namespace Quon::Plenthor::Web::Business {

// One page kept in the process for the hit road: what a memcached hit of
// the page answers, and what proves it still holds: the CAS number of each
// memcached entry the hit reads (the address's site entry, K,
// K_ContentType, K_Expire, K_Parts and the parts of a page kept in parts),
// the memcached connection epoch they were read in, and the shared objects
// (site cache object, redirect rules, configuration snapshot) the road's
// earlier steps decided by. Immutable once built, except for the header
// block it caches (rebuilt at most once a second, as max-age counts down).
// Shared by all threads.
struct HotPage {
  // scheme "://" lower-case host ":" port, then the request target as received.
  std::string Address;
  std::int64_t SiteId = 0;
  std::shared_ptr<const std::string> Body;
  // The same bytes in a sealed in-memory file for sendfile (nullptr for small
  // bodies, or when the system gave none).
  std::shared_ptr<const Platform::Web::FastFile> File;
  // The Content-Type header the road sends for the stored type.
  std::string ContentTypeHeader;
  // K_Expire, and the profile's CacheExpireTime: the max-age of an answer.
  std::optional<std::chrono::sys_seconds> Expire;
  std::optional<std::int64_t> CacheExpireTime;

  // Memcached keys (normalised) and the CAS number each held (0: none).
  std::vector<std::string> Keys;
  std::vector<std::uint64_t> Cas;
  // The checks by server: the meta-get lines of its keys, and the index in
  // Keys of each line.
  struct ServerCheck {
    std::size_t Server = 0;
    std::string Commands;
    std::vector<std::size_t> Slots;
  };
  std::vector<ServerCheck> Checks;
  std::uint64_t Epoch = 0;

  // The shared objects the road decided by; identity tells they still hold.
  std::shared_ptr<const void> CacheObject;
  std::string CacheObjectKey;
  std::shared_ptr<const void> RedirectRules;
  std::shared_ptr<const void> Snapshot;

  // When those objects were last found to be the same: the web cache's
  // generation and the configuration's change count read before the look,
  // and the moment of the look (steady clock, nanoseconds). While both
  // numbers stay, nothing the objects are looked up by has changed.
  mutable std::atomic<std::uint64_t> CheckedCacheGeneration{~std::uint64_t{0}};
  mutable std::atomic<std::uint64_t> CheckedConfigurationChanges{~std::uint64_t{0}};
  mutable std::atomic<std::int64_t> CheckedAt{0};

  // A file on disk the answer is made of (a static copy and its content-type
  // sidecar), as it was when the copy was made; a file that was absent must
  // stay absent.
  struct FileStamp {
    std::string Path;
    bool Exists = false;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::uint64_t Size = 0;
    std::int64_t ModifiedNs = 0;
    std::int64_t ChangedNs = 0;
    // What the file at `path` is now (stat, following links).
    static FileStamp Of(const std::string& path);
    // The file open as `descriptor`, named `path`.
    static FileStamp OfOpen(int descriptor, const std::string& path);
    // Whether the file at Path is still this one, unchanged (or still absent).
    bool Holds() const;
    bool operator==(const FileStamp&) const = default;
  };
  // Empty for a page kept in memcached.
  std::vector<FileStamp> Files;

  // The max-age of an answer sent at `now`: the time left until Expire when
  // that lies ahead, else CacheExpireTime when set, else none.
  std::optional<std::int64_t> MaxAge(std::chrono::system_clock::time_point now) const;

  // The header block of a 200 answer at `now` for HTTP/1.`minor`, keeping
  // the connection open or not. The HTTP/1.1 keep-alive block is cached per
  // second.
  std::shared_ptr<const std::string> Head(unsigned version, bool keepAlive,
                                          std::chrono::system_clock::time_point now) const;

  // Whether `now` lies before Expire: a copy that young may be answered while
  // memcached cannot be asked.
  bool Fresh(std::chrono::system_clock::time_point now) const;

  std::size_t Bytes() const {
    return (Body ? Body->size() : 0) * (File ? 2 : 1) + Address.size() + 512;
  }

  // The second (steady clock) the copy was last moved to the front of the
  // recently used ones (HotCopy).
  mutable std::atomic<std::int64_t> UsedSecond{-1};

 private:
  std::string BuildHead(unsigned version, bool keepAlive, std::chrono::system_clock::time_point now) const;
  mutable std::mutex headMutex_;
  mutable std::int64_t headSecond_ = -1;
  mutable std::shared_ptr<const std::string> head_;
};

// The pages kept in the process, by address, bounded in bytes (least
// recently used out first, the use counted once a second per page, so that
// finds share the lock). Thread-safe.
class HotCopy {
 public:
  // `maxBytes` 0 keeps nothing.
  explicit HotCopy(std::size_t maxBytes);

  std::shared_ptr<const HotPage> Find(const std::string& address);
  // Keeps `page` under its address, replacing an older one; nothing when it
  // alone is over the bound.
  void Put(std::shared_ptr<const HotPage> page);
  // Drops the page of `address` when it is still `page` (a newer one stays).
  void Drop(const std::string& address, const HotPage* page);
  void Clear();

  std::size_t Bytes() const;
  std::size_t Count() const;
  std::size_t MaxBytes() const { return maxBytes_; }

 private:
  using List = std::list<std::shared_ptr<const HotPage>>;
  void EraseLocked(List::iterator item);

  const std::size_t maxBytes_;
  mutable std::shared_mutex mutex_;
  List pages_;  // most recently used first
  std::unordered_map<std::string, List::iterator> index_;
  std::size_t bytes_ = 0;
};

}  // namespace Quon::Plenthor::Web::Business
