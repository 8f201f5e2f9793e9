/*
 * Runs a memcached child process on a loopback port picked once at construction, so a restart
 * keeps the same address. Start forks the server and polls the port until a connection succeeds.
 * The methods share pid_: a positive value means there is a child to signal and reap, and Stop
 * sets it back to -1 so that Start can fork again. Pause and Resume act on that process by signal,
 * while Stat asks it over a short-lived TCP connection.
 */
#include "quon/testing/private_memcached.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Quon::Plenthor::Testing {
namespace {

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool Accepts(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = Loopback(port);
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

// Binding to port 0 makes the kernel choose a port, which getsockname then reads back. The socket
// is closed before returning, so the port is not reserved for the caller.
std::uint16_t FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("no free loopback port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

PrivateMemcached::PrivateMemcached() : port_(FreeLoopbackPort()) {}

PrivateMemcached::~PrivateMemcached() { Stop(); }

bool PrivateMemcached::Start() {
  // With a child already recorded, this only reports whether it accepts connections; no second one
  // is forked.
  if (pid_ > 0) return Accepts(port_);
  std::vector<std::string> arguments{"memcached", "-l", "127.0.0.1", "-p", std::to_string(port_), "-U", "0"};
  if (::geteuid() == 0) arguments.insert(arguments.end(), {"-u", "memcache"});  // refused as root without -u
  // These pointers refer into the strings of `arguments`, so that vector must be complete before
  // this loop and outlive the exec.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    // The server goes with the test process, even when that one crashes, and
    // keeps none of its output pipes open.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execvp("memcached", argv.data());
    ::_exit(127);
  }
  // 500 tries 10 ms apart give about 5 s. On a timeout pid_ stays set, so Stop still ends and
  // reaps the child.
  for (int i = 0; i < 500; ++i) {
    if (Accepts(port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void PrivateMemcached::Pause() const {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGSTOP);
  // The signal is delivered asynchronously: wait until every thread stopped.
  const std::string task = "/proc/" + std::to_string(pid_) + "/task";
  for (int i = 0; i < 200; ++i) {
    bool stopped = true;
    std::error_code error;
    for (const auto& thread : std::filesystem::directory_iterator(task, error)) {
      std::ifstream stat(thread.path() / "stat");
      std::string line;
      std::getline(stat, line);
      // The state letter follows the parenthesised thread name, which may itself contain ')',
      // hence the search from the end: in "12 (a) b) T 1" it stands two past the last ')'.
      const auto close = line.rfind(')');
      if (close == std::string::npos || close + 2 >= line.size() || (line[close + 2] != 't' && line[close + 2] != 'T')) {
        stopped = false;
      }
    }
    if (stopped) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::uint64_t PrivateMemcached::Stat(std::string_view name) const {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = Loopback(port_);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return 0;
  }
  const std::string ask = "stats\r\n";
  (void)::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  // The reply may arrive in pieces, so the whole text gathered so far is searched for the end
  // marker.
  while (answer.find("END\r\n") == std::string::npos) {
    const auto n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // The trailing space keeps a name from matching a longer one that starts the same. For "STAT
  // cmd_get 42", parsing starts at "42" and stops at the line end.
  const std::string line = "STAT " + std::string(name) + " ";
  const auto at = answer.find(line);
  if (at == std::string::npos) return 0;
  return std::strtoull(answer.c_str() + at + line.size(), nullptr, 10);
}

void PrivateMemcached::Resume() const {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
}

void PrivateMemcached::Stop() {
  // A paused server would not act on SIGTERM, and waitpid would block, so SIGCONT goes first.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGCONT);
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace Quon::Plenthor::Testing
