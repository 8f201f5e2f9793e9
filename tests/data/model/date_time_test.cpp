#include "quon/data/model/date_time.hpp"

#include <gtest/gtest.h>

#include <ctime>

namespace Quon::Plenthor::DataAccess::Model {
namespace {

TEST(DateTimeTest, EmptyDateIsTheStartOfYearOne) {
  EXPECT_EQ(DateTime().ToString(), "0001-01-01 00:00:00");
  EXPECT_TRUE(DateTime().IsEmpty());
  EXPECT_FALSE(DateTime(2000, 1, 1).IsEmpty());
}

TEST(DateTimeTest, ParsesTheCanonicalTextAndDropsFractions) {
  struct {
    std::string_view text;
    std::optional<std::string> parsed;
  } const cases[] = {
      {"2024-05-06 07:08:09", "2024-05-06 07:08:09"},
      {"2024-05-06T07:08:09", "2024-05-06 07:08:09"},
      {"2024-05-06 07:08:09.567", "2024-05-06 07:08:09"},  // dropped, not rounded to :10
      {"2024-05-06 07:08:59.999999", "2024-05-06 07:08:59"},
      {"0001-01-01 00:00:00", "0001-01-01 00:00:00"},
      {"9999-12-31 23:59:59", "9999-12-31 23:59:59"},
      {"2024-02-29 00:00:00", "2024-02-29 00:00:00"},
      {"2023-02-29 00:00:00", std::nullopt},
      {"2024-13-01 00:00:00", std::nullopt},
      {"2024-05-06 24:00:00", std::nullopt},
      {"2024-05-06 07:08:09.", std::nullopt},
      {"2024-05-06 07:08:09Z", std::nullopt},
      {"2024-05-06", std::nullopt},
      {"0000-01-01 00:00:00", std::nullopt},
      {"5/6/2024 7:08:09 AM", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = DateTime::TryParse(c.text);
    EXPECT_EQ(parsed ? std::optional(parsed->ToString()) : std::nullopt, c.parsed) << c.text;
  }
}

TEST(DateTimeTest, FieldsOrderAndArithmetic) {
  const DateTime t(2024, 12, 31, 23, 59, 58);
  EXPECT_EQ(t.Year(), 2024);
  EXPECT_EQ(t.Month(), 12);
  EXPECT_EQ(t.Day(), 31);
  EXPECT_EQ(t.Hour(), 23);
  EXPECT_EQ(t.Minute(), 59);
  EXPECT_EQ(t.Second(), 58);
  EXPECT_EQ(t.AddSeconds(2).ToString(), "2025-01-01 00:00:00");
  EXPECT_EQ(t.AddSeconds(-86400 * 366).ToString(), "2023-12-31 23:59:58");
  EXPECT_LT(t, t.AddSeconds(1));
  EXPECT_THROW(DateTime().AddSeconds(-1), std::out_of_range);
  EXPECT_THROW(DateTime(9999, 12, 31, 23, 59, 59).AddSeconds(1), std::out_of_range);
  EXPECT_THROW(DateTime(2023, 2, 29), std::invalid_argument);
}

TEST(DateTimeTest, NowIsLocalTimeInWholeSeconds) {
  const std::time_t before = std::time(nullptr);
  const DateTime now = DateTime::Now();
  std::tm local{};
  localtime_r(&before, &local);
  const DateTime expected(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec);
  EXPECT_LE(expected, now);
  EXPECT_LE(now, expected.AddSeconds(2));
  EXPECT_EQ(DateTime::TryParse(now.ToString()), now);
}

}  // namespace
}  // namespace Quon::Plenthor::DataAccess::Model
