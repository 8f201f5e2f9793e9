#include "quon/network/http_response.hpp"

#include "quon/platform/core/ascii.hpp"

namespace Quon::Plenthor::Network {

HttpResponseType HttpResponse::ResponseType() const {
  using Platform::Ascii::EqualsIgnoreCase;
  if (ContentType.empty()) return HttpResponseType::Binary;
  // The media type as written: a blank before ";" makes it match none of the
  // exact types below.
  const std::string_view media = std::string_view(ContentType).substr(0, ContentType.find(';'));
  for (const char* script : {"text/javascript", "application/javascript", "application/x-javascript"}) {
    if (EqualsIgnoreCase(media, script)) return HttpResponseType::Javascript;
  }
  if (EqualsIgnoreCase(media, "text/css")) return HttpResponseType::Css;
  if (EqualsIgnoreCase(media, "text/html")) return HttpResponseType::Html;
  if (EqualsIgnoreCase(media, "text/xml")) return HttpResponseType::Xml;
  if (Platform::Ascii::StartsWithIgnoreCase(media, "text/")) return HttpResponseType::Text;
  return HttpResponseType::Binary;
}

}  // namespace Quon::Plenthor::Network
