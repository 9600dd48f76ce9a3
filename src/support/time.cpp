/*
 * Converts between clock instants, counts since 1970 and calendar fields, and writes those fields
 * out by a pattern. Counts are clamped at both ends of their range instead of wrapping. utc_time
 * and local_time share civil_time and differ only in the offset they pass. format_time splits the
 * pattern and asks format_field for each name; it reads nothing but the CivilTime, so the time
 * zone is settled before formatting begins.
 */
#include "support/time.h"

#include <algorithm>
#include <optional>

#include <fmt/chrono.h>

namespace orva {
namespace {

namespace chrono = std::chrono;

constexpr std::string_view weekday_names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};
constexpr std::string_view month_names[] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};

template <class Unit>
std::uint64_t count_since_epoch(SystemTime time) {
    // Without the lower bound, an instant 5 seconds before 1970 would give -5, which the cast
    // would turn into a huge count.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(time.time_since_epoch() / Unit(1), 0));
}

template <class Unit>
SystemTime time_after_epoch(std::uint64_t count) {
    // The test must come before the conversion, because turning the count into the clock's finer
    // ticks could overflow. With nanosecond ticks in 64 bits, the largest count of seconds is
    // 9,223,372,036.
    if (count > count_since_epoch<Unit>(SystemTime::max())) return SystemTime::max();
    return SystemTime(Unit(count));
}

chrono::seconds local_offset(SystemTime time) {
    const auto instant = chrono::floor<chrono::seconds>(time);
    const std::tm local = fmt::localtime(chrono::system_clock::to_time_t(instant));
    // tm_year counts from 1900 and tm_mon from 0.
    const chrono::sys_days date = chrono::year(local.tm_year + 1900) / (local.tm_mon + 1) / local.tm_mday;
    // The local reading is taken as if it were UTC, and its distance from the real instant is the
    // offset: a clock showing 13:00 at 12:00 UTC gives 3600 seconds.
    return date + chrono::hours(local.tm_hour) + chrono::minutes(local.tm_min) +
           chrono::seconds(local.tm_sec) - instant;
}

CivilTime civil_time(SystemTime time, chrono::seconds offset) {
    // Rounding down, not towards zero, keeps the nanoseconds from 0 to 999,999,999 before 1970
    // too: a quarter second before the epoch is second -1 plus 750,000,000 ns.
    const auto second = chrono::floor<chrono::seconds>(time);
    // The offset is added before the day is cut off, so the date and weekday are local: 23:30 UTC
    // at +1 hour is 00:30 on the next day.
    const auto day = chrono::floor<chrono::days>(second + offset);
    const chrono::year_month_day date(day);
    const chrono::hh_mm_ss clock(second + offset - day);
    return {
        .year = static_cast<int>(date.year()),
        .month = static_cast<int>(static_cast<unsigned>(date.month())),
        .day = static_cast<int>(static_cast<unsigned>(date.day())),
        .hour = static_cast<int>(clock.hours().count()),
        .minute = static_cast<int>(clock.minutes().count()),
        .second = static_cast<int>(clock.seconds().count()),
        .nanosecond = static_cast<int>(chrono::nanoseconds(time - second).count()),
        .weekday = static_cast<int>(chrono::weekday(day).c_encoding()),
        .utc_offset = offset,
    };
}

std::string format_offset(chrono::seconds offset, std::string_view separator) {
    // The sign is written separately, so the division works on the absolute value: -19,800 seconds
    // is 330 minutes and gives "-05:30". Odd seconds of an offset are dropped.
    const auto minutes = chrono::abs(offset) / chrono::minutes(1);
    return fmt::format("{}{:02}{}{:02}", offset.count() < 0 ? '-' : '+', minutes / 60, separator,
                       minutes % 60);
}

/// `name` is what follows the "%".
std::optional<std::string> format_field(const CivilTime& time, std::string_view name) {
    if (name == "Y") return fmt::format("{:04}", time.year);
    if (name == "m") return fmt::format("{:02}", time.month);
    if (name == "d") return fmt::format("{:02}", time.day);
    if (name == "H") return fmt::format("{:02}", time.hour);
    if (name == "M") return fmt::format("{:02}", time.minute);
    if (name == "S") return fmt::format("{:02}", time.second);
    // The weekday and the month serve as array indexes, so a CivilTime filled in by hand must keep
    // to the ranges given in its declaration.
    if (name == "A") return std::string(weekday_names[time.weekday]);
    if (name == "a") return std::string(weekday_names[time.weekday], 0, 3);
    if (name == "B") return std::string(month_names[time.month - 1]);
    if (name == "b") return std::string(month_names[time.month - 1], 0, 3);
    if (name == "z") return format_offset(time.utc_offset, "");
    if (name == ":z") return format_offset(time.utc_offset, ":");
    // The division cuts off and does not round, so 999,999,999 ns gives ".999" and never has to
    // carry into the second.
    if (name == ".3f") return fmt::format(".{:03}", time.nanosecond / 1'000'000);
    if (name == ".6f") return fmt::format(".{:06}", time.nanosecond / 1'000);
    if (name == ".9f") return fmt::format(".{:09}", time.nanosecond);
    if (name == "%") return "%";
    return std::nullopt;
}

}  // namespace

std::uint64_t unix_seconds(SystemTime time) {
    return count_since_epoch<chrono::seconds>(time);
}

std::uint64_t unix_milliseconds(SystemTime time) {
    return count_since_epoch<chrono::milliseconds>(time);
}

std::uint64_t unix_nanoseconds(SystemTime time) {
    return count_since_epoch<chrono::nanoseconds>(time);
}

SystemTime from_unix_seconds(std::uint64_t seconds) {
    return time_after_epoch<chrono::seconds>(seconds);
}

SystemTime from_unix_milliseconds(std::uint64_t milliseconds) {
    return time_after_epoch<chrono::milliseconds>(milliseconds);
}

CivilTime utc_time(SystemTime time) {
    return civil_time(time, {});
}

CivilTime local_time(SystemTime time) {
    // The offset is looked up for this very instant, since daylight saving makes it vary over the
    // year.
    return civil_time(time, local_offset(time));
}

std::string format_time(const CivilTime& time, std::string_view pattern) {
    std::string text;
    while (!pattern.empty()) {
        // The character after the "%" tells the length of the name: 3 for ".3f", 2 for ":z",
        // otherwise 1.
        const std::size_t name_size = pattern.starts_with("%.") ? 3 : pattern.starts_with("%:") ? 2 : 1;
        // A "%" at the very end leaves an empty name, which matches no field, so the "%" is
        // copied.
        const auto field =
            pattern[0] == '%' ? format_field(time, pattern.substr(1, name_size)) : std::nullopt;
        // For an unknown name only the "%" is copied here; the characters after it follow in later
        // rounds, so "%q" comes out as "%q".
        text += field ? std::string_view(*field) : pattern.substr(0, 1);
        pattern.remove_prefix(field ? 1 + name_size : 1);
    }
    return text;
}

}  // namespace orva
