#pragma once

#include "quon/platform/memcache/memcache_client.hpp"

#include <memory>

namespace Quon::Plenthor::Web::Business {

// The process-wide services the runtime's published names read: the
// memcached facade of the installed runtime (Runtime::Current). Thread-safe.
class WebServices {
 public:
  // The installed runtime's client. Throws std::logic_error when no runtime
  // is installed.
  static std::shared_ptr<Platform::Memcache::MemcacheClient> Memcache();
};

}  // namespace Quon::Plenthor::Web::Business
