#pragma once

#include "quon/platform/web/request_context.hpp"
#include "quon/platform/web/response.hpp"

#include <string_view>

namespace Quon::Plenthor::Web::Business {

// The verification-code picture of the console login: the query value
// QueryName names the code; its answer is kept in the web session under the
// name followed by SessionKeySuffix, and the picture is the whole answer
// (VerificationCodeUtil::OutputImage: a 150×25 GIF, no-cache headers; the
// session's first write sends its cookie). A name that is not 1 to
// MaxNameLength of A-Z a-z 0-9 "_" "-" (also a missing or empty one) gets
// an empty answer, and nothing is stored.
class VerificationCodeHandler {
 public:
  static constexpr std::string_view Path = "/quon-code";
  static constexpr std::string_view QueryName = "name";
  static constexpr std::string_view SessionKeySuffix = "_VerificationCode";
  static constexpr std::size_t MaxNameLength = 32;

  static bool IsValidName(std::string_view name);

  void ProcessRequest(Platform::Web::RequestContext& context, Platform::Web::Response& response) const;
  bool IsReusable() const { return false; }
};

}  // namespace Quon::Plenthor::Web::Business
