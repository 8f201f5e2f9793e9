#include "quon/web/runtime/unaccessible_handler.hpp"

#include "quon/web/runtime/constants.hpp"

#include <any>

namespace Quon::Plenthor::Web::Business {

std::string UnaccessibleHandler::PageUrl(const Platform::Web::RequestContext& context) {
  const auto& items = context.Items();
  if (const auto it = items.find(Constants::URL_ITEM_NAME); it != items.end()) {
    if (const auto* text = std::any_cast<std::string>(&it->second)) return *text;
    if (const auto* view = std::any_cast<std::string_view>(&it->second)) return std::string(*view);
    if (const auto* chars = std::any_cast<const char*>(&it->second)) return *chars;
  }
  const std::string& target = context.RawTarget();
  const std::size_t semicolon = target.find(Constants::SEMICOLON);
  return semicolon == std::string::npos ? target : target.substr(semicolon + 1);
}

void UnaccessibleHandler::ProcessRequest(Platform::Web::RequestContext& context,
                                         Platform::Web::Response& response) const {
  (void)PageUrl(context);
  response.Clear();
  response.SetStatus(501);
  response.SetContentType("text/plain");
  response.SetCharset("utf-8");
  response.Write(NotMirroredText);
  response.End();
}

}  // namespace Quon::Plenthor::Web::Business
