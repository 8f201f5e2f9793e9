#pragma once

#include <optional>
#include <string>

namespace Quon::Plenthor::Network {

// The kind of a fetched body, derived from its Content-Type. The values are
// stored as small integers and never change.
enum class HttpResponseType : int {
  Html = 0,
  Xml = 1,
  Css = 2,
  Javascript = 3,
  Text = 4,
  Binary = 5,
};

// What one fetch learned about its final response. One object per fetch,
// owned by the caller that receives it; not synchronised.
struct HttpResponse {
  // After a fetch: the charset parameter of the final response's Content-Type
  // (parameter name compared ignoring case, surrounding quotes removed, letter
  // case kept), or "". After Http::GetString: the lower-case body name of the
  // encoding actually used ("utf-8", "gb2312", ...).
  std::string CharacterSet;
  // The final response's Content-Type header as received; "" when it had none.
  std::string ContentType;
  // The final response's Location header; absent when it had none (after
  // followed redirects it is normally absent).
  std::optional<std::string> Location;
  // The final response's status code (200, or a 1xx-3xx the client did not
  // follow: a 204, a 304, a redirect without Location); 0 before a fetch.
  int StatusCode = 0;

  // Derived from ContentType on every call: empty -> Binary; else the text
  // before the first ";" (not trimmed), compared ignoring case with
  // text/javascript, application/javascript, application/x-javascript ->
  // Javascript; text/css -> Css; text/html -> Html; text/xml -> Xml; a
  // "text/" prefix -> Text; anything else -> Binary.
  HttpResponseType ResponseType() const;
};

}  // namespace Quon::Plenthor::Network
