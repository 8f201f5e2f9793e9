#include "quon/testing/http_test_server.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "quon/testing/self_signed_certificate.hpp"

namespace Quon::Plenthor::Testing {
namespace {

using namespace std::chrono_literals;

// A plain TCP client that writes and reads raw bytes, with a 10 s read
// time-out so that a broken server fails the test instead of hanging it.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connected() const { return connected_; }
  int Fd() const { return fd_; }

  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      ASSERT_GT(n, 0) << "send failed";
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Everything until the server closes (or `limit` bytes, or the time-out).
  std::string ReadToEnd(std::size_t limit = 4 << 20) {
    while (buffer_.size() < limit && Fill()) {
    }
    return Take(buffer_.size());
  }

  // Exactly `count` bytes (fewer when the stream ends first).
  std::string Read(std::size_t count) {
    while (buffer_.size() < count && Fill()) {
    }
    return Take(std::min(count, buffer_.size()));
  }

  // One response: its head, then a Content-Length body or a chunked body
  // (raw, with its framing), else up to the end of the stream; only the head
  // when `headOnly` (the answer to HEAD).
  std::string ReadResponse(bool headOnly = false) {
    std::size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos && Fill()) {
    }
    if (end == std::string::npos) return Take(buffer_.size());
    const std::string head = buffer_.substr(0, end + 4);
    if (headOnly) return Take(end + 4);
    const std::size_t at = head.find("Content-Length: ");
    if (at != std::string::npos) return Read(end + 4 + std::stoul(head.substr(at + 16)));
    if (head.find("Transfer-Encoding: chunked") != std::string::npos) {
      std::size_t last;
      while ((last = buffer_.find("0\r\n\r\n", end)) == std::string::npos && Fill()) {
      }
      return Take(last == std::string::npos ? buffer_.size() : last + 5);
    }
    if (head.starts_with("HTTP/1.1 1") || head.find(" 204 ") != std::string::npos) return Take(end + 4);
    return ReadToEnd();
  }

  // True when the server closed the connection: nothing more arrives and
  // the stream ends (not merely the read time-out).
  bool ClosedByServer() { return buffer_.empty() && !Fill() && ended_; }

 private:
  bool Fill() {
    char chunk[64 * 1024];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    ended_ = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  std::string Take(std::size_t n) {
    std::string out = buffer_.substr(0, n);
    buffer_.erase(0, n);
    return out;
  }

  int fd_ = -1;
  bool connected_ = false;
  bool ended_ = false;
  std::string buffer_;
};

HttpTestResponse Ok(const HttpTestRequest&) { return HttpTestResponse::Text(200, "ok"); }

TEST(HttpTestServerTest, ListensOnLoopbackAndRecordsTheRequestAsSent) {
  HttpTestServer server(Ok);
  ASSERT_NE(server.Port(), 0);
  EXPECT_EQ(server.Url("/x"), "http://127.0.0.1:" + std::to_string(server.Port()) + "/x");

  const std::string sent =
      "POST /a%2Fb/../c.html?x=1&y HTTP/1.1\r\nHost: www.target.test\r\nX-Second: 2\r\nx-first:  1 \r\n"
      "Cookie: a=1\r\nCookie: b=2\r\nContent-Length: 5\r\n\r\nhello";
  RawClient client(server.Port());
  ASSERT_TRUE(client.Connected());
  client.Send(sent);
  EXPECT_EQ(client.ReadResponse(), "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok");

  ASSERT_EQ(server.RequestCount(), 1u);
  const HttpTestRequest request = server.Requests().at(0);
  EXPECT_EQ(request.Method, "POST");
  EXPECT_EQ(request.Target, "/a%2Fb/../c.html?x=1&y");  // nothing decoded or normalised
  EXPECT_EQ(request.Version, "HTTP/1.1");
  const HttpTestHeaders expected = {{"Host", "www.target.test"}, {"X-Second", "2"}, {"x-first", "1"},
                                    {"Cookie", "a=1"},          {"Cookie", "b=2"},  {"Content-Length", "5"}};
  EXPECT_EQ(request.Headers, expected);
  EXPECT_EQ(request.Header("X-FIRST"), "1");
  EXPECT_EQ(request.Header("Cookie"), "a=1");
  EXPECT_EQ(request.HeaderCount("cookie"), 2u);
  EXPECT_EQ(request.Header("Referer"), std::nullopt);
  EXPECT_EQ(request.Body, "hello");
  EXPECT_EQ(request.Raw, sent);
  EXPECT_FALSE(request.Tls);
  EXPECT_EQ(request.Connection, 1u);
}

TEST(HttpTestServerTest, ForwardProxyAsksForBasicCredentialsAndRecordsThem) {
  HttpTestServer server(HttpTestServer::RequireProxyAuthorization("quon-test"));
  RawClient client(server.Port());
  client.Send("GET http://www.target.test/page.html?a=1 HTTP/1.1\r\nHost: www.target.test\r\n\r\n");
  const std::string challenge = client.ReadResponse();
  EXPECT_TRUE(challenge.starts_with("HTTP/1.1 407 Proxy Authentication Required\r\n")) << challenge;
  EXPECT_NE(challenge.find("\r\nProxy-Authenticate: Basic realm=\"quon-test\"\r\n"), std::string::npos) << challenge;

  // "CORP\alice:s3cret" in Base64 (printf '%s' 'CORP\alice:s3cret' | base64).
  client.Send(
      "GET http://www.target.test/page.html?a=1 HTTP/1.1\r\nHost: www.target.test\r\n"
      "Proxy-Authorization: Basic Q09SUFxhbGljZTpzM2NyZXQ=\r\n\r\n");
  const std::string answer = client.ReadResponse();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
  EXPECT_TRUE(answer.ends_with("proxied\n")) << answer;

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(server.ConnectionCount(), 1u);  // the 407 kept the connection open
  EXPECT_EQ(requests[1].Target, "http://www.target.test/page.html?a=1");
  EXPECT_EQ(requests[0].Header("Proxy-Authorization"), std::nullopt);
  EXPECT_EQ(HttpTestServer::BasicCredentials(requests[1].Header("Proxy-Authorization").value_or("")),
            "CORP\\alice:s3cret");
}

TEST(HttpTestServerTest, BasicCredentialsDecoding) {
  struct {
    std::string_view header;
    std::optional<std::string> credentials;
  } const cases[] = {
      {"Basic dXNlcjpwYXNz", "user:pass"},
      {"basic  YTpi ", "a:b"},
      {"Basic YTpiYw==", "a:bc"},
      {"Basic YTpiY2Q=", "a:bcd"},
      {"Digest username=\"a\"", std::nullopt},
      {"Basic !!!!", std::nullopt},
      {"Basic abc", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(HttpTestServer::BasicCredentials(c.header), c.credentials) << c.header;
}

TEST(HttpTestServerTest, ChunkedRequestBodyAfterOneHundredContinue) {
  HttpTestServer server(Ok);
  RawClient client(server.Port());
  client.Send("PUT /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nExpect: 100-continue\r\n\r\n");
  EXPECT_EQ(client.Read(25), "HTTP/1.1 100 Continue\r\n\r\n");
  client.Send("5\r\nhello\r\n6;name=value\r\n world\r\n0\r\nX-Trailer: t\r\n\r\n");
  EXPECT_TRUE(client.ReadResponse().ends_with("\r\n\r\nok"));
  EXPECT_EQ(server.Requests().at(0).Body, "hello world");
}

TEST(HttpTestServerTest, ResponseFramings) {
  using Framing = HttpTestResponse::Framing;
  struct {
    const char* name;
    std::string method;
    HttpTestResponse response;
    std::string expected;
    bool closes;
  } cases[] = {
      {"content length", "GET", HttpTestResponse::Text(200, "abcdef"),
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 6\r\n\r\nabcdef", false},
      {"chunked", "GET", {.Headers = {{"X-A", "1"}}, .Body = "abcdef", .BodyFraming = Framing::Chunked},
       "HTTP/1.1 200 OK\r\nX-A: 1\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nabcdef\r\n0\r\n\r\n", false},
      {"chunked, 4 bytes a chunk", "GET",
       {.Body = "abcdef", .BodyFraming = Framing::Chunked, .BodyPace = HttpTestResponse::Pace{4, 0ms}},
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n2\r\nef\r\n0\r\n\r\n", false},
      {"close delimited", "GET", {.Status = 404, .Body = "gone", .BodyFraming = Framing::CloseDelimited},
       "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\ngone", true},
      {"own reason, own length, close", "GET",
       {.Status = 302, .Reason = "Moved", .Headers = {{"Location", "/b"}, {"Content-Length", "0"}}, .Close = true},
       "HTTP/1.1 302 Moved\r\nLocation: /b\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", true},
      {"head", "HEAD", HttpTestResponse::Text(200, "abcdef"),
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 6\r\n\r\n", false},
      {"no content", "GET", {.Status = 204}, "HTTP/1.1 204 No Content\r\n\r\n", false},
  };
  for (auto& c : cases) {
    HttpTestServer server([&](const HttpTestRequest&) { return c.response; });
    RawClient client(server.Port());
    client.Send(c.method + " / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(client.ReadResponse(c.method == "HEAD"), c.expected) << c.name;
    if (c.closes) {
      EXPECT_TRUE(client.ClosedByServer()) << c.name;
    } else {  // kept alive: the same connection serves the next request
      client.Send(c.method + " / HTTP/1.1\r\nHost: x\r\n\r\n");
      EXPECT_EQ(client.ReadResponse(c.method == "HEAD"), c.expected) << c.name << ", second request";
      EXPECT_EQ(server.ConnectionCount(), 1u) << c.name;
    }
  }
}

TEST(HttpTestServerTest, RawBytesAreWrittenAsIsAndTheConnectionCloses) {
  const std::string raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nContent-Encoding: gzip\r\n\r\nnot gzip";
  HttpTestServer server([&](const HttpTestRequest&) { return HttpTestResponse::Raw(raw); });
  RawClient client(server.Port());
  client.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(client.ReadToEnd(), raw);
}

TEST(HttpTestServerTest, HangupClosesWithoutAnAnswer) {
  HttpTestServer server([](const HttpTestRequest&) { return HttpTestResponse::Hangup(); });
  RawClient client(server.Port());
  client.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(client.ReadToEnd(), "");
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST(HttpTestServerTest, PacedBodyTricklesOneByteAtATime) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestResponse response = HttpTestResponse::Text(200, "abcde");
    response.BodyPace = HttpTestResponse::Pace{1, 100ms};
    return response;
  });
  RawClient client(server.Port());
  const auto start = std::chrono::steady_clock::now();
  client.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_TRUE(client.ReadResponse().ends_with("\r\n\r\nabcde"));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 450ms);  // five waits of 100 ms
}

TEST(HttpTestServerTest, EndlessBodyRunsUntilTheClientLeaves) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestResponse response;
    response.EndlessBody = true;
    return response;
  });
  {
    RawClient client(server.Port());
    client.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::string start = client.Read(4 << 20);
    EXPECT_TRUE(start.starts_with("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nxxxx"));
    EXPECT_EQ(start.size(), 4u << 20);
  }
  // The server is still serving after the client went away.
  server.SetHandler(Ok);
  RawClient next(server.Port());
  next.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_TRUE(next.ReadResponse().ends_with("ok"));
}

TEST(HttpTestServerTest, StopsWithConnectionsInEveryState) {
  auto server = std::make_unique<HttpTestServer>([](const HttpTestRequest& request) {
    HttpTestResponse response;
    if (request.Target == "/endless") response.EndlessBody = true;
    if (request.Target == "/slow") response = {.Body = "abc", .BodyPace = HttpTestResponse::Pace{1, 60s}};
    return response;
  });
  RawClient idle(server->Port());
  RawClient halfHead(server->Port());
  halfHead.Send("GET / HTTP/1.1\r\nHost:");
  RawClient halfBody(server->Port());
  halfBody.Send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc");
  RawClient endless(server->Port());  // never reads: the server blocks in a write
  endless.Send("GET /endless HTTP/1.1\r\nHost: x\r\n\r\n");
  RawClient slow(server->Port());
  slow.Send("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(server->WaitForRequests(2, 10s));
  std::this_thread::sleep_for(100ms);  // let the endless writer fill the socket

  server.reset();  // must return: every thread ends
  for (RawClient* client : {&idle, &halfHead, &halfBody, &slow}) {
    const std::string rest = client->ReadToEnd();
    EXPECT_EQ(rest.find("abc"), std::string::npos) << rest;
  }
  EXPECT_GT(endless.ReadToEnd(64 << 20).size(), 0u);
}

TEST(HttpTestServerTest, KeepAliveUnlessTheRequestAsksToClose) {
  HttpTestServer server(Ok);
  {
    RawClient client(server.Port());
    client.Send("GET /1 HTTP/1.1\r\nHost: x\r\n\r\nGET /2 HTTP/1.1\r\nHost: x\r\n\r\n");  // pipelined
    EXPECT_TRUE(client.ReadResponse().ends_with("ok"));
    EXPECT_TRUE(client.ReadResponse().ends_with("ok"));
    client.Send("GET /3 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string last = client.ReadResponse();
    EXPECT_NE(last.find("\r\nConnection: close\r\n"), std::string::npos) << last;
    EXPECT_TRUE(client.ClosedByServer());
  }
  RawClient old(server.Port());
  old.Send("GET /4 HTTP/1.0\r\n\r\n");
  EXPECT_TRUE(old.ReadResponse().ends_with("ok"));
  EXPECT_TRUE(old.ClosedByServer());

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[2].Target, "/3");
  EXPECT_EQ(requests[2].Connection, 1u);
  EXPECT_EQ(requests[3].Connection, 2u);
  EXPECT_EQ(server.ConnectionCount(), 2u);
}

TEST(HttpTestServerTest, BadRequestsAndHandlerFailures) {
  HttpTestServer server;
  struct {
    std::string request, statusLine;
  } const cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404 Not Found\r\n"},  // no handler yet
      {"GET /\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
      {"GET / HTTP/1.1\r\nBad Name: x\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
      {"GET / HTTP/1.1\r\n folded\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
      {"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", "HTTP/1.1 400 Bad Request\r\n"},
      {"POST / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", "HTTP/1.1 413 Content Too Large\r\n"},
      {"GET / HTTP/1.1\r\nX: " + std::string(70000, 'a') + "\r\n\r\n", "HTTP/1.1 431 Request Header Fields Too Large\r\n"},
  };
  for (const auto& c : cases) {
    RawClient client(server.Port());
    client.Send(c.request);
    EXPECT_TRUE(client.ReadResponse().starts_with(c.statusLine)) << c.request.substr(0, 40);
  }
  server.SetHandler([](const HttpTestRequest&) -> HttpTestResponse { throw std::runtime_error("boom"); });
  RawClient client(server.Port());
  client.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  const std::string answer = client.ReadResponse();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 500 Internal Server Error\r\n")) << answer;
  EXPECT_TRUE(answer.ends_with("handler threw: boom\n")) << answer;
  EXPECT_TRUE(client.ClosedByServer());
}

TEST(HttpTestServerTest, ManyConcurrentConnections) {
  HttpTestServer server([](const HttpTestRequest& request) { return HttpTestResponse::Text(200, request.Target); });
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        RawClient client(server.Port());
        const std::string target = std::string("/").append(std::to_string(t)).append("/").append(std::to_string(i));
        client.Send("GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        if (!client.ReadResponse().ends_with("\r\n\r\n" + target)) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(server.RequestCount(), 200u);
  EXPECT_TRUE(server.WaitForRequests(200, 0ms));
  EXPECT_FALSE(server.WaitForRequests(201, 50ms));
  EXPECT_EQ(server.ConnectionCount(), 200u);
}

// A TLS client on `fd`: verifies the peer against the system's trust store,
// or only against `trustedPem` when given, and checks `host` (a name or an
// IP address). Returns the verification result; X509_V_OK after a handshake.
struct TlsOutcome {
  bool handshake = false;
  long verify = -1;
  std::string response;
};

TlsOutcome TlsGet(std::uint16_t port, const std::string& host, const std::string& trustedPem) {
  TlsOutcome outcome;
  RawClient tcp(port);
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  if (trustedPem.empty()) {
    SSL_CTX_set_default_verify_paths(context.get());
  } else {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(trustedPem.data(), static_cast<int>(trustedPem.size())),
                                                  &BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr),
                                                            &X509_free);
    X509_STORE_add_cert(SSL_CTX_get_cert_store(context.get()), certificate.get());
  }
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.get()), &SSL_free);
  SSL_set_fd(ssl.get(), tcp.Fd());
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl.get());
  if (host.find_first_not_of("0123456789.") == std::string::npos) {
    X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl.get(), host.c_str());
    X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
  }
  outcome.handshake = SSL_connect(ssl.get()) == 1;
  outcome.verify = SSL_get_verify_result(ssl.get());
  if (outcome.handshake) {
    const std::string request = "GET /secure HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
    SSL_write(ssl.get(), request.data(), static_cast<int>(request.size()));
    char buffer[4096];
    int n;
    while ((n = SSL_read(ssl.get(), buffer, sizeof buffer)) > 0) outcome.response.append(buffer, static_cast<std::size_t>(n));
  }
  ERR_clear_error();
  return outcome;
}

TEST(HttpTestServerTest, TlsCertificateIsRefusedUnlessTrusted) {
  HttpTestServer server(Ok, {.Tls = true});
  EXPECT_TRUE(server.Url().starts_with("https://127.0.0.1:"));
  ASSERT_TRUE(server.CertificatePem().starts_with("-----BEGIN CERTIFICATE-----"));

  // A client that checks certificates refuses it ...
  const TlsOutcome refused = TlsGet(server.Port(), "www.target.test", "");
  EXPECT_FALSE(refused.handshake);
  EXPECT_EQ(refused.verify, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT);
  EXPECT_EQ(server.RequestCount(), 0u);

  // ... and accepts it for both names once it trusts it, but for no other.
  for (const std::string host : {"www.target.test", "127.0.0.1"}) {
    const TlsOutcome trusted = TlsGet(server.Port(), host, server.CertificatePem());
    EXPECT_TRUE(trusted.handshake) << host;
    EXPECT_EQ(trusted.verify, X509_V_OK) << host;
    EXPECT_TRUE(trusted.response.ends_with("\r\n\r\nok")) << host << ": " << trusted.response;
  }
  const TlsOutcome otherName = TlsGet(server.Port(), "other.test", server.CertificatePem());
  EXPECT_FALSE(otherName.handshake);
  EXPECT_EQ(otherName.verify, X509_V_ERR_HOSTNAME_MISMATCH);

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].Tls);
  EXPECT_EQ(requests[0].Target, "/secure");

  // A plain-text client gets no answer from the TLS port.
  RawClient plain(server.Port());
  plain.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(plain.ReadToEnd().find("HTTP/1.1 200"), std::string::npos);
}

TEST(SelfSignedCertificateTest, NamesAndKey) {
  const SelfSignedCertificate made = SelfSignedCertificate::Make({"a.test", "b.test"}, {"127.0.0.1"});
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(made.CertificatePem.data(), static_cast<int>(made.CertificatePem.size())), &BIO_free);
  std::unique_ptr<X509, decltype(&X509_free)> certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr),
                                                          &X509_free);
  ASSERT_TRUE(certificate);
  EXPECT_EQ(X509_check_host(certificate.get(), "a.test", 0, 0, nullptr), 1);
  EXPECT_EQ(X509_check_host(certificate.get(), "b.test", 0, 0, nullptr), 1);
  EXPECT_EQ(X509_check_host(certificate.get(), "c.test", 0, 0, nullptr), 0);
  EXPECT_EQ(X509_check_ip_asc(certificate.get(), "127.0.0.1", 0), 1);
  char commonName[64] = {};
  X509_NAME_get_text_by_NID(X509_get_subject_name(certificate.get()), NID_commonName, commonName, sizeof commonName);
  EXPECT_STREQ(commonName, "127.0.0.1");
  EXPECT_TRUE(made.PrivateKeyPem.starts_with("-----BEGIN PRIVATE KEY-----"));
}

}  // namespace
}  // namespace Quon::Plenthor::Testing
