#pragma once

#include <functional>
#include <mutex>
#include <string_view>
#include <utility>

namespace Quon::Plenthor::Platform {

// Where a library sends the lines of failures it handles without throwing
// (a skipped rule, an answer of "absent"): one slot per library, behind its
// SetErrorReporter, which the application wires to its log. Until one is set,
// lines are dropped. Thread-safe.
class ReporterSlot {
 public:
  using Reporter = std::function<void(std::string_view message)>;

  void Set(Reporter reporter) {
    std::lock_guard lock(mutex_);
    reporter_ = std::move(reporter);
  }

  // Hands `message` to the reporter, outside the slot's lock. Never throws:
  // a reporter that fails loses the line.
  void Report(std::string_view message) const noexcept {
    try {
      Reporter reporter;
      {
        std::lock_guard lock(mutex_);
        reporter = reporter_;
      }
      if (reporter) reporter(message);
    } catch (...) {
    }
  }

 private:
  mutable std::mutex mutex_;
  Reporter reporter_;
};

}  // namespace Quon::Plenthor::Platform
