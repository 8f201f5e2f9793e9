#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace Quon::Plenthor::Platform::Memcache {

// Whether one memcached server is worth a call now. A server that fails or
// times out is skipped for a back-off: 1 s after the first failure, doubling
// with each failure in a row up to 30 s; one good answer ends it. When a
// back-off has run out, one call at a time probes the server while the
// others still skip it, so a hanging server holds at most one caller per
// back-off. Shared by the blocking store and the asynchronous meta client of
// the same server. Thread-safe.
class ServerHealth {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::milliseconds kFirstBackOff{1000};
  static constexpr std::chrono::milliseconds kLongestBackOff{30000};

  // True when a call may go to the server now: it is not in a back-off, or
  // the back-off ran out and no other call is probing it (this call then
  // probes and must end with Succeeded or Failed).
  bool MayCall();
  // A good answer: the back-off ends. Returns true when one was running.
  bool Succeeded();
  // A failed or timed-out call: the server is skipped for the next back-off.
  // Returns true when this failure started a back-off (the server had been well).
  bool Failed();
  // True while the server is skipped or probed.
  bool InBackOff() const;
  // Failures in a row so far (0 when well).
  std::uint32_t Failures() const;

 private:
  mutable std::mutex mutex_;
  std::atomic<bool> well_{true};  // failures_ == 0, read without the lock
  std::uint32_t failures_ = 0;
  Clock::time_point until_{};
  bool probing_ = false;
  Clock::time_point probeStarted_{};
};

}  // namespace Quon::Plenthor::Platform::Memcache
