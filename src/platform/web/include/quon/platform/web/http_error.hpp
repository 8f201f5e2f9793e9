#pragma once

#include "quon/platform/core/error.hpp"

#include <string>

namespace Quon::Plenthor::Platform::Web {

// An error with the HTTP status and the fixed text a visitor gets for it.
// The detail (what went wrong inside) goes only to the log: what() is the
// message followed by ": " and the detail when there is one.
class HttpError : public Platform::Error {
 public:
  // Throws std::invalid_argument for a status outside 400..599.
  HttpError(int status, std::string message, std::string detail = {});

  // The standard text of `status` as message ("404 Not Found").
  explicit HttpError(int status);

  int Status() const { return status_; }
  const std::string& Message() const { return message_; }
  const std::string& Detail() const { return detail_; }

  // "<status> <reason phrase>", e.g. "503 Service Unavailable": the fixed
  // text of the platform's own error answers.
  static std::string StandardText(int status);

 private:
  int status_;
  std::string message_;
  std::string detail_;
};

// An HttpError of the not-found (mirror) route that asks to be shown on the
// error page, which gets it with the response's status set to Status(); with
// no error page the visitor gets Status() and Message(), so the message must
// be a fixed text fit for visitors ("The article does not exist."). Other
// errors of that route get the fixed 500 answer.
class ErrorPageError : public HttpError {
 public:
  using HttpError::HttpError;
};

}  // namespace Quon::Plenthor::Platform::Web
