#include "quon/platform/web/response.hpp"

#include <stdexcept>

#include "quon/platform/core/ascii.hpp"

namespace Quon::Plenthor::Platform::Web {
namespace {

// Header values must not end the header line: CR, LF and NUL are refused.
std::string CheckedHeaderValue(std::string value, const char* what) {
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    throw std::invalid_argument(std::string(what) + " holds a line break or NUL");
  }
  return value;
}

constexpr auto Trim = Ascii::TrimBlanks;

bool IsCharsetParameter(std::string_view parameter) {
  return Ascii::EqualsIgnoreCase(Trim(parameter.substr(0, parameter.find('='))), "charset");
}

}  // namespace

void Response::SetStatus(int status) {
  if (status < 100 || status > 999) throw std::invalid_argument("HTTP status out of range");
  if (!ended_) status_ = status;
}

void Response::SetLocation(std::string location) {
  location = CheckedHeaderValue(std::move(location), "Location");
  if (!ended_) location_ = std::move(location);
}

void Response::SetMaxAge(std::optional<std::chrono::seconds> maxAge) {
  if (maxAge && maxAge->count() < 0) maxAge = std::chrono::seconds(0);
  if (!ended_) maxAge_ = maxAge;
}

void Response::SetHeader(std::string_view name, std::string_view value) {
  static constexpr std::string_view kTokenSpecials = "()<>@,;:\\\"/[]?={} \t";
  if (name.empty()) throw std::invalid_argument("an empty header name");
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 32 || byte >= 127 || kTokenSpecials.find(c) != std::string_view::npos) {
      throw std::invalid_argument("a header name that is not a token");
    }
  }
  for (const std::string_view own : {"Content-Type", "Content-Length", "Transfer-Encoding", "Connection", "Location",
                                     "Set-Cookie"}) {
    if (Ascii::EqualsIgnoreCase(name, own)) throw std::invalid_argument("the header " + std::string(own) + " is the server's");
  }
  std::string checked = CheckedHeaderValue(std::string(value), "a header value");
  if (ended_) return;
  for (auto& header : headers_) {
    if (Ascii::EqualsIgnoreCase(header.first, name)) {
      header.second = std::move(checked);
      return;
    }
  }
  headers_.emplace_back(std::string(name), std::move(checked));
}

bool Response::HasHeader(std::string_view name) const {
  for (const auto& header : headers_) {
    if (Ascii::EqualsIgnoreCase(header.first, name)) return true;
  }
  return false;
}

void Response::SetContentType(std::string contentType) {
  contentType = CheckedHeaderValue(std::move(contentType), "Content-Type");
  if (!ended_) contentType_ = std::move(contentType);
}

void Response::SetCharset(std::string charset) {
  charset = CheckedHeaderValue(std::move(charset), "charset");
  if (charset.find_first_of(";,\" ") != std::string::npos) throw std::invalid_argument("charset is not a token");
  if (!ended_) charset_ = std::move(charset);
}

std::string Response::ContentTypeHeader() const {
  const std::string_view type = contentType_.empty() ? std::string_view("text/html") : std::string_view(contentType_);
  const std::string& charset = charset_.empty() && contentType_.empty() ? std::string("utf-8") : charset_;
  if (charset.empty()) return std::string(type);

  // Keep every parameter except charset; a quoted parameter value holds no
  // ";" in the media types a page names, so splitting at ";" is enough.
  std::string header;
  std::size_t start = 0;
  bool first = true;
  while (start <= type.size()) {
    std::size_t end = type.find(';', start);
    if (end == std::string_view::npos) end = type.size();
    const std::string_view part = Trim(type.substr(start, end - start));
    if (first) {
      header.assign(part);
      first = false;
    } else if (!part.empty() && !IsCharsetParameter(part)) {
      header += "; ";
      header.append(part);
    }
    start = end + 1;
  }
  return header + "; charset=" + charset;
}

void Response::Write(std::string_view bytes) {
  if (ended_ || discard_) return;
  body_.append(bytes);
}

void Response::Write(std::string&& bytes) {
  if (ended_ || discard_) return;
  if (body_.empty()) {
    body_ = std::move(bytes);
  } else {
    body_.append(bytes);
  }
}

std::string Response::TakeBody() {
  std::string body;
  body.swap(body_);
  return body;
}

void Response::AnswerText(int status, std::string_view text) {
  if (ended_) return;
  Clear();
  SetStatus(status);
  SetContentType("text/plain");
  SetCharset("utf-8");
  Write(text);
  End();
}

void Response::Clear() {
  if (ended_) return;
  status_ = 200;
  location_.clear();
  maxAge_.reset();
  headers_.clear();
  contentType_.clear();
  charset_.clear();
  body_.clear();
}

}  // namespace Quon::Plenthor::Platform::Web
