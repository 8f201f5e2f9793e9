#include "quon/web/runtime/runtime.hpp"

#include "quon/network/http.hpp"
#include "quon/web/runtime/configurations.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/global.hpp"
#include "quon/web/runtime/unaccessible_handler.hpp"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <utility>

namespace Quon::Plenthor::Web::Business {
namespace {

std::atomic<Runtime*>& Installed() {
  static std::atomic<Runtime*> installed{nullptr};
  return installed;
}

std::shared_ptr<Platform::Memcache::MemcacheClient> OpenMemcache(
    std::shared_ptr<Platform::Memcache::MemcacheClient> memcache) {
  if (memcache != nullptr) return memcache;
  return Platform::Memcache::MemcacheClient::Create(Platform::Memcache::MemcacheSettings{});
}

std::shared_ptr<const PageExtensions> ExtensionsOrBase(std::shared_ptr<const PageExtensions> extensions) {
  return extensions != nullptr ? std::move(extensions) : std::make_shared<const PageExtensions>();
}

Network::HttpClientSettings Validated(Network::HttpClientSettings settings) {
  settings.Validate();
  return settings;
}

}  // namespace

Runtime::Runtime(RuntimeOptions options)
    : configuration_(std::move(options.Configuration)),
      database_(options.ConnectionString.empty()
                    ? nullptr
                    : std::make_shared<const DataAccess::Utility::DbHelperSQLP>(options.ConnectionString)),
      memcache_(OpenMemcache(std::move(options.Memcache))),
      webCache_(std::make_shared<Platform::Cache::ObjectCache>()),
      cookies_(std::make_shared<Network::CookieContainer>()),
      http_(Validated(std::move(options.Http))),
      outside_(std::move(options.Outside)),
      extensions_(ExtensionsOrBase(std::move(options.Extensions))),
      log_(std::move(options.Log)),
      codeRandom_(std::move(options.CodeRandom)),
      background_(options.Background, log_),
      router_(log_),
      sites_(*memcache_, *webCache_),
      pages_(*memcache_),
      fetcher_(*extensions_, *cookies_),
      mirror_(std::make_unique<const UnaccessibleHandler>(*this)),
      hits_(std::make_shared<HitRoad>(*memcache_, *webCache_, options.HotCopyBytes, log_)),
      fetchPool_(std::max<std::size_t>(1, options.FetchThreads), FetchQueueCapacity) {
  pages_.SetHitRoad(hits_.get());
  databaseView_.store(database_.get());
  awaitsDatabase_ = options.AwaitsDatabase;
}

Runtime::~Runtime() {
  Uninstall();
  fetchPool_.Stop(std::chrono::seconds(1));
  background_.Stop(std::chrono::milliseconds(0));
}

const DataAccess::Utility::DbHelperSQLP& Runtime::Database() const {
  const auto* database = databaseView_.load();
  if (database == nullptr) throw std::logic_error("this runtime has no database");
  return *database;
}

void Runtime::Log(std::string_view message) const {
  if (log_) log_(message);
}

void Runtime::MountRoutes() {
  if (!HasDatabase() && !awaitsDatabase_) return;
  // Mirrored pages answer GET and HEAD; a body sent with them is dropped unread.
  router_.SetNotFound(&Web::Global::Application_Error,
                      Platform::Web::RouteOptions{.Methods = {"GET", "HEAD"}, .TakesBody = false});
  extensions_->Mount(router_, *this);
  // The refresh call-back of every mirrored page and the redirect page are
  // never fetched from the target (with the site's cookies): when the
  // extensions mount no page of their own there (the base set), they get 204.
  const auto noContent = [](Platform::Web::RequestContext&, Platform::Web::Response& response) {
    response.Clear();
    response.SetStatus(204);
    response.End();
  };
  const std::string redirectPage =
      "/" + std::string(std::string_view(Constants::REDIRECT_URL).substr(0, Constants::REDIRECT_URL.find('?')));
  for (const std::string& path : {std::string(UnaccessibleHandler::RefreshPath), redirectPage}) {
    if (router_.IsMapped(path)) continue;
    router_.Map(path, noContent, Platform::Web::RouteOptions{.Methods = {"GET", "HEAD"}, .TakesBody = false});
  }
}

void Runtime::Install() {
  Constant::Settings::Install(outside_);  // validates first: throws before anything is installed
  Network::Http::Configure(http_);
  Network::Http::InstallSharedCookies(cookies_);
  Platform::Config::Configuration::Install(configuration_);
  DataAccess::Utility::SystemDatabase::Install(database_);
  Platform::Cache::ObjectCache::Install(webCache_);
  Installed().store(this);
  // The static tree as a killed server left it: partial files go, sizes are counted.
  pages_.MeasureStaticTree(Configurations::StaticFolder());
}

void Runtime::Uninstall() {
  Runtime* self = this;
  if (!Installed().compare_exchange_strong(self, nullptr)) return;
  Platform::Cache::ObjectCache::Install(nullptr);
  DataAccess::Utility::SystemDatabase::Install(nullptr);
  Platform::Config::Configuration::Install(nullptr);
  Network::Http::InstallSharedCookies(nullptr);
  Network::Http::Configure({});
  Constant::Settings::Install({});
}

void Runtime::AttachDatabase(const std::string& connectionString) {
  std::lock_guard lock(databaseMutex_);
  if (database_ != nullptr) throw std::logic_error("this runtime has a database already");
  database_ = std::make_shared<const DataAccess::Utility::DbHelperSQLP>(connectionString);
  databaseView_.store(database_.get());
  if (Installed().load() == this) DataAccess::Utility::SystemDatabase::Install(database_);
}

Runtime& Runtime::Current() {
  Runtime* runtime = Installed().load();
  if (runtime == nullptr) throw std::logic_error("no runtime is installed");
  return *runtime;
}

bool Runtime::IsInstalled() { return Installed().load() != nullptr; }

}  // namespace Quon::Plenthor::Web::Business
