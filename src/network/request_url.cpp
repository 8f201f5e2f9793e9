#include "request_url.hpp"

#include "quon/network/http_exception.hpp"
#include "quon/platform/uri/uri.hpp"

namespace Quon::Plenthor::Network::Detail {

RequestUrl ParseRequestUrl(const std::string& url) {
  using Platform::Uri::Uri;
  const std::optional<Uri> uri = Uri::TryParse(url);
  if (!uri || (uri->Scheme() != "http" && uri->Scheme() != "https") || uri->Host().empty()) {
    throw HttpException(HttpErrorKind::InvalidRequest, "not an absolute http or https URL");
  }
  // The normalised, escaped address without user information or fragment.
  const std::string text = uri->Origin() + uri->PathAndQuery();
  return RequestUrl{text, text};
}

}  // namespace Quon::Plenthor::Network::Detail
