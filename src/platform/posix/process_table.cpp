#include "platform/posix/process_table.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <limits>
#include <set>

#include <unistd.h>

#include "platform/files.h"
#include "platform/posix/system_call.h"
#include "platform/process.h"
#include "support/text.h"

namespace orva {
namespace {

/// One line of /proc/ID/stat.
struct TableEntry {
    pid_t id = 0;
    std::string short_name;
    pid_t parent = 0;
    pid_t session = 0;
    std::uint64_t start_ticks = 0;
    bool alive = false;
};

template <class Number>
Number number_or_zero(std::string_view text) {
    Number number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

std::optional<TableEntry> table_entry(pid_t id) {
    const auto line = read_file(fmt::format("/proc/{}/stat", id)).value_or("");
    // The name may hold blanks and parentheses of its own.
    const auto name_start = line.find('(');
    const auto name_end = line.rfind(')');
    if (name_start == std::string::npos || name_end == std::string::npos) return std::nullopt;

    const auto fields = split_whitespace(std::string_view(line).substr(name_end + 1));
    enum { State = 0, Parent = 1, Session = 3, Threads = 17, StartTicks = 19, ExitSignal = 35 };
    if (fields.size() <= ExitSignal) return std::nullopt;

    const bool is_thread = fields[ExitSignal] == "-1";
    // The main thread shows as a zombie while the others may still hold the files and the ports.
    const bool ended =
        (fields[State] == "Z" || fields[State] == "X") && number_or_zero<int>(fields[Threads]) <= 1;
    return TableEntry{.id = id,
                      .short_name = line.substr(name_start + 1, name_end - name_start - 1),
                      .parent = number_or_zero<pid_t>(fields[Parent]),
                      .session = number_or_zero<pid_t>(fields[Session]),
                      .start_ticks = number_or_zero<std::uint64_t>(fields[StartTicks]),
                      .alive = !ended && !is_thread};
}

/// To `kill`, 0 and the negative numbers mean whole groups of processes.
IoResult<pid_t> valid_id(ProcessId id) {
    if (id == 0 || id > std::numeric_limits<pid_t>::max()) return fail(IoError::from_os(EINVAL));
    return static_cast<pid_t>(id);
}

std::optional<TableEntry> living_entry(ProcessId id) {
    const auto valid = valid_id(id);
    auto entry = valid ? table_entry(*valid) : std::nullopt;
    return entry && entry->alive ? entry : std::nullopt;
}

std::vector<TableEntry> whole_table() {
    std::vector<TableEntry> table;
    for (const auto& folder : list_folder("/proc").value_or(std::vector<FolderEntry>{})) {
        const auto id = number_or_zero<pid_t>(folder.name.native());
        if (auto entry = id > 0 ? table_entry(id) : std::nullopt) table.push_back(*std::move(entry));
    }
    return table;
}

/// Adds the children and the fellow session members of those in `family`. False when none was new.
bool add_relatives(std::set<pid_t>& family) {
    const auto table = whole_table();
    const auto size_at_first = family.size();
    for (std::size_t known = 0; known != family.size();) {
        known = family.size();
        for (const auto& entry : table) {
            const bool related = family.contains(entry.parent) || family.contains(entry.session);
            if (related && entry.id != ::getpid()) family.insert(entry.id);
        }
    }
    return family.size() > size_at_first;
}

void signal_family(pid_t root, const std::set<pid_t>& family, int signal) {
    if (root > 1 && root != ::getpgrp()) ::kill(-root, signal);
    for (const pid_t member : family) ::kill(member, signal);
}

std::uint64_t boot_time() {
    constexpr std::string_view label = "\nbtime ";
    const auto text = read_file("/proc/stat").value_or("");
    const auto at = text.find(label);
    return at == std::string::npos ? 0 : number_or_zero<std::uint64_t>(text.substr(at + label.size()));
}

std::string command_line_of(ProcessId id) {
    auto line = read_file(fmt::format("/proc/{}/cmdline", id)).value_or("");
    while (line.ends_with('\0')) line.pop_back();
    std::ranges::replace(line, '\0', ' ');
    return decode_lossy(line);
}

}  // namespace

IoResult<Path> posix::executable_of(std::string_view process) {
    std::error_code error;
    std::string path = std::filesystem::read_symlink(fmt::format("/proc/{}/exe", process), error);
    if (error) return fail(IoError::from_os(error.value()));
    constexpr std::string_view mark = " (deleted)";
    if (path.ends_with(mark) && !path_exists(path)) path.resize(path.size() - mark.size());
    return path;
}

void posix::kill_family(pid_t root) {
    // Freeze them all first: a running process forks behind our back, and an orphan no longer names its
    // parent. The rounds are limited because another user's process cannot be frozen.
    constexpr int most_rounds = 8;
    std::set<pid_t> family{root};
    for (int round = 0; round < most_rounds; ++round) {
        signal_family(root, family, SIGSTOP);
        if (!add_relatives(family)) break;
    }
    signal_family(root, family, SIGKILL);
}

ProcessId current_process_id() {
    return static_cast<ProcessId>(::getpid());
}

bool process_exists(ProcessId id) {
    return living_entry(id).has_value();
}

std::optional<ProcessInfo> process_info(ProcessId id) {
    const auto entry = living_entry(id);
    if (!entry) return std::nullopt;
    const auto executable = posix::executable_of(std::to_string(id)).value_or(Path());
    // Not the boot time plus the ticks: the system works the boot time out from the clock, which may step.
    return ProcessInfo{.name = to_utf8(executable.empty() ? Path(entry->short_name) : executable.filename()),
                       .executable = executable,
                       .command_line = command_line_of(id),
                       .start_time = entry->start_ticks};
}

bool is_earlier_start_time(const ProcessInfo& process, std::uint64_t time) {
    constexpr std::uint64_t largest_step = 366ULL * 24 * 60 * 60;
    const auto ticks_per_second = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
    const std::uint64_t by_the_clock_now = boot_time() + process.start_time / ticks_per_second;
    return (time > by_the_clock_now ? time - by_the_clock_now : by_the_clock_now - time) <= largest_step;
}

IoResult<> kill_process(ProcessId id) {
    return posix::check(::kill(TRY(valid_id(id)), SIGKILL));
}

IoResult<> kill_process_tree(ProcessId id) {
    const pid_t root = TRY(valid_id(id));
    if (root == ::getpid()) return fail(IoError::from_os(EINVAL));
    // Signal 0 only asks whether the process is there and ours to end.
    TRY(posix::check(::kill(root, 0)));
    posix::kill_family(root);
    return {};
}

}  // namespace orva
