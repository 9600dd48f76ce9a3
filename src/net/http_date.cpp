/*
 * Writes a time in the fixed 29-character GMT form and reads that form back by column, so both
 * functions depend on each field keeping its place.
 */
#include "net/http_date.h"

#include <algorithm>
#include <array>

#include "support/text.h"

namespace orva {

std::string format_http_date(SystemTime time) {
    return format_time(utc_time(time), "%a, %d %b %Y %H:%M:%S GMT");
}

std::optional<std::chrono::sys_seconds> parse_http_date(std::string_view text) {
    using namespace std::chrono;
    constexpr std::string_view example = "Sun, 06 Nov 1994 08:49:37 GMT";
    constexpr std::array<std::string_view, 12> month_names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (text.size() != example.size() || !text.ends_with(" GMT")) return std::nullopt;

    // Columns count from zero in `example`: the day is at 5, the year at 12, the hour at 17. The
    // size check above keeps each `substr` within the text.
    const auto number_at = [text](std::size_t at, std::size_t digits) {
        return parse_integer<std::uint16_t>(text.substr(at, digits));
    };
    const auto day_number = number_at(5, 2), year_number = number_at(12, 4);
    const auto hour = number_at(17, 2), minute = number_at(20, 2), second = number_at(23, 2);
    if (!day_number || !year_number || !hour || !minute || !second) return std::nullopt;

    // "Nov" gives index 10 and so month 11. An unknown name gives index 12 and so month 13, which
    // `date.ok()` refuses, as it does 31 February.
    const auto month_index = std::ranges::find(month_names, text.substr(8, 3)) - month_names.begin();
    const auto date = year(*year_number) / month(static_cast<unsigned>(month_index) + 1) / day(*day_number);
    if (!date.ok()) return std::nullopt;
    return sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second);
}

}  // namespace orva
