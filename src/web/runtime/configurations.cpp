#include "quon/web/runtime/configurations.hpp"

#include "quon/platform/config/configuration.hpp"

#include <charconv>
#include <limits>
#include <memory>
#include <optional>

namespace Quon::Plenthor::Web::Business {
namespace {

using Platform::Config::Configuration;
using Platform::Config::Snapshot;

std::shared_ptr<const Snapshot> Current() {
  const std::shared_ptr<Configuration> configuration = Configuration::Process();
  if (configuration == nullptr) return nullptr;
  return configuration->Current();
}

std::string TextSetting(std::string_view key) {
  const std::shared_ptr<const Snapshot> snapshot = Current();
  if (snapshot == nullptr) return {};
  return snapshot->Text(key).value_or(std::string());
}

std::optional<int> IntFromText(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

int Configurations::MemcachedExpireTime() {
  const std::shared_ptr<const Snapshot> snapshot = Current();
  if (snapshot == nullptr) return 0;
  const nlohmann::json* value = snapshot->Json("MemcachedExpireTime");
  if (value == nullptr) return 0;
  if (value->is_number_integer()) {
    const auto number = value->get<std::int64_t>();
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) return 0;
    return static_cast<int>(number);
  }
  // A text that holds a whole number, as written by hand ("3600").
  if (value->is_string()) return IntFromText(value->get_ref<const std::string&>()).value_or(0);
  return 0;
}

std::string Configurations::UploadFolder() { return TextSetting("UploadFolder"); }

std::string Configurations::ArticleLinkExpression() { return TextSetting("ArticleLinkExpression"); }

std::filesystem::path Configurations::StaticFolder() {
  const std::shared_ptr<const Snapshot> snapshot = Current();
  if (snapshot == nullptr) return {};
  if (auto folder = snapshot->Path("StaticFolder")) return *folder;
  const std::optional<std::filesystem::path> data = snapshot->Path("DataFolder");
  return data ? (*data / "static").lexically_normal() : std::filesystem::path();
}

}  // namespace Quon::Plenthor::Web::Business
