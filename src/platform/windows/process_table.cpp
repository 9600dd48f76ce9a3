// The part of "platform/process.h" that deals with any process, by its id.

#include <algorithm>

#include "platform/process.h"
#include "platform/windows/command_line.h"
#include "platform/windows/spawn.h"
#include "platform/windows/system_call.h"
#include "support/text.h"

// These need <windows.h> before them.
#include <tlhelp32.h>
#include <winternl.h>

namespace orva {

using namespace windows;

namespace {

/// Also lists the processes that we may not open.
std::vector<PROCESSENTRY32W> whole_table() {
    std::vector<PROCESSENTRY32W> table;
    const auto snapshot = own(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return table;
    PROCESSENTRY32W entry{.dwSize = sizeof entry};
    for (BOOL more = ::Process32FirstW(raw(*snapshot), &entry); more;
         more = ::Process32NextW(raw(*snapshot), &entry)) {
        table.push_back(entry);
    }
    return table;
}

/// Fails for a process that has ended, which keeps its id for as long as anybody holds a handle on it.
IoResult<NativeHandle> open_living(ProcessId id, DWORD access = 0) {
    auto process =
        TRY(own(::OpenProcess(access | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, id)));
    // The system disregards the two lowest bits of the number.
    if (::GetProcessId(raw(process)) != id || ::WaitForSingleObject(raw(process), 0) != WAIT_TIMEOUT) {
        return os_error(ERROR_INVALID_PARAMETER);
    }
    return process;
}

std::chrono::system_clock::time_point start_of(const NativeHandle& process) {
    FILETIME created{};
    FILETIME ignored{};
    const bool known = ::GetProcessTimes(raw(process), &created, &ignored, &ignored, &ignored);
    return known ? time_of(created) : std::chrono::system_clock::time_point();
}

Path executable_of(const NativeHandle& process) {
    std::wstring path(UNICODE_STRING_MAX_CHARS, L'\0');
    auto length = static_cast<DWORD>(path.size());
    if (!::QueryFullProcessImageNameW(raw(process), 0, path.data(), &length)) return {};
    return unmarked_path({path.data(), length});
}

/// The line lies in the process's own memory, two pointers away from what the system tells of it.
IoResult<std::string> command_line_of(ProcessId id) {
    const auto process = TRY(open_living(id, PROCESS_VM_READ));
    const auto fetch = [&](const void* remote, void* copy, std::size_t size) {
        return check(::ReadProcessMemory(raw(process), remote, copy, size, nullptr));
    };
    PROCESS_BASIC_INFORMATION basics{};
    ::NtQueryInformationProcess(raw(process), ProcessBasicInformation, &basics, sizeof basics, nullptr);
    PEB block{};
    TRY(fetch(basics.PebBaseAddress, &block, sizeof block));
    RTL_USER_PROCESS_PARAMETERS parameters{};
    TRY(fetch(block.ProcessParameters, &parameters, sizeof parameters));
    std::wstring line(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
    TRY(fetch(parameters.CommandLine.Buffer, line.data(), line.size() * sizeof(wchar_t)));
    return join(split_command_line(line), " ");
}

/// All that can be known of another user's process is its name.
std::optional<ProcessInfo> info_from_table(ProcessId id) {
    const auto table = whole_table();
    const auto entry = std::ranges::find(table, id, &PROCESSENTRY32W::th32ProcessID);
    if (entry == table.end()) return std::nullopt;
    return ProcessInfo{.name = narrow(entry->szExeFile)};
}

IoResult<> terminate(const NativeHandle& process) {
    return check(::TerminateProcess(raw(process), killed_exit_code));
}

/// A parent goes before its children are looked for, so that it starts no more behind our back.
IoResult<> terminate_with_descendants(const NativeHandle& process) {
    TRY(terminate(process));
    const ProcessId id = ::GetProcessId(raw(process));
    for (const auto& entry : whole_table()) {
        if (entry.th32ParentProcessID != id || entry.th32ProcessID == current_process_id()) continue;
        const auto child = open_living(entry.th32ProcessID, PROCESS_TERMINATE);
        // An older one is the child of an earlier owner of the id.
        if (child && start_of(*child) >= start_of(process)) std::ignore = terminate_with_descendants(*child);
    }
    return {};
}

}  // namespace

ProcessId current_process_id() {
    return ::GetCurrentProcessId();
}

bool process_exists(ProcessId id) {
    const auto process = open_living(id);
    return process || (process.error().code == ERROR_ACCESS_DENIED && info_from_table(id));
}

std::optional<ProcessInfo> process_info(ProcessId id) {
    const auto process = open_living(id);
    if (!process) return process.error().code == ERROR_ACCESS_DENIED ? info_from_table(id) : std::nullopt;
    const auto executable = executable_of(*process);
    return ProcessInfo{
        .name = to_utf8(executable.filename()),
        .executable = executable,
        .command_line = command_line_of(id).value_or(""),
        .start_time = static_cast<std::uint64_t>(std::chrono::system_clock::to_time_t(start_of(*process)))};
}

bool is_earlier_start_time(const ProcessInfo& /*process*/, std::uint64_t /*time*/) {
    return false;
}

IoResult<> kill_process(ProcessId id) {
    return open_living(id, PROCESS_TERMINATE).and_then(terminate);
}

IoResult<> kill_process_tree(ProcessId id) {
    if (id == current_process_id()) return os_error(ERROR_INVALID_PARAMETER);
    return open_living(id, PROCESS_TERMINATE).and_then(terminate_with_descendants);
}

}  // namespace orva
