#include "platform/windows/spawn.h"

#include <array>

#include "platform/windows/command_line.h"

namespace orva::windows {
namespace {

IoResult<NativeHandle> inheritable_copy(HANDLE handle) {
    const HANDLE self = ::GetCurrentProcess();
    HANDLE copy = nullptr;
    TRY(check(::DuplicateHandle(self, handle, self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)));
    return own(copy);
}

IoResult<NativeHandle> input_for(const Command& command) {
    // A detached process may have no input to pass on.
    const HANDLE ours = ::GetStdHandle(STD_INPUT_HANDLE);
    if (command.inherit_input && ours != INVALID_HANDLE_VALUE) {
        if (auto copy = inheritable_copy(ours)) return copy;
    }
    return inheritable_copy(raw(TRY(open_path(LR"(\\.\NUL)", GENERIC_READ, OPEN_EXISTING))));
}

/// Hands a child its three streams, the handles that its command passes, and nothing else: sockets are
/// inheritable unless somebody objects, and so are the streams of a child that another thread is starting.
class StartupInfo {
public:
    StartupInfo() = default;
    StartupInfo(const StartupInfo&) = delete;
    StartupInfo& operator=(const StartupInfo&) = delete;
    ~StartupInfo() {
        if (info_.lpAttributeList != nullptr) ::DeleteProcThreadAttributeList(info_.lpAttributeList);
    }

    /// `passed` must be inheritable already.
    IoResult<> set_streams(HANDLE input, HANDLE out, HANDLE error, const std::vector<std::intptr_t>& passed) {
        streams_ = {input, out, error};
        for (const std::intptr_t handle : passed) streams_.push_back(reinterpret_cast<HANDLE>(handle));
        info_.StartupInfo = {.cb = sizeof info_,
                             .dwFlags = STARTF_USESTDHANDLES,
                             .hStdInput = input,
                             .hStdOutput = out,
                             .hStdError = error};
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributes_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_.data());
        TRY(check(::InitializeProcThreadAttributeList(list, 1, 0, &size)));
        info_.lpAttributeList = list;
        return check(::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, streams_.data(),
                                                 streams_.size() * sizeof(HANDLE), nullptr, nullptr));
    }

    STARTUPINFOW* get() { return &info_.StartupInfo; }

private:
    STARTUPINFOEXW info_{};
    std::vector<HANDLE> streams_;
    std::vector<std::byte> attributes_;
};

struct IgnoringCase {
    bool operator()(const std::wstring& left, const std::wstring& right) const {
        return ::CompareStringOrdinal(left.c_str(), -1, right.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    }
};

/// "NAME=value" entries in the order of their names, each ended by a NUL.
IoResult<std::wstring> environment_with(const std::map<std::string, std::string>& changes) {
    std::map<std::wstring, std::wstring, IgnoringCase> variables;
    for (const auto& entry : environment_entries()) {
        // The names under which the drives' current folders are kept begin with "=".
        const auto equals = entry.find(L'=', 1);
        if (equals != std::wstring::npos)
            variables.emplace(entry.substr(0, equals), entry.substr(equals + 1));
    }
    for (const auto& [name, value] : changes) variables[TRY(wide_string(name))] = TRY(wide_string(value));

    std::wstring block;
    for (const auto& [name, value] : variables) block += name + L'=' + value + L'\0';
    return block + L'\0';
}

/// The system ends the job's processes once the last handle to it is closed, as it is when we end. This
/// handle stays open until then, so that destroying the `Process` leaves the child alone.
IoResult<> end_job_with_us(const NativeHandle& job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    TRY(check(
        ::SetInformationJobObject(raw(job), JobObjectExtendedLimitInformation, &limits, sizeof limits)));
    const HANDLE self = ::GetCurrentProcess();
    HANDLE kept = nullptr;
    return check(::DuplicateHandle(self, raw(job), self, &kept, 0, FALSE, DUPLICATE_SAME_ACCESS));
}

/// The child starts suspended, so that it is in its job before it can start others.
IoResult<> release_into_job(const Child& child, const NativeHandle& main_thread) {
    auto released = check(::AssignProcessToJobObject(raw(child.job), raw(child.process)));
    if (released) released = check(::ResumeThread(raw(main_thread)) != static_cast<DWORD>(-1));
    if (!released) ::TerminateProcess(raw(child.process), killed_exit_code);
    return released;
}

}  // namespace

IoResult<Child> spawn(const Command& command, const NativeHandle& out, const NativeHandle& error,
                      DWORD console_flag) {
    const auto invocation = TRY(invocation_of(command));
    auto line = TRY(wide_string(invocation.line));
    auto environment = TRY(environment_with(invocation.environment));
    const auto directory = TRY(full_path(command.directory.empty() ? "." : command.directory));

    const auto input = TRY(input_for(command));
    const auto out_copy = TRY(inheritable_copy(raw(out)));
    const auto error_copy = TRY(inheritable_copy(raw(error)));
    StartupInfo startup;
    TRY(startup.set_streams(raw(input), raw(out_copy), raw(error_copy), command.passed));

    auto job = TRY(own(::CreateJobObjectW(nullptr, nullptr)));
    if (command.ends_with_us) TRY(end_job_with_us(job));
    const DWORD flags =
        console_flag | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
    PROCESS_INFORMATION started{};
    TRY(check(::CreateProcessW(invocation.executable.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                               environment.data(), directory.c_str(), startup.get(), &started)));
    Child child{started.dwProcessId, *own(started.hProcess), std::move(job)};
    TRY(release_into_job(child, *own(started.hThread)));
    return child;
}

}  // namespace orva::windows
