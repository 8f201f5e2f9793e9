/*
 * Tracks whether one server may be called, with a back-off that grows after repeated failures. A
 * healthy server is recognised from an atomic flag without locking. Otherwise one caller at a time
 * may probe once the back-off ends, and its Succeeded or Failed settles the state.
 */
#include "quon/platform/memcache/server_health.hpp"

#include <algorithm>

namespace Quon::Plenthor::Platform::Memcache {

bool ServerHealth::MayCall() {
  if (well_.load(std::memory_order_acquire)) return true;
  const std::lock_guard lock(mutex_);
  // Another thread may have reported success before the lock was taken.
  if (failures_ == 0) return true;
  const auto now = Clock::now();
  if (now < until_) return false;
  // A probe that never reported (its caller vanished) gives way after the
  // longest back-off.
  if (probing_ && now - probeStarted_ < kLongestBackOff) return false;
  probing_ = true;
  probeStarted_ = now;
  return true;
}

bool ServerHealth::Succeeded() {
  if (well_.load(std::memory_order_acquire)) return false;
  const std::lock_guard lock(mutex_);
  const bool wasDown = failures_ > 0;
  failures_ = 0;
  well_.store(true, std::memory_order_release);
  probing_ = false;
  return wasDown;
}

bool ServerHealth::Failed() {
  const std::lock_guard lock(mutex_);
  const bool first = failures_ == 0;
  failures_ = std::min<std::uint32_t>(failures_ + 1, 16);
  well_.store(false, std::memory_order_release);
  auto backOff = kFirstBackOff;
  // Failures 1, 2 and 3 wait one, two and four times the first back-off, up to the longest.
  for (std::uint32_t i = 1; i < failures_ && backOff < kLongestBackOff; ++i) backOff *= 2;
  backOff = std::min(backOff, kLongestBackOff);
  until_ = Clock::now() + backOff;
  probing_ = false;
  return first;
}

bool ServerHealth::InBackOff() const { return !well_.load(std::memory_order_acquire); }

std::uint32_t ServerHealth::Failures() const {
  const std::lock_guard lock(mutex_);
  return failures_;
}

}  // namespace Quon::Plenthor::Platform::Memcache
