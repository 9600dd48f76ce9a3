#pragma once

// The wall clock, calendar time and elapsed time. Everything here may be called from any thread.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace orva {

using SystemTime = std::chrono::system_clock::time_point;

inline SystemTime system_now() {
    return std::chrono::system_clock::now();
}

/// Time since 1970-01-01 UTC; 0 for earlier instants.
std::uint64_t unix_seconds(SystemTime time = system_now());
std::uint64_t unix_milliseconds(SystemTime time = system_now());
std::uint64_t unix_nanoseconds(SystemTime time = system_now());

/// Counts beyond the clock's range give its last instant.
SystemTime from_unix_seconds(std::uint64_t seconds);
SystemTime from_unix_milliseconds(std::uint64_t milliseconds);

/// An instant as a calendar and a clock on the wall show it.
struct CivilTime {
    int year = 1970;
    int month = 1;  ///< 1 to 12.
    int day = 1;    ///< 1 to 31.
    int hour = 0;
    int minute = 0;
    int second = 0;
    int nanosecond = 0;
    int weekday = 4;                     ///< 0 is Sunday.
    std::chrono::seconds utc_offset{0};  ///< Positive east of Greenwich.
};

CivilTime utc_time(SystemTime time = system_now());
CivilTime local_time(SystemTime time = system_now());

/// Fills in `pattern`, in English whatever the locale: `%Y %m %d %H %M %S`, `%a %A` (weekday), `%b %B`
/// (month), `%z` (+0100), `%:z` (+01:00), `%.3f %.6f %.9f` (a point and so many digits of the second) and
/// `%%`. Anything else is copied.
std::string format_time(const CivilTime& time, std::string_view pattern);

/// Measures from its construction, on a clock that is never set back.
class Stopwatch {
public:
    std::chrono::steady_clock::duration elapsed() const { return std::chrono::steady_clock::now() - start_; }
    double elapsed_seconds() const { return std::chrono::duration<double>(elapsed()).count(); }
    std::uint64_t elapsed_milliseconds() const {
        return static_cast<std::uint64_t>(elapsed() / std::chrono::milliseconds(1));
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace orva
