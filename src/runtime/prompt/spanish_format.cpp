#include "runtime/prompt/spanish_format.h"

#include <algorithm>

#include <fmt/format.h>

#include "support/time.h"

namespace orva {

std::string format_local_datetime(std::int64_t unix_milliseconds) {
    static constexpr const char* weekdays[] = {"domingo", "lunes",   "martes", "miércoles",
                                               "jueves",  "viernes", "sábado"};
    static constexpr const char* months[] = {"ene", "feb", "mar", "abr", "may", "jun",
                                             "jul", "ago", "sep", "oct", "nov", "dic"};
    const auto since_epoch = static_cast<std::uint64_t>(std::max<std::int64_t>(unix_milliseconds, 0));
    const CivilTime time = local_time(from_unix_milliseconds(since_epoch));
    return fmt::format("{} {:02} {} {} · {:02}:{:02}", weekdays[time.weekday], time.day,
                       months[time.month - 1], time.year, time.hour, time.minute);
}

std::string group_digits(std::uint64_t number) {
    if (number < 1000) return std::to_string(number);
    return fmt::format("{}.{:03}", group_digits(number / 1000), number % 1000);
}

}  // namespace orva
