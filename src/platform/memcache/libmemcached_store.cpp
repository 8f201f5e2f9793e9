#include "quon/platform/memcache/libmemcached_store.hpp"

#include <libmemcached/memcached.h>

#include <charconv>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace Quon::Plenthor::Platform::Memcache {
namespace {

struct ServerAddress {
  std::string Host;
  in_port_t Port = 11211;
};

ServerAddress ParseServer(const std::string& entry) {
  ServerAddress address;
  const auto colon = entry.rfind(':');
  address.Host = entry.substr(0, colon);
  if (colon != std::string::npos) {
    const std::string_view digits = std::string_view(entry).substr(colon + 1);
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535) {
      throw std::invalid_argument("memcached server entry \"" + entry + "\" has no valid port");
    }
    address.Port = static_cast<in_port_t>(port);
  }
  if (address.Host.empty()) throw std::invalid_argument("memcached server entry \"" + entry + "\" has no host");
  return address;
}

void Check(memcached_st* handle, memcached_return_t rc, const char* what, const std::string& key) {
  if (memcached_success(rc)) return;
  std::string message = std::string("memcached ") + what;
  if (!key.empty()) message += " of key " + key;
  message += " failed: ";
  message += memcached_last_error_message(handle) ? memcached_last_error_message(handle) : memcached_strerror(handle, rc);
  throw MemcacheError(message);
}

}  // namespace

// Clones of one configured handle; a call borrows one and gives it back.
class LibmemcachedStore::Pool {
 public:
  explicit Pool(const LibmemcachedStoreSettings& settings) : max_(settings.PoolSize == 0 ? 1 : settings.PoolSize) {
    if (settings.Servers.empty()) throw std::invalid_argument("no memcached server configured");
    std::vector<ServerAddress> servers;
    for (const auto& entry : settings.Servers) servers.push_back(ParseServer(entry));
    prototype_ = memcached_create(nullptr);
    if (prototype_ == nullptr) throw std::runtime_error("memcached_create failed");
    const auto ms = static_cast<uint64_t>(settings.Timeout.count());
    memcached_behavior_set(prototype_, MEMCACHED_BEHAVIOR_KETAMA, 1);
    memcached_behavior_set(prototype_, MEMCACHED_BEHAVIOR_NO_BLOCK, 1);
    memcached_behavior_set(prototype_, MEMCACHED_BEHAVIOR_TCP_NODELAY, 1);
    memcached_behavior_set(prototype_, MEMCACHED_BEHAVIOR_CONNECT_TIMEOUT, ms);
    memcached_behavior_set(prototype_, MEMCACHED_BEHAVIOR_POLL_TIMEOUT, ms);
    memcached_behavior_set(prototype_, MEMCACHED_BEHAVIOR_SND_TIMEOUT, ms * 1000);
    memcached_behavior_set(prototype_, MEMCACHED_BEHAVIOR_RCV_TIMEOUT, ms * 1000);
    for (const auto& server : servers) {
      const memcached_return_t rc = memcached_server_add(prototype_, server.Host.c_str(), server.Port);
      if (!memcached_success(rc)) {
        memcached_free(prototype_);
        throw std::invalid_argument("memcached server " + server.Host + " cannot be added");
      }
    }
  }

  ~Pool() {
    for (memcached_st* handle : free_) memcached_free(handle);
    memcached_free(prototype_);
  }

  // A borrowed handle, given back when the lease goes.
  class Lease {
   public:
    Lease(Pool& pool, memcached_st* handle) : pool_(pool), handle_(handle) {}
    ~Lease() { pool_.GiveBack(handle_); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    memcached_st* get() const { return handle_; }

   private:
    Pool& pool_;
    memcached_st* handle_;
  };

  Lease Borrow() {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [&] { return !free_.empty() || created_ < max_; });
    if (!free_.empty()) {
      memcached_st* handle = free_.back();
      free_.pop_back();
      return Lease(*this, handle);
    }
    memcached_st* handle = memcached_clone(nullptr, prototype_);
    if (handle == nullptr) throw MemcacheError("memcached_clone failed");
    ++created_;
    return Lease(*this, handle);
  }

 private:
  void GiveBack(memcached_st* handle) {
    {
      std::lock_guard lock(mutex_);
      free_.push_back(handle);
    }
    available_.notify_one();
  }

  const std::size_t max_;
  memcached_st* prototype_ = nullptr;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<memcached_st*> free_;
  std::size_t created_ = 0;
};

LibmemcachedStore::LibmemcachedStore(LibmemcachedStoreSettings settings)
    : pool_(std::make_unique<Pool>(settings)) {}

LibmemcachedStore::~LibmemcachedStore() = default;

std::optional<std::string> LibmemcachedStore::Get(const std::string& key) {
  auto values = GetMany({key});
  return std::move(values.front());
}

std::vector<std::optional<std::string>> LibmemcachedStore::GetMany(const std::vector<std::string>& keys) {
  std::vector<std::optional<std::string>> values(keys.size());
  if (keys.empty()) return values;
  std::vector<const char*> pointers;
  std::vector<std::size_t> lengths;
  for (const auto& key : keys) {
    pointers.push_back(key.data());
    lengths.push_back(key.size());
  }
  const auto lease = pool_->Borrow();
  memcached_st* handle = lease.get();
  // With several servers one may fail while the others answer: take what
  // they give.
  const memcached_return_t sent = memcached_mget(handle, pointers.data(), lengths.data(), keys.size());
  if (sent != MEMCACHED_SOME_ERRORS) Check(handle, sent, "get", keys.size() == 1 ? keys.front() : std::string());

  std::unordered_map<std::string_view, std::vector<std::size_t>> slots;
  for (std::size_t i = 0; i < keys.size(); ++i) slots[keys[i]].push_back(i);
  // A result on the stack: libmemcached frees results it allocated itself at
  // the end of the fetch.
  memcached_result_st result;
  if (memcached_result_create(handle, &result) == nullptr) throw MemcacheError("memcached_result_create failed");
  // A server that fails ends one fetch call with its error; the next call
  // goes on with the other servers, so keep fetching (at most once more per
  // server) and keep what they answer.
  memcached_return_t rc = MEMCACHED_SUCCESS;
  memcached_return_t failure = MEMCACHED_SUCCESS;
  std::size_t failures = 0;
  bool answered = false;
  const std::size_t servers = memcached_server_count(handle);
  while (true) {
    if (memcached_fetch_result(handle, &result, &rc) != nullptr) {
      answered = true;
      const std::string_view key(memcached_result_key_value(&result), memcached_result_key_length(&result));
      const auto found = slots.find(key);
      if (found == slots.end()) continue;
      // One copy out of libmemcached's buffer; a key asked for twice shares it.
      std::string value(memcached_result_value(&result), memcached_result_length(&result));
      for (std::size_t i = 1; i < found->second.size(); ++i) values[found->second[i]] = value;
      values[found->second.front()] = std::move(value);
      continue;
    }
    if (rc == MEMCACHED_END || rc == MEMCACHED_NOTFOUND || rc == MEMCACHED_SUCCESS) break;
    failure = rc;
    if (++failures > servers) break;
  }
  memcached_result_free(&result);
  // Nothing at all from a failing cluster is a failed read; a partial answer
  // stands, and the keys of the failed server read as misses.
  if (failure != MEMCACHED_SUCCESS && !answered) Check(handle, failure, "get", keys.size() == 1 ? keys.front() : std::string());
  return values;
}

void LibmemcachedStore::Set(const std::string& key, std::string_view value, std::int64_t expiration) {
  const auto lease = pool_->Borrow();
  Check(lease.get(),
        memcached_set(lease.get(), key.data(), key.size(), value.data(), value.size(),
                      static_cast<time_t>(expiration), 0),
        "set", key);
}

bool LibmemcachedStore::Remove(const std::string& key) {
  const auto lease = pool_->Borrow();
  const memcached_return_t rc = memcached_delete(lease.get(), key.data(), key.size(), 0);
  if (rc == MEMCACHED_NOTFOUND) return false;
  Check(lease.get(), rc, "delete", key);
  return true;
}

void LibmemcachedStore::Flush() {
  const auto lease = pool_->Borrow();
  Check(lease.get(), memcached_flush(lease.get(), 0), "flush", std::string());
}

}  // namespace Quon::Plenthor::Platform::Memcache
