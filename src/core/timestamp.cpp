#include "core/timestamp.h"

#include <algorithm>
#include <array>

#include "support/text.h"
#include "support/time.h"

namespace orva {
namespace {

using namespace std::chrono;

constexpr int first_year = 1970;
constexpr int last_year = 9999;
constexpr Timestamp end_of_time = sys_days(year(last_year + 1) / January / 1);

/// Larger numbers give no instant in range; refusing them first keeps the sums from overflowing.
constexpr std::uint64_t largest_number = std::uint64_t{1} << 38;

bool is_digits(std::string_view text) {
    return !text.empty() && trim_start(text, "0123456789").empty();
}

std::optional<sys_days> read_date(std::string_view text) {
    std::vector<std::int64_t> numbers;
    for (const std::string_view piece : split(text, '-')) {
        if (const auto number = parse_integer<std::int64_t>(piece)) numbers.push_back(*number);
    }
    if (numbers.size() < 3 || numbers[0] > last_year || numbers[1] > 13 || !std::in_range<int>(numbers[2])) {
        return std::nullopt;
    }
    const year written(static_cast<int>(numbers[0]));
    const year_month month_start = written / January + months(std::max<std::int64_t>(numbers[1], 1) - 1);
    const days into_year = sys_days(month_start / 1) - sys_days(written / January / 1) + days(numbers[2] - 1);
    return sys_days(std::max(written, year(first_year)) / January / 1) + into_year;
}

/// Takes a closing "+hh:mm" or "-hh:mm" off `text`.
minutes take_utc_offset(std::string_view& text) {
    const std::string_view tail = last_bytes(text, 6);
    if (tail.size() != 6 || !contains("+-", tail[0]) || tail[3] != ':') return {};
    const std::string_view hour = tail.substr(1, 2);
    const std::string_view minute = tail.substr(4);
    if (!is_digits(hour) || !is_digits(minute)) return {};

    text.remove_suffix(tail.size());
    const minutes offset = hours(*parse_integer<int>(hour)) + minutes(*parse_integer<int>(minute));
    return tail[0] == '+' ? offset : -offset;
}

std::optional<milliseconds> read_time_of_day(std::string_view text) {
    constexpr std::array<milliseconds, 4> units{1h, 1min, 1s, 1ms};
    milliseconds time = -take_utc_offset(text);
    auto unit = units.begin();
    for (const std::string_view field : split(text, ':')) {
        for (bool after_point = false; const std::string_view piece : split(field, '.')) {
            const bool is_fraction = std::exchange(after_point, true) && *unit == 1ms && is_digits(piece);
            const auto number = is_fraction ? parse_integer<std::uint64_t>(fmt::format("{:0<3.3}", piece))
                                            : parse_integer<std::uint64_t>(piece);
            if (!number) continue;
            if (*number > largest_number) return std::nullopt;
            time += static_cast<std::int64_t>(*number) * *unit;
            if (++unit == units.end()) return time;
        }
    }
    return time;
}

}  // namespace

Timestamp current_timestamp() {
    return floor<milliseconds>(system_now());
}

// Not through `utc_time`: the system clock's own range ends in 2262, and a stored time may lie beyond.
std::string format_utc_timestamp(Timestamp time) {
    time = std::max(time, Timestamp{});
    const sys_days day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss clock(time - day);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", int(date.year()), unsigned(date.month()),
                       unsigned(date.day()), clock.hours().count(), clock.minutes().count(),
                       clock.seconds().count(), clock.subseconds().count());
}

CoreResult<Timestamp> parse_iso8601_timestamp(std::string_view text) {
    text = trim_end(text, "Z");
    const auto parts = split_once(text, "T");
    if (!parts) return fail(CoreError{"PARSE_ERROR", fmt::format("Invalid ISO 8601 timestamp: {}", text)});

    const auto date = read_date(parts->first);
    const auto time_of_day = read_time_of_day(parts->second);
    if (date && time_of_day) {
        const Timestamp time = *date + *time_of_day;
        if (time >= Timestamp{} && time < end_of_time) return time;
    }
    return fail(CoreError{"PARSE_ERROR", fmt::format("Invalid date part: {}", parts->first)});
}

}  // namespace orva
