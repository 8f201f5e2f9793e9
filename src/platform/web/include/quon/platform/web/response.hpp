#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quon::Plenthor::Platform::Web {

class FastFile;

// The answer a handler builds. The whole body is kept in memory and sent
// once the handler returns. After End, every later change (status, headers,
// writes, Clear) is ignored. Not thread-safe.
class Response {
 public:
  // 200 unless set. Throws std::invalid_argument outside 100..999.
  int Status() const { return status_; }
  void SetStatus(int status);

  // The Location header; "" sends none.
  const std::string& Location() const { return location_; }
  void SetLocation(std::string location);

  // Cache-Control max-age in seconds; nullopt sends no Cache-Control.
  // Negative values send 0. Setting it removes a Cache-Control header set
  // with SetHeader.
  std::optional<std::chrono::seconds> MaxAge() const { return maxAge_; }
  void SetMaxAge(std::optional<std::chrono::seconds> maxAge);

  // Further headers, sent in the order first set. A name set again
  // (ignoring ASCII case) replaces the earlier value. "Cache-Control"
  // replaces MaxAge, which is then cleared. Throws std::invalid_argument,
  // leaving the answer unchanged, for a name that is not an HTTP token, a
  // value holding CR, LF or NUL, and for the headers that have setters of
  // their own or that only the server writes: Content-Type, Location,
  // Set-Cookie (the session's cookie), Content-Length, Transfer-Encoding,
  // Connection, Keep-Alive, Upgrade, TE, Trailer.
  void SetHeader(std::string_view name, std::string_view value);
  using HeaderList = std::vector<std::pair<std::string, std::string>>;
  const HeaderList& Headers() const { return headers_; }
  // True when SetHeader set `name` (ignoring ASCII case).
  bool HasHeader(std::string_view name) const;

  // The media type as given, maybe with parameters; "" means text/html.
  const std::string& ContentType() const { return contentType_; }
  void SetContentType(std::string contentType);

  // The charset named in Content-Type; "" leaves the type as given (and
  // text/html as the default type gets utf-8).
  const std::string& Charset() const { return charset_; }
  void SetCharset(std::string charset);

  // The Content-Type header sent: ContentType with every charset parameter
  // removed and "; charset=" Charset appended when Charset is set, so the
  // charset is never named twice.
  std::string ContentTypeHeader() const;

  // Appends to the body (nothing in discard mode or after End).
  void Write(std::string_view bytes);
  void Write(const char* bytes) { Write(std::string_view(bytes)); }
  // The same for a buffer the caller gives away: while the body is still
  // empty the buffer becomes the body as it is, without copying its bytes;
  // otherwise it is appended.
  void Write(std::string&& bytes);
  // The same for the bytes of an open file (FastFile): while the body is
  // still empty the file becomes the body, which the server then sends
  // without reading it into memory (sendfile over plain TCP); otherwise its
  // bytes are appended. Throws std::runtime_error when they must be read
  // and cannot.
  void WriteFile(std::shared_ptr<const FastFile> file);
  // The body; a file body is read into memory the first time (throws
  // std::runtime_error when it cannot be).
  const std::string& Body() const;
  // The body's file; nullptr when the body is in memory.
  const std::shared_ptr<const FastFile>& File() const { return file_; }

  // Moves the body out (no copy) and leaves it empty: for the server once the
  // handler is done. Works also after End. A file body is read (as Body).
  std::string TakeBody();
  // The body's file taken out (nullptr when the body is in memory), leaving
  // the body empty: for the server. Works also after End.
  std::shared_ptr<const FastFile> TakeFile();

  // Completes the answer; later changes are ignored.
  void End() { ended_ = true; }
  bool Ended() const { return ended_; }

  // Back to an empty 200 answer (body, status, headers); not after End.
  // Discard mode stays as it is.
  void Clear();

  // Replaces the whole answer with a fixed plain text (text/plain, UTF-8)
  // under `status`, and ends it. Nothing happens after End.
  void AnswerText(int status, std::string_view text);

  // In discard mode writes keep nothing: for work whose answer nobody reads
  // (a background refresh). Off unless set.
  void SetDiscard(bool discard) { discard_ = discard; }
  bool Discard() const { return discard_; }

 private:
  int status_ = 200;
  std::string location_;
  std::optional<std::chrono::seconds> maxAge_;
  HeaderList headers_;
  std::string contentType_;
  std::string charset_;
  void ReadFile() const;
  mutable std::string body_;
  mutable std::shared_ptr<const FastFile> file_;  // the body while set (body_ is then empty)
  bool ended_ = false;
  bool discard_ = false;
};

}  // namespace Quon::Plenthor::Platform::Web
