/*
 * Builds the exception that carries an HTTP error status with its message and detail. The error
 * text joins message and detail, and a status outside 400 to 599 throws std::invalid_argument
 * instead.
 */
#include "quon/platform/web/http_error.hpp"

#include <ostream>

#include <boost/beast/http/status.hpp>

namespace Quon::Plenthor::Platform::Web {
namespace {

std::string WhatText(const std::string& message, const std::string& detail) {
  return detail.empty() ? message : message + ": " + detail;
}

int CheckedStatus(int status) {
  if (status < 400 || status > 599) throw std::invalid_argument("HttpError needs a 4xx or 5xx status");
  return status;
}

}  // namespace

HttpError::HttpError(int status, std::string message, std::string detail)
    : Platform::Error(WhatText(message, detail)),
      status_(CheckedStatus(status)),
      message_(std::move(message)),
      detail_(std::move(detail)) {}

// The status is checked before its text is made, then again by the constructor delegated to.
HttpError::HttpError(int status) : HttpError(status, StandardText(CheckedStatus(status))) {}

// Puts the reason phrase after the number: 404 gives "404 Not Found".
std::string HttpError::StandardText(int status) {
  const auto reason = boost::beast::http::obsolete_reason(boost::beast::http::int_to_status(static_cast<unsigned>(status)));
  std::string text = std::to_string(status);
  if (!reason.empty()) {
    text += ' ';
    text.append(reason.data(), reason.size());
  }
  return text;
}

}  // namespace Quon::Plenthor::Platform::Web
