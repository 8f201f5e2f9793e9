#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quon/platform/web/request_context.hpp"

namespace boost::asio {
class io_context;
}

namespace Quon::Plenthor::Platform::Web {

// A body held in an open file, so a plain TCP connection can hand it to the
// kernel with sendfile (no copy into the process or the socket's buffers):
// a copy of bytes in an unnamed file (Of), or a file on disk as it was when
// opened (Open). Closed when the last holder lets go.
class FastFile {
 public:
  // A file holding `bytes`, nobody else's: an unnamed file in the temporary
  // folder ($TMPDIR, else /tmp; the kernel sends a disk file's cached pages
  // in large batches), else a sealed in-memory file; nullptr when the system
  // gives neither.
  static std::shared_ptr<const FastFile> Of(std::string_view bytes);
  // The regular file at `path`, opened for reading, its size taken now;
  // nullptr when it cannot be opened or is not a regular file. Its bytes
  // stay what they were while it is replaced by a rename; a writer that
  // changes the file in place changes what is sent.
  static std::shared_ptr<const FastFile> Open(const std::string& path);
  // Reads the whole file; throws std::runtime_error when it cannot (or is
  // shorter than its size).
  std::string Read() const;
  ~FastFile();
  FastFile(const FastFile&) = delete;
  FastFile& operator=(const FastFile&) = delete;
  int Descriptor() const { return descriptor_; }
  std::size_t Size() const { return size_; }

 private:
  FastFile(int descriptor, std::size_t size) : descriptor_(descriptor), size_(size) {}
  int descriptor_;
  std::size_t size_;
};

// An answer prepared ahead of the request: the header block (status line to
// the blank line) and the body, immutable and shared by every request that
// sends them, written in one gather write without a copy, or over plain TCP
// as the header and a sendfile of `File` when it is set.
struct FastAnswer {
  std::shared_ptr<const std::string> Head;
  std::shared_ptr<const std::string> Body;  // nullptr: no body (HEAD)
  std::shared_ptr<const FastFile> File;     // the same bytes as Body, or nullptr
  bool Close = false;                       // the header block says "Connection: close"
};

// The connection waiting for a fast path's verdict.
class FastReplyTarget {
 public:
  virtual ~FastReplyTarget() = default;
  // An answer to write, or nothing: the request goes on to the workers.
  virtual void Complete(std::optional<FastAnswer> answer) = 0;
};

// A verdict to give later: exactly one Send or Decline, from any thread.
class FastReply {
 public:
  explicit FastReply(std::shared_ptr<FastReplyTarget> target) : target_(std::move(target)) {}
  void Send(FastAnswer answer) const { target_->Complete(std::move(answer)); }
  void Decline() const { target_->Complete(std::nullopt); }

 private:
  std::shared_ptr<FastReplyTarget> target_;
};

// A request the fast path may answer: a GET or HEAD without body framing
// (no Transfer-Encoding, no Content-Length) that passed every check of the
// door (limits, version, Host).
struct FastRequest {
  const RawRequest& Raw;
  bool KeepAlive = true;  // the answer keeps the connection open
  bool Head = false;
  std::size_t Loop = 0;  // the index of the I/O thread's event loop (Start)
};

// Answers some requests on the server's I/O threads, ahead of the workers
// (HttpServer::SetFastPath). Implementations must never block: they answer
// now, decline now, or take the request and give their verdict later
// through the FastReply. Thread-safe: every I/O thread calls it.
class FastPath {
 public:
  enum class Outcome { Declined, Answered, Pending };

  virtual ~FastPath() = default;
  // Called once by HttpServer::Start before its I/O threads run, with their
  // event loops (one per thread, FastRequest::Loop indexes them).
  virtual void Start(const std::vector<boost::asio::io_context*>& loops) = 0;
  // Called once by HttpServer::Stop after the I/O threads are joined and
  // before the context goes: let go of everything that uses it.
  virtual void Stop() = 0;
  // Answered: `answer` is filled and sent now. Declined: the workers get the
  // request. Pending: `reply` will be called once.
  virtual Outcome TryServe(const FastRequest& request, FastAnswer& answer, const FastReply& reply) = 0;
};

}  // namespace Quon::Plenthor::Platform::Web
