/*
 * Splits the time into the whole seconds and nanoseconds that utimensat takes, and leaves the
 * access time as it was.
 */
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

#include "tests/support/file_times.h"

namespace orva::test {

void set_modified_time(const Path& path, std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto since_epoch = duration_cast<nanoseconds>(time.time_since_epoch());
    // Rounding down keeps tv_nsec from going negative before 1970: -0.25 s becomes -1 s and
    // 750,000,000 ns.
    const auto whole = floor<seconds>(since_epoch);
    const timespec times[] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT},
                              {.tv_sec = whole.count(), .tv_nsec = (since_epoch - whole).count()}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        throw std::system_error(errno, std::generic_category(), "utimensat " + path.string());
    }
}

}  // namespace orva::test
