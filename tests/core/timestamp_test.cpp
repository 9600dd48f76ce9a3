#include "core/timestamp.h"

#include <gmock/gmock.h>

namespace orva {
namespace {

using std::chrono::milliseconds;

std::string normalized(std::string_view text) {
    const auto time = parse_iso8601_timestamp(text);
    return time ? format_utc_timestamp(*time) : fmt::format("{}", time.error());
}

TEST(Timestamp, IsWrittenInUtcWithMilliseconds) {
    EXPECT_EQ(format_utc_timestamp(Timestamp(milliseconds(-1))), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(format_utc_timestamp(Timestamp(milliseconds(1709251199999))), "2024-02-29T23:59:59.999Z");
    EXPECT_EQ(format_utc_timestamp(Timestamp(milliseconds(1709251200000))), "2024-03-01T00:00:00.000Z");
}

TEST(Timestamp, IsReadLeniently) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"9999-12-31T23:59:59.999Z", "9999-12-31T23:59:59.999Z"},
        {"2024-03-05T14:07:09.042ZZ", "2024-03-05T14:07:09.042Z"},
        {"2024-03-05T14", "2024-03-05T14:00:00.000Z"},
        {"2024-03-05T", "2024-03-05T00:00:00.000Z"},
        {"2024-03-05T14:07:09.5", "2024-03-05T14:07:09.500Z"},
        {"2024-03-05T14:07:09.1239999999999999999999999", "2024-03-05T14:07:09.123Z"},
        {"2024-03-05T14:07:09+02:00", "2024-03-05T12:07:09.000Z"},
        {"2024-03-05T23:07:09.25-03:30", "2024-03-06T02:37:09.250Z"},
        {"2024-xx-03-05T1:x:2:3:4:5", "2024-03-05T01:02:03.004Z"},
        {"2023-13-01T00:00:00", "2024-01-01T00:00:00.000Z"},
        {"2100-02-29T00:00:00", "2100-03-01T00:00:00.000Z"},
        {"2024-00-10T25:00:00", "2024-01-11T01:00:00.000Z"},
        {"1950-06-01T00:00:00", "1970-06-01T00:00:00.000Z"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(normalized(text), expected) << text;
}

TEST(Timestamp, TextsThatNameNoInstantAreRefused) {
    EXPECT_EQ(normalized("2024-03-05 14:07:09Z"),
              "[PARSE_ERROR] Invalid ISO 8601 timestamp: 2024-03-05 14:07:09");
    for (const std::string date : {"2024-03", "10000-01-01", "9000000000000000000-01-01", "2024-14-01",
                                   "1970-01-00", "2024-01-9000000000000000000", "9999-13-01"}) {
        EXPECT_EQ(normalized(date + "T10:00:00"), "[PARSE_ERROR] Invalid date part: " + date);
    }
    EXPECT_FALSE(parse_iso8601_timestamp("2024-01-01T18446744073709551615"));
}

}  // namespace
}  // namespace orva
