#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace Quon::Plenthor::Web::Business::Internal {

// `time` in the server's local time zone as "YYYY-MM-DD HH:MM:SS"; a time
// before the year 1 or one the C library cannot convert gives
// "0001-01-01 00:00:00", the earliest time the answers name.
inline std::string LocalTimeText(std::chrono::system_clock::time_point time) {
  static constexpr const char* kEarliest = "0001-01-01 00:00:00";
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr || local.tm_year + 1900 < 1) return kEarliest;
  char text[64];
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) return kEarliest;
  return text;
}

}  // namespace Quon::Plenthor::Web::Business::Internal
