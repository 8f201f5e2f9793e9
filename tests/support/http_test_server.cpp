#include "quon/testing/http_test_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "quon/testing/self_signed_certificate.hpp"

namespace Quon::Plenthor::Testing {
namespace {

constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kMaxBody = 16 * 1024 * 1024;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    if (EqualsIgnoringCase(text.substr(i, word.size()), word)) return true;
  }
  return false;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool HasHeader(const HttpTestHeaders& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return EqualsIgnoringCase(h.first, name); });
}

std::string ReasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

bool IsTokenCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A request that cannot be read: answered with `Status`, then the
// connection closes.
struct BadRequest {
  int Status;
  const char* Why;
};

}  // namespace

std::optional<std::string> HttpTestRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : Headers) {
    if (EqualsIgnoringCase(key, name)) return value;
  }
  return std::nullopt;
}

std::size_t HttpTestRequest::HeaderCount(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(Headers.begin(), Headers.end(), [&](const auto& h) { return EqualsIgnoringCase(h.first, name); }));
}

HttpTestResponse HttpTestResponse::Text(int status, std::string body, std::string contentType) {
  HttpTestResponse response;
  response.Status = status;
  response.Headers.emplace_back("Content-Type", std::move(contentType));
  response.Body = std::move(body);
  return response;
}

HttpTestResponse HttpTestResponse::Raw(std::string bytes) {
  HttpTestResponse response;
  response.RawBytes = std::move(bytes);
  return response;
}

HttpTestResponse HttpTestResponse::Hangup() {
  HttpTestResponse response;
  response.CloseWithoutAnswer = true;
  return response;
}

// One accepted socket, plain or TLS, with blocking reads and writes.
class HttpTestServer::Connection {
 public:
  Connection(int fd, SSL_CTX* context) : fd_(fd) {
    if (context == nullptr) return;
    ssl_ = SSL_new(context);
    if (ssl_ == nullptr || SSL_set_fd(ssl_, fd) != 1 || SSL_accept(ssl_) != 1) failed_ = true;
    ERR_clear_error();
  }
  ~Connection() {
    if (ssl_ != nullptr) {
      if (!failed_) SSL_shutdown(ssl_);
      SSL_free(ssl_);
      ERR_clear_error();
    }
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Ready() const { return !failed_; }
  bool Tls() const { return ssl_ != nullptr; }

  // Appends what arrives to `buffer`; false at end of stream or on error.
  bool ReadMore(std::string& buffer) {
    char chunk[16 * 1024];
    long n;
    if (ssl_ != nullptr) {
      n = SSL_read(ssl_, chunk, sizeof chunk);
      if (n <= 0) failed_ = true, ERR_clear_error();
    } else {
      do n = recv(fd_, chunk, sizeof chunk, 0);
      while (n < 0 && errno == EINTR);
    }
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  // False when the peer is gone.
  bool Write(std::string_view data) {
    while (!data.empty()) {
      long n;
      if (ssl_ != nullptr) {
        n = SSL_write(ssl_, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20)));
        if (n <= 0) {
          failed_ = true;
          ERR_clear_error();
          return false;
        }
      } else {
        n = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
      }
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

 private:
  int fd_;
  SSL* ssl_ = nullptr;
  bool failed_ = false;
};

namespace {

// Reads one request from `connection`, taking bytes from `buffer` first;
// what follows the request stays in `buffer`. Nothing at end of stream.
std::optional<HttpTestRequest> ReadRequest(auto& connection, std::string& buffer) {
  // Blank lines before a request line are skipped.
  std::size_t headEnd;
  while (true) {
    while (buffer.starts_with("\r\n")) buffer.erase(0, 2);
    headEnd = buffer.find("\r\n\r\n");
    if (headEnd != std::string::npos) break;
    if (buffer.size() > kMaxHead) throw BadRequest{431, "request head too large"};
    if (!connection.ReadMore(buffer)) {
      if (buffer.empty()) return std::nullopt;
      throw BadRequest{400, "connection ended inside a request head"};
    }
  }
  if (headEnd + 4 > kMaxHead) throw BadRequest{431, "request head too large"};

  HttpTestRequest request;
  const std::string_view head(buffer.data(), headEnd);
  const std::size_t lineEnd = head.find("\r\n");
  const std::string_view line = head.substr(0, lineEnd);
  const std::size_t space1 = line.find(' ');
  const std::size_t space2 = space1 == std::string_view::npos ? space1 : line.find(' ', space1 + 1);
  if (space2 == std::string_view::npos || line.find(' ', space2 + 1) != std::string_view::npos) {
    throw BadRequest{400, "bad request line"};
  }
  request.Method = line.substr(0, space1);
  request.Target = line.substr(space1 + 1, space2 - space1 - 1);
  request.Version = line.substr(space2 + 1);
  if (request.Method.empty() || request.Target.empty() || !request.Version.starts_with("HTTP/1.")) {
    throw BadRequest{400, "bad request line"};
  }

  std::size_t at = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
  while (at < head.size()) {
    std::size_t end = head.find("\r\n", at);
    if (end == std::string_view::npos) end = head.size();
    const std::string_view field = head.substr(at, end - at);
    const std::size_t colon = field.find(':');
    if (colon == 0 || colon == std::string_view::npos ||
        !std::all_of(field.begin(), field.begin() + static_cast<long>(colon), IsTokenCharacter)) {
      throw BadRequest{400, "bad header field"};
    }
    request.Headers.emplace_back(std::string(field.substr(0, colon)), std::string(Trim(field.substr(colon + 1))));
    at = end + 2;
  }
  std::size_t consumed = headEnd + 4;

  const bool chunked = ContainsIgnoringCase(request.Header("Transfer-Encoding").value_or(""), "chunked");
  std::size_t length = 0;
  if (!chunked) {
    std::optional<std::string> lengthText;
    for (const auto& [name, value] : request.Headers) {
      if (!EqualsIgnoringCase(name, "Content-Length")) continue;
      if (value.empty() || value.size() > 12 || !std::all_of(value.begin(), value.end(), IsDigit) ||
          (lengthText && *lengthText != value)) {
        throw BadRequest{400, "bad Content-Length"};
      }
      lengthText = value;
    }
    if (lengthText) length = std::stoull(*lengthText);
    if (length > kMaxBody) throw BadRequest{413, "request body too large"};
  }
  if ((chunked || length > 0) && EqualsIgnoringCase(request.Header("Expect").value_or(""), "100-continue")) {
    if (!connection.Write("HTTP/1.1 100 Continue\r\n\r\n")) return std::nullopt;
  }

  auto need = [&](std::size_t bytes) {
    while (buffer.size() < bytes) {
      if (!connection.ReadMore(buffer)) throw BadRequest{400, "connection ended inside a request body"};
    }
  };
  if (!chunked) {
    need(consumed + length);
    request.Body = buffer.substr(consumed, length);
    consumed += length;
  } else {
    while (true) {
      std::size_t end;
      while ((end = buffer.find("\r\n", consumed)) == std::string::npos) {
        if (buffer.size() - consumed > 1024) throw BadRequest{400, "bad chunk size line"};
        need(buffer.size() + 1);
      }
      std::string_view sizeText = std::string_view(buffer).substr(consumed, end - consumed);
      sizeText = Trim(sizeText.substr(0, sizeText.find(';')));
      if (sizeText.empty() || sizeText.size() > 8 || !std::all_of(sizeText.begin(), sizeText.end(), IsHexDigit)) {
        throw BadRequest{400, "bad chunk size"};
      }
      const std::size_t size = std::stoul(std::string(sizeText), nullptr, 16);
      consumed = end + 2;
      if (size == 0) break;
      if (request.Body.size() + size > kMaxBody) throw BadRequest{413, "request body too large"};
      need(consumed + size + 2);
      if (buffer.compare(consumed + size, 2, "\r\n") != 0) throw BadRequest{400, "chunk not followed by CRLF"};
      request.Body.append(buffer, consumed, size);
      consumed += size + 2;
    }
    // Trailer fields, up to the empty line.
    while (true) {
      std::size_t end;
      while ((end = buffer.find("\r\n", consumed)) == std::string::npos) {
        if (buffer.size() - consumed > kMaxHead) throw BadRequest{431, "trailer too large"};
        need(buffer.size() + 1);
      }
      const bool last = end == consumed;
      consumed = end + 2;
      if (last) break;
    }
  }
  request.Raw = buffer.substr(0, consumed);
  buffer.erase(0, consumed);
  return request;
}

bool WantsClose(const HttpTestRequest& request) {
  const std::string connection = request.Header("Connection").value_or("");
  if (ContainsIgnoringCase(connection, "close")) return true;
  return request.Version == "HTTP/1.0" && !ContainsIgnoringCase(connection, "keep-alive");
}

}  // namespace

HttpTestServer::HttpTestServer(HttpTestHandler handler, Options options) : tls_(options.Tls) {
  static std::once_flag ignoreSigpipe;
  std::call_once(ignoreSigpipe, [] { std::signal(SIGPIPE, SIG_IGN); });
  if (handler) handler_ = std::make_shared<const HttpTestHandler>(std::move(handler));

  auto fail = [this](const std::string& what) {
    const std::string reason = what + ": " + std::strerror(errno);
    if (listenFd_ >= 0) close(listenFd_);
    for (int fd : wakeFds_) {
      if (fd >= 0) close(fd);
    }
    SSL_CTX_free(static_cast<SSL_CTX*>(sslContext_));
    throw std::runtime_error("test HTTP server: " + reason);
  };

  if (tls_) {
    const SelfSignedCertificate certificate = SelfSignedCertificate::Make();
    certificatePem_ = certificate.CertificatePem;
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    sslContext_ = context;
    std::unique_ptr<BIO, decltype(&BIO_free)> certificateBio(
        BIO_new_mem_buf(certificate.CertificatePem.data(), static_cast<int>(certificate.CertificatePem.size())),
        &BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(
        BIO_new_mem_buf(certificate.PrivateKeyPem.data(), static_cast<int>(certificate.PrivateKeyPem.size())),
        &BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> x509(PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr),
                                                     &X509_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    if (context == nullptr || !x509 || !key || SSL_CTX_use_certificate(context, x509.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context, key.get()) != 1) {
      ERR_clear_error();
      errno = EINVAL;
      fail("TLS set-up");
    }
    SSL_CTX_set_mode(context, SSL_MODE_AUTO_RETRY);
  }

  if (pipe2(wakeFds_, O_CLOEXEC) != 0) fail("pipe");
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) fail("socket");
  const int yes = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail("bind 127.0.0.1:0");
  if (listen(listenFd_, 128) != 0) fail("listen");
  socklen_t length = sizeof address;
  if (getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) fail("getsockname");
  port_ = ntohs(address.sin_port);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopSignal_.notify_all();
  const char wake = 1;
  while (write(wakeFds_[1], &wake, 1) < 0 && errno == EINTR) {
  }
  acceptThread_.join();
  std::list<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    for (int fd : openSockets_) shutdown(fd, SHUT_RDWR);
    workers.swap(workers_);
  }
  for (Worker& worker : workers) worker.Thread.join();
  close(listenFd_);
  close(wakeFds_[0]);
  close(wakeFds_[1]);
  SSL_CTX_free(static_cast<SSL_CTX*>(sslContext_));
}

std::string HttpTestServer::Url(std::string_view path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void HttpTestServer::SetHandler(HttpTestHandler handler) {
  auto shared = handler ? std::make_shared<const HttpTestHandler>(std::move(handler)) : nullptr;
  std::lock_guard lock(mutex_);
  handler_ = std::move(shared);
}

std::shared_ptr<const HttpTestHandler> HttpTestServer::CurrentHandler() const {
  std::lock_guard lock(mutex_);
  return handler_;
}

std::vector<HttpTestRequest> HttpTestServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void HttpTestServer::Record(const HttpTestRequest& request) {
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    ++requestCount_;
  }
  requestSignal_.notify_all();
}

bool HttpTestServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return requestSignal_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

bool HttpTestServer::Pause(std::chrono::milliseconds span) {
  std::unique_lock lock(mutex_);
  return !stopSignal_.wait_for(lock, span, [this] { return stopping_; });
}

void HttpTestServer::ForgetSocket(int fd) {
  std::lock_guard lock(mutex_);
  openSockets_.erase(std::remove(openSockets_.begin(), openSockets_.end(), fd), openSockets_.end());
  close(fd);
}

void HttpTestServer::ReapFinishedWorkers() {
  std::list<Worker> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      auto next = std::next(it);
      if (it->Done->load()) finished.splice(finished.end(), workers_, it);
      it = next;
    }
  }
  for (Worker& worker : finished) worker.Thread.join();
}

void HttpTestServer::AcceptLoop() {
  while (true) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    ReapFinishedWorkers();
    const std::size_t number = ++connectionCount_;
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex_);
    if (stopping_) {
      close(fd);
      return;
    }
    openSockets_.push_back(fd);
    workers_.push_back(Worker{std::thread([this, fd, number, done] {
                                Serve(fd, number);
                                done->store(true);
                              }),
                              done});
  }
}

void HttpTestServer::Serve(int fd, std::size_t number) {
  {
    Connection connection(fd, static_cast<SSL_CTX*>(sslContext_));
    std::string buffer;
    bool open = connection.Ready();
    while (open) {
      std::optional<HttpTestRequest> request;
      try {
        request = ReadRequest(connection, buffer);
      } catch (const BadRequest& bad) {
        const std::string body = std::string(bad.Why) + "\n";
        connection.Write("HTTP/1.1 " + std::to_string(bad.Status) + " " + ReasonPhrase(bad.Status) +
                         "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\nConnection: close\r\n\r\n" + body);
        break;
      }
      if (!request) break;
      request->Tls = connection.Tls();
      request->Connection = number;
      Record(*request);
      open = Respond(connection, *request, Answer(*request));
    }
  }
  ForgetSocket(fd);
}

HttpTestResponse HttpTestServer::Answer(const HttpTestRequest& request) const {
  const auto handler = CurrentHandler();
  HttpTestResponse response;
  try {
    return handler ? (*handler)(request) : HttpTestResponse::Text(404, "no handler installed\n");
  } catch (const std::exception& error) {
    response = HttpTestResponse::Text(500, std::string("handler threw: ") + error.what() + "\n");
  } catch (...) {
    response = HttpTestResponse::Text(500, "handler threw\n");
  }
  response.Close = true;
  return response;
}

bool HttpTestServer::Respond(Connection& connection, const HttpTestRequest& request, const HttpTestResponse& response) {
  if (response.CloseWithoutAnswer) return false;

  // Writes `data` in paced pieces (chunk-framed when asked); false when the
  // peer is gone or the server stops.
  const auto pace = response.BodyPace;
  auto emit = [&](std::string_view data, bool chunk) {
    const std::size_t step = pace ? std::max<std::size_t>(pace->Bytes, 1) : std::max<std::size_t>(data.size(), 1);
    for (std::size_t at = 0; at < data.size(); at += step) {
      if (pace && !Pause(pace->Delay)) return false;
      const std::string_view piece = data.substr(at, step);
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
      if (chunk && !connection.Write(size)) return false;
      if (!connection.Write(piece)) return false;
      if (chunk && !connection.Write("\r\n")) return false;
    }
    return true;
  };

  if (response.RawBytes) {
    emit(*response.RawBytes, false);
    return false;
  }

  using Framing = HttpTestResponse::Framing;
  Framing framing = response.BodyFraming;
  if (response.EndlessBody && framing == Framing::ContentLength) framing = Framing::CloseDelimited;
  const bool bodilessStatus = response.Status / 100 == 1 || response.Status == 204 || response.Status == 304;
  const bool noBody = request.Method == "HEAD" || bodilessStatus;
  const bool closeAfter = response.Close || framing == Framing::CloseDelimited || WantsClose(request);

  std::string head = "HTTP/1.1 " + std::to_string(response.Status) + " " +
                     (response.Reason.empty() ? ReasonPhrase(response.Status) : response.Reason) + "\r\n";
  for (const auto& [name, value] : response.Headers) head += name + ": " + value + "\r\n";
  if (framing == Framing::ContentLength && !bodilessStatus && !HasHeader(response.Headers, "Content-Length")) {
    head += "Content-Length: " + std::to_string(response.Body.size()) + "\r\n";
  }
  if (framing == Framing::Chunked && !HasHeader(response.Headers, "Transfer-Encoding")) {
    head += "Transfer-Encoding: chunked\r\n";
  }
  if (closeAfter && !HasHeader(response.Headers, "Connection")) head += "Connection: close\r\n";
  head += "\r\n";
  if (!connection.Write(head)) return false;
  if (noBody) return !closeAfter;

  const bool chunked = framing == Framing::Chunked;
  if (response.EndlessBody) {
    const std::string pattern = response.Body.empty() ? std::string(16 * 1024, 'x') : response.Body;
    while (emit(pattern, chunked)) {
    }
    return false;
  }
  if (!emit(response.Body, chunked)) return false;
  if (chunked && !connection.Write("0\r\n\r\n")) return false;
  return !closeAfter;
}

HttpTestHandler HttpTestServer::RequireProxyAuthorization(std::string realm, HttpTestHandler inner) {
  return [realm = std::move(realm), inner = std::move(inner)](const HttpTestRequest& request) {
    if (!request.Header("Proxy-Authorization")) {
      HttpTestResponse response = HttpTestResponse::Text(407, "proxy authentication required\n");
      response.Headers.emplace_back("Proxy-Authenticate", "Basic realm=\"" + realm + "\"");
      return response;
    }
    return inner ? inner(request) : HttpTestResponse::Text(200, "proxied\n");
  };
}

std::optional<std::string> HttpTestServer::BasicCredentials(std::string_view headerValue) {
  headerValue = Trim(headerValue);
  if (headerValue.size() < 6 || !EqualsIgnoringCase(headerValue.substr(0, 6), "Basic ")) return std::nullopt;
  const std::string_view encoded = Trim(headerValue.substr(6));
  if (encoded.empty() || encoded.size() % 4 != 0) return std::nullopt;
  std::string decoded(encoded.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                reinterpret_cast<const unsigned char*>(encoded.data()), static_cast<int>(encoded.size()));
  if (n < 0) return std::nullopt;
  std::size_t padding = 0;
  if (encoded.ends_with("==")) padding = 2;
  else if (encoded.ends_with("=")) padding = 1;
  decoded.resize(static_cast<std::size_t>(n) - padding);
  return decoded;
}

}  // namespace Quon::Plenthor::Testing
