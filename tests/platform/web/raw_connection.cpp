#include "raw_connection.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace Quon::Plenthor::Platform::Web::Testing {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::string RawAnswer::Header(const std::string& name) const {
  const std::string head = Lower(Head);
  const std::string key = "\r\n" + Lower(name) + ":";
  const std::size_t at = head.find(key);
  if (at == std::string::npos) return {};
  std::size_t start = at + key.size();
  const std::size_t end = Head.find("\r\n", start);
  while (start < end && Head[start] == ' ') ++start;
  return Head.substr(start, end - start);
}

RawConnection::RawConnection(std::uint16_t port, std::chrono::milliseconds timeout) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>((timeout.count() % 1000) * 1000)};
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd_);
    throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
  }
}

RawConnection::~RawConnection() { close(fd_); }

bool RawConnection::Send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::string RawConnection::ReadExactly(std::size_t size) {
  char buffer[65536];
  while (pending_.size() < size) {
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
  std::string taken = pending_.substr(0, std::min(size, pending_.size()));
  pending_.erase(0, taken.size());
  return taken;
}

RawAnswer RawConnection::Read(bool withBody) {
  RawAnswer answer;
  char buffer[65536];
  std::size_t end;
  while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return answer;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
  answer.Head = pending_.substr(0, end + 2);
  pending_.erase(0, end + 4);
  if (answer.Head.size() >= 12) answer.Status = std::atoi(answer.Head.c_str() + 9);
  const std::string length = answer.Header("Content-Length");
  if (withBody && !length.empty()) answer.Body = ReadExactly(std::stoul(length));
  return answer;
}

bool RawConnection::ClosedByPeer() {
  if (!pending_.empty()) return false;
  char byte;
  const ssize_t n = recv(fd_, &byte, 1, 0);
  if (n == 0) return true;
  if (n < 0) return errno == ECONNRESET;
  return false;
}

RawAnswer Exchange(std::uint16_t port, const std::string& request) {
  RawConnection connection(port);
  connection.Send(request);
  return connection.Read();
}

}  // namespace Quon::Plenthor::Platform::Web::Testing
