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

void Check(memcached_st* handle, memcached_return_t rc, const char* what, const std::string& key) {
  if (memcached_success(rc)) return;
  std::string message = std::string("memcached ") + what;
  if (!key.empty()) message += " of key " + key;
  message += " failed: ";
  message += memcached_last_error_message(handle) ? memcached_last_error_message(handle) : memcached_strerror(handle, rc);
  throw MemcacheError(message);
}

using Slots = std::unordered_map<std::string_view, std::vector<std::size_t>>;

Slots SlotsOf(const std::vector<std::string>& keys) {
  Slots slots;
  for (std::size_t i = 0; i < keys.size(); ++i) slots[keys[i]].push_back(i);
  return slots;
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
  // Throws MemcacheError when the server cannot be reached or answers
  // anything but values and END.
  void GetMany(const std::vector<std::string>& keys, std::vector<std::optional<std::string>>& values) {
    try {
      if (fd_ < 0) Connect();
      std::string request = "get";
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
        if (!line.starts_with("VALUE ")) throw MemcacheError(Describe(keys) + " failed: the server answered " + std::string(line.substr(0, 200)));
        // VALUE <key> <flags> <bytes> [<cas>]
        const std::string_view rest = line.substr(6);
        const std::size_t keyEnd = rest.find(' ');
        const std::size_t flagsEnd = keyEnd == std::string_view::npos ? keyEnd : rest.find(' ', keyEnd + 1);
        if (flagsEnd == std::string_view::npos) throw MemcacheError(Describe(keys) + " failed: malformed VALUE line");
        std::string_view size = rest.substr(flagsEnd + 1);
        size = size.substr(0, size.find(' '));
        std::size_t bytes = 0;
        const auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), bytes);
        if (size.empty() || ec != std::errc() || end != size.data() + size.size() || bytes > kMaxItemBytes) {
          throw MemcacheError(Describe(keys) + " failed: malformed VALUE line");
        }
        const std::string key(rest.substr(0, keyEnd));
        std::string value = Take(bytes);
        if (Line().size() != 0) throw MemcacheError(Describe(keys) + " failed: a value runs past its length");
        Place(slots, key, std::move(value), values);
      }
    } catch (...) {
      Disconnect();
      throw;
    }
  }

 private:
  // Small: the bulk of a large value is received in place, not copied.
  static constexpr std::size_t kBufferBytes = 8 * 1024;
  static constexpr std::size_t kMaxLineBytes = 2048;
  // memcached's own ceiling on an item.
  static constexpr std::size_t kMaxItemBytes = 1024 * 1024 * 1024;

  [[noreturn]] void Fail(const std::string& what) const {
    throw MemcacheError("memcached server " + server_.Host + ":" + std::to_string(server_.Port) + " " + what);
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
      if (got == 0) Fail("closed the connection");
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
  std::string buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

}  // namespace

// Clones of one configured handle; a call borrows one and gives it back.
// With a single server each handle also carries a direct reader for gets.
class LibmemcachedStore::Pool {
 public:
  struct Handle {
    memcached_st* Memcached = nullptr;
    std::unique_ptr<DirectReader> Reader;
  };

  explicit Pool(const LibmemcachedStoreSettings& settings)
      : max_(settings.PoolSize == 0 ? 1 : settings.PoolSize), timeout_(settings.Timeout) {
    if (settings.Servers.empty()) throw std::invalid_argument("no memcached server configured");
    std::vector<ServerAddress> servers;
    for (const auto& entry : settings.Servers) servers.push_back(ParseServer(entry));
    if (servers.size() == 1) single_ = servers.front();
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
    std::unique_lock lock(mutex_);
    available_.wait(lock, [&] { return !free_.empty() || created_ < max_; });
    if (!free_.empty()) {
      Handle handle = std::move(free_.back());
      free_.pop_back();
      return Lease(*this, std::move(handle));
    }
    Handle handle;
    handle.Memcached = memcached_clone(nullptr, prototype_);
    if (handle.Memcached == nullptr) throw MemcacheError("memcached_clone failed");
    if (single_) handle.Reader = std::make_unique<DirectReader>(*single_, timeout_);
    ++created_;
    return Lease(*this, std::move(handle));
  }

 private:
  void GiveBack(Handle handle) {
    {
      std::lock_guard lock(mutex_);
      free_.push_back(std::move(handle));
    }
    available_.notify_one();
  }

  const std::size_t max_;
  const std::chrono::milliseconds timeout_;
  std::optional<ServerAddress> single_;
  memcached_st* prototype_ = nullptr;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<Handle> free_;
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
  const auto lease = pool_->Borrow();
  if (DirectReader* reader = lease.Reader()) {
    reader->GetMany(keys, values);
    return values;
  }
  std::vector<const char*> pointers;
  std::vector<std::size_t> lengths;
  for (const auto& key : keys) {
    pointers.push_back(key.data());
    lengths.push_back(key.size());
  }
  memcached_st* handle = lease.get();
  // With several servers one may fail while the others answer: take what
  // they give.
  const memcached_return_t sent = memcached_mget(handle, pointers.data(), lengths.data(), keys.size());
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
