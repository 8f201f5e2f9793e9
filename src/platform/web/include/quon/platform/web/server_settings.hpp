#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quon/platform/web/route_options.hpp"
#include "quon/platform/web/session.hpp"

namespace Quon::Plenthor::Platform::Web {

// One address the server listens on.
struct ListenerSettings {
  std::string Address = "127.0.0.1";  // an IPv4 or IPv6 literal
  std::uint16_t Port = 8080;          // 0 picks a free port (see HttpServer::Listeners)
  std::string Scheme = "http";        // "http" or "https"
  // PEM files of an https listener: the certificate chain and its private key.
  std::filesystem::path Certificate;
  std::filesystem::path PrivateKey;
};

// Every limit of the HTTP server, with its default. The application fills
// this from its configuration.
struct ServerSettings {
  std::vector<ListenerSettings> Listeners;

  std::size_t IoThreads = 2;        // threads doing socket I/O (never blocking)
  std::size_t WorkerThreads = 16;   // threads running handlers
  std::size_t QueueCapacity = 256;  // requests waiting for a worker; beyond: 503

  // Request target; beyond: 414. Checked apart from the header block (the
  // parser's own header limit would count the request line with it).
  std::size_t MaxTargetBytes = 8 * 1024;
  // Header fields, each counted as name + value + 4 bytes of ": " and CRLF;
  // beyond: 431.
  std::size_t MaxHeaderBytes = 16 * 1024;
  std::uint64_t MaxBodyBytes = 8 * 1024 * 1024;     // request body; beyond: 413
  // Request bodies held in memory at once over all connections, from the
  // first byte read until the handler has finished; a body that would pass
  // it gets 503 (a declared length before the body is read). 64 MiB.
  std::uint64_t BodyBudgetBytes = 64 * 1024 * 1024;
  // The options of the route a request's raw path goes to, asked once its
  // header is read; empty: every method, a body read (RouteOptions{}).
  std::function<RouteOptions(std::string_view rawPath)> RouteOf;

  std::chrono::milliseconds HeaderReadTimeout = std::chrono::seconds(30);  // beyond: 408
  std::chrono::milliseconds BodyReadTimeout = std::chrono::seconds(30);    // beyond: 408
  std::chrono::milliseconds IdleTimeout = std::chrono::seconds(60);   // keep-alive wait; then closed
  std::chrono::milliseconds WriteTimeout = std::chrono::seconds(30);  // one answer; then closed
  std::chrono::milliseconds StopTimeout = std::chrono::seconds(10);   // grace for requests in flight

  SessionSettings Sessions;
};

}  // namespace Quon::Plenthor::Platform::Web
