/*
 * Checks local time against a zone set through "TZ", once in winter and once in summer.
 */
#include <cstdlib>
#include <ctime>

#include <gmock/gmock.h>

#include "support/scope_exit.h"
#include "support/time.h"

namespace orva {
namespace {

TEST(Time, LocalTimeFollowsTheZoneAndItsSummerTime) {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    const ScopeExit restore([] {
        unsetenv("TZ");
        tzset();
    });
    // This second is 23:59:59 UTC on 29 February 2024; one hour ahead it is already 1 March.
    EXPECT_EQ(format_time(local_time(from_unix_seconds(1'709'251'199)), "%a %m-%d %H:%M %z"),
              "Fri 03-01 00:59 +0100");
    EXPECT_EQ(format_time(local_time(from_unix_seconds(1'719'792'000)), "%a %m-%d %H:%M %z"),
              "Mon 07-01 02:00 +0200");
}

}  // namespace
}  // namespace orva
