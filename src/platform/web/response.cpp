#include "quon/platform/web/response.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "quon/platform/core/ascii.hpp"
#include "quon/platform/web/fast_path.hpp"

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

constexpr std::string_view kCacheControl = "Cache-Control";

// RFC 9110 token characters.
bool IsTokenChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Headers with setters of their own, the session's cookie and the framing
// the server writes.
bool IsReservedHeader(std::string_view name) {
  for (const std::string_view reserved : {"content-type", "location", "set-cookie", "content-length",
                                          "transfer-encoding", "connection", "keep-alive", "upgrade", "te",
                                          "trailer"}) {
    if (Ascii::EqualsIgnoreCase(name, reserved)) return true;
  }
  return false;
}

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
  if (ended_) return;
  maxAge_ = maxAge;
  std::erase_if(headers_, [](const auto& header) { return Ascii::EqualsIgnoreCase(header.first, kCacheControl); });
}

void Response::SetHeader(std::string_view name, std::string_view text) {
  if (name.empty() || !std::ranges::all_of(name, IsTokenChar)) {
    throw std::invalid_argument("a header name must be a token");
  }
  if (IsReservedHeader(name)) throw std::invalid_argument("the header " + std::string(name) + " cannot be set here");
  std::string value = CheckedHeaderValue(std::string(text), "a header value");
  if (ended_) return;
  if (Ascii::EqualsIgnoreCase(name, kCacheControl)) maxAge_.reset();
  for (auto& header : headers_) {
    if (Ascii::EqualsIgnoreCase(header.first, name)) {
      header.second = std::move(value);
      return;
    }
  }
  headers_.emplace_back(std::string(name), std::move(value));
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

void Response::ReadFile() const {
  if (file_ == nullptr) return;
  body_ = file_->Read();
  file_.reset();
}

const std::string& Response::Body() const {
  ReadFile();
  return body_;
}

void Response::Write(std::string_view bytes) {
  if (ended_ || discard_) return;
  ReadFile();
  body_.append(bytes);
}

void Response::Write(std::string&& bytes) {
  if (ended_ || discard_) return;
  ReadFile();
  if (body_.empty()) {
    body_ = std::move(bytes);
  } else {
    body_.append(bytes);
  }
}

void Response::WriteFile(std::shared_ptr<const FastFile> file) {
  if (ended_ || discard_ || file == nullptr) return;
  ReadFile();
  if (body_.empty()) {
    file_ = std::move(file);
  } else {
    body_.append(file->Read());
  }
}

std::string Response::TakeBody() {
  ReadFile();
  std::string body;
  body.swap(body_);
  return body;
}

std::shared_ptr<const FastFile> Response::TakeFile() { return std::exchange(file_, nullptr); }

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
  file_.reset();
}

}  // namespace Quon::Plenthor::Platform::Web
