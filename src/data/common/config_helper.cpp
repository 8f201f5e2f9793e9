#include "quon/data/common/config_helper.hpp"

#include "quon/data/common/data_cache.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/platform/text/text_util.hpp"

#include <charconv>
#include <cmath>

namespace Quon::Plenthor::DataAccess::Common {
namespace {

using Platform::Text::TextUtil;

std::optional<std::string> ReadSetting(std::string_view key) {
  const auto configuration = Platform::Config::Configuration::Process();
  if (configuration == nullptr) return std::nullopt;
  const nlohmann::json* value = configuration->Current()->Json(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (value->is_string()) return value->get<std::string>();
  if (value->is_boolean()) return value->get<bool>() ? "True" : "False";
  return value->dump();
}

template <class Number>
Number Parse(std::string_view key) {
  const std::optional<std::string> value = ConfigHelper::GetConfigString(key);
  if (!value) return 0;
  std::string_view text = TextUtil::Trim(*value);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  Number number{};
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size()) return 0;
  if constexpr (std::is_floating_point_v<Number>) {
    if (!std::isfinite(number)) return 0;  // "inf" and "nan" are no amounts
  }
  return number;
}

}  // namespace

std::optional<std::string> ConfigHelper::GetConfigString(std::string_view key) {
  std::string cacheKey = std::string(CachePrefix) + std::string(key);
  try {
    if (const auto cached = DataCache::GetCache<std::string>(cacheKey)) return *cached;
  } catch (...) {
  }
  std::optional<std::string> value;
  try {
    value = ReadSetting(key);
  } catch (...) {
    return std::nullopt;
  }
  if (!value) return std::nullopt;
  try {
    DataCache::SetCache(std::move(cacheKey), std::make_shared<const std::string>(*value),
                        DataCache::Now() + std::chrono::minutes(CacheMinutes), std::chrono::milliseconds(0));
  } catch (...) {
  }
  return value;
}

bool ConfigHelper::GetConfigBool(std::string_view key) {
  const std::optional<std::string> value = GetConfigString(key);
  return value && TextUtil::EqualsIgnoreCase(TextUtil::Trim(*value), "true");
}

double ConfigHelper::GetConfigDecimal(std::string_view key) { return Parse<double>(key); }

int ConfigHelper::GetConfigInt(std::string_view key) { return Parse<int>(key); }

}  // namespace Quon::Plenthor::DataAccess::Common
