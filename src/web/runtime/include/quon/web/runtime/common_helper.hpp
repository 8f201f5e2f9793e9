#pragma once

#include "quon/data/model/records.hpp"
#include "quon/platform/web/request_context.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Web::Business::Utilities {

// Operations of the runtime that several handlers and the console use.
class CommonHelper {
 public:
  // The logger LogError writes to.
  static constexpr std::string_view LoggerName = "Quon.Plenthor.Web.Business";

  // The site address string of the request: scheme "://" lower-case host ":"
  // port, the port always written (also 80 and 443).
  static std::string GetCurrentSiteUrlString(const Platform::Web::RequestContext& context);

  // The first site (in id order) whose protocol is the request's scheme,
  // whose port is the request's port and whose own domain (child "." root,
  // or the root alone for an empty child) equals the host, ignoring case;
  // nothing when none. Request values are bound parameters.
  static std::optional<DataAccess::Model::Site> GetCurrentSiteFromDatabase(
      const Platform::Web::RequestContext& context);

  // Writes `message` to the runtime's logger.
  static void LogError(std::string_view message);
};

}  // namespace Quon::Plenthor::Web::Business::Utilities
