#include "quon/platform/web/session.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace Quon::Plenthor::Platform::Web {
namespace {

std::string RandomId() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("the operating system's random source failed");
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id(32, '0');
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    id[2 * i] = kHex[bytes[i] >> 4];
    id[2 * i + 1] = kHex[bytes[i] & 0x0F];
  }
  return id;
}

bool LooksLikeId(std::string_view id) {
  return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

SessionStore::SessionStore(SessionSettings settings)
    : settings_(settings), lastSweep_(std::chrono::steady_clock::now()) {}

SessionStore::Entry* SessionStore::FindLocked(const std::string& id, std::chrono::steady_clock::time_point now) {
  const auto found = sessions_.find(id);
  if (found == sessions_.end()) return nullptr;
  if (now - found->second.LastUse >= settings_.IdleTimeout) {
    sessions_.erase(found);
    return nullptr;
  }
  found->second.LastUse = now;
  return &found->second;
}

void SessionStore::SweepLocked(std::chrono::steady_clock::time_point now) {
  std::erase_if(sessions_, [&](const auto& entry) { return now - entry.second.LastUse >= settings_.IdleTimeout; });
  lastSweep_ = now;
}

std::string SessionStore::Create() {
  std::string id = RandomId();
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  if (now - lastSweep_ >= std::chrono::seconds(1) || sessions_.size() >= settings_.MaxSessions) SweepLocked(now);
  if (settings_.MaxSessions > 0 && sessions_.size() >= settings_.MaxSessions) {
    const auto oldest = std::min_element(sessions_.begin(), sessions_.end(), [](const auto& a, const auto& b) {
      return a.second.LastUse < b.second.LastUse;
    });
    sessions_.erase(oldest);
  }
  sessions_[id].LastUse = now;
  return id;
}

bool SessionStore::Touch(const std::string& id) {
  std::lock_guard lock(mutex_);
  return FindLocked(id, std::chrono::steady_clock::now()) != nullptr;
}

std::any SessionStore::Get(const std::string& id, std::string_view key) {
  std::lock_guard lock(mutex_);
  Entry* entry = FindLocked(id, std::chrono::steady_clock::now());
  if (entry == nullptr) return {};
  const auto found = entry->Values.find(key);
  return found == entry->Values.end() ? std::any() : found->second;
}

bool SessionStore::Set(const std::string& id, std::string key, std::any value) {
  std::lock_guard lock(mutex_);
  Entry* entry = FindLocked(id, std::chrono::steady_clock::now());
  if (entry == nullptr) return false;
  entry->Values.insert_or_assign(std::move(key), std::move(value));
  return true;
}

void SessionStore::Remove(const std::string& id, std::string_view key) {
  std::lock_guard lock(mutex_);
  Entry* entry = FindLocked(id, std::chrono::steady_clock::now());
  if (entry == nullptr) return;
  const auto found = entry->Values.find(key);
  if (found != entry->Values.end()) entry->Values.erase(found);
}

std::string SessionStore::Rotate(const std::string& id) {
  std::string fresh = RandomId();
  std::lock_guard lock(mutex_);
  Entry* entry = FindLocked(id, std::chrono::steady_clock::now());
  if (entry == nullptr) return {};
  Entry moved = std::move(*entry);
  sessions_.erase(id);
  sessions_.insert_or_assign(fresh, std::move(moved));
  return fresh;
}

void SessionStore::Abandon(const std::string& id) {
  std::lock_guard lock(mutex_);
  sessions_.erase(id);
}

std::size_t SessionStore::Count() {
  std::lock_guard lock(mutex_);
  SweepLocked(std::chrono::steady_clock::now());
  return sessions_.size();
}

SessionHandle::SessionHandle(std::shared_ptr<SessionStore> store, std::string_view incomingId)
    : store_(std::move(store)) {
  if (store_ && LooksLikeId(incomingId)) {
    std::string id(incomingId);
    if (store_->Touch(id)) id_ = std::move(id);
  }
}

std::any SessionHandle::Get(std::string_view key) const {
  if (!store_ || id_.empty()) return {};
  return store_->Get(id_, key);
}

void SessionHandle::Set(std::string key, std::any value) {
  if (!store_) throw std::logic_error("this request has no session store");
  if (!id_.empty() && store_->Set(id_, key, value)) return;
  id_ = store_->Create();
  isNew_ = true;
  store_->Set(id_, std::move(key), std::move(value));
}

void SessionHandle::Remove(std::string_view key) {
  if (store_ && !id_.empty()) store_->Remove(id_, key);
}

void SessionHandle::Rotate() {
  if (!store_) throw std::logic_error("this request has no session store");
  std::string fresh = id_.empty() ? std::string() : store_->Rotate(id_);
  if (fresh.empty()) fresh = store_->Create();
  id_ = std::move(fresh);
  isNew_ = true;
}

void SessionHandle::Abandon() {
  if (store_ && !id_.empty()) store_->Abandon(id_);
  id_.clear();
  isNew_ = false;
}

}  // namespace Quon::Plenthor::Platform::Web
