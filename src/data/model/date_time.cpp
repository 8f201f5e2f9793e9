#include "quon/data/model/date_time.hpp"

#include <chrono>
#include <ctime>
#include <stdexcept>

namespace Quon::Plenthor::DataAccess::Model {
namespace {

using Days = std::chrono::sys_days;

constexpr std::int64_t kSecondsPerDay = 86400;

// Days from 0001-01-01 to 1970-01-01.
const std::int64_t kEpochOffsetDays =
    -Days(std::chrono::year(1) / std::chrono::January / 1).time_since_epoch().count();

// The last second of 9999-12-31, counted from 0001-01-01.
const std::int64_t kMaxSeconds =
    (Days(std::chrono::year(9999) / std::chrono::December / 31).time_since_epoch().count() + kEpochOffsetDays) *
        kSecondsPerDay +
    kSecondsPerDay - 1;

std::chrono::year_month_day DateOf(std::int64_t seconds) {
  const std::int64_t days = seconds / kSecondsPerDay - kEpochOffsetDays;
  return std::chrono::year_month_day(Days(std::chrono::days(days)));
}

bool ReadDigits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second) {
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || !date.ok() || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59) {
    throw std::invalid_argument("no such date and time");
  }
  const std::int64_t days = Days(date).time_since_epoch().count() + kEpochOffsetDays;
  seconds_ = days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

DateTime DateTime::Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return DateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec > 59 ? 59 : local.tm_sec);
}

std::optional<DateTime> DateTime::TryParse(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (text.size() < 19 || !ReadDigits(text, 0, 4, year) || text[4] != '-' || !ReadDigits(text, 5, 2, month) ||
      text[7] != '-' || !ReadDigits(text, 8, 2, day) || (text[10] != ' ' && text[10] != 'T') ||
      !ReadDigits(text, 11, 2, hour) || text[13] != ':' || !ReadDigits(text, 14, 2, minute) || text[16] != ':' ||
      !ReadDigits(text, 17, 2, second)) {
    return std::nullopt;
  }
  if (text.size() > 19) {
    int digit = 0;
    if (text[19] != '.' || text.size() == 20) return std::nullopt;
    for (std::size_t i = 20; i < text.size(); ++i) {
      if (!ReadDigits(text, i, 1, digit)) return std::nullopt;
    }
  }
  try {
    return DateTime(year, month, day, hour, minute, second);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

std::string DateTime::ToString() const {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", Year(), Month(), Day(), Hour(), Minute(),
                Second());
  return buffer;
}

int DateTime::Year() const { return static_cast<int>(DateOf(seconds_).year()); }
int DateTime::Month() const { return static_cast<int>(static_cast<unsigned>(DateOf(seconds_).month())); }
int DateTime::Day() const { return static_cast<int>(static_cast<unsigned>(DateOf(seconds_).day())); }
int DateTime::Hour() const { return static_cast<int>(seconds_ % kSecondsPerDay / 3600); }
int DateTime::Minute() const { return static_cast<int>(seconds_ % 3600 / 60); }
int DateTime::Second() const { return static_cast<int>(seconds_ % 60); }

DateTime DateTime::AddSeconds(std::int64_t seconds) const {
  if ((seconds > 0 && seconds > kMaxSeconds - seconds_) || (seconds < 0 && seconds < -seconds_)) {
    throw std::out_of_range("date and time outside years 1 to 9999");
  }
  DateTime moved;
  moved.seconds_ = seconds_ + seconds;
  return moved;
}

}  // namespace Quon::Plenthor::DataAccess::Model
