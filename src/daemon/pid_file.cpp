#include "daemon/pid_file.h"

#include "core/folders.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "support/text.h"

namespace orva {
namespace {

constexpr std::string_view program_name = "orvad";
constexpr std::size_t field_count = 5;

/// What stands between "orvad-" and ".pid".
std::optional<std::string_view> port_text_of(std::string_view file_name) {
    const auto rest = strip_prefix(file_name, "orvad-");
    return rest ? strip_suffix(*rest, ".pid") : std::nullopt;
}

std::uint16_t port_named_by(const Path& path) {
    const std::string name = to_utf8(path.filename());
    return parse_integer<std::uint16_t>(port_text_of(name).value_or("")).value_or(default_port);
}

std::string own_file_name() {
    const std::string name = to_utf8(executable_path().value_or(Path()).filename());
    return name.empty() ? std::string(program_name) : name;
}

/// Earlier builds recorded a start time in another measure, which a step of the clock moves, so that it can
/// be checked only loosely.
bool started_as_recorded(const ProcessInfo& process, std::optional<std::uint64_t> recorded) {
    return !recorded || *recorded == process.start_time || is_earlier_start_time(process, *recorded);
}

}  // namespace

Path log_file_path() {
    return user_orva_dir() / "orvad.log";
}

Path pid_file_path(std::uint16_t port) {
    return user_orva_dir() / to_path(fmt::format("orvad-{}.pid", port));
}

std::vector<Path> list_pid_files() {
    const Path folder = user_orva_dir();
    std::vector<Path> files;
    for (const FolderEntry& entry : list_folder(folder).value_or(std::vector<FolderEntry>())) {
        const std::string name = to_utf8(entry.name);
        if (name == "orvad.pid" || port_text_of(name)) files.push_back(folder / entry.name);
    }
    return files;
}

std::optional<PidFileInfo> read_pid_file(const Path& path) {
    const std::string text = read_text_file(path).value_or("");
    const std::vector<std::string_view> fields = split(trim(text), ':');
    const auto pid = parse_integer<ProcessId>(trim(fields[0]));
    if (!pid) return std::nullopt;

    const auto port = fields.size() > 1 ? parse_integer<std::uint16_t>(trim(fields[1])) : std::nullopt;
    PidFileInfo info{.pid = *pid, .port = port.value_or(port_named_by(path))};
    if (fields.size() >= field_count) {
        info.exe = fields[2];
        if (const auto time = parse_integer<std::uint64_t>(trim(fields[3])); time != 0U)
            info.start_time = time;
        info.storage = fields[4];
    }
    return info;
}

IoResult<> write_pid_file(const Path& path, std::uint16_t port, std::string_view storage) {
    const ProcessId pid = current_process_id();
    const std::uint64_t start_time = process_info(pid).value_or(ProcessInfo()).start_time;
    const std::string line = fmt::format("{}:{}:{}:{}:{}", pid, port, own_file_name(), start_time, storage);
    return write_file_atomically(path, line, {.temporary = Path(path) += ".tmp"});
}

bool is_our_daemon(const PidFileInfo& info) {
    // The heir to a stale record's id may be the very process that asks.
    if (info.pid == current_process_id()) return false;
    const auto process = process_info(info.pid);
    if (!process) return false;

    const std::string name = to_lower(process->name);
    return contains(name, program_name) && contains(name, to_lower(split(info.exe, '.').front())) &&
           started_as_recorded(*process, info.start_time);
}

}  // namespace orva
