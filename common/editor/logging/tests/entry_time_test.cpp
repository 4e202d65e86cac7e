#include "logging/src/entry_time.h"

#include <gtest/gtest.h>

#include "absl/time/civil_time.h"

namespace logging {
namespace {

TEST(EntryTimeTest, MonthDayAndMilliseconds) {
  absl::TimeZone local = absl::LocalTimeZone();
  absl::Time t = absl::FromCivil(absl::CivilSecond(2025, 12, 16, 5, 30, 12), local) + absl::Milliseconds(345);
  EXPECT_EQ(formatEntryTime(t), "12-16 05:30:12.345");
  EXPECT_EQ(formatEntryTime(absl::FromCivil(absl::CivilSecond(2024, 1, 2, 3, 4, 5), local)),
            "01-02 03:04:05.000");
  EXPECT_EQ(formatEntryTime(absl::InfinitePast()), "infinite-past");
  EXPECT_EQ(formatEntryTime(absl::InfiniteFuture()), "infinite-future");
}

}  // namespace
}  // namespace logging
