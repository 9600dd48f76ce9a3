/*
 * Converts between UTC date texts and whole seconds since 1970. Both directions do the calendar
 * arithmetic in 64 bits, so that years far outside the range of std::chrono still work.
 */
#include "tools/unix_time.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "support/text.h"

namespace orva {
namespace {

constexpr std::int64_t seconds_per_day = 86'400;

/// The calendar repeats itself every 400 years.
constexpr std::int64_t years_per_era = 400;
constexpr std::int64_t days_per_era = 146'097;

// For 1970-01-01 the March year is 1969 and the month 10: 718,685 + 477 + 306 + 1 - 1 - 719,468 =
// 0.
std::int64_t days_since_1970(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Years that begin in March have their leap day last.
    const std::int64_t march_year = month <= 2 ? year - 1 : year;
    const std::int64_t months_since_march = month <= 2 ? month + 9 : month - 3;
    const std::int64_t leap_days = march_year / 4 - march_year / 100 + march_year / 400;
    // The month term gives the days before a month, counted from March: 0 for March, 31 for April,
    // 61 for May.
    return 365 * march_year + leap_days + (153 * months_since_march + 2) / 5 + day - 1 - 719'468;
}

// The separators all become '-', so "2025-03-01T09:05:07.5Z" splits into seven pieces, of which
// the first six are read. A date without a time has too few and gives no value.
std::optional<std::uint64_t> parse_iso_time(std::string_view text) {
    std::string uniform(trim_end(trim_end(text, "Z"), "z"));
    std::ranges::replace_if(uniform, [](char byte) { return contains(".:T", byte); }, '-');
    const auto pieces = split(uniform, '-');

    std::array<std::int64_t, 6> fields{};
    if (pieces.size() < fields.size()) return std::nullopt;
    for (std::size_t index = 0; index < fields.size(); ++index) {
        // With 32 bits to a field, the sum below cannot overflow.
        const auto field = parse_integer<std::uint32_t>(pieces[index]);
        if (!field) return std::nullopt;
        fields[index] = *field;
    }
    const auto [year, month, day, hour, minute, second] = fields;
    // The clamp comes before the conversion to unsigned, which would turn a negative time into a
    // huge one.
    return std::max<std::int64_t>(
        days_since_1970(year, month, day) * seconds_per_day + hour * 3600 + minute * 60 + second, 0);
}

}  // namespace

std::optional<std::uint64_t> parse_mtime_after(const Json& value) {
    // A text is read only as a date, so a number of seconds in quotes gives no value.
    const auto text = as_string(value);
    return text ? parse_iso_time(*text) : as_u64(value);
}

std::string format_unix_time(std::uint64_t seconds) {
    const auto days = static_cast<std::int64_t>(seconds / seconds_per_day);
    // Only the days within one 400-year era go through std::chrono, which keeps its year between
    // 1970 and 2369; whole eras are added back below. Day 146,097 becomes 1970-01-01 plus one era,
    // so 2370-01-01.
    const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(days % days_per_era))};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z",
                       int(date.year()) + days / days_per_era * years_per_era, unsigned(date.month()),
                       unsigned(date.day()), seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
}

}  // namespace orva
