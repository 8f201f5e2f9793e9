#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quon/platform/web/fast_path.hpp"
#include "quon/platform/web/log_hook.hpp"
#include "quon/platform/web/router.hpp"
#include "quon/platform/web/server_settings.hpp"
#include "quon/platform/web/session.hpp"

namespace Quon::Plenthor::Platform::Web {

// The HTTP/1.1 server. I/O threads read and write sockets and never block;
// each complete request runs `handler` on a worker thread; a handler that
// suspends its request (RequestContext::Suspend) frees the worker, and the
// answer goes out when the request resumes. Per connection:
// keep-alive, one request at a time, every read and write under a timeout.
// Answers the server gives itself, each with a fixed text and before any
// handler runs: 400 (malformed request, bad or missing Host), 408 (header or
// body too slow), 413 (body over the cap; also before "100 Continue"), 414
// (target over the cap), 431 (header fields over the cap), 503 (every worker
// busy and the queue full), 505 (not HTTP/1.0 or 1.1). "Expect:
// 100-continue" is answered before the body is read. HEAD runs the handler as
// GET and sends the headers only. The limits and the server's own answers are
// reported through the log hook.
class HttpServer {
 public:
  struct BoundListener {
    std::string Scheme;
    std::string Address;
    std::uint16_t Port = 0;  // the port bound (the chosen one for port 0)
  };

  struct StopReport {
    // Requests still running or waiting for a worker when the grace ran out;
    // waiting ones are dropped, running ones end on their own threads.
    std::size_t UnfinishedRequests = 0;
  };

  // `handler` must stay callable, with everything it uses, until Stop
  // returns, and for a handler still running after the grace until it ends.
  HttpServer(ServerSettings settings, Handler handler, LogHook log = {});
  // Stops (as Stop) when still running.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Plain GET and HEAD requests (FastRequest) are offered to `fastPath` on
  // the I/O thread that read them, after every check of the door, before
  // any worker; what it declines goes on as any other request. Call before
  // Start; nullptr (the default) offers nothing.
  void SetFastPath(std::shared_ptr<FastPath> fastPath);

  // Binds every listener, loads the https certificates and starts the
  // threads. Throws std::runtime_error naming the listener that cannot be
  // bound or whose certificate or key cannot be loaded; nothing then runs.
  void Start();

  // The listeners as bound, in settings order; empty before Start.
  std::vector<BoundListener> Listeners() const;

  // Graceful stop: accepts no more connections, closes idle ones, lets
  // requests in flight finish within the StopTimeout, then closes everything
  // and joins the I/O threads. Later calls return {}.
  StopReport Stop();

  // The session store the server hands requests.
  std::shared_ptr<SessionStore> Sessions() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Quon::Plenthor::Platform::Web
