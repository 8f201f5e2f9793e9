#pragma once

#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/platform/web/response.hpp"
#include "quon/rules/site_info.hpp"
#include "quon/web/runtime/fetched_page.hpp"
#include "quon/web/runtime/site_request.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Quon::Plenthor::Web::Business {

class HitRoad;

// Where mirrored pages are kept and served from: the memcached entries of a
// page (K = ContentCacheKey, K_ContentType, K_Charset, K_Expire) and the
// static files under the site's folder (with their "<file name>.des"
// content-type sidecars). One store per runtime over its memcache client,
// shared by all request threads (thread-safe). Beyond the client it keeps
// the byte count of each site's static tree, measured when first needed
// (MeasureStaticTree does it for every site at start) and kept up to date by
// its own writes, so a tree never grows past StaticFolderMaxBytes. Reads
// that fail are misses; writes that fail are logged and report false, never
// throw, except where a function says so.
class PageStore {
 public:
  // `memcache` outlives the store.
  explicit PageStore(Platform::Memcache::MemcacheClient& memcache);

  Platform::Memcache::MemcacheClient& Memcache() const { return memcache_; }

  // The page's memcached key K: "SiteContent_<siteId>_" followed by the MD5
  // of the page URL's text form (Uri::Text: two spellings of one address
  // share it, two addresses that fetch different pages never do).
  static std::string ContentCacheKey(std::int64_t siteId, const Platform::Uri::Uri& pageUrl);
  // K, K_ContentType, K_Expire and K_Parts of the page key K, in that order.
  static std::vector<std::string> EntryKeys(const std::string& key);

  // A page over the store's largest value (MemcacheClient::MaxValueBytes) is
  // kept in parts: K holds the first, K_1, K_2, … the next ones, and
  // K_Parts, written last, "<parts> <bytes>" (the count with K, the whole
  // body's size). A page in one piece has no K_Parts.
  static constexpr std::string_view PartsSuffix = "_Parts";
  static std::string PartKey(const std::string& key, std::size_t index);
  struct Parts {
    std::size_t Count = 0;
    std::size_t Bytes = 0;
  };
  // The K_Parts value; nullopt for anything but two decimal numbers, the
  // count from 2 to 4,096.
  static std::optional<Parts> ParseParts(std::string_view text);
  // With K_Parts among `entries` (EntryKeys order): reads the other parts in
  // one multi-get and puts the whole body in the K slot; a missing part or a
  // wrong size empties it (a miss). Without K_Parts: nothing changes.
  static void JoinParts(Platform::Memcache::MemcacheClient& memcache, const std::string& key,
                        std::vector<std::optional<std::string>>& entries);

  // Answers a page from its entries (EntryKeys order, as read). A hit needs
  // the body and the content-type entry (memcached evicts keys singly; an
  // empty type still hits). On a hit the answer gets the body (moved in, no
  // copy), the stored content type when it is non-empty, and a max-age: the
  // time left until K_Expire (epoch seconds) when that lies after `now`, else
  // `cacheExpireTime` when set, else none. Returns false on a miss.
  static bool ServeEntries(std::vector<std::optional<std::string>> entries,
                           std::optional<std::int64_t> cacheExpireTime, std::chrono::system_clock::time_point now,
                           Platform::Web::Response& response);
  // Reads the entries of `key` in one multi-get and answers them (ServeEntries).
  static bool ServeFromMemcached(Platform::Memcache::MemcacheClient& memcache, const std::string& key,
                                 std::optional<std::int64_t> cacheExpireTime,
                                 std::chrono::system_clock::time_point now, Platform::Web::Response& response);

  // Keeps a page under `key`: K_ContentType, K_Charset (a text page) or its
  // removal (a binary one), K_Expire (epoch seconds, when `cacheExpireTime`
  // is set, else removed), then K, each for `lifetime`; then K_Parts goes. A
  // body over the store's largest value is kept in parts (PartsSuffix): the
  // later parts, K, then K_Parts last. A failed companion or part stores no
  // K. Returns true when the whole page was stored.
  static bool StoreInMemcached(Platform::Memcache::MemcacheClient& memcache, const std::string& key,
                               const FetchedPage& page, std::optional<std::int64_t> cacheExpireTime,
                               std::chrono::seconds lifetime, std::chrono::system_clock::time_point now);

  // The content type a static file is served with: the text of its sidecar
  // (a UTF-8 byte-order mark skipped) when one exists, else the type of its
  // extension ("css" and "js" by the mirror's own types, else the server's
  // table). Throws std::runtime_error when the sidecar exists but cannot be read.
  static std::string StaticFileContentType(const std::string& fileName);
  // The static copy of a page (CommonHelper::GetFullFileName with
  // `fileType`): when the file exists, answers its bytes with
  // StaticFileContentType and no max-age and returns true. Throws
  // std::runtime_error when the file or its sidecar cannot be read.
  static bool ServeFromStaticFile(std::string_view pageUrl, std::string_view fileType,
                                  Platform::Web::Response& response);
  // Keeps `body` as the static copy of `pageUrl` (CommonHelper::
  // GetFullFileName with `fileType`); no name: nothing. Creates the folders.
  // The sidecar (byte-order mark and `contentType`) is written first, for a
  // file in a quon_dynamic or quon_long folder and for a plain name whose
  // extension would give another media type; a stale sidecar is removed when
  // none is needed. Each file is written to a temporary name in its folder
  // and renamed into place, so readers never see a partial file. Errors are
  // logged and swallowed. Returns true when the copy was kept.
  static bool WriteStaticFile(std::string_view pageUrl, std::string_view body, std::string_view fileType,
                              std::string_view contentType);

  // The memcached copy of the request's page: `readAhead` when the road read
  // the entries along with the site entry, else one multi-get. Then the
  // static copy. Returns true when one answered. In refresh mode neither is
  // served (false): the page is fetched and both kinds of copy renewed.
  bool Serve(const SiteRequest& request, std::optional<std::vector<std::optional<std::string>>> readAhead,
             Platform::Web::Response& response) const;

  // Keeps a fetched page of the request: nothing for a target URL on the
  // site's non-static list; a static file when its content type is one of
  // the site's static types; else memcached for MemcachedExpireTime seconds.
  // Sets page.Stored. A static copy that would take the site's tree past
  // StaticFolderMaxBytes is not written (logged once a minute at most).
  void Keep(const SiteRequest& request, FetchedPage& page) const;

  // At start: removes the temporary files a killed writer left anywhere
  // under `staticFolder` and counts the bytes of each site folder's files.
  // A missing folder holds nothing. Never throws.
  void MeasureStaticTree(const std::filesystem::path& staticFolder) const;

  // The bytes counted for the site folder `siteFolder` (measured now when not
  // yet known).
  std::uint64_t StaticTreeBytes(const std::filesystem::path& siteFolder) const;

  // The hit road told of every memcached hit this store answers (it keeps
  // the page in the process); nullptr: none. Set before serving.
  void SetHitRoad(HitRoad* hits) { hits_ = hits; }

 private:
  // Writes the static copy when the site's tree has room for it and counts it.
  bool KeepStaticFile(const SiteRequest& request, const FetchedPage& page) const;
  // The count of `siteFolder`, measured when not yet known; mutex_ held.
  std::uint64_t& CountOf(const std::filesystem::path& siteFolder) const;

  Platform::Memcache::MemcacheClient& memcache_;
  mutable std::mutex mutex_;
  mutable std::unordered_map<std::string, std::uint64_t> treeBytes_;

  HitRoad* hits_ = nullptr;
};

}  // namespace Quon::Plenthor::Web::Business
