#include "quon/web/runtime/redirect_handler.hpp"

#include "quon/platform/uri/form_url_encoding.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/platform/web/http_error.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace Quon::Plenthor::Web::Business {

void RedirectHandler::ProcessRequest(Platform::Web::RequestContext& context, Platform::Web::Response& response) const {
  const auto value = context.Query(QueryName);
  if (!value || value->empty()) throw Platform::Web::HttpError(400, std::string(BadAddressText), "no address");
  const std::string address = Platform::Uri::FormUrlEncoding::Decode(*value);
  if (std::ranges::any_of(address, [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
    throw Platform::Web::HttpError(400, std::string(BadAddressText), "the address holds control characters");
  }
  const std::optional<Platform::Uri::Uri> uri = Platform::Uri::Uri::TryParse(address);
  if (!uri || (uri->Scheme() != "http" && uri->Scheme() != "https") || uri->Host().empty()) {
    throw Platform::Web::HttpError(400, std::string(BadAddressText), "not an absolute http(s) address");
  }
  response.Clear();
  response.SetStatus(302);
  response.SetLocation(uri->AbsoluteUri());
  response.End();
}

}  // namespace Quon::Plenthor::Web::Business
