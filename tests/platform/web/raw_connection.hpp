#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace Quon::Plenthor::Platform::Web::Testing {

// One answer as it came off the wire.
struct RawAnswer {
  int Status = 0;       // 0: no answer (closed or timed out)
  std::string Head;     // status line and header fields, up to the blank line
  std::string Body;

  // The value of header `name` (case-insensitive); "" when absent.
  std::string Header(const std::string& name) const;
};

// A plain TCP connection to 127.0.0.1 that sends raw bytes and reads
// answers, each read bounded by a timeout.
class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // False when the peer has closed the connection.
  bool Send(const std::string& bytes);

  // Reads one answer: the head, then Content-Length bytes of body unless
  // `withBody` is false (an answer to HEAD).
  RawAnswer Read(bool withBody = true);

  // Reads exactly `size` bytes; fewer when the connection ends first.
  std::string ReadExactly(std::size_t size);

  // True when the peer closes the connection (end of stream or reset) within
  // the timeout without sending anything more.
  bool ClosedByPeer();

 private:
  int fd_ = -1;
  std::string pending_;  // read but not yet consumed
};

// Sends `request` on a fresh connection and reads one answer.
RawAnswer Exchange(std::uint16_t port, const std::string& request);

}  // namespace Quon::Plenthor::Platform::Web::Testing
