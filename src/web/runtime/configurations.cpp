#include "quon/web/runtime/configurations.hpp"

#include "quon/platform/config/configuration.hpp"

#include <algorithm>
#include <limits>
#include <memory>

namespace Quon::Plenthor::Web::Business {
namespace {

using Platform::Config::Configuration;
using Platform::Config::Snapshot;

std::string TextSetting(std::string_view key) {
  const std::shared_ptr<const Snapshot> snapshot = Configuration::ProcessSnapshot();
  if (snapshot == nullptr) return {};
  return snapshot->Text(key).value_or(std::string());
}

// An Integer setting, or `fallback` when it or the configuration is missing.
std::int64_t IntegerSetting(std::string_view key, std::int64_t fallback) {
  const std::shared_ptr<const Snapshot> snapshot = Configuration::ProcessSnapshot();
  if (snapshot == nullptr) return fallback;
  return snapshot->Integer(key).value_or(fallback);
}

}  // namespace

int Configurations::MemcachedExpireTime() {
  const std::shared_ptr<const Snapshot> snapshot = Configuration::ProcessSnapshot();
  if (snapshot == nullptr) return 0;
  // A whole number, or a text that holds one, as written by hand ("3600").
  const std::optional<std::int64_t> number = snapshot->WholeNumber("MemcachedExpireTime");
  if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max()) return 0;
  return static_cast<int>(*number);
}

bool Configurations::IsUploadFolder(std::string_view folder) {
  if (folder.size() < 3 || folder.front() != '/' || folder.back() != '/') return false;
  bool segmentEmpty = true;
  for (std::size_t i = 1; i < folder.size(); ++i) {
    const char c = folder[i];
    if (c == '/') {
      if (segmentEmpty) return false;
      segmentEmpty = true;
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
      segmentEmpty = false;
    } else {
      return false;
    }
  }
  return true;
}

std::string Configurations::UploadFolder() {
  std::string folder = TextSetting("UploadFolder");
  if (!folder.empty() && !IsUploadFolder(folder)) {
    throw Platform::Config::ConfigError(std::string("configuration key \"") + std::string(UploadFolderKey) + "\" " +
                                        std::string(UploadFolderRule));
  }
  return folder;
}

std::string Configurations::ArticleLinkExpression() { return TextSetting("ArticleLinkExpression"); }

std::filesystem::path Configurations::StaticFolder() {
  const std::shared_ptr<const Snapshot> snapshot = Configuration::ProcessSnapshot();
  if (snapshot == nullptr) return {};
  if (auto folder = snapshot->Path("StaticFolder")) return *folder;
  const std::optional<std::filesystem::path> data = snapshot->Path("DataFolder");
  return data ? (*data / "static").lexically_normal() : std::filesystem::path();
}

std::int64_t Configurations::ChildSiteLimit() { return std::max<std::int64_t>(0, IntegerSetting("ChildSiteLimit", 1000)); }

std::uint64_t Configurations::StaticFolderMaxBytes() {
  const std::int64_t value = IntegerSetting("StaticFolderMaxBytes", std::int64_t{4} << 30);
  return value <= 0 ? 0 : static_cast<std::uint64_t>(value);
}

std::uint64_t Configurations::RewriteMaxBytes() {
  constexpr std::int64_t kDefault = std::int64_t{8} << 20;
  const std::int64_t value = IntegerSetting("RewriteMaxBytes", kDefault);
  return static_cast<std::uint64_t>(value < 1 ? kDefault : value);
}

std::filesystem::path Configurations::DataFolder() {
  const std::shared_ptr<const Snapshot> snapshot = Configuration::ProcessSnapshot();
  if (snapshot == nullptr) return {};
  const std::optional<std::filesystem::path> data = snapshot->Path("DataFolder");
  return data ? data->lexically_normal() : std::filesystem::path();
}

}  // namespace Quon::Plenthor::Web::Business
