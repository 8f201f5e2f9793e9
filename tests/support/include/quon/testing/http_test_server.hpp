#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace Quon::Plenthor::Testing {

using HttpTestHeaders = std::vector<std::pair<std::string, std::string>>;

// One request as the test server received it.
struct HttpTestRequest {
  std::string Method;
  std::string Target;   // exactly as sent: "/a%2Fb?x=1", or "http://www.target.test/a" through a proxy
  std::string Version;  // "HTTP/1.1"
  HttpTestHeaders Headers;  // in the order sent, names as sent, values without surrounding blanks
  std::string Body;     // after Content-Length or chunked framing
  std::string Raw;      // every byte of the request as received, framing included
  bool Tls = false;
  std::size_t Connection = 0;  // which connection carried it, 1 for the first accepted

  // The first value of the header `name` (compared ignoring case), or nothing.
  std::optional<std::string> Header(std::string_view name) const;
  // How many times the header `name` occurs (ignoring case).
  std::size_t HeaderCount(std::string_view name) const;
};

// What the server does with one request. By default a 200 with a
// Content-Length body on a connection kept open for the next request.
struct HttpTestResponse {
  enum class Framing {
    ContentLength,   // "Content-Length: <size of Body>" unless Headers hold one
    Chunked,         // "Transfer-Encoding: chunked" unless Headers hold one; chunks as paced
    CloseDelimited,  // no length; the connection closes after the body
  };
  struct Pace {
    std::size_t Bytes = 1;                         // bytes per write
    std::chrono::milliseconds Delay{100};          // wait before each write
  };

  int Status = 200;
  std::string Reason{};       // "" = the usual phrase for Status
  HttpTestHeaders Headers{};  // written in this order, before the ones the server adds
  std::string Body{};
  Framing BodyFraming = Framing::ContentLength;
  bool Close = false;                // close after this response ("Connection: close" added)
  std::optional<Pace> BodyPace{};    // slow output: the body (or RawBytes) in small timed writes
  bool EndlessBody = false;          // the body (16 KiB of "x" when empty) written again and again
                                     // until the client goes or the server stops; ContentLength
                                     // framing then becomes CloseDelimited
  std::optional<std::string> RawBytes{};  // written exactly (paced if asked) instead of all of the
                                        // above; the connection closes after them
  bool CloseWithoutAnswer = false;      // close the connection and write nothing

  static HttpTestResponse Text(int status, std::string body, std::string contentType = "text/plain");
  static HttpTestResponse Raw(std::string bytes);
  static HttpTestResponse Hangup();
};

// Runs on the server's connection thread, one call per request, possibly on
// several threads at once. An exception becomes a 500 whose body is its
// message, and the connection closes.
using HttpTestHandler = std::function<HttpTestResponse(const HttpTestRequest&)>;

struct HttpTestServerOptions {
  // Serve https with a SelfSignedCertificate made at construction
  // (CN and subjectAltName 127.0.0.1, subjectAltName www.target.test).
  bool Tls = false;
};

// An HTTP/1.1 server on 127.0.0.1 for tests: it listens on a free port
// (port 0) from construction on, serves each connection on a thread of its
// own with blocking sockets, keeps connections alive, answers
// "Expect: 100-continue", and hands each request to the current handler.
// Limits: a request head of 64 KiB (else 431) and a body of 16 MiB (else
// 413); a malformed request gets 400; each of these closes the connection.
// The destructor stops it: no new connection, open connections shut down
// (a paced or endless write, a handshake or a read in progress ends), every
// thread joined. A handler still running delays that until it returns.
// SIGPIPE is ignored process-wide from the first server on (TLS writes to a
// closed socket would otherwise end the test process).
class HttpTestServer {
 public:
  using Options = HttpTestServerOptions;

  // `handler` nullptr: every request gets 404 until SetHandler. Throws
  // std::runtime_error when it cannot listen or make the certificate.
  explicit HttpTestServer(HttpTestHandler handler = nullptr, Options options = {});
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  std::uint16_t Port() const { return port_; }
  // "http://127.0.0.1:<port>" or "https://…", followed by `path`.
  std::string Url(std::string_view path = "/") const;

  // Replaces the handler; requests already in the old one finish there.
  void SetHandler(HttpTestHandler handler);

  // Complete requests received so far (counted before the handler runs) and
  // connections accepted so far (TLS ones whose handshake failed included).
  std::size_t RequestCount() const { return requestCount_; }
  std::size_t ConnectionCount() const { return connectionCount_; }
  // Waits until at least `count` requests have been received (for work the
  // system under test does in the background); false after `timeout`.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
  // A copy of every request received so far, in the order they arrived.
  std::vector<HttpTestRequest> Requests() const;

  // The server's certificate (PEM) when it serves TLS, else "".
  const std::string& CertificatePem() const { return certificatePem_; }

  // A forward-proxy handler: a request without Proxy-Authorization gets 407
  // with `Proxy-Authenticate: Basic realm="<realm>"`; one with it goes to
  // `inner` (nullptr: 200 "proxied"). Requests() records both.
  static HttpTestHandler RequireProxyAuthorization(std::string realm, HttpTestHandler inner = nullptr);

  // "user:password" from a Basic credentials header value ("Basic dXNlcjpwYXNz",
  // scheme in any case), or nothing when it is not Basic or not Base64.
  static std::optional<std::string> BasicCredentials(std::string_view headerValue);

 private:
  struct Worker {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Done;
  };
  class Connection;

  void AcceptLoop();
  void Serve(int fd, std::size_t number);
  HttpTestResponse Answer(const HttpTestRequest& request) const;
  // Writes `response`; true when the connection stays open for another request.
  bool Respond(Connection& connection, const HttpTestRequest& request, const HttpTestResponse& response);
  void ReapFinishedWorkers();
  std::shared_ptr<const HttpTestHandler> CurrentHandler() const;
  void Record(const HttpTestRequest& request);
  // Sleeps `span` unless the server stops first; false when it stops.
  bool Pause(std::chrono::milliseconds span);
  void ForgetSocket(int fd);

  std::uint16_t port_ = 0;
  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  bool tls_ = false;
  void* sslContext_ = nullptr;  // SSL_CTX*
  std::string certificatePem_;

  mutable std::mutex mutex_;  // guards everything below
  std::shared_ptr<const HttpTestHandler> handler_;
  std::vector<HttpTestRequest> requests_;
  std::vector<int> openSockets_;
  std::list<Worker> workers_;
  std::condition_variable stopSignal_;
  mutable std::condition_variable requestSignal_;
  bool stopping_ = false;

  std::atomic<std::size_t> requestCount_{0};
  std::atomic<std::size_t> connectionCount_{0};
  std::thread acceptThread_;
};

}  // namespace Quon::Plenthor::Testing
