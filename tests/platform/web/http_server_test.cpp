/*
 * Runs a real HttpServer on the loopback address and sends it raw bytes, so that requests can also
 * be malformed, slow or cut short. The fixture's handler echoes what it saw of a request, and
 * special paths make it wait, suspend, fail or write the session. Gate and Suspended are where
 * worker threads and the test thread meet. A test sets the limits it needs, calls StartServer,
 * sends, and reads the answers back. TearDown opens the gate before it stops the server, so that
 * no handler stays blocked.
 */
#include "quon/platform/web/http_server.hpp"
#include "quon/platform/web/http_error.hpp"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "quon/testing/temp_dir.hpp"
#include "raw_connection.hpp"

namespace Quon::Plenthor::Platform::Web {
namespace {

using namespace std::chrono_literals;
using Testing::Exchange;
using Testing::RawConnection;

// A gate handlers wait at until the test opens it.
struct Gate {
  // Guards Waiting and Open; Changed is signalled when either changes.
  std::mutex Mutex;
  std::condition_variable Changed;
  // Counts arrivals and is not lowered when a handler leaves, so WaitFor(1) is also met by one
  // that has already passed.
  int Waiting = 0;
  bool Open = false;
  // Announces the arrival before blocking, which lets the test know that a worker is now occupied.
  // Once opened, the gate stays open and later callers go straight through.
  void Pass() {
    std::unique_lock lock(Mutex);
    ++Waiting;
    Changed.notify_all();
    // The predicate covers spurious wake-ups and a Release that came before this wait.
    Changed.wait(lock, [&] { return Open; });
  }
  // Returns after five seconds at the latest, so that a handler that does not come cannot hang the
  // test.
  void WaitFor(int waiting) {
    std::unique_lock lock(Mutex);
    Changed.wait_for(lock, 5s, [&] { return Waiting >= waiting; });
  }
  void Release() {
    std::lock_guard lock(Mutex);
    // Set under the lock, so that a handler between its check and its wait cannot miss the signal.
    Open = true;
    Changed.notify_all();
  }
};

// Requests their handler suspended, for the test to complete.
struct Suspended {
  std::mutex Mutex;
  std::condition_variable Changed;
  // The Response is borrowed from the server. The test fills it first and then calls the Resume
  // stored with it.
  std::vector<std::pair<Response*, RequestContext::Resume>> Requests;
  void Add(Response* response, RequestContext::Resume resume) {
    std::lock_guard lock(Mutex);
    Requests.emplace_back(response, std::move(resume));
    Changed.notify_all();
  }
  // Tells whether count requests have been suspended within five seconds; the count includes
  // earlier ones.
  bool WaitFor(std::size_t count) {
    std::unique_lock lock(Mutex);
    return Changed.wait_for(lock, 5s, [&] { return Requests.size() >= count; });
  }
};

// A server on 127.0.0.1 port 0 whose handler echoes what it saw. Paths:
// "/gate" waits at the gate, "/login" writes the session, "/suspend" lets
// its worker go and waits for the test (suspended_), "/suspend-now"
// suspends and resumes before its handler returns, "/file" answers the
// bytes of bodyFile_ as an open file, anything else echoes.
class ServerFixture : public ::testing::Test {
 protected:
  void StartServer(ServerSettings settings = {}) {
    // Port 0 lets the system pick a free port, so tests running side by side do not collide.
    if (settings.Listeners.empty()) settings.Listeners.push_back(ListenerSettings{"127.0.0.1", 0, "http", {}, {}});
    // The handler holds its own shared pointers to the gate, the counter and the rest instead of
    // the fixture. After a Stop that gave up waiting, a detached handler can still be running and
    // needs them alive.
    server_ = std::make_unique<HttpServer>(
        std::move(settings),
        [gate = gate_, calls = calls_, suspended = suspended_, file = bodyFile_](RequestContext& context,
                                                                                Response& response) {
          // Counted before anything else, so a count of 0 proves that no request got as far as the
          // handler.
          ++*calls;
          if (context.RawPath() == "/file") {
            response.SetContentType("application/octet-stream");
            return response.WriteFile(FastFile::Open(*file));
          }
          if (context.RawPath() == "/suspend" || context.RawPath() == "/suspend-now") {
            // An empty Resume means that the request could not be suspended. The second call below
            // must give an empty one, since a request can be suspended only once.
            RequestContext::Resume resume = context.Suspend();
            if (!resume) return response.Write("not suspended");
            if (context.Suspend()) throw std::logic_error("suspended twice");
            // From here on the test thread may write to the response, so the handler returns
            // without touching it again.
            if (context.RawPath() == "/suspend") return suspended->Add(&response, std::move(resume));
            response.Write("resumed at once " + context.RawTarget());
            // Resuming inside the handler checks that the answer goes out even though the handler
            // has not returned yet.
            return resume();
          }
          if (context.RawPath() == "/gate") gate->Pass();
          if (context.RawPath() == "/login") context.Session().Set("user", std::string("admin"));
          if (context.RawPath() == "/headers") {
            response.SetMaxAge(std::chrono::seconds(60));
            response.SetHeader("X-Frame-Options", "DENY");
            response.SetHeader("Cache-Control", "no-store");
          }
          // 64 MiB is far more than socket buffers usually hold, so the server has to wait for a
          // client that does not read.
          if (context.RawPath() == "/huge") return response.Write(std::string(64 * 1024 * 1024, 'h'));
          if (context.RawPath() == "/page100k") return response.Write(std::string(100 * 1024, 'k'));
          if (context.RawPath() == "/fails") {
            // Written before the throw, so that the test can see a begun body replaced by the
            // error text.
            response.Write(std::string(100 * 1024, 'f'));
            throw HttpError(403);
          }
          // Read after /login has written it, so the login answer itself already ends in "
          // user=admin". Reading alone creates no session.
          const std::any user = context.Session().Get("user");
          response.SetContentType("text/plain");
          response.Write(context.Scheme() + " " + context.Method() + " " + context.Host() + " " +
                         std::to_string(context.Port()) + " " + context.RawTarget() + " body=" + context.Body());
          if (user.has_value()) response.Write(" user=" + std::any_cast<std::string>(user));
        },
        [this](std::string_view line) {
          // Lines can arrive while the test reads the log, so log_ is touched only under this
          // mutex, here and in Log().
          std::lock_guard lock(logMutex_);
          log_ += std::string(line) + "\n";
        });
    server_->Start();
    // The real port is known only after Start has bound it.
    port_ = server_->Listeners().at(0).Port;
  }

  // The gate opens first, because a handler still waiting there would hold Stop up until its
  // timeout. Some tests have already called Stop, so a second call must do no harm; the null check
  // covers a test that ended before StartServer.
  void TearDown() override {
    if (gate_) gate_->Release();
    if (server_) server_->Stop();
  }

  std::string Log() {
    // Returns a copy, so that the caller can search it without holding the lock.
    std::lock_guard lock(logMutex_);
    return log_;
  }

  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  std::shared_ptr<Suspended> suspended_ = std::make_shared<Suspended>();
  // The handler reads this path at each /file request, so a test can point it elsewhere while the
  // server runs.
  std::shared_ptr<std::string> bodyFile_ = std::make_shared<std::string>();
  std::shared_ptr<std::atomic<int>> calls_ = std::make_shared<std::atomic<int>>(0);
  std::unique_ptr<HttpServer> server_;
  std::uint16_t port_ = 0;
  std::mutex logMutex_;
  std::string log_;
};

// HTTP/1.1 keeps the connection open unless told otherwise, so requests built here can follow each
// other on one connection.
std::string Get(const std::string& target, const std::string& host = "www.mirror.test") {
  return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
}

TEST_F(ServerFixture, PortZeroReportsTheBoundPortAndConnectionsStayOpen) {
  StartServer();
  ASSERT_NE(port_, 0);
  RawConnection connection(port_);
  for (const char* target : {"/one", "/two?x=1"}) {
    ASSERT_TRUE(connection.Send(Get(target, "WWW.Mirror.TEST:8080")));
    const auto answer = connection.Read();
    EXPECT_EQ(answer.Status, 200);
    // Host and port are those of the Host header, lower-cased, not those of the socket: the client
    // asked for 8080 although port_ is another.
    EXPECT_EQ(answer.Body, std::string("http GET www.mirror.test 8080 ") + target + " body=");
    EXPECT_EQ(answer.Header("Content-Type"), "text/plain");
    EXPECT_EQ(answer.Header("Set-Cookie"), "");  // reading pages creates no session
  }
  // Pipelined: both answers come, in order.
  ASSERT_TRUE(connection.Send(Get("/p1") + Get("/p2")));
  // A Host without a port gives the scheme's default, 80, and not port_.
  EXPECT_EQ(connection.Read().Body, "http GET www.mirror.test 80 /p1 body=");
  EXPECT_EQ(connection.Read().Body, "http GET www.mirror.test 80 /p2 body=");
  // HTTP/1.0 without keep-alive: answered, then closed.
  ASSERT_TRUE(connection.Send("GET /old HTTP/1.0\r\n\r\n"));
  const auto old = connection.Read();
  EXPECT_EQ(old.Status, 200);
  EXPECT_EQ(old.Body, "http GET 127.0.0.1 80 /old body=");
  EXPECT_TRUE(connection.ClosedByPeer());
}

// Nothing is decoded or tidied: %2F, /../ and // reach the handler as sent. If the target is a
// whole URI, its host and port win over the Host header, as HTTP demands.
TEST_F(ServerFixture, RawTargetArrivesExactlyAsSent) {
  StartServer();
  const struct {
    std::string target, host, expected;
  } cases[] = {
      {"/a%2Fb/%2e%2e/c.html?q=%41+b", "h.test", "http GET h.test 80 /a%2Fb/%2e%2e/c.html?q=%41+b body="},
      {"/x/../y//z;p", "h.test:81", "http GET h.test 81 /x/../y//z;p body="},
      {"http://Abs.Example.TEST:8080/p?q", "ignored.test", "http GET abs.example.test 8080 http://Abs.Example.TEST:8080/p?q body="},
  };
  for (const auto& c : cases) EXPECT_EQ(Exchange(port_, Get(c.target, c.host)).Body, c.expected) << c.target;
}

TEST_F(ServerFixture, HeadSendsTheHeadersOfGetWithoutBody) {
  StartServer();
  RawConnection connection(port_);
  ASSERT_TRUE(connection.Send(Get("/page")));
  const auto get = connection.Read();
  ASSERT_TRUE(connection.Send("HEAD /page HTTP/1.1\r\nHost: www.mirror.test\r\n\r\n"));
  // With false, only the head is read: Content-Length names the size of a body that is not sent,
  // and waiting for it would stall.
  const auto head = connection.Read(false);
  EXPECT_EQ(head.Status, 200);
  EXPECT_EQ(head.Header("Content-Length"), get.Header("Content-Length"));
  EXPECT_EQ(head.Header("Content-Type"), get.Header("Content-Type"));
  // No body bytes followed: the next answer on the connection starts clean.
  ASSERT_TRUE(connection.Send(Get("/after")));
  const auto after = connection.Read();
  EXPECT_EQ(after.Status, 200);
  EXPECT_EQ(after.Body, "http GET www.mirror.test 80 /after body=");
}

TEST_F(ServerFixture, AGivenBodyGoesOutWholeAndErrorsDropIt) {
  StartServer();
  // All rows share one connection, so a stray byte after a HEAD or an error answer would spoil the
  // row that follows.
  RawConnection connection(port_);
  const struct {
    std::string method, target;
    int status;
    std::string body;
  } cases[] = {
      {"GET", "/page100k", 200, std::string(100 * 1024, 'k')},
      {"HEAD", "/page100k", 200, ""},
      {"GET", "/fails", 403, HttpError::StandardText(403)},
      {"HEAD", "/fails", 403, ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(connection.Send(c.method + " " + c.target + " HTTP/1.1\r\nHost: www.mirror.test\r\n\r\n"));
    const auto answer = connection.Read(c.method == "GET");
    EXPECT_EQ(answer.Status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(answer.Body, c.body) << c.method << " " << c.target;
    // HEAD reports the length that GET would have. For /fails that is the length of the standard
    // text, not the 102400 bytes written before the throw.
    const std::size_t length = c.status == 200 ? 100 * 1024 : HttpError::StandardText(c.status).size();
    EXPECT_EQ(answer.Header("Content-Length"), std::to_string(length)) << c.method << " " << c.target;
  }
  // Nothing stray followed a HEAD answer.
  ASSERT_TRUE(connection.Send(Get("/after")));
  EXPECT_EQ(connection.Read().Body, "http GET www.mirror.test 80 /after body=");
}

TEST_F(ServerFixture, BadOrMissingHostGets400BeforeAnyHandler) {
  StartServer();
  const std::string label61(61, 'a');
  // Three labels of 63, one of 62 and three dots make 254, one more than a host name may have.
  // Each label is valid by itself, so only the total can cause the refusal.
  const std::string long254 = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
                              std::string(62, 'd');
  ASSERT_EQ(long254.size(), 254u);
  // HTTP/1.1 requires exactly one Host, so none and two are both errors. In the last row the
  // header is fine, but the absolute target takes precedence and its host is bad.
  const std::string requests[] = {
      Get("/", "a!b.mirror.test"),
      Get("/", "x..mirror.test"),
      Get("/", long254),
      Get("/", "www.mirror.test:99999"),
      Get("/", "www.mirror.test:0"),
      Get("/", "-www.mirror.test"),
      Get("/", "user@www.mirror.test"),
      Get("/", "www.mirror.test."),
      "GET / HTTP/1.1\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: a.test\r\nHost: b.test\r\n\r\n",
      "GET http://bad!host/ HTTP/1.1\r\nHost: www.mirror.test\r\n\r\n",
  };
  for (const auto& request : requests) {
    const auto answer = Exchange(port_, request);
    EXPECT_EQ(answer.Status, 400) << request;
    EXPECT_EQ(answer.Body, "400 Bad Request") << request;
  }
  // This has to stand before the accepted requests below, which do reach the handler.
  EXPECT_EQ(*calls_, 0);
  // Accepted forms.
  for (const std::string& host : {label61 + ".mirror.test", std::string("127.0.0.1:8080"), std::string("[::1]:8080"),
                                 std::string("under_score.mirror.test")}) {
    EXPECT_EQ(Exchange(port_, Get("/", host)).Status, 200) << host;
  }
}

TEST_F(ServerFixture, LimitsAnswerWithTheirOwnStatus) {
  StartServer();
  // The slash and 8191 letters make exactly 8192 bytes, the longest target accepted; the next row
  // adds one.
  const std::string okTarget = "/" + std::string(8 * 1024 - 1, 'a');
  const struct {
    std::string name, request;
    int status;
  } cases[] = {
      {"target of 8 KiB", Get(okTarget), 200},
      {"target of 8 KiB + 1", Get(okTarget + "a"), 414},
      {"target of 100 KiB", Get("/" + std::string(100 * 1024, 'a')), 414},
      {"one 17 KiB header", "GET / HTTP/1.1\r\nHost: h.test\r\nX-Big: " + std::string(17 * 1024, 'v') + "\r\n\r\n", 431},
      {"header block over 16 KiB", [] {
         // Twenty fields of about 1000 bytes each are small by themselves, but together they pass
         // 16 KiB.
         std::string request = "GET / HTTP/1.1\r\nHost: h.test\r\n";
         for (int i = 0; i < 20; ++i) request += "X-" + std::to_string(i) + ": " + std::string(1000, 'v') + "\r\n";
         return request + "\r\n";
       }(), 431},
      {"header block of 40 KiB", "GET / HTTP/1.1\r\nHost: h.test\r\nX-Big: " + std::string(40 * 1024, 'v') + "\r\n\r\n", 431},
      {"body over 8 MiB", "POST / HTTP/1.1\r\nHost: h.test\r\nContent-Length: 8388609\r\n\r\n", 413},
      {"malformed", "GET / HTTP/1.1\r\nHost h.test\r\n\r\n", 400},
  };
  // The 100 KiB target is larger than the header limit too, and must still be reported as 414 and
  // not 431.
  for (const auto& c : cases) {
    const auto answer = Exchange(port_, c.request);
    // In the 413 row Content-Length is 8 MiB and one byte and no body follows, so the answer must
    // come from the declared length alone.
    EXPECT_EQ(answer.Status, c.status) << c.name;
    if (c.status != 200) {
      // Part of a refused request may still be unread, so no further request could be told apart
      // on this connection.
      EXPECT_EQ(answer.Header("Connection"), "close") << c.name;
    }
  }
  const std::string log = Log();
  EXPECT_NE(log.find("refused with 414: target over 8192 bytes"), std::string::npos) << log;
  EXPECT_NE(log.find("refused with 431: header fields over 16384 bytes"), std::string::npos) << log;
  EXPECT_NE(log.find("refused with 413: body over 8388608 bytes"), std::string::npos) << log;
}

TEST_F(ServerFixture, ChunkedBodyOverTheCapGets413) {
  ServerSettings settings;
  settings.MaxBodyBytes = 1000;
  StartServer(settings);
  std::string request = "POST / HTTP/1.1\r\nHost: h.test\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Chunk sizes are in hex: 200 is 512 bytes, so three chunks make 1536 against a cap of 1000. No
  // length is declared, so the excess shows only while the body is read, in the second chunk.
  for (int i = 0; i < 3; ++i) request += "200\r\n" + std::string(512, 'b') + "\r\n";
  request += "0\r\n\r\n";
  EXPECT_EQ(Exchange(port_, request).Status, 413);
  EXPECT_EQ(*calls_, 0);
}

TEST_F(ServerFixture, ExpectContinueIsAnsweredBeforeTheBody) {
  StartServer();
  RawConnection connection(port_);
  ASSERT_TRUE(connection.Send("POST /form HTTP/1.1\r\nHost: h.test\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n"));
  // The interim answer has a head and no body.
  const auto interim = connection.Read(false);
  EXPECT_EQ(interim.Status, 100);
  // The handler runs only once the body is complete, so it has not been called yet.
  EXPECT_EQ(*calls_, 0);
  ASSERT_TRUE(connection.Send("hello"));
  const auto answer = connection.Read();
  EXPECT_EQ(answer.Status, 200);
  EXPECT_EQ(answer.Body, "http POST h.test 80 /form body=hello");

  // A body over the cap is refused at once, without "100 Continue".
  const auto refused = Exchange(port_, "POST / HTTP/1.1\r\nHost: h.test\r\nExpect: 100-continue\r\nContent-Length: 9000000\r\n\r\n");
  // 9000000 is over the default cap of 8388608. The first answer on the connection is already the
  // 413, so the client need not send the body.
  EXPECT_EQ(refused.Status, 413);
}

TEST_F(ServerFixture, SlowHeaderGets408AndIdleConnectionsClose) {
  ServerSettings settings;
  // All three timeouts are equal, so the cases differ only in what the client holds back: the
  // blank line after the headers, seven of ten body bytes, or a next request.
  settings.HeaderReadTimeout = 300ms;
  settings.BodyReadTimeout = 300ms;
  settings.IdleTimeout = 300ms;
  StartServer(settings);

  RawConnection slowHeader(port_);
  ASSERT_TRUE(slowHeader.Send("GET / HTTP/1.1\r\nHost: h.test\r\n"));
  EXPECT_EQ(slowHeader.Read().Status, 408);
  EXPECT_TRUE(slowHeader.ClosedByPeer());

  RawConnection slowBody(port_);
  ASSERT_TRUE(slowBody.Send("POST / HTTP/1.1\r\nHost: h.test\r\nContent-Length: 10\r\n\r\nabc"));
  // A body that stalls gets the same status as a header that does.
  EXPECT_EQ(slowBody.Read().Status, 408);

  RawConnection idle(port_);
  ASSERT_TRUE(idle.Send(Get("/")));
  EXPECT_EQ(idle.Read().Status, 200);
  EXPECT_TRUE(idle.ClosedByPeer());  // without an answer: idle is no error
}

TEST_F(ServerFixture, ClientThatStopsReadingIsCutOffAfterTheWriteTimeout) {
  ServerSettings settings;
  settings.WriteTimeout = 300ms;
  StartServer(settings);
  RawConnection reader(port_, 3s);
  ASSERT_TRUE(reader.Send(Get("/huge")));
  std::this_thread::sleep_for(1s);  // far past the write timeout, reading nothing
  // The head can still be read after the cut-off, because it was sent before the buffers filled
  // up.
  const auto answer = reader.Read(false);
  ASSERT_EQ(answer.Status, 200);
  // Asks for the whole body and gets what arrived before the connection ended. Fewer bytes than 64
  // MiB prove that the server stopped sending and did not wait for the client.
  const std::string body = reader.ReadExactly(64 * 1024 * 1024);
  EXPECT_LT(body.size(), 64u * 1024 * 1024);
  EXPECT_EQ(Exchange(port_, Get("/")).Status, 200);  // the server goes on
}

TEST_F(ServerFixture, FullQueueGets503) {
  ServerSettings settings;
  // One worker and one queue place: the first request takes the worker, the second the place, and
  // the third finds neither.
  settings.WorkerThreads = 1;
  settings.QueueCapacity = 1;
  StartServer(settings);
  RawConnection running(port_), queued(port_);
  ASSERT_TRUE(running.Send(Get("/gate")));
  // Without this wait /gate might still be in the queue when /queued arrives, and /queued would be
  // the one refused.
  gate_->WaitFor(1);
  ASSERT_TRUE(queued.Send(Get("/queued")));
  std::this_thread::sleep_for(100ms);  // let the server queue it
  // This answer comes while the only worker is still blocked, so a refusal must not need a worker.
  const auto refused = Exchange(port_, Get("/third"));
  EXPECT_EQ(refused.Status, 503);
  EXPECT_EQ(refused.Body, "503 Service Unavailable");
  gate_->Release();
  // Both earlier requests are still answered: the refusal of the third cost them nothing.
  EXPECT_EQ(running.Read().Status, 200);
  EXPECT_EQ(queued.Read().Status, 200);
  EXPECT_NE(Log().find("refused with 503"), std::string::npos);
}

// A request whose answer waits on work elsewhere lets its worker go: more
// such requests than workers and queue places all wait, other requests are
// answered meanwhile, and each is answered when it resumes, on another thread.
TEST_F(ServerFixture, SuspendedRequestsHoldNoWorkerAndAreAnsweredWhenResumed) {
  ServerSettings settings;
  settings.WorkerThreads = 1;
  settings.QueueCapacity = 1;
  StartServer(settings);
  std::vector<std::unique_ptr<RawConnection>> waiting;
  // If a suspended request kept the only worker, the second one would not reach the handler and
  // the wait below would fail.
  for (int i = 0; i < 4; ++i) {
    waiting.push_back(std::make_unique<RawConnection>(port_));
    ASSERT_TRUE(waiting.back()->Send(Get("/suspend?n=" + std::to_string(i))));
    // Waiting for each request before sending the next fixes their order, so that entry i of
    // Requests belongs to waiting[i].
    ASSERT_TRUE(suspended_->WaitFor(static_cast<std::size_t>(i) + 1)) << i;
  }
  const auto meanwhile = Exchange(port_, Get("/meanwhile"));
  EXPECT_EQ(meanwhile.Status, 200);
  EXPECT_EQ(meanwhile.Body, "http GET www.mirror.test 80 /meanwhile body=");
  // This request resumes inside its own handler, while four others are still suspended.
  const auto atOnce = Exchange(port_, Get("/suspend-now?x"));
  EXPECT_EQ(atOnce.Status, 200);
  EXPECT_EQ(atOnce.Body, "resumed at once /suspend-now?x");

  // The thread is no worker of the server, which shows that an answer can be completed from
  // outside.
  std::thread resumer([&] {
    std::lock_guard lock(suspended_->Mutex);
    for (std::size_t i = 0; i < suspended_->Requests.size(); ++i) {
      auto& [response, resume] = suspended_->Requests[i];
      response->SetContentType("text/plain");
      response->Write("resumed " + std::to_string(i));
      // Completes the request, so all writing comes before it and the response is not used
      // afterwards.
      resume();
    }
  });
  resumer.join();
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    const auto answer = waiting[i]->Read();
    EXPECT_EQ(answer.Status, 200) << i;
    EXPECT_EQ(answer.Body, "resumed " + std::to_string(i));
    // The connection goes on as usual.
    ASSERT_TRUE(waiting[i]->Send(Get("/after")));
    EXPECT_EQ(waiting[i]->Read().Body, "http GET www.mirror.test 80 /after body=") << i;
  }
}

// A body given as an open file goes out whole with its length, over
// keep-alive, for GET and (its length only) HEAD, and over https as well.
TEST_F(ServerFixture, AFileBodyGoesOutWholeWithItsLength) {
  // The directory has to exist as long as requests are made, since the handler opens the file anew
  // for each.
  Quon::Plenthor::Testing::TempDir dir;
  *bodyFile_ = (dir.Path() / "body.bin").string();
  std::string bytes;
  // A running alphabet shows a shifted or repeated block, which 300000 equal bytes would hide.
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>('a' + i % 26);
  {
    // The inner block closes the stream, and so flushes it, before the server opens the file.
    std::ofstream out(*bodyFile_, std::ios::binary);
    out << bytes;
  }
  StartServer();
  RawConnection connection(port_);
  // The second and third rounds would go wrong if the one before had sent a byte too many or too
  // few.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(connection.Send(Get("/file")));
    const auto answer = connection.Read();
    EXPECT_EQ(answer.Status, 200) << i;
    EXPECT_EQ(answer.Header("Content-Length"), std::to_string(bytes.size())) << i;
    EXPECT_EQ(answer.Header("Content-Type"), "application/octet-stream") << i;
    // Compared inside EXPECT_TRUE so that a failure prints the size and not 300000 bytes.
    EXPECT_TRUE(answer.Body == bytes) << i << ": " << answer.Body.size() << " bytes";
  }
  ASSERT_TRUE(connection.Send("HEAD /file HTTP/1.1\r\nHost: www.mirror.test\r\n\r\n"));
  const auto head = connection.Read(false);
  EXPECT_EQ(head.Status, 200);
  EXPECT_EQ(head.Header("Content-Length"), std::to_string(bytes.size()));
  ASSERT_TRUE(connection.Send(Get("/after")));
  EXPECT_EQ(connection.Read().Body, "http GET www.mirror.test 80 /after body=");
  // HTTP/1.0 without keep-alive: the answer ends the connection.
  const auto old = Exchange(port_, "GET /file HTTP/1.0\r\n\r\n");
  EXPECT_EQ(old.Status, 200);
  EXPECT_TRUE(old.Body == bytes) << old.Body.size() << " bytes";
}

TEST_F(ServerFixture, ManyConcurrentKeepAliveClientsAreAllAnswered) {
  ServerSettings settings;
  settings.WorkerThreads = 4;
  settings.QueueCapacity = 64;
  StartServer(settings);
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  // Each client waits for its answer before it sends again, so at most 32 requests are open at
  // once. The queue holds 64, so none should be refused even though only four workers serve them.
  for (int c = 0; c < 32; ++c) {
    clients.emplace_back([&, c] {
      RawConnection connection(port_);
      for (int r = 0; r < 20; ++r) {
        const std::string target = "/c" + std::to_string(c) + "/r" + std::to_string(r);
        if (!connection.Send(Get(target))) return;
        // The target names client and round, so an answer that reached the wrong connection is not
        // counted.
        if (connection.Read().Body == "http GET www.mirror.test 80 " + target + " body=") ++answered;
      }
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(answered, 32 * 20);
}

TEST_F(ServerFixture, StopFinishesRequestsInFlightAndClosesIdleConnections) {
  StartServer();
  RawConnection idle(port_), busy(port_);
  ASSERT_TRUE(idle.Send(Get("/")));
  // Once answered, this connection is open with no request on it, which is what idle means here.
  ASSERT_EQ(idle.Read().Status, 200);
  ASSERT_TRUE(busy.Send(Get("/gate")));
  gate_->WaitFor(1);
  // Stop blocks until the request at the gate has ended, so it runs on another thread while this
  // one opens the gate.
  auto stopped = std::async(std::launch::async, [&] { return server_->Stop(); });
  // Checked while the gate is still shut: idle connections close at once and do not wait for the
  // busy one.
  EXPECT_TRUE(idle.ClosedByPeer());
  gate_->Release();
  const auto answer = busy.Read();
  EXPECT_EQ(answer.Status, 200);
  // A request finished during the stop is answered in full, and the header tells the client not to
  // send another.
  EXPECT_EQ(answer.Header("Connection"), "close");
  EXPECT_EQ(stopped.get().UnfinishedRequests, 0u);
  EXPECT_THROW(RawConnection{port_}, std::runtime_error);  // no longer accepting
}

TEST_F(ServerFixture, StopGivesUpOnHandlersAfterTheGrace) {
  ServerSettings settings;
  // The handler stays at the gate beyond these 200 ms, so Stop has to return without it and count
  // it as unfinished.
  settings.StopTimeout = 200ms;
  StartServer(settings);
  RawConnection busy(port_);
  ASSERT_TRUE(busy.Send(Get("/gate")));
  gate_->WaitFor(1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(server_->Stop().UnfinishedRequests, 1u);
  // Five seconds leaves room for a slow machine and still proves that Stop did not wait for the
  // handler.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_TRUE(busy.ClosedByPeer());
  EXPECT_NE(Log().find("stopped with 1 requests unfinished"), std::string::npos);
  gate_->Release();  // the detached handler ends; its answer goes nowhere
  // Gives the detached handler time to finish against the stopped server while the test is still
  // running.
  std::this_thread::sleep_for(50ms);
}

TEST_F(ServerFixture, AHandlersOwnHeadersAreSentOnceEach) {
  StartServer();
  const auto answer = Exchange(port_, Get("/headers"));
  EXPECT_EQ(answer.Header("X-Frame-Options"), "DENY");
  EXPECT_EQ(answer.Header("Cache-Control"), "no-store");  // in place of the max-age set before it
  // Searches the whole head, so that a second Cache-Control line could not go unnoticed.
  EXPECT_EQ(answer.Head.find("max-age"), std::string::npos) << answer.Head;
}

TEST_F(ServerFixture, SessionCookieComesWithTheFirstWriteOnly) {
  StartServer();
  const auto read = Exchange(port_, Get("/read"));
  EXPECT_EQ(read.Header("Set-Cookie"), "");
  const auto login = Exchange(port_, Get("/login"));
  const std::string cookie = login.Header("Set-Cookie");
  // Everything but the id is fixed text, so the 32 extra characters are the id itself.
  ASSERT_EQ(cookie.size(), std::string("QuonSession=; Path=/; HttpOnly; SameSite=Lax").size() + 32) << cookie;
  EXPECT_TRUE(cookie.starts_with("QuonSession=")) << cookie;
  EXPECT_TRUE(cookie.ends_with("; Path=/; HttpOnly; SameSite=Lax")) << cookie;
  // "QuonSession=" has 12 characters, so the id starts at offset 12.
  const std::string id = cookie.substr(12, 32);
  // The session cookie stands second, so the server has to pick it out from among the others.
  const auto again = Exchange(port_, "GET /read HTTP/1.1\r\nHost: h.test\r\nCookie: a=1; QuonSession=" + id + "\r\n\r\n");
  EXPECT_NE(again.Body.find(" user=admin"), std::string::npos) << again.Body;
  // A known session is not announced again.
  EXPECT_EQ(again.Header("Set-Cookie"), "");
  // A made-up id is not adopted.
  const auto forged = Exchange(port_, "GET /login HTTP/1.1\r\nHost: h.test\r\nCookie: QuonSession=" +
                                          std::string(32, 'a') + "\r\n\r\n");
  // The made-up id has the right length and is turned down only because the server did not issue
  // it. The login must get an id of the server's own, not one its sender already knew.
  EXPECT_EQ(forged.Header("Set-Cookie").find(std::string(32, 'a')), std::string::npos);
}

TEST_F(ServerFixture, ListenFailureNamesTheListener) {
  // This server holds port_, so the second one below cannot bind it.
  StartServer();
  ServerSettings settings;
  settings.Listeners.push_back(ListenerSettings{"127.0.0.1", port_, "http", {}, {}});
  // Creating the server binds nothing; a port in use shows only in Start, which is why only that
  // call is in the try block.
  HttpServer second(settings, [](RequestContext&, Response&) {});
  try {
    second.Start();
    FAIL() << "a busy port was bound";
  } catch (const std::runtime_error& e) {
    // With several listeners configured, the message has to tell which one failed.
    EXPECT_NE(std::string(e.what()).find("http://127.0.0.1:" + std::to_string(port_)), std::string::npos) << e.what();
  }
  ServerSettings tls;
  // Port 0 cannot be busy, so the missing certificate files are the only reason left for this
  // failure.
  tls.Listeners.push_back(ListenerSettings{"127.0.0.1", 0, "https", "/nonexistent/cert.pem", "/nonexistent/key.pem"});
  EXPECT_THROW(HttpServer(tls, [](RequestContext&, Response&) {}).Start(), std::runtime_error);
}

TEST_F(ServerFixture, HttpsListenerServesWithItsCertificate) {
  Quon::Plenthor::Testing::TempDir dir;
  const auto cert = dir.Path() / "cert.pem";
  const auto key = dir.Path() / "key.pem";
  // Makes a self-signed certificate for one day. This needs the openssl tool on the machine;
  // without it the check below ends the test.
  const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout " +
                              key.string() + " -out " + cert.string() + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ServerSettings settings;
  settings.Listeners.push_back(ListenerSettings{"127.0.0.1", 0, "https", cert, key});
  StartServer(settings);

  namespace asio = boost::asio;
  namespace http = boost::beast::http;
  asio::io_context ioc;
  asio::ssl::context context(asio::ssl::context::tls_client);
  context.set_verify_mode(asio::ssl::verify_none);  // a self-signed test certificate
  asio::ssl::stream<asio::ip::tcp::socket> stream(ioc, context);
  // The plain TCP socket beneath the TLS stream has to be connected before the handshake can run
  // over it.
  stream.next_layer().connect({asio::ip::make_address("127.0.0.1"), port_});
  stream.handshake(asio::ssl::stream_base::client);
  http::request<http::string_body> request{http::verb::get, "/login", 11};
  request.set(http::field::host, "secure.mirror.test");
  http::write(stream, request);
  // Used for both answers: bytes read beyond the first one stay in it and belong to the second.
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> answer;
  http::read(stream, buffer, answer);
  EXPECT_EQ(answer.result_int(), 200u);
  // The Host names no port, so the default of https, 443, is reported.
  EXPECT_EQ(answer.body(), "https GET secure.mirror.test 443 /login body= user=admin");
  // Over https the cookie also gets Secure, which the plain http login above does not have.
  EXPECT_TRUE(std::string(answer[http::field::set_cookie]).ends_with("; HttpOnly; SameSite=Lax; Secure"));

  // A file body is read and sent in the stream.
  *bodyFile_ = (dir.Path() / "cert.pem").string();
  http::request<http::string_body> fileRequest{http::verb::get, "/file", 11};
  fileRequest.set(http::field::host, "secure.mirror.test");
  http::write(stream, fileRequest);
  http::response<http::string_body> fileAnswer;
  http::read(stream, buffer, fileAnswer);
  std::ifstream pem(cert, std::ios::binary);
  const std::string expected((std::istreambuf_iterator<char>(pem)), std::istreambuf_iterator<char>());
  EXPECT_EQ(fileAnswer.result_int(), 200u);
  EXPECT_EQ(fileAnswer.body(), expected);
}


// Request bodies held at once are bounded over all connections: a body whose
// declared length would pass the budget is refused (503) before it is read,
// one sent without a length when it reaches it; the budget frees as handlers end.
TEST_F(ServerFixture, BufferedBodiesStayWithinTheBudget) {
  ServerSettings settings;
  settings.BodyBudgetBytes = 1000;
  StartServer(std::move(settings));
  RawConnection slow(port_);
  // Declares 800 bytes and sends 100, so the request keeps its share of the budget without getting
  // as far as the handler.
  ASSERT_TRUE(slow.Send("POST /a HTTP/1.1\r\nHost: a.test\r\nContent-Length: 800\r\n\r\n" + std::string(100, 's')));
  std::this_thread::sleep_for(200ms);  // its 800 bytes are taken while the rest is on its way
  // 800 held and 300 declared make 1100, which passes the budget of 1000.
  const auto refused = Exchange(port_, "POST /b HTTP/1.1\r\nHost: a.test\r\nContent-Length: 300\r\n\r\n" +
                                           std::string(300, 'b'));
  EXPECT_EQ(refused.Status, 503);
  // 12c is 300 in hex. No total is declared, so the server can notice the excess only as the bytes
  // come in.
  const auto chunked = Exchange(port_, "POST /c HTTP/1.1\r\nHost: a.test\r\nTransfer-Encoding: chunked\r\n\r\n"
                                       "12c\r\n" + std::string(300, 'c') + "\r\n0\r\n\r\n");
  EXPECT_EQ(chunked.Status, 503);
  // The missing 700 bytes complete the slow request, which the two refusals must not have
  // disturbed.
  ASSERT_TRUE(slow.Send(std::string(700, 's')));
  const auto done = slow.Read();
  EXPECT_EQ(done.Status, 200);
  EXPECT_EQ(done.Body, "http POST a.test 80 /a body=" + std::string(800, 's'));
  // The same request that was refused above now fits, because the first one has given its 800
  // bytes back.
  const auto after = Exchange(port_, "POST /b HTTP/1.1\r\nHost: a.test\r\nContent-Length: 300\r\n\r\n" +
                                         std::string(300, 'b'));
  EXPECT_EQ(after.Status, 200);
  EXPECT_NE(Log().find("would pass 1000 bytes"), std::string::npos) << Log();
}

// A route's options decide before the body: another method gets 405 with the
// route's Allow; a body the route does not take is dropped and the request
// answered with none; OPTIONS * gets 405; a Transfer-Encoding that does not
// end in chunked gets 400 and the connection closes.
TEST_F(ServerFixture, RouteOptionsDecideMethodsAndBodies) {
  ServerSettings settings;
  // Asked by path, before any body is read; in this table only /form takes one.
  settings.RouteOf = [](std::string_view path) {
    if (path == "/form") return RouteOptions{.Methods = {"GET", "HEAD", "POST"}, .TakesBody = true};
    return RouteOptions{.Methods = {"GET", "HEAD"}, .TakesBody = false};
  };
  StartServer(std::move(settings));
  RawConnection connection(port_);
  // The second request is sent right behind the four body bytes. It is understood only if the
  // server skips exactly those four, although it has already refused the first.
  ASSERT_TRUE(connection.Send("POST /page HTTP/1.1\r\nHost: a.test\r\nContent-Length: 4\r\n\r\nbody" + Get("/next")));
  const auto refused = connection.Read();
  EXPECT_EQ(refused.Status, 405);
  EXPECT_EQ(refused.Header("Allow"), "GET, HEAD");
  EXPECT_EQ(connection.Read().Body, "http GET www.mirror.test 80 /next body=");  // the body ran as nothing
  ASSERT_TRUE(connection.Send("GET /page HTTP/1.1\r\nHost: a.test\r\nContent-Length: 4\r\n\r\nabcd"));
  // A GET with a body is not refused here: the handler runs and sees an empty body.
  EXPECT_EQ(connection.Read().Body, "http GET a.test 80 /page body=");
  ASSERT_TRUE(connection.Send("POST /form HTTP/1.1\r\nHost: a.test\r\nContent-Length: 4\r\n\r\nbody"));
  EXPECT_EQ(connection.Read().Body, "http POST a.test 80 /form body=body");

  const auto options = Exchange(port_, "OPTIONS * HTTP/1.1\r\nHost: a.test\r\n\r\n");
  EXPECT_EQ(options.Status, 405);
  EXPECT_EQ(options.Header("Allow"), "GET, HEAD");
  // As a target, * is valid with OPTIONS only, so this is a malformed request and not a method the
  // route forbids.
  EXPECT_EQ(Exchange(port_, "GET * HTTP/1.1\r\nHost: a.test\r\n\r\n").Status, 400);

  const int before = *calls_;
  // Three of these contain the word "chunked" without ending in that coding, so a mere search for
  // the word would accept them.
  for (const char* coding : {"gzip", "xchunked", "identity", "chunked, identity", "chunked;q=1, gzip"}) {
    RawConnection smuggler(port_);
    // With no chunked coding at the end, nobody can say where the body stops. A server that
    // guessed might run the second request, so it must answer 400 and close.
    ASSERT_TRUE(smuggler.Send(std::string("POST /form HTTP/1.1\r\nHost: a.test\r\nTransfer-Encoding: ") + coding +
                              "\r\n\r\n" + Get("/smuggled")));
    EXPECT_EQ(smuggler.Read().Status, 400) << coding;
    EXPECT_TRUE(smuggler.ClosedByPeer()) << coding;
  }
  // Neither the outer requests nor the ones placed behind them reached the handler.
  EXPECT_EQ(*calls_, before);
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Web
