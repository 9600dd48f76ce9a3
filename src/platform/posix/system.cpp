#include "platform/system.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/posix/system_call.h"
#include "support/utf8.h"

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

constexpr std::array termination_signals{SIGINT, SIGTERM};

/// Where a termination signal is told of: a handler may do little more than write.
int termination_notice = -1;

void note_termination(int /*signal*/) {
    const int saved = errno;
    const char notice = 0;
    std::ignore = ::write(termination_notice, &notice, 1);
    errno = saved;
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
    posix::remember_inherited_descriptors();
    open_missing_standard_streams();
    raise_descriptor_limit();
}

void on_termination_request(std::function<void()> stop) {
    std::array<int, 2> notices{};
    if (::pipe2(notices.data(), O_CLOEXEC) != 0) return;
    termination_notice = notices[1];
    std::thread([stop = std::move(stop), reader = notices[0]] {
        char notice = 0;
        while (::read(reader, &notice, 1) < 0 && errno == EINTR) {
        }
        for (const int signal : termination_signals) std::signal(signal, SIG_DFL);
        stop();
    }).detach();
    struct sigaction action{};
    action.sa_handler = note_termination;
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : termination_signals) ::sigaction(signal, &action, nullptr);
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

std::string host_name() {
    struct utsname names{};
    if (::uname(&names) != 0) return "";
    return decode_lossy(names.nodename);
}

bool is_root() {
    return ::geteuid() == 0;
}

bool has_display() {
    return !get_env("DISPLAY").value_or("").empty() || !get_env("WAYLAND_DISPLAY").value_or("").empty();
}

std::optional<std::size_t> descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace orva
