#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace Quon::Plenthor::Testing {

// A memcached of one test alone (memcached from PATH on a free port of
// 127.0.0.1), for tests that flush, pause, stop or restart it (the shared one
// of scripts/test is never flushed). Started by Start, again on the same port
// after a Stop; stopped by its pid when the object goes, and with the test
// process if that one dies first.
class PrivateMemcached {
 public:
  PrivateMemcached();
  ~PrivateMemcached();
  PrivateMemcached(const PrivateMemcached&) = delete;
  PrivateMemcached& operator=(const PrivateMemcached&) = delete;

  // "127.0.0.1:port".
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Starts the server; true once it accepts connections (within 5 s).
  bool Start();
  // SIGTERM and wait: its port then refuses connections. Nothing when it is
  // not running.
  void Stop();
  // SIGSTOP, returning once every thread of the server stopped: it keeps its
  // connections and answers nothing. Resume sends SIGCONT.
  void Pause() const;
  void Resume() const;
  // A counter of the server's "stats" ("cmd_get": keys asked for, meta gets
  // included); 0 when it cannot be read.
  std::uint64_t Stat(std::string_view name) const;

 private:
  std::uint16_t port_;
  pid_t pid_ = -1;
};

// A port on 127.0.0.1 nothing listens on at the time of the call.
std::uint16_t FreeLoopbackPort();

}  // namespace Quon::Plenthor::Testing
