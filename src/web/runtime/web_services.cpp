#include "quon/web/runtime/web_services.hpp"

#include <mutex>
#include <stdexcept>

namespace Quon::Plenthor::Web::Business {
namespace {

std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<Platform::Memcache::MemcacheClient>& Slot() {
  static std::shared_ptr<Platform::Memcache::MemcacheClient> slot;
  return slot;
}

}  // namespace

void WebServices::Install(std::shared_ptr<Platform::Memcache::MemcacheClient> memcache) {
  const std::lock_guard lock(Mutex());
  Slot() = std::move(memcache);
}

std::shared_ptr<Platform::Memcache::MemcacheClient> WebServices::Memcache() {
  const std::lock_guard lock(Mutex());
  if (Slot() == nullptr) throw std::logic_error("no memcached client is installed");
  return Slot();
}

}  // namespace Quon::Plenthor::Web::Business
