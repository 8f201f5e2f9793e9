#include "quon/data/common/config_helper.hpp"

#include "quon/platform/config/configuration.hpp"
#include "quon/platform/text/text_util.hpp"

#include <charconv>
#include <cmath>

namespace Quon::Plenthor::DataAccess::Common {
namespace {

using Platform::Text::TextUtil;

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
  const auto snapshot = Platform::Config::Configuration::ProcessSnapshot();
  if (snapshot == nullptr) return std::nullopt;
  try {
    return snapshot->TextForm(key);
  } catch (const Platform::Config::ConfigError&) {
    return std::nullopt;  // not a known key
  }
}

bool ConfigHelper::GetConfigBool(std::string_view key) {
  const std::optional<std::string> value = GetConfigString(key);
  return value && TextUtil::EqualsIgnoreCase(TextUtil::Trim(*value), "true");
}

double ConfigHelper::GetConfigDecimal(std::string_view key) { return Parse<double>(key); }

int ConfigHelper::GetConfigInt(std::string_view key) { return Parse<int>(key); }

}  // namespace Quon::Plenthor::DataAccess::Common
