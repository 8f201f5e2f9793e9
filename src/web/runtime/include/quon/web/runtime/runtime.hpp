#pragma once

#include "quon/common/verification_code_util.hpp"
#include "quon/constant/settings.hpp"
#include "quon/data/utility/db_helper_sql.hpp"
#include "quon/network/cookie_container.hpp"
#include "quon/network/http_client_settings.hpp"
#include "quon/platform/cache/object_cache.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/platform/web/background_tasks.hpp"
#include "quon/platform/web/router.hpp"
#include "quon/web/runtime/hit_road.hpp"
#include "quon/web/runtime/page_extensions.hpp"
#include "quon/web/runtime/page_fetcher.hpp"
#include "quon/web/runtime/page_store.hpp"
#include "quon/web/runtime/shared_fetch.hpp"
#include "quon/web/runtime/site_resolver.hpp"

#include <atomic>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Web::Business {

class UnaccessibleHandler;

// What a runtime is built from; everything but the memcache client is a value
// the application read from its configuration.
struct RuntimeOptions {
  // The configuration file's snapshot source; nullptr before an installation
  // has one (the installer).
  std::shared_ptr<Platform::Config::Configuration> Configuration;
  // The system database ("sqlite:ABSOLUTE-PATH" or a postgresql:// URI);
  // empty: no database (only routes that need none are mounted).
  std::string ConnectionString;
  // The installer's runtime: no database yet, but every route is mounted
  // (MountRoutes) for the database that AttachDatabase brings once the
  // installation has written its configuration. False unless set.
  bool AwaitsDatabase = false;
  // The memcached facade; nullptr: an in-process store with default limits.
  std::shared_ptr<Platform::Memcache::MemcacheClient> Memcache;
  Network::HttpClientSettings Http;
  Constant::OutsideSettings Outside;
  Platform::Web::BackgroundTaskSettings Background;
  // The page extensions; nullptr: the base set (pages pass through, article
  // and search addresses are refused).
  std::shared_ptr<const PageExtensions> Extensions;
  // Where the parts report (logging); empty: nowhere.
  std::function<void(std::string_view message)> Log;
  // Bytes of page copies the hit road keeps in the process: 256 MiB unless
  // configured (HotCopyBytes); 0 keeps none.
  std::size_t HotCopyBytes = 256 * 1024 * 1024;
  // Threads that fetch and rewrite missed pages, apart from the server's
  // workers: 16 unless configured (FetchThreads); 0 counts as 1.
  std::size_t FetchThreads = 16;
  // The random source of each verification-code picture; empty: a fresh
  // generator per picture (a test server fixes the picture with it).
  std::function<std::unique_ptr<Common::Utilities::RandomSource>()> CodeRandom;
};

// The one object that holds the site runtime together: the configuration
// snapshot, the database, the memcache client, the web cache, the HTTP
// client's settings and shared cookie jar, the background task queue, the
// page extensions, the router and the parts of the mirror road (site
// resolution, page store, shared fetches, the mirror handler). Built once by
// the application (or by a test) and passed to handlers at construction.
//
// The published static names (CurrentSite, WebServices, DbHelperSQL,
// ConfigHelper, Configurations, Http::SharedCookies, ObjectCache::Instance,
// Constant::Settings) read the parts of the one installed runtime: Install
// makes this runtime the process's, and the destructor (or Uninstall) takes
// it back. At most one runtime is installed at a time; installing another
// replaces it.
//
// Threads: the parts are shared by all request threads and are thread-safe;
// the router is set up (MountRoutes, Router().Map) before serving and then
// only read. The runtime must outlive every request and background task that
// uses it (the application stops the server and the background queue first).
class Runtime {
 public:
  // Builds the parts. Throws std::invalid_argument for HTTP client or
  // outside settings that do not validate (the message names the setting),
  // and what opening the memcache client throws.
  explicit Runtime(RuntimeOptions options);
  // Uninstalls the runtime when it is installed; drops queued background work;
  // gives fetches under way a second to finish and drops queued ones.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  const std::shared_ptr<Platform::Config::Configuration>& Configuration() const { return configuration_; }
  bool HasDatabase() const { return databaseView_.load() != nullptr; }
  // The system database. Throws std::logic_error when the runtime has none.
  const DataAccess::Utility::DbHelperSQLP& Database() const;
  Platform::Memcache::MemcacheClient& Memcache() const { return *memcache_; }
  const std::shared_ptr<Platform::Memcache::MemcacheClient>& MemcachePointer() const { return memcache_; }
  Platform::Cache::ObjectCache& WebCache() const { return *webCache_; }
  Network::CookieContainer& Cookies() const { return *cookies_; }
  const Network::HttpClientSettings& Http() const { return http_; }
  Platform::Web::BackgroundTasks& Background() { return background_; }
  const PageExtensions& Extensions() const { return *extensions_; }
  Platform::Web::Router& Router() { return router_; }
  const Platform::Web::Router& Router() const { return router_; }
  SiteResolver& Sites() { return sites_; }
  PageStore& Pages() { return pages_; }
  SharedFetch& Fetches() { return fetches_; }
  // Where the mirror road fetches and rewrites missed pages (FetchThreads
  // threads, FetchQueueCapacity runs waiting), so a request waiting for a
  // fetch holds no worker of the server.
  Platform::Web::WorkerPool& FetchPool() { return fetchPool_; }
  static constexpr std::size_t FetchQueueCapacity = 1024;
  const PageFetcher& Fetcher() const { return fetcher_; }
  const UnaccessibleHandler& MirrorHandler() const { return *mirror_; }
  // The page-cache hit on the server's I/O threads (HttpServer::SetFastPath).
  HitRoad& Hits() { return *hits_; }
  const std::shared_ptr<HitRoad>& HitRoadPointer() const { return hits_; }
  void Log(std::string_view message) const;
  // The random source of the verification-code pictures (empty: fresh).
  const std::function<std::unique_ptr<Common::Utilities::RandomSource>()>& CodeRandom() const { return codeRandom_; }

  // Mounts the runtime's routes on its router: with a database, the mirror
  // road as the not-found route (GET and HEAD only, no body read), the page
  // extensions' routes (PageExtensions::Mount), then 204 answers without any
  // fetch for the refresh call-back (UnaccessibleHandler::RefreshPath) and
  // the redirect page ("/go.aspx") unless an extension took them; without a
  // database, nothing, unless the runtime awaits one (AwaitsDatabase). Call
  // once, before serving.
  void MountRoutes();

  // Makes this the process's runtime (see the class comment), then removes
  // the partial files a killed writer left in the static tree and counts
  // each site folder's bytes (PageStore::MeasureStaticTree). Throws
  // std::invalid_argument when the outside settings do not validate; nothing
  // is installed then.
  void Install();
  // Takes this runtime back when it is the installed one; else nothing.
  void Uninstall();

  // The installer's switch to normal serving: gives a runtime built without
  // a database the one of `connectionString` (resolved form) and, when this
  // runtime is installed, makes it the process's system database
  // (SystemDatabase). Throws std::logic_error when the runtime has a
  // database already; nothing changes then. Thread-safe against readers of
  // Database() and HasDatabase(), which see no database or the whole one.
  void AttachDatabase(const std::string& connectionString);
  // The installed runtime. Throws std::logic_error when none is installed.
  static Runtime& Current();
  static bool IsInstalled();

 private:
  std::shared_ptr<Platform::Config::Configuration> configuration_;
  std::shared_ptr<const DataAccess::Utility::DbHelperSQLP> database_;  // set once
  std::atomic<const DataAccess::Utility::DbHelperSQLP*> databaseView_{nullptr};
  std::mutex databaseMutex_;
  bool awaitsDatabase_ = false;
  std::shared_ptr<Platform::Memcache::MemcacheClient> memcache_;
  std::shared_ptr<Platform::Cache::ObjectCache> webCache_;
  std::shared_ptr<Network::CookieContainer> cookies_;
  Network::HttpClientSettings http_;
  Constant::OutsideSettings outside_;
  std::shared_ptr<const PageExtensions> extensions_;
  std::function<void(std::string_view)> log_;
  std::function<std::unique_ptr<Common::Utilities::RandomSource>()> codeRandom_;
  Platform::Web::BackgroundTasks background_;
  Platform::Web::Router router_;
  SiteResolver sites_;
  PageStore pages_;
  SharedFetch fetches_;
  PageFetcher fetcher_;
  std::unique_ptr<const UnaccessibleHandler> mirror_;
  std::shared_ptr<HitRoad> hits_;
  // Last: stopped and joined first, while the parts its runs use still live.
  Platform::Web::WorkerPool fetchPool_;
};

}  // namespace Quon::Plenthor::Web::Business
