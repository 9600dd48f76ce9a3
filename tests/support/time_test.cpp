/*
 * Checks calendar formatting and the limits of conversion to and from Unix time.
 */
#include "support/time.h"

#include <gmock/gmock.h>

namespace orva {
namespace {

TEST(Time, FormatsCalendarTime) {
    CivilTime time = utc_time(from_unix_milliseconds(1'709'251'199'007));
    EXPECT_EQ(format_time(time, "%Y-%m-%dT%H:%M:%S%.3fZ"), "2024-02-29T23:59:59.007Z");
    // Changes just the printed offset; 210 minutes are 3:30.
    time.utc_offset = -std::chrono::minutes(210);
    // An unknown %q and a final lone % are printed as they stand.
    EXPECT_EQ(format_time(time, "%a %A %b %B %z %:z %%Y %q %.6f %"),
              "Thu Thursday Feb February -0330 -03:30 %Y %q .007000 %");
}

TEST(Time, StaysWithinTheRangeOfTheClock) {
    EXPECT_EQ(unix_seconds(SystemTime() - std::chrono::hours(1)), 0);
    EXPECT_EQ(from_unix_seconds(UINT64_MAX), SystemTime::max());
}

}  // namespace
}  // namespace orva
