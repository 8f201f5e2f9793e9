#pragma once

#include "quon/platform/cache/object_cache.hpp"
#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/platform/memcache/meta_client.hpp"
#include "quon/platform/web/fast_path.hpp"
#include "quon/web/runtime/hot_copy.hpp"
#include "quon/web/runtime/site_request.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Web::Business {

// The page-cache hit on the server's I/O threads. After the road answered
// a memcached hit, Remember keeps the page in the hot copy together with the
// CAS number of every entry the hit read. A later plain GET or HEAD of the
// same address (FastPath) is answered from the copy when every one of those
// entries still holds its number: with memcached servers one pipelined
// "mg <key> c" per entry (MetaClient; the checks of one moment share one
// write); with the in-process store the store's own numbers and buffer, no
// round trip and no copy. The shared objects the road decided by before its
// page step (the site's cache object, the redirect rules, the configuration)
// must be the same objects too. A changed number, a missing entry or another
// object drops the copy and sends the request to the workers' road, which
// keeps it again. A reconnected memcached (numbers start over) drops every
// copy. While memcached cannot be asked (down, hanging, in its back-off) a
// copy younger than its expiry (K_Expire) is answered, and the log says so
// once a minute. Thread-safe.
class HitRoad final : public Platform::Web::FastPath {
 public:
  using LogHook = std::function<void(std::string_view)>;

  // `memcache` and `webCache` outlive the road. `hotCopyBytes` bounds the
  // copies (0: none are kept and nothing is answered here).
  HitRoad(Platform::Memcache::MemcacheClient& memcache, Platform::Cache::ObjectCache& webCache,
          std::size_t hotCopyBytes, LogHook log = {});
  ~HitRoad() override;

  // Opens the meta client on the server's I/O context (memcached servers
  // only).
  void Start(const std::vector<boost::asio::io_context*>& loops) override;
  void Stop() override;
  Outcome TryServe(const Platform::Web::FastRequest& request, Platform::Web::FastAnswer& answer,
                   const Platform::Web::FastReply& reply) override;

  // Keeps the page of `request` (a memcached hit the road just answered):
  // reads its entries with their CAS numbers in one round trip (two for a
  // page kept in parts) and keeps the copy when they still make a hit under
  // the request's site id. Nothing for a refresh, or when copies cannot be
  // checked (no meta client over memcached servers). Never throws.
  void Remember(const SiteRequest& request) noexcept;
  // Keeps the static copy `fileName` the road just answered for `request`
  // (no memcached copy of the page): the file and its content-type sidecar
  // as they are now, checked by stat on every later request (a file or
  // sidecar replaced, changed, removed or added drops the copy), together
  // with the CAS numbers of the address's site entry, K (which must stay
  // absent) and the site's clearing token. Never throws.
  void RememberStatic(const SiteRequest& request, const std::string& fileName) noexcept;

  HotCopy& Copies() { return copies_; }

  // The address a copy is kept under: scheme "://" host ":" port, then the
  // target as received.
  static std::string AddressOf(std::string_view scheme, std::string_view host, std::uint16_t port,
                               std::string_view target);

 private:
  bool StillHolds(const HotPage& page);
  // The memcached connection epoch a copy of `request`'s answer is kept
  // under (0 for the in-process store); none when no copy may be kept.
  std::optional<std::uint64_t> KeepingEpoch(const SiteRequest& request) const;
  // Fills in the copy's address, type and everything it is checked by (the
  // numbers `values` of its entries `keys`, the objects it was built under)
  // and keeps it, unless the site's cache object changed meanwhile.
  void Keep(const SiteRequest& request, std::uint64_t epoch, std::string_view contentType,
            std::vector<std::string> keys, const std::vector<Platform::Memcache::CasValue>& values,
            std::shared_ptr<HotPage> kept);
  Platform::Web::FastAnswer AnswerOf(const HotPage& page, unsigned version, bool keepAlive, bool head,
                                     std::chrono::system_clock::time_point now) const;
  void ReportStale();

  Platform::Memcache::MemcacheClient& memcache_;
  Platform::Cache::ObjectCache& webCache_;
  HotCopy copies_;
  LogHook log_;
  std::unique_ptr<Platform::Memcache::MetaClient> meta_;
  std::atomic<Platform::Memcache::MetaClient*> metaPointer_{nullptr};
  std::atomic<std::uint64_t> clearedEpoch_{0};
  std::mutex reportMutex_;
  std::chrono::steady_clock::time_point lastReport_{};
  std::uint64_t staleAnswers_ = 0;
};

}  // namespace Quon::Plenthor::Web::Business
