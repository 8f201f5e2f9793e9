#pragma once

#include "quon/platform/core/error.hpp"

#include <string>

namespace Quon::Plenthor::Network {

// Why a fetch failed.
enum class HttpErrorKind {
  InvalidRequest,  // not an absolute http(s) URL, a bad header name or value, a bad proxy address
  Connection,      // no response: name not resolved, connection refused or broken, or a private
                   // address refused (HttpClientSettings::AllowPrivateTargets)
  Timeout,         // ConnectTimeout or TotalTimeout tripped
  Tls,             // certificate not valid for the host, or TLS failed
  Status,          // the final response has an error status (400 and above)
  Redirect,        // too many redirects, a hop to a refused scheme or host
  BodyTooLarge,    // MaxBodyBytes tripped on received or decoded bytes
  Decoding,        // unsupported Content-Encoding or a damaged coded body
  Settings,        // HttpClientSettings that cannot be used
};

// A failed fetch. The message names the URL (without user information) and
// the cause, and a tripped limit by its setting name; it never holds cookies,
// header values or proxy credentials.
class HttpException : public Platform::Error {
 public:
  HttpException(HttpErrorKind kind, const std::string& message, long status = 0)
      : Platform::Error(message), kind_(kind), status_(status) {}

  HttpErrorKind Kind() const { return kind_; }
  // The final response's status code; 0 when no response was obtained.
  long Status() const { return status_; }

 private:
  HttpErrorKind kind_;
  long status_;
};

}  // namespace Quon::Plenthor::Network
