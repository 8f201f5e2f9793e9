#pragma once

#include "quon/common/verification_code_util.hpp"
#include "quon/platform/web/request_context.hpp"
#include "quon/platform/web/response.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace Quon::Plenthor::Web::Business {

// The verification-code picture of the console login: the query value
// QueryName names the code; its answer is kept in the web session under the
// name followed by SessionKeySuffix, and the picture is the whole answer
// (VerificationCodeUtil::OutputImage: a 150×25 GIF, no-cache headers; the
// session's first write sends its cookie). A name that is not 1 to
// MaxNameLength of A-Z a-z 0-9 "_" "-" (also a missing or empty one) gets
// an empty answer, and nothing is stored. The console's login reads the
// answer of the name "login".
class VerificationCodeHandler {
 public:
  using RandomFactory = std::function<std::unique_ptr<Common::Utilities::RandomSource>()>;
  // `random`: the source of each picture; empty: a fresh generator.
  explicit VerificationCodeHandler(RandomFactory random = {}) : random_(std::move(random)) {}

  static constexpr std::string_view Path = "/quon-code";
  static constexpr std::string_view QueryName = "name";
  static constexpr std::string_view SessionKeySuffix = "_VerificationCode";
  static constexpr std::size_t MaxNameLength = 32;

  static bool IsValidName(std::string_view name);

  void ProcessRequest(Platform::Web::RequestContext& context, Platform::Web::Response& response) const;
  bool IsReusable() const { return false; }

 private:
  RandomFactory random_;
};

}  // namespace Quon::Plenthor::Web::Business
