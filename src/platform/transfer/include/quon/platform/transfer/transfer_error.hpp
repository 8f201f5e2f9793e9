#pragma once

#include "quon/platform/core/error.hpp"

#include <string>

namespace Quon::Plenthor::Platform::Transfer {

// Why a transfer failed.
enum class TransferFailure {
  Setup,           // libcurl could not start, make a handle or take an option
  InvalidProxy,    // a proxy address that is not an http(s) host[:port]
  Connection,      // no response: name not resolved, connection refused or broken
  ConnectTimeout,  // no connection within Limits::ConnectTimeout
  TotalTimeout,    // no complete response within Limits::TotalTimeout
  Tls,             // certificate not valid for the host, or TLS failed
  Redirect,        // more than Limits::MaxRedirects, a hop to a refused scheme or host
  BodyTooLarge,    // more than Limits::MaxBodyBytes received
  RefusedAddress,  // a connection to a loopback, private, link-local or unspecified address (RefusePrivateAddresses)
};

// A failed transfer. The message is the cause only (libcurl's text or a
// fixed one); it never holds the URL, header values, cookies or proxy
// credentials: each client adds what it may show.
class TransferError : public Platform::Error {
 public:
  TransferError(TransferFailure failure, const std::string& message) : Error(message), failure_(failure) {}

  TransferFailure Failure() const { return failure_; }

 private:
  TransferFailure failure_;
};

}  // namespace Quon::Plenthor::Platform::Transfer
