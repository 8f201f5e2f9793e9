#include "quon/web/runtime/verification_code_handler.hpp"

#include "quon/common/verification_code_util.hpp"

#include <algorithm>
#include <string>

namespace Quon::Plenthor::Web::Business {
namespace {

// The picture step's view of one request: its session and its response.
class RequestVerificationContext final : public Common::Utilities::VerificationContext {
 public:
  RequestVerificationContext(Platform::Web::RequestContext& context, Platform::Web::Response& response)
      : context_(context), response_(response) {}

  void SetSessionInt(std::string_view key, int value) override { context_.Session().Set(std::string(key), value); }
  void ClearResponse() override { response_.Clear(); }
  void AddHeader(std::string_view name, std::string_view value) override {
    response_.SetHeader(std::string(name), std::string(value));
  }
  void SetContentType(std::string_view contentType) override { response_.SetContentType(std::string(contentType)); }
  void Write(std::string_view bytes) override { response_.Write(bytes); }
  void End() override { response_.End(); }

 private:
  Platform::Web::RequestContext& context_;
  Platform::Web::Response& response_;
};

}  // namespace

bool VerificationCodeHandler::IsValidName(std::string_view name) {
  return !name.empty() && name.size() <= MaxNameLength && std::ranges::all_of(name, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

void VerificationCodeHandler::ProcessRequest(Platform::Web::RequestContext& context,
                                             Platform::Web::Response& response) const {
  const std::string name(context.Query(QueryName).value_or(""));
  if (!IsValidName(name)) {
    response.Clear();
    response.End();
    return;
  }
  RequestVerificationContext picture(context, response);
  const std::string key = name + std::string(SessionKeySuffix);
  if (random_) {
    const auto random = random_();
    Common::Utilities::VerificationCodeUtil::OutputImage(picture, key, *random);
  } else {
    Common::Utilities::VerificationCodeUtil::OutputImage(picture, key);
  }
}

}  // namespace Quon::Plenthor::Web::Business
