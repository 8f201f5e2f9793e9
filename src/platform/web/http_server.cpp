#include "quon/platform/web/http_server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http.hpp>

#include <sys/sendfile.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "quon/platform/core/ascii.hpp"
#include "quon/platform/web/http_error.hpp"
#include "quon/platform/web/worker_pool.hpp"

namespace Quon::Plenthor::Platform::Web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Answer = http::response<http::string_body>;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// What outlives the server for handlers still running after the grace: they
// hand their answer over only while the bridge is open.
struct Bridge {
  std::mutex Mutex;
  std::condition_variable Idle;
  bool Open = true;
  std::size_t InFlight = 0;
  std::atomic<bool> Stopping{false};

  void Finished() {
    std::lock_guard lock(Mutex);
    if (InFlight > 0) --InFlight;
    if (InFlight == 0) Idle.notify_all();
  }
};

void SetBody(Answer& answer, std::string body, bool head) {
  const unsigned code = answer.result_int();
  if (code < 200 || code == 204 || code == 304) return;  // no body, no length
  answer.content_length(body.size());
  if (!head) answer.body() = std::move(body);
}

// True when the request's Transfer-Encoding fields, read as one list, end
// with "chunked" (or there are none): any other last coding leaves the body's
// end unknown (RFC 9112 6.3), and reading on would take the body for the
// next request.
template <class Fields>
bool TransferCodingIsSound(const Fields& message) {
  bool present = false;
  std::string_view last;
  for (const auto& field : message) {
    if (field.name() != http::field::transfer_encoding) continue;
    present = true;
    const auto value = field.value();
    std::string_view list(value.data(), value.size());
    while (!list.empty()) {
      const std::size_t comma = list.find(',');
      const std::string_view coding = Ascii::TrimBlanks(list.substr(0, comma));
      // A coding's parameters (";q=...") do not name it.
      const std::string_view name = Ascii::TrimBlanks(coding.substr(0, coding.find(';')));
      if (!name.empty()) last = name;
      list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
  }
  return !present || Ascii::EqualsIgnoreCase(last, "chunked");
}

// A request body's bytes read and dropped as they arrive.
struct DiscardedBody {
  struct value_type {};
  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type&) {}
    void init(const boost::optional<std::uint64_t>&, beast::error_code& ec) { ec = {}; }
    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, beast::error_code& ec) {
      ec = {};
      return asio::buffer_size(buffers);
    }
    void finish(beast::error_code& ec) { ec = {}; }
  };
};

Answer FixedAnswer(int status, unsigned version, bool keepAlive, bool head) {
  Answer answer;
  answer.version(version);
  answer.result(static_cast<unsigned>(status));
  answer.set(http::field::content_type, "text/plain; charset=utf-8");
  SetBody(answer, HttpError::StandardText(status), head);
  answer.keep_alive(keepAlive);
  return answer;
}

// Takes the body out of `response`: the handler's buffer goes to the wire
// without a copy.
Answer BuildAnswer(const RequestContext& context, Response& response, bool keepAlive) {
  Answer answer;
  answer.version(context.Version());
  answer.result(static_cast<unsigned>(response.Status()));
  answer.set(http::field::content_type, response.ContentTypeHeader());
  if (!response.Location().empty()) answer.set(http::field::location, response.Location());
  if (response.MaxAge()) answer.set(http::field::cache_control, "max-age=" + std::to_string(response.MaxAge()->count()));
  for (const auto& [name, value] : response.Headers()) answer.set(name, value);
  if (context.Session().IsNew()) {
    std::string cookie = std::string(SessionStore::kCookieName) + "=" + context.Session().Id() +
                         "; Path=/; HttpOnly; SameSite=Lax";
    if (context.Scheme() == "https") cookie += "; Secure";
    answer.set(http::field::set_cookie, cookie);
  }
  SetBody(answer, response.TakeBody(), context.IsHead());
  answer.keep_alive(keepAlive);
  return answer;
}

// The header block of `answer` as it goes on the wire, for a body sent
// apart from it.
std::string HeadBlock(const Answer& answer) {
  std::string head = answer.version() == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  head += std::to_string(answer.result_int());
  head += ' ';
  const auto reason = http::obsolete_reason(answer.result());
  head.append(reason.data(), reason.size());
  head += "\r\n";
  for (const auto& field : answer) {
    head.append(field.name_string().data(), field.name_string().size());
    head += ": ";
    head.append(field.value().data(), field.value().size());
    head += "\r\n";
  }
  head += "\r\n";
  return head;
}

}  // namespace

class HttpServer::Impl {
 public:
  class ConnectionBase {
   public:
    virtual ~ConnectionBase() = default;
    virtual void StopIfIdle() = 0;
    virtual void Abandon() = 0;
  };
  template <class Stream>
  class Connection;

  struct Listener {
    ListenerSettings Settings;
    std::optional<ssl::context> Tls;
    std::unique_ptr<tcp::acceptor> Acceptor;
    std::unique_ptr<asio::steady_timer> RetryTimer;
    std::uint16_t BoundPort = 0;
  };

  Impl(ServerSettings settings, Handler handler, LogHook log)
      : settings_(std::move(settings)),
        handler_(std::make_shared<const Handler>(std::move(handler))),
        log_(std::move(log)),
        sessions_(std::make_shared<SessionStore>(settings_.Sessions)),
        bridge_(std::make_shared<Bridge>()) {}

  ~Impl() { Stop(); }

  void Start();
  StopReport Stop();
  std::vector<BoundListener> Listeners() const;
  std::shared_ptr<SessionStore> Sessions() const { return sessions_; }

  // Used by connections.
  const ServerSettings& Settings() const { return settings_; }
  FastPath* Fast() const { return fastPath_.get(); }
  void SetFastPath(std::shared_ptr<FastPath> fastPath) { fastPath_ = std::move(fastPath); }
  const LogHook& Log() const { return log_; }
  bool Stopping() const { return bridge_->Stopping.load(); }
  // Takes `bytes` more of the request-body budget; false (nothing taken)
  // when that would pass BodyBudgetBytes.
  bool ChargeBody(std::uint64_t bytes) {
    std::uint64_t held = bufferedBodyBytes_.load();
    do {
      if (bytes > settings_.BodyBudgetBytes || held > settings_.BodyBudgetBytes - bytes) return false;
    } while (!bufferedBodyBytes_.compare_exchange_weak(held, held + bytes));
    return true;
  }
  void ReleaseBody(std::uint64_t bytes) { bufferedBodyBytes_.fetch_sub(bytes); }
  void Register(ConnectionBase* connection, std::weak_ptr<ConnectionBase> weak) {
    std::lock_guard lock(registryMutex_);
    registry_[connection] = std::move(weak);
  }
  void Unregister(ConnectionBase* connection) {
    std::lock_guard lock(registryMutex_);
    registry_.erase(connection);
  }
  // Queues `request` for a worker; false when the queue is full.
  template <class ConnectionType>
  bool Dispatch(const std::shared_ptr<ConnectionType>& connection, RawRequest request, bool keepAlive);

 private:
  void Accept(Listener& listener);
  std::vector<std::shared_ptr<ConnectionBase>> LiveConnections();

  ServerSettings settings_;
  std::shared_ptr<FastPath> fastPath_;
  std::shared_ptr<const Handler> handler_;
  LogHook log_;
  std::shared_ptr<SessionStore> sessions_;
  std::shared_ptr<Bridge> bridge_;
  std::atomic<std::uint64_t> bufferedBodyBytes_{0};
  // Declared before the I/O context: connections destroyed with it unregister.
  std::mutex registryMutex_;
  std::unordered_map<ConnectionBase*, std::weak_ptr<ConnectionBase>> registry_;
  // One event loop per I/O thread: a connection lives on one loop, so its
  // steps never wait for another thread's lock or wake-up.
  std::vector<std::unique_ptr<asio::io_context>> loops_;
  std::atomic<std::size_t> nextLoop_{0};
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::unique_ptr<WorkerPool> workers_;
  std::vector<std::thread> ioThreads_;
  bool started_ = false;
  bool stopped_ = false;
};

// One client connection: reads a request, hands it to a worker, writes the
// answer, and again while keep-alive holds. Every step runs on the
// connection's event loop, which one I/O thread runs (so its steps never
// overlap and need no strand); one timer bounds each wait.
template <class Stream>
class HttpServer::Impl::Connection final : public ConnectionBase,
                                           public FastReplyTarget,
                                           public std::enable_shared_from_this<Connection<Stream>> {
 public:
  Connection(Impl& server, Stream stream, std::string scheme, std::string localHost, std::string remote,
             std::size_t loop)
      : server_(server),
        loop_(loop),
        stream_(std::move(stream)),
        timer_(stream_.get_executor()),
        scheme_(std::move(scheme)),
        localHost_(std::move(localHost)),
        remote_(std::move(remote)),
        bridge_(server.bridge_) {}

  ~Connection() override {
    ReleaseBody();
    server_.Unregister(this);
  }

  void Run() {
    server_.Register(this, this->shared_from_this());
    {
      // Answers leave at once: a header sent ahead of its body must not
      // wait for the peer's delayed acknowledgement.
      beast::error_code ignored;
      beast::get_lowest_layer(stream_).set_option(tcp::no_delay(true), ignored);
    }
    if constexpr (std::is_same_v<Stream, ssl::stream<tcp::socket>>) {
      Arm(server_.Settings().HeaderReadTimeout);
      stream_.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
        self->Disarm();
        if (ec) return self->Close();
        self->ReadRequest(true);
      });
    } else {
      ReadRequest(true);
    }
  }

  void StopIfIdle() override {
    asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
      if (!self->busy_) self->Close();
    });
  }

  // Called once the I/O threads are joined: lets go of the self reference a
  // request in flight holds.
  void Abandon() override { self_.reset(); }

  static constexpr bool kPlainTcp = std::is_same_v<Stream, tcp::socket>;

  // Takes a worker's answer whose body is a file over to the loop: the
  // header block, then the file with sendfile.
  void DeliverFile(FastAnswer answer) {
    asio::post(stream_.get_executor(), [self = this->shared_from_this(), answer = std::move(answer)]() mutable {
      self->fromWorker_ = true;
      self->WriteFast(std::move(answer));
    });
  }

  // Takes a worker's answer over to the loop.
  void Deliver(Answer answer, bool close) {
    asio::post(stream_.get_executor(), [self = this->shared_from_this(), answer = std::move(answer), close]() mutable {
      self->Write(std::move(answer), close, true);
    });
  }

 private:
  void Arm(std::chrono::milliseconds timeout) {
    timedOut_ = false;
    const unsigned generation = ++generation_;
    timer_.expires_after(timeout);
    timer_.async_wait([self = this->shared_from_this(), generation](beast::error_code ec) {
      if (ec || generation != self->generation_) return;
      self->timedOut_ = true;
      beast::error_code ignored;
      beast::get_lowest_layer(self->stream_).cancel(ignored);
    });
  }

  void Disarm() {
    ++generation_;
    timer_.cancel();
  }

  void ReadRequest(bool first) {
    if (server_.Stopping()) return Close();
    const ServerSettings& settings = server_.Settings();
    discard_.reset();
    parser_.emplace();
    head_ = false;
    version_ = 11;
    keepAlive_ = true;
    allow_.clear();
    // Room for the longest allowed target and header block; each limit is
    // checked apart once the header is in.
    parser_->header_limit(static_cast<std::uint32_t>(settings.MaxTargetBytes + settings.MaxHeaderBytes + 1024));
    parser_->body_limit(settings.MaxBodyBytes);
    if (first || buffer_.size() > 0) return ReadHeader();
    // Keep-alive: wait for the next request's first bytes under the idle
    // timeout; then the header timeout runs.
    Arm(settings.IdleTimeout);
    stream_.async_read_some(buffer_.prepare(4096), [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
      self->Disarm();
      if (ec) return self->Close();
      self->buffer_.commit(n);
      self->ReadHeader();
    });
  }

  void ReadHeader() {
    // A whole header already read (the usual case on a kept-alive
    // connection) is taken at once, without the timer and the read.
    if (buffer_.size() > 0 && ParseBuffered()) return;
    Arm(server_.Settings().HeaderReadTimeout);
    http::async_read_header(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      self->Disarm();
      self->OnHeader(ec);
    });
  }

  // Feeds the buffered bytes to the parser as a header read would. True when
  // they held the whole header or an error (OnHeader has run); false when
  // more must be read.
  bool ParseBuffered() {
    beast::error_code ec;
    while (!parser_->is_header_done() && buffer_.size() > 0) {
      const std::size_t used = parser_->put(buffer_.data(), ec);
      buffer_.consume(used);
      if (ec == http::error::need_more) return false;
      if (ec) break;
      if (used == 0) return false;
    }
    if (!ec && !parser_->is_header_done()) return false;
    timedOut_ = false;
    OnHeader(ec);
    return true;
  }

  // Answers with the server's own fixed text and closes afterwards.
  void Refuse(int status, const std::string& reason) {
    Report(server_.Log(), "request from " + remote_ + " refused with " + std::to_string(status) + ": " + reason);
    Answer answer = FixedAnswer(status, version_, false, head_);
    if (!allow_.empty()) answer.set(http::field::allow, allow_);
    Write(std::move(answer), true, false);
  }

  // A method the route does not answer: 405 with the route's methods, the
  // connection kept when the request allows it.
  void RefuseMethod() {
    Report(server_.Log(), "request from " + remote_ + " refused with 405: " + method_ + " (allowed: " + allow_ + ")");
    Answer answer = FixedAnswer(405, version_, keepAlive_, head_);
    answer.set(http::field::allow, allow_);
    Write(std::move(answer), !keepAlive_, false);
  }

  void OnHeader(beast::error_code ec) {
    const ServerSettings& settings = server_.Settings();
    version_ = parser_->get().version() == 10 ? 10 : 11;
    head_ = parser_->get().method() == http::verb::head;
    if (timedOut_) return Refuse(408, "header not read within " + std::to_string(settings.HeaderReadTimeout.count()) + " ms");
    if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
        ec == asio::error::operation_aborted) {
      return Close();
    }
    if (ec == http::error::header_limit) {
      const auto target = parser_->get().target();
      if (target.empty() || target.size() > settings.MaxTargetBytes) {
        return Refuse(414, "target over " + std::to_string(settings.MaxTargetBytes) + " bytes");
      }
      return Refuse(431, "header fields over " + std::to_string(settings.MaxHeaderBytes) + " bytes");
    }
    if (ec == http::error::body_limit) return Refuse(413, "body over " + std::to_string(settings.MaxBodyBytes) + " bytes");
    if (ec) return Refuse(400, "malformed request: " + ec.message());

    auto& message = parser_->get();
    if (message.version() != 10 && message.version() != 11) return Refuse(505, "HTTP version " + std::to_string(message.version()));
    if (message.target().size() > settings.MaxTargetBytes) {
      return Refuse(414, "target over " + std::to_string(settings.MaxTargetBytes) + " bytes");
    }
    std::size_t fieldBytes = 0;
    for (const auto& field : message) fieldBytes += field.name_string().size() + field.value().size() + 4;
    if (fieldBytes > settings.MaxHeaderBytes) {
      return Refuse(431, "header fields over " + std::to_string(settings.MaxHeaderBytes) + " bytes");
    }
    if (!TransferCodingIsSound(message)) return Refuse(400, "a Transfer-Encoding whose last coding is not chunked");
    method_ = std::string(message.method_string());
    request_ = RawRequest{scheme_, method_, std::string(message.target()), message.version(), {}, {}, localHost_,
                          remote_.substr(0, remote_.rfind(':'))};
    for (const auto& field : message) request_.Headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    try {
      RequestContext::CheckHost(request_);
    } catch (const HttpError& e) {
      return Refuse(400, e.Detail());
    }

    keepAlive_ = message.keep_alive();
    const bool asterisk = message.target() == "*";
    if (asterisk && message.method() != http::verb::options) return Refuse(400, "an asterisk target without OPTIONS");
    const RouteOptions route = settings.RouteOf ? settings.RouteOf(RequestContext::PathOfTarget(
                                                      std::string_view(message.target().data(), message.target().size())))
                                                : RouteOptions{};
    allow_ = route.Allow();
    // The asterisk form asks about the server, which no route answers.
    if (asterisk && allow_.empty()) allow_ = "GET, HEAD";
    methodAllowed_ = !asterisk && (route.Methods.empty() ||
                                   std::find(route.Methods.begin(), route.Methods.end(), method_) != route.Methods.end());
    const bool expectsContinue = message.version() == 11 && beast::iequals(message[http::field::expect], "100-continue");
    // Plain GET and HEAD hits may be answered on this thread (fast path).
    if (methodAllowed_ && !asterisk && OfferFastPath()) return;
    if (parser_->is_done()) return methodAllowed_ ? Dispatch() : RefuseMethod();
    if (!methodAllowed_ || !route.TakesBody) {
      // Told to wait for "100 Continue", the client may never send the body: answer and close.
      if (expectsContinue) {
        keepAlive_ = false;
        return methodAllowed_ ? Dispatch() : RefuseMethod();
      }
      return DiscardBody();
    }
    if (const auto declared = parser_->content_length()) {
      if (!ChargeBodyTo(*declared)) return RefuseBudget();
    }
    if (expectsContinue) {
      Arm(settings.WriteTimeout);
      asio::async_write(stream_, asio::buffer(kContinue.data(), kContinue.size()),
                        [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                          self->Disarm();
                          if (ec) return self->Close();
                          self->ReadBody();
                        });
      return;
    }
    ReadBody();
  }

  // Reads the body under one timeout, piece by piece, each piece charged to
  // the server's body budget as it is kept.
  void ReadBody() {
    Arm(server_.Settings().BodyReadTimeout);
    ReadBodyPart();
  }

  void ReadBodyPart() {
    http::async_read_some(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      const ServerSettings& settings = self->server_.Settings();
      if (self->timedOut_) return self->Refuse(408, "body not read within " + std::to_string(settings.BodyReadTimeout.count()) + " ms");
      if (ec == http::error::body_limit) return self->Refuse(413, "body over " + std::to_string(settings.MaxBodyBytes) + " bytes");
      if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset) return self->Close();
      if (ec) return self->Refuse(400, "malformed body: " + ec.message());
      if (!self->ChargeBodyTo(self->parser_->get().body().size())) return self->RefuseBudget();
      if (!self->parser_->is_done()) return self->ReadBodyPart();
      self->Disarm();
      self->Dispatch();
    });
  }

  // Reads a body the route does not take into nothing, then answers.
  void DiscardBody() {
    discard_.emplace(std::move(*parser_));
    parser_.reset();
    discard_->body_limit(server_.Settings().MaxBodyBytes);
    Arm(server_.Settings().BodyReadTimeout);
    http::async_read(stream_, buffer_, *discard_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      self->Disarm();
      const ServerSettings& settings = self->server_.Settings();
      if (self->timedOut_) return self->Refuse(408, "body not read within " + std::to_string(settings.BodyReadTimeout.count()) + " ms");
      if (ec == http::error::body_limit) return self->Refuse(413, "body over " + std::to_string(settings.MaxBodyBytes) + " bytes");
      if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset) return self->Close();
      if (ec) return self->Refuse(400, "malformed body: " + ec.message());
      if (!self->methodAllowed_) return self->RefuseMethod();
      self->Dispatch();
    });
  }

  // Charges the body budget up to `bytes` held by this request in all.
  bool ChargeBodyTo(std::uint64_t bytes) {
    if (bytes <= charged_) return true;
    if (!server_.ChargeBody(bytes - charged_)) return false;
    charged_ = bytes;
    return true;
  }

  void ReleaseBody() {
    if (charged_ == 0) return;
    server_.ReleaseBody(charged_);
    charged_ = 0;
  }

  void RefuseBudget() {
    ReleaseBody();
    Refuse(503, "request bodies in memory would pass " + std::to_string(server_.Settings().BodyBudgetBytes) + " bytes");
  }

  void Dispatch() {
    if (parser_) request_.Body = std::move(parser_->get().body());
    const bool keepAlive = keepAlive_;
    busy_ = true;
    self_ = this->shared_from_this();
    if (server_.Dispatch(this->shared_from_this(), std::move(request_), keepAlive)) return;
    busy_ = false;
    self_.reset();
    ReleaseBody();
    Report(server_.Log(), "request from " + remote_ + " refused with 503: every worker busy and the queue full");
    Write(FixedAnswer(503, version_, keepAlive, head_), !keepAlive, false);
  }

  // --- Fast path: plain GET and HEAD requests offered to it on this thread.
  bool OfferFastPath() {
    FastPath* fast = server_.Fast();
    if (fast == nullptr || server_.Stopping() || !parser_->is_done()) return false;
    const auto& message = parser_->get();
    const http::verb method = message.method();
    if (method != http::verb::get && method != http::verb::head) return false;
    // Any body framing goes the way of Beast (and its refusals).
    if (message.count(http::field::transfer_encoding) > 0 || message.count(http::field::content_length) > 0) return false;
    const FastRequest request{request_, message.keep_alive(), method == http::verb::head, loop_};
    FastAnswer answer;
    busy_ = true;
    switch (fast->TryServe(request, answer, FastReply(this->shared_from_this()))) {
      case FastPath::Outcome::Answered:
        WriteFast(std::move(answer));
        return true;
      case FastPath::Outcome::Pending:
        return true;
      case FastPath::Outcome::Declined:
        break;
    }
    busy_ = false;
    return false;
  }

  void Complete(std::optional<FastAnswer> answer) override {
    asio::post(stream_.get_executor(), [self = this->shared_from_this(), answer = std::move(answer)]() mutable {
      if (self->closed_) return;
      if (answer) return self->WriteFast(std::move(*answer));
      self->busy_ = false;
      self->Dispatch();
    });
  }

  // One gather write of the shared header block and body; over plain TCP
  // the header, then the body's file with sendfile.
  void WriteFast(FastAnswer answer) {
    if (head_) {
      answer.Body.reset();
      answer.File.reset();
    }
    fastAnswer_ = std::move(answer);
    if constexpr (std::is_same_v<Stream, tcp::socket>) {
      if (fastAnswer_.File && SendHeadAlone()) {
        // The timer runs only once the socket makes the answer wait.
        timedOut_ = false;
        fileArmed_ = false;
        fileOffset_ = 0;
        return SendFile();
      }
      if (fastAnswer_.File && !fastAnswer_.Body) {
        // The body is only in its file: the (rest of the) header, then the file.
        const std::size_t skip = std::exchange(headSent_, 0);
        Arm(server_.Settings().WriteTimeout);
        asio::async_write(stream_, asio::buffer(*fastAnswer_.Head) + skip,
                          [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                            if (ec || self->timedOut_) return self->FastWritten(ec ? ec : asio::error::timed_out);
                            self->fileArmed_ = true;
                            self->fileOffset_ = 0;
                            self->SendFile();
                          });
        return;
      }
    }
    const std::size_t skip = std::exchange(headSent_, 0);
    const std::array<asio::const_buffer, 2> buffers{
        asio::buffer(*fastAnswer_.Head) + skip,
        fastAnswer_.Body ? asio::buffer(*fastAnswer_.Body) : asio::const_buffer()};
    Arm(server_.Settings().WriteTimeout);
    asio::async_write(stream_, buffers, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      self->FastWritten(ec);
    });
  }

  // Sends the whole header block now, marked as followed by more; false
  // (nothing sent) when the socket does not take it at once.
  bool SendHeadAlone() {
    const std::string& head = *fastAnswer_.Head;
    const ssize_t sent = ::send(stream_.native_handle(), head.data(), head.size(), MSG_NOSIGNAL | MSG_MORE | MSG_DONTWAIT);
    if (sent == static_cast<ssize_t>(head.size())) return true;
    if (sent > 0) {
      // Rare: the rest of the header and the body go the gather way.
      headSent_ = static_cast<std::size_t>(sent);
    }
    return false;
  }

  void SendFile() {
    const int socket = stream_.native_handle();
    const FastFile& file = *fastAnswer_.File;
    while (fileOffset_ < static_cast<off_t>(file.Size())) {
      const ssize_t sent = ::sendfile(socket, file.Descriptor(), &fileOffset_, file.Size() - static_cast<std::size_t>(fileOffset_));
      if (sent > 0) continue;
      // A file cut short under the answer: its length is already promised.
      if (sent == 0) return FastWritten(asio::error::eof);
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!std::exchange(fileArmed_, true)) Arm(server_.Settings().WriteTimeout);
        stream_.async_wait(tcp::socket::wait_write, [self = this->shared_from_this()](beast::error_code ec) {
          if (ec || self->timedOut_) return self->FastWritten(ec ? ec : asio::error::timed_out);
          self->SendFile();
        });
        return;
      }
      return FastWritten(beast::error_code(errno, boost::system::system_category()));
    }
    FastWritten({});
  }

  void FastWritten(beast::error_code ec) {
    Disarm();
    const bool close = fastAnswer_.Close;
    fastAnswer_ = {};
    busy_ = false;
    if (std::exchange(fromWorker_, false)) FinishRequest();
    if (ec || timedOut_ || close || server_.Stopping()) return Close();
    ReadRequest(false);
  }

  void Write(Answer answer, bool close, bool fromWorker) {
    answer_ = std::make_shared<Answer>(std::move(answer));
    Arm(server_.Settings().WriteTimeout);
    http::async_write(stream_, *answer_,
                      [self = this->shared_from_this(), close, fromWorker](beast::error_code ec, std::size_t) {
                        self->Disarm();
                        self->answer_.reset();
                        if (fromWorker) self->FinishRequest();
                        if (ec || self->timedOut_ || close || self->server_.Stopping()) return self->Close();
                        self->ReadRequest(false);
                      });
  }

  void FinishRequest();

  void Close() {
    if (closed_) return;
    closed_ = true;
    Disarm();
    beast::error_code ignored;
    auto& socket = beast::get_lowest_layer(stream_);
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
  }

  Impl& server_;
  std::size_t loop_;
  Stream stream_;
  asio::steady_timer timer_;
  unsigned generation_ = 0;
  bool timedOut_ = false;
  bool busy_ = false;
  bool closed_ = false;
  std::shared_ptr<ConnectionBase> self_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<http::request_parser<DiscardedBody>> discard_;
  // What the request's header said, kept for the answers the server gives.
  unsigned version_ = 11;
  bool head_ = false;
  bool keepAlive_ = true;
  bool methodAllowed_ = true;
  std::string method_;
  std::string allow_;  // the route's Allow header, "" when any method goes
  std::uint64_t charged_ = 0;  // body bytes of this request in the server's budget
  RawRequest request_;
  std::shared_ptr<Answer> answer_;
  FastAnswer fastAnswer_;
  bool fromWorker_ = false;  // fastAnswer_ is a worker's answer (DeliverFile)
  std::size_t headSent_ = 0;
  off_t fileOffset_ = 0;
  bool fileArmed_ = false;  // the write timeout runs for the file being sent
  std::string scheme_;
  std::string localHost_;
  std::string remote_;
  std::shared_ptr<Bridge> bridge_;
};

template <class Stream>
void HttpServer::Impl::Connection<Stream>::FinishRequest() {
  ReleaseBody();
  busy_ = false;
  self_.reset();
  bridge_->Finished();
}

// One request on its way through a handler: what a suspended request keeps
// until it resumes (RequestContext::Suspend).
template <class ConnectionType>
struct Exchange {
  Exchange(unsigned version, bool head, std::shared_ptr<Bridge> bridge, LogHook log,
           std::weak_ptr<ConnectionType> connection, bool keepAlive)
      : Version(version),
        Head(head),
        KeepAlive(keepAlive),
        BridgeState(std::move(bridge)),
        Log(std::move(log)),
        Connection(std::move(connection)) {}

  const unsigned Version;
  const bool Head;
  const bool KeepAlive;
  std::optional<RequestContext> Context;  // empty when the request did not read
  Response Answered;
  std::optional<Answer> Failed;  // the server's own answer when the handler failed
  std::shared_ptr<Bridge> BridgeState;
  LogHook Log;
  std::weak_ptr<ConnectionType> Connection;
  // The handler's return and a suspended request's resumption: the second
  // of the two sends the answer.
  std::atomic<int> Parties{2};

  void Send() {
    std::optional<Answer> answer = std::move(Failed);
    if constexpr (ConnectionType::kPlainTcp) {
      if (!answer && Answered.File() != nullptr) return SendFile();
    }
    if (!answer) {
      try {
        answer = BuildAnswer(*Context, Answered, KeepAlive && !BridgeState->Stopping.load());
      } catch (const std::exception& e) {
        Report(Log, std::string("answer failed: ") + e.what());
        answer = FixedAnswer(500, Version, KeepAlive, Head);
      }
    }
    std::lock_guard lock(BridgeState->Mutex);
    if (!BridgeState->Open) return;
    if (auto live = Connection.lock()) {
      live->Deliver(std::move(*answer), !answer->keep_alive());
    } else if (BridgeState->InFlight > 0) {
      --BridgeState->InFlight;
      if (BridgeState->InFlight == 0) BridgeState->Idle.notify_all();
    }
  }

  void Leave() {
    if (Parties.fetch_sub(1) == 1) Send();
  }

  // A body in a file goes out as a header block and the file.
  void SendFile() {
    FastAnswer fast;
    try {
      fast.File = Answered.TakeFile();
      Answer head = BuildAnswer(*Context, Answered, KeepAlive && !BridgeState->Stopping.load());
      if (head.result_int() >= 200 && head.result_int() != 204 && head.result_int() != 304) {
        head.content_length(fast.File->Size());
      } else {
        fast.File.reset();
      }
      fast.Close = !head.keep_alive();
      fast.Head = std::make_shared<const std::string>(HeadBlock(head));
    } catch (const std::exception& e) {
      Report(Log, std::string("answer failed: ") + e.what());
      Failed = FixedAnswer(500, Version, KeepAlive, Head);
      return Send();
    }
    std::lock_guard lock(BridgeState->Mutex);
    if (!BridgeState->Open) return;
    if (auto live = Connection.lock()) {
      live->DeliverFile(std::move(fast));
    } else if (BridgeState->InFlight > 0) {
      --BridgeState->InFlight;
      if (BridgeState->InFlight == 0) BridgeState->Idle.notify_all();
    }
  }
};

template <class ConnectionType>
bool HttpServer::Impl::Dispatch(const std::shared_ptr<ConnectionType>& connection, RawRequest request, bool keepAlive) {
  {
    std::lock_guard lock(bridge_->Mutex);
    ++bridge_->InFlight;
  }
  std::weak_ptr<ConnectionType> weak = connection;
  const bool queued = workers_->TryPost([bridge = bridge_, handler = handler_, sessions = sessions_, log = log_, weak,
                                         request = std::move(request), keepAlive]() mutable {
    const unsigned version = request.Version;
    const bool head = request.Method == "HEAD";
    const auto exchange = std::make_shared<Exchange<ConnectionType>>(version, head, bridge, log, weak, keepAlive);
    try {
      exchange->Context.emplace(std::move(request));
    } catch (const HttpError& e) {
      exchange->Failed = FixedAnswer(e.Status(), version, keepAlive, head);
    } catch (const std::exception& e) {
      Report(log, std::string("handler failed: ") + e.what());
      exchange->Failed = FixedAnswer(500, version, keepAlive, head);
    }
    if (!exchange->Failed) {
      RequestContext& context = *exchange->Context;
      try {
        const auto cookie = context.Cookie(SessionStore::kCookieName);
        context.Session() = SessionHandle(sessions, cookie.value_or(std::string_view()));
        std::weak_ptr<Exchange<ConnectionType>> self = exchange;
        context.OfferSuspension([self]() -> RequestContext::Resume {
          auto held = self.lock();
          if (!held) return {};
          return [held] { held->Leave(); };
        });
        (*handler)(context, exchange->Answered);
      } catch (const HttpError& e) {
        if (!context.Suspended()) exchange->Failed = FixedAnswer(e.Status(), version, keepAlive, head);
      } catch (const std::exception& e) {
        Report(log, std::string("handler failed: ") + e.what());
        if (!context.Suspended()) exchange->Failed = FixedAnswer(500, version, keepAlive, head);
      } catch (...) {
        Report(log, "handler failed");
        if (!context.Suspended()) exchange->Failed = FixedAnswer(500, version, keepAlive, head);
      }
      // A suspended request is answered by whichever comes last: this
      // return or its resumption.
      if (context.Suspended()) return exchange->Leave();
    }
    exchange->Send();
  });
  if (!queued) bridge_->Finished();
  return queued;
}

void HttpServer::Impl::Start() {
  if (started_) throw std::logic_error("HttpServer started twice");
  started_ = true;
  const std::size_t threads = std::max<std::size_t>(1, settings_.IoThreads);
  for (std::size_t i = 0; i < threads; ++i) loops_.push_back(std::make_unique<asio::io_context>(1));
  for (const auto& settings : settings_.Listeners) {
    auto listener = std::make_unique<Listener>();
    listener->Settings = settings;
    const std::string name = settings.Scheme + "://" + settings.Address + ":" + std::to_string(settings.Port);
    try {
      if (settings.Scheme == "https") {
        listener->Tls.emplace(ssl::context::tls_server);
        listener->Tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                                   ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
        listener->Tls->use_certificate_chain_file(settings.Certificate.string());
        listener->Tls->use_private_key_file(settings.PrivateKey.string(), ssl::context::pem);
      } else if (settings.Scheme != "http") {
        throw std::invalid_argument("scheme must be http or https");
      }
      const tcp::endpoint endpoint(asio::ip::make_address(settings.Address), settings.Port);
      listener->Acceptor = std::make_unique<tcp::acceptor>(asio::make_strand(*loops_.front()));
      listener->Acceptor->open(endpoint.protocol());
      listener->Acceptor->set_option(asio::socket_base::reuse_address(true));
      listener->Acceptor->bind(endpoint);
      listener->Acceptor->listen(asio::socket_base::max_listen_connections);
      listener->BoundPort = listener->Acceptor->local_endpoint().port();
      listener->RetryTimer = std::make_unique<asio::steady_timer>(listener->Acceptor->get_executor());
    } catch (const std::exception& e) {
      listeners_.clear();
      throw std::runtime_error("cannot listen on " + name + ": " + e.what());
    }
    listeners_.push_back(std::move(listener));
  }
  workers_ = std::make_unique<WorkerPool>(std::max<std::size_t>(1, settings_.WorkerThreads), settings_.QueueCapacity);
  for (auto& loop : loops_) work_.push_back(asio::make_work_guard(*loop));
  if (fastPath_) {
    std::vector<asio::io_context*> loops;
    for (auto& loop : loops_) loops.push_back(loop.get());
    fastPath_->Start(loops);
  }
  for (auto& listener : listeners_) Accept(*listener);
  for (auto& loop : loops_) ioThreads_.emplace_back([context = loop.get()] { context->run(); });
}

void HttpServer::Impl::Accept(Listener& listener) {
  const std::size_t loop = nextLoop_.fetch_add(1) % loops_.size();
  listener.Acceptor->async_accept(loops_[loop]->get_executor(), [this, &listener, loop](beast::error_code ec, tcp::socket socket) {
    if (Stopping() || ec == asio::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors and the like: try again shortly instead of spinning.
      Report(log_, "accept on port " + std::to_string(listener.BoundPort) + " failed: " + ec.message());
      listener.RetryTimer->expires_after(std::chrono::milliseconds(100));
      listener.RetryTimer->async_wait([this, &listener](beast::error_code waitError) {
        if (!waitError && !Stopping()) Accept(listener);
      });
      return;
    }
    beast::error_code ignored;
    const auto local = socket.local_endpoint(ignored).address();
    const std::string localHost = local.is_v6() ? "[" + local.to_string() + "]" : local.to_string();
    const auto peer = socket.remote_endpoint(ignored);
    const std::string remote = peer.address().to_string() + ":" + std::to_string(peer.port());
    if (listener.Tls) {
      auto connection = std::make_shared<Connection<ssl::stream<tcp::socket>>>(
          *this, ssl::stream<tcp::socket>(std::move(socket), *listener.Tls), "https", localHost, remote, loop);
      connection->Run();
    } else {
      auto connection = std::make_shared<Connection<tcp::socket>>(*this, std::move(socket), "http", localHost, remote, loop);
      connection->Run();
    }
    Accept(listener);
  });
}

std::vector<std::shared_ptr<HttpServer::Impl::ConnectionBase>> HttpServer::Impl::LiveConnections() {
  std::vector<std::shared_ptr<ConnectionBase>> live;
  std::lock_guard lock(registryMutex_);
  for (const auto& entry : registry_) {
    if (auto connection = entry.second.lock()) live.push_back(std::move(connection));
  }
  return live;
}

HttpServer::StopReport HttpServer::Impl::Stop() {
  if (!workers_ || stopped_) return {};
  stopped_ = true;
  const auto deadline = Clock::now() + settings_.StopTimeout;
  bridge_->Stopping = true;
  for (auto& listener : listeners_) {
    asio::post(listener->Acceptor->get_executor(), [&listener] {
      beast::error_code ignored;
      listener->Acceptor->close(ignored);
      listener->RetryTimer->cancel();
    });
  }
  for (const auto& connection : LiveConnections()) connection->StopIfIdle();

  StopReport report;
  {
    std::unique_lock lock(bridge_->Mutex);
    bridge_->Idle.wait_until(lock, deadline, [&] { return bridge_->InFlight == 0; });
    report.UnfinishedRequests = bridge_->InFlight;
  }
  // With no request left, a worker may still be returning from its last one:
  // give it a moment so that it is joined, not detached and left to race the
  // process's exit (its library state would then never be freed).
  workers_->Stop(report.UnfinishedRequests == 0 ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(0));
  {
    std::lock_guard lock(bridge_->Mutex);
    bridge_->Open = false;
  }
  work_.clear();
  for (auto& loop : loops_) loop->stop();
  for (auto& thread : ioThreads_) thread.join();
  ioThreads_.clear();
  if (fastPath_) fastPath_->Stop();
  for (const auto& connection : LiveConnections()) connection->Abandon();
  if (report.UnfinishedRequests > 0) {
    Report(log_, "stopped with " + std::to_string(report.UnfinishedRequests) + " requests unfinished");
  }
  return report;
}

std::vector<HttpServer::BoundListener> HttpServer::Impl::Listeners() const {
  std::vector<BoundListener> bound;
  for (const auto& listener : listeners_) {
    bound.push_back(BoundListener{listener->Settings.Scheme, listener->Settings.Address, listener->BoundPort});
  }
  return bound;
}

HttpServer::HttpServer(ServerSettings settings, Handler handler, LogHook log)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(handler), std::move(log))) {}

HttpServer::~HttpServer() = default;

void HttpServer::SetFastPath(std::shared_ptr<FastPath> fastPath) { impl_->SetFastPath(std::move(fastPath)); }

void HttpServer::Start() { impl_->Start(); }

std::vector<HttpServer::BoundListener> HttpServer::Listeners() const { return impl_->Listeners(); }

HttpServer::StopReport HttpServer::Stop() { return impl_->Stop(); }

std::shared_ptr<SessionStore> HttpServer::Sessions() const { return impl_->Sessions(); }

}  // namespace Quon::Plenthor::Platform::Web
