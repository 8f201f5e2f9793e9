#pragma once

#include <string>
#include <sys/types.h>

namespace Quon::Plenthor::Platform::Memcache::Testing {

// A memcached of the test's own on 127.0.0.1 and a free port, for tests that
// flush or stop it (the shared one of scripts/test is never flushed).
// Stopped by its pid when the object goes.
class PrivateMemcached {
 public:
  PrivateMemcached();
  ~PrivateMemcached();
  PrivateMemcached(const PrivateMemcached&) = delete;
  PrivateMemcached& operator=(const PrivateMemcached&) = delete;

  // "127.0.0.1:port".
  const std::string& Address() const { return address_; }

  // Stops the server now; its port then refuses connections.
  void Stop();

  // SIGSTOP: the server keeps its connections and answers nothing; SIGCONT.
  void Pause() const;
  void Resume() const;

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// A port on 127.0.0.1 nothing listens on at the time of the call.
int FreeLoopbackPort();

}  // namespace Quon::Plenthor::Platform::Memcache::Testing
