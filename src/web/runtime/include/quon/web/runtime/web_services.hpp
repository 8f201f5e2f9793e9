#pragma once

#include "quon/platform/memcache/memcache_client.hpp"

#include <memory>

namespace Quon::Plenthor::Web::Business {

// The process-wide services the runtime reads: the memcached facade. The
// application installs them once at start-up (tests install their own).
// Thread-safe.
class WebServices {
 public:
  static void Install(std::shared_ptr<Platform::Memcache::MemcacheClient> memcache);
  // The installed client. Throws std::logic_error when none is installed.
  static std::shared_ptr<Platform::Memcache::MemcacheClient> Memcache();
};

}  // namespace Quon::Plenthor::Web::Business
