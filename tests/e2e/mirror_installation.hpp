#pragma once

#include "quon/testing/server_process.hpp"
#include "quon/testing/private_memcached.hpp"
#include "quon/testing/temp_dir.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Testing {

// A free TCP port on 127.0.0.1 (bound to port 0 and released).
std::uint16_t FreePort();

// One HTTP answer as the server sent it.
struct HttpAnswer {
  int Status = 0;
  std::string Head;  // status line and headers, without the blank line
  std::string Body;  // chunked framing removed

  // The value of the first header `name` (ignoring case), or nothing.
  std::optional<std::string> Header(std::string_view name) const;
};

// Splits the raw bytes of one answer read until the connection closed.
HttpAnswer ParseHttpAnswer(const std::string& raw);

// An installation of the server in a fresh folder: a SQLite database with
// the tables installed, a configuration file and the server executable as a
// child process listening on 127.0.0.1. Rows are added with Run before Start.
class MirrorInstallation {
 public:
  MirrorInstallation();

  const std::filesystem::path& Folder() const { return dir_.Path(); }
  const std::string& ConnectionString() const { return connectionString_; }

  void Run(const std::string& sql) const;
  // Uses `other`'s database from now on (two servers of one installation);
  // call before Start.
  void ShareDatabase(const MirrorInstallation& other) { connectionString_ = other.connectionString_; }
  std::int64_t Count(const std::string& sql) const;

  // The JSON members added to the configuration for the listening port,
  // e.g. R"("HttpTimeout": 2)".
  using ExtraMembers = std::function<std::string(std::uint16_t port)>;

  // Writes quon.json (ConnectionString, DataFolder ".", a log to standard
  // error, MemcachedServers = [`memcached`], one listener on `port`, and the
  // members of `extraMembers`) and starts the server. With `port` 0 a free
  // port is taken, and another one when some other process took it first.
  // A fatal test failure when the server does not start listening.
  void Start(const std::string& memcached, const ExtraMembers& extraMembers = {}, std::uint16_t port = 0);
  // The executable Start runs (ServerBinary() unless set).
  void SetBinary(std::filesystem::path binary) { binary_ = std::move(binary); }
  // SIGTERM, a clean exit and no sanitizer report in the log.
  void Stop();
  bool Running();

  // The server's standard error so far (its log), and its standard output.
  std::string Log() const;
  std::string Output() const;

  // One request to the server: `method` `target` with "Host: `host`" (no
  // Host line when `host` is empty), `extraHeaders` ("Name: value\r\n"
  // lines) and "Connection: close".
  HttpAnswer Request(const std::string& method, const std::string& host, const std::string& target,
                     const std::string& extraHeaders = "",
                     std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  HttpAnswer Get(const std::string& host, const std::string& target) const { return Request("GET", host, target); }

  std::uint16_t Port() const { return port_; }
  // The server's resident memory in bytes (VmRSS), 0 when it is not running.
  std::uint64_t ResidentBytes() const;

  // A site id no other test process of this run uses: their page entries in
  // the shared memcached never meet, also when one reuses another's port.
  static int UniqueSiteId();

 private:
  TempDir dir_;
  std::string connectionString_;
  std::uint16_t port_ = 0;
  std::filesystem::path binary_;
  std::unique_ptr<ServerProcess> server_;
};

}  // namespace Quon::Plenthor::Testing
