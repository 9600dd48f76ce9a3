#include "platform/system.h"

#include <algorithm>
#include <csignal>
#include <set>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include "platform/environment.h"
#include "platform/files.h"

namespace orva {
namespace {

/// Were one of them closed, the next file opened would take its number and receive the log.
void open_missing_standard_streams() {
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(stream, F_GETFD) < 0) ::open("/dev/null", O_RDWR);
    }
}

void raise_descriptor_limit() {
    // Children inherit the limit, and some programs close every descriptor up to it.
    constexpr rlim_t plenty = 65536;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    limit.rlim_cur = std::max(limit.rlim_cur, std::min(limit.rlim_max, plenty));
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

struct sysinfo system_statistics() {
    struct sysinfo statistics{};
    ::sysinfo(&statistics);
    return statistics;
}

}  // namespace

void prepare_process() {
    std::signal(SIGPIPE, SIG_IGN);
    // Whoever started us may have left it ignored, which makes the system discard exit statuses.
    std::signal(SIGCHLD, SIG_DFL);
    open_missing_standard_streams();
    raise_descriptor_limit();
}

std::uint32_t physical_core_count() {
    // The hardware threads of one core all give the same list.
    std::set<std::string> cores;
    for (int processor = 0, count = ::get_nprocs_conf(); processor < count; ++processor) {
        const auto list =
            fmt::format("/sys/devices/system/cpu/cpu{}/topology/thread_siblings_list", processor);
        if (const auto siblings = read_file(list)) cores.insert(*siblings);
    }
    return std::max(1U, static_cast<std::uint32_t>(cores.size()));
}

std::uint64_t total_memory_bytes() {
    const auto statistics = system_statistics();
    return std::uint64_t{statistics.totalram} * statistics.mem_unit;
}

std::chrono::milliseconds system_uptime() {
    return std::chrono::seconds(system_statistics().uptime);
}

bool is_root() {
    return ::geteuid() == 0;
}

bool has_display() {
    return !get_env("DISPLAY").value_or("").empty() || !get_env("WAYLAND_DISPLAY").value_or("").empty();
}

}  // namespace orva
