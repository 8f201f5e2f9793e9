#include "quon/web/runtime/web_services.hpp"

#include "quon/web/runtime/runtime.hpp"

#include <stdexcept>

namespace Quon::Plenthor::Web::Business {

std::shared_ptr<Platform::Memcache::MemcacheClient> WebServices::Memcache() {
  if (!Runtime::IsInstalled()) throw std::logic_error("no runtime is installed, so there is no memcached client");
  return Runtime::Current().MemcachePointer();
}

}  // namespace Quon::Plenthor::Web::Business
