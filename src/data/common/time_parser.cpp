#include "quon/data/common/time_parser.hpp"

#include <stdexcept>

namespace Quon::Plenthor::DataAccess::Common {

int TimeParser::SecondToMinute(int Second) {
  const int minutes = Second / 60;
  return Second % 60 > 0 ? minutes + 1 : minutes;
}

int TimeParser::GetMonthLastDate(int year, int month) {
  if (month < 1 || month > 12) throw std::invalid_argument("month " + std::to_string(month) + " is not 1 to 12");
  const std::chrono::year_month_day_last last{std::chrono::year(year) / std::chrono::month(month) / std::chrono::last};
  return static_cast<int>(static_cast<unsigned>(last.day()));
}

std::string TimeParser::DateDiff(std::chrono::sys_seconds DateTime1, std::chrono::sys_seconds DateTime2) {
  const std::chrono::seconds span = DateTime2 - DateTime1;
  if (span >= std::chrono::days(1)) return std::to_string(std::chrono::floor<std::chrono::days>(span).count()) + "天前";
  if (span >= std::chrono::hours(1)) return std::to_string(std::chrono::floor<std::chrono::hours>(span).count()) + "小时前";
  const auto minutes = span > std::chrono::seconds(0) ? std::chrono::floor<std::chrono::minutes>(span).count() : 0;
  return std::to_string(minutes) + "分钟前";
}

}  // namespace Quon::Plenthor::DataAccess::Common
