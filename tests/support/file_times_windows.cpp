/*
 * Converts the time to a FILETIME and writes it through a handle opened for attributes only.
 */
#include <system_error>

#include <windows.h>

#include "tests/support/file_times.h"

namespace orva::test {

void set_modified_time(const Path& path, std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    using Ticks = duration<std::int64_t, std::ratio<1, 10'000'000>>;
    // A FILETIME counts ticks of 100 ns from 1601. Seen from 1970 this is negative, so subtracting
    // it below adds the years between.
    constexpr Ticks epoch = sys_days(1601y / January / 1).time_since_epoch();
    const auto ticks =
        static_cast<std::uint64_t>((duration_cast<Ticks>(time.time_since_epoch()) - epoch).count());
    const FILETIME written{.dwLowDateTime = static_cast<DWORD>(ticks),
                           .dwHighDateTime = static_cast<DWORD>(ticks >> 32)};

    // Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened.
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool done = file != INVALID_HANDLE_VALUE && SetFileTime(file, nullptr, nullptr, &written);
    // Read before CloseHandle, which may replace the thread's last error.
    const DWORD fault = GetLastError();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!done) throw std::system_error(static_cast<int>(fault), std::system_category(), "SetFileTime");
}

}  // namespace orva::test
