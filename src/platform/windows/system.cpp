#include "platform/system.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <io.h>

#include "platform/windows/system_call.h"

namespace orva {
namespace {

void make_console_speak_utf8() {
    // The console is the shell's, and outlives us.
    static const UINT code_page_before = ::GetConsoleOutputCP();
    if (::SetConsoleOutputCP(CP_UTF8)) std::atexit([] { ::SetConsoleOutputCP(code_page_before); });
}

std::function<void()> termination_callback;
std::atomic<bool> termination_requested = false;

BOOL WINAPI note_termination(DWORD event) {
    const bool first = !termination_requested.exchange(true);
    if (first) termination_callback();
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return first ? TRUE : FALSE;
    // The system ends the process as soon as this returns, so it waits here until the process ends by
    // itself or the system's patience is over.
    ::Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void on_termination_request(std::function<void()> stop) {
    termination_callback = std::move(stop);
    ::SetConsoleCtrlHandler(note_termination, TRUE);
}

void prepare_process() {
    make_console_speak_utf8();
    for (std::FILE* stream : {stdin, stdout, stderr}) ::_setmode(::_fileno(stream), _O_BINARY);
    // Nobody is there to close a dialog about an empty drive or a child's missing library.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

std::uint32_t physical_core_count() {
    using Record = SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX;
    DWORD size = 0;
    ::GetLogicalProcessorInformationEx(RelationProcessorCore, nullptr, &size);
    std::vector<std::byte> records(size);
    const auto record_at = [&](DWORD offset) { return reinterpret_cast<Record*>(records.data() + offset); };
    if (!::GetLogicalProcessorInformationEx(RelationProcessorCore, record_at(0), &size)) return 1;

    std::uint32_t cores = 0;
    for (DWORD offset = 0; offset < size; offset += record_at(offset)->Size) ++cores;
    return std::max(1U, cores);
}

std::uint64_t total_memory_bytes() {
    MEMORYSTATUSEX status{.dwLength = sizeof status};
    ::GlobalMemoryStatusEx(&status);
    return status.ullTotalPhys;
}

std::chrono::milliseconds system_uptime() {
    return std::chrono::milliseconds(::GetTickCount64());
}

std::string host_name() {
    std::wstring name(MAX_COMPUTERNAME_LENGTH + 1, L'\0');
    auto size = static_cast<DWORD>(name.size());
    if (!::GetComputerNameW(name.data(), &size)) return "";
    name.resize(size);
    return windows::narrow(name);
}

bool is_root() {
    return false;
}

bool has_display() {
    return true;
}

std::optional<std::size_t> descriptor_limit() {
    return std::nullopt;
}

}  // namespace orva
