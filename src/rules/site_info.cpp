#include "quon/rules/site_info.hpp"

#include "quon/rules/constants.hpp"

namespace Quon::Plenthor::RulesEngine {
namespace {

constexpr std::string_view HTTP_PREFIX = "http://";
constexpr std::string_view HTTPS_PREFIX = "https://";

}  // namespace

std::string SiteInfo::ProtocoString() const {
  return std::string(Protoco == RulesEngine::Protoco::Https ? HTTPS_PREFIX : HTTP_PREFIX);
}

std::string SiteInfo::UrlString() const {
  std::string url = ProtocoString();
  if (!ChildDomain.empty()) url.append(ChildDomain).append(Constants::DOT);
  url.append(RootDomain);
  const bool defaultPort = (Protoco == RulesEngine::Protoco::Http && Port == Constants::DEFAULT_HTTP_PORT) ||
                           (Protoco == RulesEngine::Protoco::Https && Port == Constants::DEFAULT_HTTPS_PORT);
  if (!defaultPort) url.append(Constants::COLON).append(std::to_string(Port));
  return url;
}

}  // namespace Quon::Plenthor::RulesEngine
