/*
 * Asks memcached servers for the CAS numbers of keys over asynchronous connections, one for each
 * pair of server and event loop. Check picks a connection and queues the command lines; a flush on
 * that connection's strand writes all queued lines together, and the reader hands answer lines
 * back to waiters in the order asked. That order is the only link between question and answer, so
 * a timeout or a stray line closes the whole connection. A later check opens it again. Health
 * records, shared by the connections to one server, decide whether it may be asked at all.
 */
#include "quon/platform/memcache/meta_client.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <charconv>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace Quon::Plenthor::Platform::Memcache {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

struct Address {
  std::string Host;
  std::string Port = "11211";
};

Address ParseAddress(const std::string& entry) {
  Address address;
  // The last colon splits the entry: "cache1:11212" gives that host and port, while "cache1" keeps
  // the default port. "cache1:" is refused, since a colon promises a port.
  const auto colon = entry.rfind(':');
  address.Host = entry.substr(0, colon);
  if (colon != std::string::npos) {
    address.Port = entry.substr(colon + 1);
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(address.Port.data(), address.Port.data() + address.Port.size(), port);
    if (address.Port.empty() || ec != std::errc() || end != address.Port.data() + address.Port.size() || port == 0 ||
        port > 65535) {
      throw std::invalid_argument("memcached server entry \"" + entry + "\" has no valid port");
    }
  }
  if (address.Host.empty()) throw std::invalid_argument("memcached server entry \"" + entry + "\" has no host");
  return address;
}

// Being transparent, it lets joinable_ be searched with a string_view, without building a string
// for each lookup.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// The CAS number of one answer line: "HD c<n>" (flags in any order) gives
// n, "EN" gives 0; nullopt for anything else.
std::optional<std::uint64_t> ParseLine(std::string_view line) {
  if (line == "EN") return 0;
  if (!line.starts_with("HD")) return std::nullopt;
  std::size_t at = 2;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    // The last flag has no space after it, so the end is clamped to the line's length. For "HD f0
    // c42" the loop passes over f0 and returns 42.
    const std::size_t end = std::min(line.find(' ', at), line.size());
    const std::string_view flag = line.substr(at, end - at);
    if (flag.size() > 1 && flag.front() == 'c') {
      std::uint64_t cas = 0;
      const auto [last, ec] = std::from_chars(flag.data() + 1, flag.data() + flag.size(), cas);
      if (ec == std::errc() && last == flag.data() + flag.size()) return cas;
      return std::nullopt;
    }
    at = end;
  }
  // A plain "HD" without a CAS flag ends here and counts as a refused line.
  return std::nullopt;
}

}  // namespace

// One connection to one server. Callers append their lines and waiters
// under the mutex; everything else runs on the connection's strand. A check
// whose very lines already wait for the next write joins that waiter: its
// answer is read after both checks were asked, so it holds for both (many
// visitors of one page at one moment cost memcached one check).
class MetaClient::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(asio::io_context& io, Address address, std::shared_ptr<ServerHealth> health,
             std::shared_ptr<std::atomic<std::uint64_t>> epoch, std::chrono::milliseconds timeout)
      : strand_(asio::make_strand(io)),
        socket_(strand_),
        timer_(strand_),
        resolver_(strand_),
        address_(std::move(address)),
        health_(std::move(health)),
        epoch_(std::move(epoch)),
        timeout_(timeout) {}

  void Enqueue(std::string_view commands, std::size_t count, Done done) {
    bool post = false;
    {
      const std::lock_guard lock(mutex_);
      if (stopped_) {
        post = false;
      } else {
        // The whole text is compared, so the same keys in another order do not join. A joined
        // check takes over the deadline of the one it joins.
        const auto joined = joinable_.find(commands);
        if (joined != joinable_.end()) {
          queued_[joined->second].Callbacks.push_back(std::move(done));
          return;
        }
        pending_.append(commands);
        // The size before the insertion is the index the new waiter gets. pending_ and queued_
        // must grow in the same order, as answers are matched by position.
        joinable_.emplace(std::string(commands), queued_.size());
        Waiter& waiter = queued_.emplace_back();
        waiter.Count = count;
        waiter.Callbacks.push_back(std::move(done));
        waiter.Deadline = Clock::now() + timeout_;
        // One posted flush serves all checks queued before it runs, so further callers only
        // append.
        post = !flushPosted_;
        flushPosted_ = true;
      }
    }
    if (post) {
      asio::post(strand_, [self = shared_from_this()] { self->Flush(); });
      return;
    }
    if (done) done(false, nullptr, 0);
  }

  void Open() {
    asio::post(strand_, [self = shared_from_this()] {
      // state_ belongs to the strand, so it is tested inside the posted handler and not by the
      // caller.
      if (self->state_ == State::Closed) self->Connect();
    });
  }

  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      // Set before Fail is posted: checks queued earlier are failed by it, and later ones are
      // refused. The false keeps a deliberate stop from counting against the server's health.
      stopped_ = true;
    }
    asio::post(strand_, [self = shared_from_this()] { self->Fail(false); });
  }

 private:
  enum class State { Closed, Connecting, Open };

  struct Waiter {
    std::size_t Count = 0;
    std::vector<std::uint64_t> Cas;
    std::vector<Done> Callbacks;  // the first check and every one that joined it
    Clock::time_point Deadline;
    bool Refused = false;  // a line of its answer was neither HD nor EN

    void Answer(bool answered) const {
      for (const auto& callback : Callbacks) {
        if (!callback) continue;
        if (answered) {
          // The pointer leads into this waiter, which is gone soon after; a callback that needs
          // the numbers later must copy them.
          callback(true, Cas.data(), Cas.size());
        } else {
          callback(false, nullptr, 0);
        }
      }
    }
  };

  void Connect() {
    state_ = State::Connecting;
    // One deadline covers both the name lookup and the connect.
    ArmTimer(Clock::now() + timeout_);
    resolver_.async_resolve(address_.Host, address_.Port,
                            [self = shared_from_this()](boost::system::error_code ec, tcp::resolver::results_type found) {
                              // A Fail during the lookup has already closed the connection, so a
                              // late result is dropped.
                              if (self->state_ != State::Connecting) return;
                              if (ec) return self->Fail(true);
                              asio::async_connect(self->socket_, found,
                                                  [self](boost::system::error_code error, const tcp::endpoint&) {
                                                    self->OnConnect(error);
                                                  });
                            });
  }

  void OnConnect(boost::system::error_code ec) {
    if (state_ != State::Connecting) return;
    if (ec) return Fail(true);
    boost::system::error_code ignored;
    socket_.set_option(tcp::no_delay(true), ignored);
    state_ = State::Open;
    // Counts connections made by the whole client, as the counter is shared by all of them.
    epoch_->fetch_add(1, std::memory_order_acq_rel);
    timerArmed_ = false;
    timer_.cancel();
    Read();
    // Sends the checks that gathered while the connection was being made.
    Flush();
  }

  void Flush() {
    bool connect = false;
    {
      const std::lock_guard lock(mutex_);
      if (pending_.empty()) {
        flushPosted_ = false;
        return;
      }
      if (state_ == State::Closed) {
        // Cleared so that checks asked during the connect can post again; OnConnect flushes in any
        // case.
        flushPosted_ = false;
        if (stopped_) return;
        connect = true;
      } else if (state_ == State::Open && !writing_) {
        flushPosted_ = false;
        // The write uses outgoing_ in place, so it must not change until the write completes; new
        // checks gather in pending_. Waiters move to inflight_ under the same lock, which keeps
        // them in step with the bytes.
        outgoing_.swap(pending_);
        pending_.clear();
        for (auto& waiter : queued_) inflight_.push_back(std::move(waiter));
        queued_.clear();
        joinable_.clear();
      } else {
        // Connecting, or a write in flight: its completion flushes, and the
        // checks asked meanwhile go out together (same ones joined).
        return;
      }
    }
    if (connect) return Connect();
    writing_ = true;
    // All waiters get the same timeout, so the front one is due first and a single timer is
    // enough.
    if (!timerArmed_ && !inflight_.empty()) ArmTimer(inflight_.front().Deadline);
    asio::async_write(socket_, asio::buffer(outgoing_), [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
      self->writing_ = false;
      self->outgoing_.clear();
      if (ec) return self->Fail(true);
      self->Flush();
    });
  }

  void Read() {
    socket_.async_read_some(asio::buffer(readBuffer_.data() + held_, readBuffer_.size() - held_),
                            [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                              // When Fail has closed the socket, the aborted read finds the state
                              // Closed and does not count a second failure.
                              if (ec) return self->Fail(self->state_ == State::Open);
                              self->held_ += n;
                              if (!self->Parse()) return self->Fail(true);
                              self->Read();
                            });
  }

  // Hands every complete line to the oldest waiter; false on an answer
  // nobody asked for or an over-long line.
  bool Parse() {
    // With waiters for 2 lines and 1 line, "HD c7\r\nEN\r\nHD" gives the first one 7 and 0 and
    // answers it. The 11 bytes used are dropped, and the 2 left move to the front until the rest
    // of the line arrives.
    std::size_t start = 0;
    while (true) {
      const std::string_view held(readBuffer_.data() + start, held_ - start);
      const std::size_t end = held.find("\r\n");
      if (end == std::string_view::npos) break;
      const std::string_view line = held.substr(0, end);
      start += end + 2;
      if (inflight_.empty()) return false;
      Waiter& waiter = inflight_.front();
      const auto cas = ParseLine(line);
      // A refused line still takes its place, so the waiter collects its full count and the next
      // waiter's lines stay aligned.
      if (!cas) waiter.Refused = true;
      waiter.Cas.push_back(cas.value_or(0));
      if (waiter.Cas.size() < waiter.Count) continue;
      Waiter done = std::move(inflight_.front());
      inflight_.pop_front();
      // Even a refused answer shows that the server is reachable, so its health is good while the
      // check itself fails.
      health_->Succeeded();
      done.Answer(!done.Refused);
    }
    if (start > 0) {
      std::memmove(readBuffer_.data(), readBuffer_.data() + start, held_ - start);
      held_ -= start;
    }
    // A full buffer without a line end leaves no room for the next read, so the connection cannot
    // go on.
    return held_ < readBuffer_.size();
  }

  void ArmTimer(Clock::time_point deadline) {
    timerArmed_ = true;
    timer_.expires_at(deadline);
    timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
      // Cancelling or moving the timer ends the old wait with an error, which must not act as a
      // timeout.
      if (ec) return;
      self->timerArmed_ = false;
      self->OnTimer();
    });
  }

  void OnTimer() {
    const auto now = Clock::now();
    if (state_ == State::Connecting) return Fail(true);
    if (inflight_.empty()) return;
    if (inflight_.front().Deadline <= now) return Fail(true);
    // The check that armed the timer may be answered by now. If it was due at 100 ms and the next
    // at 130 ms, the timer fires at 100 and is set again for 130.
    ArmTimer(inflight_.front().Deadline);
  }

  // Closes the connection and fails every waiting check; `unhealthy` feeds
  // the server's health.
  void Fail(bool unhealthy) {
    boost::system::error_code ignored;
    resolver_.cancel();
    socket_.close(ignored);
    timer_.cancel();
    timerArmed_ = false;
    state_ = State::Closed;
    // Half a line from the old connection must not be joined to the first bytes of the next.
    held_ = 0;
    std::deque<Waiter> failed = std::move(inflight_);
    inflight_.clear();
    {
      const std::lock_guard lock(mutex_);
      for (auto& waiter : queued_) failed.push_back(std::move(waiter));
      queued_.clear();
      joinable_.clear();
      pending_.clear();
      flushPosted_ = false;
    }
    if (unhealthy) health_->Failed();
    // Callbacks run last, with the state reset and the mutex released, so one that asks again does
    // not deadlock.
    for (auto& waiter : failed) waiter.Answer(false);
  }

  // Declared before the socket, timer and resolver, because members are initialized in this order
  // and those three are built on it.
  asio::strand<asio::io_context::executor_type> strand_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  tcp::resolver resolver_;
  Address address_;
  std::shared_ptr<ServerHealth> health_;
  std::shared_ptr<std::atomic<std::uint64_t>> epoch_;
  std::chrono::milliseconds timeout_;

  std::mutex mutex_;
  std::string pending_;
  std::deque<Waiter> queued_;
  // The lines of each queued waiter, to the waiter's place in queued_.
  std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> joinable_;
  bool flushPosted_ = false;
  bool stopped_ = false;

  // Strand only.
  State state_ = State::Closed;
  bool writing_ = false;
  bool timerArmed_ = false;
  std::string outgoing_;
  std::deque<Waiter> inflight_;
  std::array<char, 16 * 1024> readBuffer_{};
  std::size_t held_ = 0;
};

MetaClient::MetaClient(const std::vector<asio::io_context*>& loops, MetaClientSettings settings)
    : settings_(std::move(settings)), epoch_(std::make_shared<std::atomic<std::uint64_t>>(0)) {
  if (loops.empty()) throw std::invalid_argument("the meta client needs an event loop");
  // Health records passed in are kept, so they can be shared with other users of the same servers;
  // missing ones are created below.
  settings_.Health.resize(settings_.Servers.size());
  for (std::size_t i = 0; i < settings_.Servers.size(); ++i) {
    if (settings_.Health[i] == nullptr) settings_.Health[i] = std::make_shared<ServerHealth>();
    const Address address = ParseAddress(settings_.Servers[i]);
    auto& list = connections_.emplace_back();
    for (asio::io_context* loop : loops) {
      list.push_back(std::make_shared<Connection>(*loop, address, settings_.Health[i], epoch_, settings_.Timeout));
    }
  }
}

MetaClient::~MetaClient() { Stop(); }

void MetaClient::Start() {
  for (auto& list : connections_) {
    for (auto& connection : list) connection->Open();
  }
}

void MetaClient::Stop() {
  // Only the first call goes on, so the destructor may follow an explicit Stop.
  if (stopped_.exchange(true)) return;
  for (auto& list : connections_) {
    for (auto& connection : list) connection->Stop();
  }
}

std::size_t MetaClient::ServerCount() const { return connections_.size(); }

// Keys "a" and "b" give "mg a c\r\nmg b c\r\n". Keys must be normalized already, as a space or
// line break in one would change the commands.
std::string MetaClient::Commands(const std::vector<std::string>& keys) {
  std::string text;
  for (const auto& key : keys) {
    text += "mg ";
    text += key;
    text += " c\r\n";
  }
  return text;
}

void MetaClient::Check(std::size_t loop, std::size_t server, std::string_view commands, std::size_t count, Done done) {
  // The order matters: the range test guards the index into Health, and MayCall comes last because
  // it may claim the server's single probe.
  if (stopped_.load(std::memory_order_relaxed) || server >= connections_.size() ||
      !settings_.Health[server]->MayCall()) {
    if (done) done(false, nullptr, 0);
    return;
  }
  const auto& list = connections_[server];
  list[loop % list.size()]->Enqueue(commands, count, std::move(done));
}

}  // namespace Quon::Plenthor::Platform::Memcache
