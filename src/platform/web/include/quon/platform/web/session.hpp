#pragma once

#include <any>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Quon::Plenthor::Platform::Web {

struct SessionSettings {
  // A session nobody reads or writes for this long is gone: 20 minutes
  // unless configured.
  std::chrono::steady_clock::duration IdleTimeout = std::chrono::minutes(20);
  // Sessions kept at most; beyond that the longest idle one goes: 100,000
  // unless configured.
  std::size_t MaxSessions = 100'000;
};

// The in-process session store: values by session id, each session dropped
// after its idle timeout. Thread-safe. Requests reach it through their
// SessionHandle.
class SessionStore {
 public:
  // Name of the cookie that carries the session id.
  static constexpr std::string_view kCookieName = "QuonSession";

  explicit SessionStore(SessionSettings settings = {});

  // A new empty session; its id is 128 bits from the operating system's
  // random source as 32 lower-case hex digits. Throws std::runtime_error when
  // the random source fails.
  std::string Create();

  // Whether `id` names a live session (and marks it used).
  bool Touch(const std::string& id);

  // The value of `key` in session `id`; an empty std::any when the session or
  // the key is missing.
  std::any Get(const std::string& id, std::string_view key);

  // Sets `key`; false (and nothing stored) when session `id` is gone.
  bool Set(const std::string& id, std::string key, std::any value);

  // Removes `key` from session `id`; nothing when either is missing.
  void Remove(const std::string& id, std::string_view key);

  // Moves the entries of session `id` to a new id and returns it; `id` is
  // gone then. "" (and nothing changed) when `id` names no live session.
  std::string Rotate(const std::string& id);

  // Drops session `id`.
  void Abandon(const std::string& id);

  // Live sessions now.
  std::size_t Count();

 private:
  struct Entry {
    std::map<std::string, std::any, std::less<>> Values;
    std::chrono::steady_clock::time_point LastUse;
  };
  Entry* FindLocked(const std::string& id, std::chrono::steady_clock::time_point now);
  void SweepLocked(std::chrono::steady_clock::time_point now);

  SessionSettings settings_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> sessions_;
  std::chrono::steady_clock::time_point lastSweep_;
};

// One request's view of its session. A session is created only by the first
// write (Set), so reading pages never sets a cookie; the server then sends
// the cookie "QuonSession=<id>; Path=/; HttpOnly; SameSite=Lax" (plus
// "Secure" over https). A cookie naming no live session is ignored, never
// adopted. Copies share nothing: a copy that writes first creates a session of
// its own.
class SessionHandle {
 public:
  // No store: reads find nothing and writes throw std::logic_error.
  SessionHandle() = default;
  // `incomingId`: the session cookie's value ("" when there was none).
  SessionHandle(std::shared_ptr<SessionStore> store, std::string_view incomingId);

  // The value of `key`; an empty std::any when there is none.
  std::any Get(std::string_view key) const;

  // Stores `value` under `key`, creating the session when there is none.
  void Set(std::string key, std::any value);

  // Removes `key`; creates nothing.
  void Remove(std::string_view key);

  // Gives the session a new id with the same entries and sends the cookie
  // again; the old id names nothing afterwards (fixation: call it when the
  // visitor's rights change). Without a session, creates an empty one.
  // Throws std::logic_error without a store.
  void Rotate();

  // Ends the session; a later Set creates a new one.
  void Abandon();

  // The session id, "" while there is no session.
  const std::string& Id() const { return id_; }

  // True when this request created the session (the answer must carry the
  // cookie).
  bool IsNew() const { return isNew_; }

 private:
  std::shared_ptr<SessionStore> store_;
  std::string id_;
  bool isNew_ = false;
};

}  // namespace Quon::Plenthor::Platform::Web
