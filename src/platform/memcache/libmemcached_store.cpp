#include "quon/platform/memcache/libmemcached_store.hpp"

#include <fcntl.h>
#include <libmemcached/memcached.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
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

// Answers about one item (too large, not stored, a bad key); every other
// failure means the server could not answer.
bool IsItemRefusal(memcached_return_t rc) {
  return rc == MEMCACHED_E2BIG || rc == MEMCACHED_NOTSTORED || rc == MEMCACHED_DATA_EXISTS ||
         rc == MEMCACHED_NOTFOUND || rc == MEMCACHED_BAD_KEY_PROVIDED || rc == MEMCACHED_KEY_TOO_BIG ||
         rc == MEMCACHED_SERVER_MEMORY_ALLOCATION_FAILURE || rc == MEMCACHED_MEMORY_ALLOCATION_FAILURE;
}

void Check(memcached_st* handle, memcached_return_t rc, const char* what, const std::string& key) {
  if (memcached_success(rc)) return;
  std::string message = std::string("memcached ") + what;
  if (!key.empty()) message += " of key " + key;
  message += " failed: ";
  message += memcached_last_error_message(handle) ? memcached_last_error_message(handle) : memcached_strerror(handle, rc);
  if (IsItemRefusal(rc)) throw MemcacheError(message);
  throw MemcacheUnavailable(message);
}

using Slots = std::unordered_map<std::string_view, std::vector<std::size_t>>;

Slots SlotsOf(const std::vector<std::string>& keys) {
  Slots slots;
  for (std::size_t i = 0; i < keys.size(); ++i) slots[keys[i]].push_back(i);
  return slots;
}

// Sends one multi-get of `keys` on `handle`: libmemcached's answer.
memcached_return_t SendMultiGet(memcached_st* handle, const std::vector<std::string>& keys) {
  std::vector<const char*> pointers;
  std::vector<std::size_t> lengths;
  for (const auto& key : keys) {
    pointers.push_back(key.data());
    lengths.push_back(key.size());
  }
  return memcached_mget(handle, pointers.data(), lengths.data(), keys.size());
}

// Puts `value` in every slot of `key`; a key asked for twice gets a copy.
void Place(const Slots& slots, std::string_view key, std::string value, std::vector<std::optional<std::string>>& values) {
  const auto found = slots.find(key);
  if (found == slots.end()) return;
  for (std::size_t i = 1; i < found->second.size(); ++i) values[found->second[i]] = value;
  values[found->second.front()] = std::move(value);
}

std::string Describe(const std::vector<std::string>& keys) {
  return keys.size() == 1 ? "memcached get of key " + keys.front() : std::string("memcached get");
}

// One plain socket to a single server speaking the text protocol's "get":
// each value is received straight into its own string in large pieces
// instead of passing through libmemcached's small read buffer and result
// copy. Not thread-safe; pooled with the libmemcached handles. Any failure
// closes the socket, and the next call connects again.
class DirectReader {
 public:
  DirectReader(ServerAddress server, std::chrono::milliseconds timeout)
      : server_(std::move(server)), timeout_(timeout), buffer_(kBufferBytes, '\0') {}
  ~DirectReader() { Disconnect(); }
  DirectReader(const DirectReader&) = delete;
  DirectReader& operator=(const DirectReader&) = delete;

  // Reads `keys` (valid memcached keys) into `values`, one slot per key.
  // Throws MemcacheUnavailable when the server cannot be reached or answers
  // anything but values and END.
  void GetMany(const std::vector<std::string>& keys, std::vector<std::optional<std::string>>& values) {
    Read(keys, false, [&](const Slots& slots, const std::string& key, std::string value, std::uint64_t) {
      Place(slots, key, std::move(value), values);
    });
  }

  // The same with each value's CAS number ("gets").
  void GetManyWithCas(const std::vector<std::string>& keys, std::vector<CasValue>& values) {
    Read(keys, true, [&](const Slots& slots, const std::string& key, std::string value, std::uint64_t cas) {
      const auto found = slots.find(key);
      if (found == slots.end()) return;
      auto shared = std::make_shared<const std::string>(std::move(value));
      for (const std::size_t slot : found->second) values[slot] = CasValue{shared, cas};
    });
  }

 private:
  // A socket kept from earlier calls that the server closed meanwhile (a
  // restart) gets one fresh connection before the call fails.
  template <class Sink>
  void Read(const std::vector<std::string>& keys, bool withCas, Sink&& sink) {
    const bool reused = fd_ >= 0;
    try {
      ReadOnce(keys, withCas, sink);
    } catch (const MemcacheUnavailable&) {
      if (!reused || !closed_) throw;
      ReadOnce(keys, withCas, sink);
    }
  }

  template <class Sink>
  void ReadOnce(const std::vector<std::string>& keys, bool withCas, Sink& sink) {
    closed_ = false;
    try {
      if (fd_ < 0) Connect();
      std::string request = withCas ? "gets" : "get";
      for (const auto& key : keys) {
        request += ' ';
        request += key;
      }
      request += "\r\n";
      Send(request);
      const Slots slots = SlotsOf(keys);
      while (true) {
        const std::string_view line = Line();
        if (line == "END") break;
        if (!line.starts_with("VALUE ")) throw MemcacheUnavailable(Describe(keys) + " failed: the server answered " + std::string(line.substr(0, 200)));
        // VALUE <key> <flags> <bytes> [<cas>]
        const std::string_view rest = line.substr(6);
        const std::size_t keyEnd = rest.find(' ');
        const std::size_t flagsEnd = keyEnd == std::string_view::npos ? keyEnd : rest.find(' ', keyEnd + 1);
        if (flagsEnd == std::string_view::npos) throw MemcacheUnavailable(Describe(keys) + " failed: malformed VALUE line");
        std::string_view size = rest.substr(flagsEnd + 1);
        size = size.substr(0, size.find(' '));
        std::size_t bytes = 0;
        const auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), bytes);
        if (size.empty() || ec != std::errc() || end != size.data() + size.size() || bytes > kMaxItemBytes) {
          throw MemcacheUnavailable(Describe(keys) + " failed: malformed VALUE line");
        }
        std::uint64_t cas = 0;
        if (withCas) {
          const std::size_t casStart = flagsEnd + 1 + size.size() + 1;
          const std::string_view digits = casStart < rest.size() ? rest.substr(casStart) : std::string_view();
          const auto [casEnd, casError] = std::from_chars(digits.data(), digits.data() + digits.size(), cas);
          if (digits.empty() || casError != std::errc() || casEnd != digits.data() + digits.size()) {
            throw MemcacheUnavailable(Describe(keys) + " failed: malformed VALUE line");
          }
        }
        const std::string key(rest.substr(0, keyEnd));
        std::string value = Take(bytes);
        if (Line().size() != 0) throw MemcacheUnavailable(Describe(keys) + " failed: a value runs past its length");
        sink(slots, key, std::move(value), cas);
      }
    } catch (...) {
      Disconnect();
      throw;
    }
  }

  // Small: the bulk of a large value is received in place, not copied.
  static constexpr std::size_t kBufferBytes = 8 * 1024;
  static constexpr std::size_t kMaxLineBytes = 2048;
  // memcached's own ceiling on an item.
  static constexpr std::size_t kMaxItemBytes = 1024 * 1024 * 1024;

  [[noreturn]] void Fail(const std::string& what) const {
    throw MemcacheUnavailable("memcached server " + server_.Host + ":" + std::to_string(server_.Port) + " " + what);
  }

  void Disconnect() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    start_ = end_ = 0;
  }

  void Connect() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(server_.Port);
    if (const int rc = ::getaddrinfo(server_.Host.c_str(), port.c_str(), &hints, &found); rc != 0) {
      Fail(std::string("cannot be resolved: ") + ::gai_strerror(rc));
    }
    std::string error = "has no address";
    for (addrinfo* address = found; address != nullptr && fd_ < 0; address = address->ai_next) {
      const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address->ai_protocol);
      if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        continue;
      }
      int rc = ::connect(fd, address->ai_addr, address->ai_addrlen);
      if (rc != 0 && errno == EINPROGRESS) {
        pollfd watch{fd, POLLOUT, 0};
        rc = ::poll(&watch, 1, static_cast<int>(timeout_.count()));
        int soError = 0;
        socklen_t length = sizeof soError;
        if (rc == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) == 0 && soError == 0) {
          rc = 0;
        } else {
          errno = rc == 0 ? ETIMEDOUT : soError;
          rc = -1;
        }
      }
      if (rc != 0) {
        error = std::string("refused the connection: ") + std::strerror(errno);
        ::close(fd);
        continue;
      }
      // Blocking from here on, each wait bounded by the timeout.
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      timeval limit{};
      limit.tv_sec = static_cast<time_t>(timeout_.count() / 1000);
      limit.tv_usec = static_cast<suseconds_t>((timeout_.count() % 1000) * 1000);
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
      fd_ = fd;
    }
    ::freeaddrinfo(found);
    if (fd_ < 0) Fail(error);
    start_ = end_ = 0;
  }

  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && (errno == ECONNRESET || errno == EPIPE)) closed_ = true;
      if (sent <= 0) Fail(std::string("send failed: ") + (sent < 0 ? std::strerror(errno) : "closed"));
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
  }

  // Receives at most `length` bytes at `into`; at least one.
  std::size_t Receive(char* into, std::size_t length) {
    while (true) {
      const ssize_t got = ::recv(fd_, into, length, 0);
      if (got > 0) return static_cast<std::size_t>(got);
      if (got < 0 && errno == EINTR) continue;
      if (got == 0 || (got < 0 && (errno == ECONNRESET || errno == EPIPE))) {
        closed_ = true;
        Fail("closed the connection");
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK) Fail("did not answer within " + std::to_string(timeout_.count()) + " ms");
      Fail(std::string("receive failed: ") + std::strerror(errno));
    }
  }

  // The next line without its CRLF; valid until the next read.
  std::string_view Line() {
    std::size_t searched = start_;
    while (true) {
      const std::string_view held(buffer_.data() + searched, end_ - searched);
      if (const std::size_t at = held.find("\r\n"); at != std::string_view::npos) {
        const std::string_view line(buffer_.data() + start_, searched + at - start_);
        start_ = searched + at + 2;
        return line;
      }
      if (end_ - start_ > kMaxLineBytes) Fail("sent an over-long line");
      searched = end_ > start_ ? end_ - 1 : start_;
      if (end_ == buffer_.size()) {
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        searched -= start_;
        end_ -= start_;
        start_ = 0;
      }
      end_ += Receive(buffer_.data() + end_, buffer_.size() - end_);
    }
  }

  // The next `bytes` bytes: what the buffer holds, the rest received in
  // place.
  std::string Take(std::size_t bytes) {
    std::string value(bytes, '\0');
    const std::size_t held = std::min(bytes, end_ - start_);
    std::memcpy(value.data(), buffer_.data() + start_, held);
    start_ += held;
    if (start_ == end_) start_ = end_ = 0;
    for (std::size_t have = held; have < bytes;) have += Receive(value.data() + have, bytes - have);
    return value;
  }

  ServerAddress server_;
  std::chrono::milliseconds timeout_;
  int fd_ = -1;
  bool closed_ = false;  // the last failure was the server closing the connection
  std::string buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

}  // namespace

// Clones of one configured handle; a call borrows one and gives it back.
// With a single server each handle also carries a direct reader for gets.
// A call that finds no free handle gets a new one: no call waits for a
// handle another call holds (one stuck on a hanging server, say); handles
// beyond the pool's size are freed when given back.
class LibmemcachedStore::Pool {
 public:
  struct Handle {
    memcached_st* Memcached = nullptr;
    std::unique_ptr<DirectReader> Reader;
  };

  explicit Pool(const LibmemcachedStoreSettings& settings)
      : max_(settings.PoolSize == 0 ? 1 : settings.PoolSize), timeout_(settings.Timeout), health_(settings.Health) {
    if (settings.Servers.empty()) throw std::invalid_argument("no memcached server configured");
    for (const auto& entry : settings.Servers) servers_.push_back(ParseServer(entry));
    if (servers_.size() == 1) single_ = servers_.front();
    health_.resize(servers_.size());
    for (auto& health : health_) {
      if (health == nullptr) health = std::make_shared<ServerHealth>();
    }
    prototype_ = memcached_create(nullptr);
    if (prototype_ == nullptr) throw std::runtime_error("memcached_create failed");
    const auto ms = static_cast<uint64_t>(settings.Timeout.count());
    memcached_behavior_set(prototype_, MEMCACHED_BEHAVIOR_KETAMA, 1);
    memcached_behavior_set(prototype_, MEMCACHED_BEHAVIOR_NO_BLOCK, 1);
    memcached_behavior_set(prototype_, MEMCACHED_BEHAVIOR_TCP_NODELAY, 1);
    memcached_behavior_set(prototype_, MEMCACHED_BEHAVIOR_SUPPORT_CAS, 1);
    // The servers' back-off is ours (ServerHealth); libmemcached retries a
    // failed server after a second.
    memcached_behavior_set(prototype_, MEMCACHED_BEHAVIOR_RETRY_TIMEOUT, 1);
    memcached_behavior_set(prototype_, MEMCACHED_BEHAVIOR_CONNECT_TIMEOUT, ms);
    memcached_behavior_set(prototype_, MEMCACHED_BEHAVIOR_POLL_TIMEOUT, ms);
    memcached_behavior_set(prototype_, MEMCACHED_BEHAVIOR_SND_TIMEOUT, ms * 1000);
    memcached_behavior_set(prototype_, MEMCACHED_BEHAVIOR_RCV_TIMEOUT, ms * 1000);
    for (const auto& server : servers_) {
      const memcached_return_t rc = memcached_server_add(prototype_, server.Host.c_str(), server.Port);
      if (!memcached_success(rc)) {
        memcached_free(prototype_);
        throw std::invalid_argument("memcached server " + server.Host + " cannot be added");
      }
    }
  }

  ~Pool() {
    for (Handle& handle : free_) memcached_free(handle.Memcached);
    memcached_free(prototype_);
  }

  // A borrowed handle, given back when the lease goes.
  class Lease {
   public:
    Lease(Pool& pool, Handle handle) : pool_(pool), handle_(std::move(handle)) {}
    ~Lease() { pool_.GiveBack(std::move(handle_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    memcached_st* get() const { return handle_.Memcached; }
    // The direct reader, or nullptr with several servers.
    DirectReader* Reader() const { return handle_.Reader.get(); }

   private:
    Pool& pool_;
    Handle handle_;
  };

  Lease Borrow() {
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        Handle handle = std::move(free_.back());
        free_.pop_back();
        return Lease(*this, std::move(handle));
      }
    }
    Handle handle;
    {
      std::lock_guard lock(prototypeMutex_);
      handle.Memcached = memcached_clone(nullptr, prototype_);
    }
    if (handle.Memcached == nullptr) throw MemcacheError("memcached_clone failed");
    if (single_) handle.Reader = std::make_unique<DirectReader>(*single_, timeout_);
    return Lease(*this, std::move(handle));
  }

  // Runs `call` unless the single server is in its back-off (then
  // MemcacheUnavailable at once), and feeds its outcome to the server's
  // health. With several servers the call just runs.
  template <class Call>
  auto Guarded(const char* what, Call&& call) {
    if (!single_) return call();
    ServerHealth& health = *health_.front();
    if (!health.MayCall()) {
      throw MemcacheUnavailable(std::string("memcached ") + what + " skipped: the server " + single_->Host + ":" +
                                std::to_string(single_->Port) + " failed recently");
    }
    try {
      auto result = call();
      health.Succeeded();
      return result;
    } catch (const MemcacheUnavailable&) {
      health.Failed();
      throw;
    } catch (...) {
      health.Succeeded();  // the server answered (refusing one item)
      throw;
    }
  }

  std::size_t ServerOf(const std::string& key) const {
    if (servers_.size() == 1) return 0;
    std::lock_guard lock(prototypeMutex_);
    memcached_return_t rc = MEMCACHED_SUCCESS;
    const memcached_instance_st* server = memcached_server_by_key(prototype_, key.data(), key.size(), &rc);
    if (server == nullptr) return 0;
    const std::string_view host = memcached_server_name(server);
    const in_port_t port = memcached_server_port(server);
    for (std::size_t i = 0; i < servers_.size(); ++i) {
      if (servers_[i].Host == host && servers_[i].Port == port) return i;
    }
    return 0;
  }

  const std::vector<std::shared_ptr<ServerHealth>>& Health() const { return health_; }

 private:
  void GiveBack(Handle handle) {
    std::lock_guard lock(mutex_);
    if (free_.size() < max_) {
      free_.push_back(std::move(handle));
      return;
    }
    memcached_free(handle.Memcached);
  }

  const std::size_t max_;
  const std::chrono::milliseconds timeout_;
  std::vector<ServerAddress> servers_;
  std::optional<ServerAddress> single_;
  std::vector<std::shared_ptr<ServerHealth>> health_;
  mutable std::mutex prototypeMutex_;
  memcached_st* prototype_ = nullptr;
  std::mutex mutex_;
  std::vector<Handle> free_;
};

LibmemcachedStore::LibmemcachedStore(LibmemcachedStoreSettings settings)
    : pool_(std::make_unique<Pool>(settings)) {}

LibmemcachedStore::~LibmemcachedStore() = default;

std::size_t LibmemcachedStore::ServerOf(const std::string& key) const { return pool_->ServerOf(key); }

const std::vector<std::shared_ptr<ServerHealth>>& LibmemcachedStore::Health() const { return pool_->Health(); }

std::optional<std::string> LibmemcachedStore::Get(const std::string& key) {
  auto values = GetMany({key});
  return std::move(values.front());
}

std::vector<CasValue> LibmemcachedStore::GetManyWithCas(const std::vector<std::string>& keys) {
  if (keys.empty()) return {};
  return pool_->Guarded("get", [&] {
    std::vector<CasValue> values(keys.size());
    const auto lease = pool_->Borrow();
    if (DirectReader* reader = lease.Reader()) {
      reader->GetManyWithCas(keys, values);
      return values;
    }
    memcached_st* handle = lease.get();
    Check(handle, SendMultiGet(handle, keys), "get", std::string());
    const Slots slots = SlotsOf(keys);
    memcached_result_st result;
    if (memcached_result_create(handle, &result) == nullptr) throw MemcacheError("memcached_result_create failed");
    memcached_return_t rc = MEMCACHED_SUCCESS;
    while (memcached_fetch_result(handle, &result, &rc) != nullptr) {
      const std::string_view key(memcached_result_key_value(&result), memcached_result_key_length(&result));
      const auto found = slots.find(key);
      if (found == slots.end()) continue;
      auto shared =
          std::make_shared<const std::string>(memcached_result_value(&result), memcached_result_length(&result));
      for (const std::size_t slot : found->second) values[slot] = CasValue{shared, memcached_result_cas(&result)};
    }
    memcached_result_free(&result);
    // A partial answer would mix servers' states: all or nothing here.
    if (rc != MEMCACHED_END && rc != MEMCACHED_NOTFOUND && rc != MEMCACHED_SUCCESS) {
      Check(handle, rc, "get", std::string());
    }
    return values;
  });
}

std::vector<std::optional<std::string>> LibmemcachedStore::GetMany(const std::vector<std::string>& keys) {
  if (keys.empty()) return {};
  return pool_->Guarded("get", [&] { return GetManyUnguarded(keys, std::vector<std::optional<std::string>>(keys.size())); });
}

std::vector<std::optional<std::string>> LibmemcachedStore::GetManyUnguarded(
    const std::vector<std::string>& keys, std::vector<std::optional<std::string>> values) {
  const auto lease = pool_->Borrow();
  if (DirectReader* reader = lease.Reader()) {
    reader->GetMany(keys, values);
    return values;
  }
  memcached_st* handle = lease.get();
  // With several servers one may fail while the others answer: take what
  // they give.
  const memcached_return_t sent = SendMultiGet(handle, keys);
  if (sent != MEMCACHED_SOME_ERRORS) Check(handle, sent, "get", keys.size() == 1 ? keys.front() : std::string());

  const Slots slots = SlotsOf(keys);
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
      // One copy out of libmemcached's buffer.
      Place(slots, key, std::string(memcached_result_value(&result), memcached_result_length(&result)), values);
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
  pool_->Guarded("set", [&] {
    const auto lease = pool_->Borrow();
    Check(lease.get(),
          memcached_set(lease.get(), key.data(), key.size(), value.data(), value.size(),
                        static_cast<time_t>(expiration), 0),
          "set", key);
    return true;
  });
}

bool LibmemcachedStore::Remove(const std::string& key) {
  return pool_->Guarded("delete", [&] {
    const auto lease = pool_->Borrow();
    const memcached_return_t rc = memcached_delete(lease.get(), key.data(), key.size(), 0);
    if (rc == MEMCACHED_NOTFOUND) return false;
    Check(lease.get(), rc, "delete", key);
    return true;
  });
}

void LibmemcachedStore::Flush() {
  pool_->Guarded("flush", [&] {
    const auto lease = pool_->Borrow();
    Check(lease.get(), memcached_flush(lease.get(), 0), "flush", std::string());
    return true;
  });
}

}  // namespace Quon::Plenthor::Platform::Memcache
