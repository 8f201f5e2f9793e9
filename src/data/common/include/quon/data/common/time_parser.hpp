#pragma once

#include <chrono>
#include <string>

namespace Quon::Plenthor::DataAccess::Common {

// Small time computations. Thread-safe.
class TimeParser {
 public:
  // Seconds as whole minutes, rounded up (61 gives 2, 0 gives 0).
  static int SecondToMinute(int Second);
  // The number of days of `month` (1 to 12) of `year` in the Gregorian
  // calendar. Throws std::invalid_argument for another month.
  static int GetMonthLastDate(int year, int month);
  // How long before DateTime2 DateTime1 lies: "N天前" (days) when at least a
  // day, else "N小时前" (hours) when at least an hour, else "N分钟前"
  // (minutes, 0 for less than a minute or a later DateTime1).
  static std::string DateDiff(std::chrono::sys_seconds DateTime1, std::chrono::sys_seconds DateTime2);
};

}  // namespace Quon::Plenthor::DataAccess::Common
