#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Quon::Plenthor::DataAccess::Model {

// A local date and time in whole seconds, years 1 to 9999, with no time
// zone. A default-constructed value is the empty date 0001-01-01 00:00:00.
// The one text form is "YYYY-MM-DD HH:MM:SS". Plain value; not synchronised.
class DateTime {
 public:
  constexpr DateTime() = default;
  // Throws std::invalid_argument for a date or time that does not exist.
  DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

  // The local date and time now, cut to whole seconds.
  static DateTime Now();

  // Reads "YYYY-MM-DD HH:MM:SS" ("T" also accepted between date and time),
  // optionally followed by "." and digits: that fraction of a second is
  // dropped, never rounded. Nothing for any other text or an impossible date.
  static std::optional<DateTime> TryParse(std::string_view text);

  // "YYYY-MM-DD HH:MM:SS".
  std::string ToString() const;

  int Year() const;
  int Month() const;
  int Day() const;
  int Hour() const;
  int Minute() const;
  int Second() const;

  // True for the empty date 0001-01-01 00:00:00.
  bool IsEmpty() const { return *this == DateTime(); }

  // This time moved by `seconds` (negative: back). Throws std::out_of_range
  // when the result falls outside years 1 to 9999.
  DateTime AddSeconds(std::int64_t seconds) const;

  friend auto operator<=>(const DateTime&, const DateTime&) = default;

 private:
  // Seconds since 0001-01-01 00:00:00 of the proleptic Gregorian calendar.
  std::int64_t seconds_ = 0;
};

}  // namespace Quon::Plenthor::DataAccess::Model
