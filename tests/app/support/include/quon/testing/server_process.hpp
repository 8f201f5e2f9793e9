#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Quon::Plenthor::Testing {

// Sends `request` (raw bytes) to 127.0.0.1:`port` and returns every byte the
// server sends until it closes the connection (send "Connection: close") or
// `timeout` passes. Throws std::runtime_error when it cannot connect.
std::string HttpExchange(std::uint16_t port, const std::string& request,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

// A connected TCP socket to 127.0.0.1:`port`; closed by the destructor.
class TcpConnection {
 public:
  explicit TcpConnection(std::uint16_t port);
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;
  void Send(const std::string& bytes) const;
  // Reads until `marker` has arrived (or the peer closed, or `timeout`).
  std::string ReceiveUntil(const std::string& marker, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

// The server executable (build/app/quon-plenthor of this build tree).
std::filesystem::path ServerBinary();

// One run of the server executable (`binary`; ServerBinary() when empty) as a
// child process, its standard output and error going to files in `folder`.
// The destructor kills a server still running (SIGKILL) and reaps it.
class ServerProcess {
 public:
  ServerProcess(std::vector<std::string> arguments, std::filesystem::path folder, std::filesystem::path binary = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Waits until the server has printed `count` "listening on" lines and
  // returns the ports they name, in order; empty when it exited or
  // `timeout` passed first.
  std::vector<std::uint16_t> WaitForListeners(std::size_t count = 1,
                                              std::chrono::milliseconds timeout = std::chrono::seconds(30));

  void Signal(int signal) const;
  // The child's process id (for reading its /proc entries).
  pid_t Pid() const { return pid_; }

  // The exit status (128 + signal number when killed by a signal), or
  // nothing when the server is still running after `timeout`.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

  std::string StandardOutput() const;
  std::string StandardError() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path out_;
  std::filesystem::path err_;
};

}  // namespace Quon::Plenthor::Testing
