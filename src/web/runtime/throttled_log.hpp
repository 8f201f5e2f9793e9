#pragma once

#include "quon/web/runtime/common_helper.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string_view>

namespace Quon::Plenthor::Web::Business::Internal {

// Lets at most one message per interval through to the runtime's log, so a
// limit that visitors can trip again and again writes one line a minute, not
// one per request. Thread-safe.
class ThrottledLog {
 public:
  explicit ThrottledLog(std::chrono::steady_clock::duration interval = std::chrono::minutes(1))
      : interval_(interval.count()) {}

  // Logs `message` unless a message went through within the interval;
  // returns true when it was logged.
  bool Log(std::string_view message) {
    const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
    std::int64_t last = last_.load();
    do {
      if (last != kNever && now - last < interval_) return false;
    } while (!last_.compare_exchange_weak(last, now));
    Utilities::CommonHelper::LogError(message);
    return true;
  }

 private:
  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();
  std::int64_t interval_;
  std::atomic<std::int64_t> last_{kNever};
};

}  // namespace Quon::Plenthor::Web::Business::Internal
