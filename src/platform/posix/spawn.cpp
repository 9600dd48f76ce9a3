#include "platform/posix/spawn.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <future>
#include <thread>

#include <fcntl.h>
#include <linux/close_range.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/system_call.h"

namespace orva::posix {
namespace {

/// Where the descriptors that a command passes on begin.
constexpr int first_passed = STDERR_FILENO + 1;

/// The spawn calls answer the error number instead of setting `errno`.
IoResult<> check_code(int code) {
    if (code != 0) return fail(IoError::from_os(code));
    return {};
}

class SpawnSettings {
public:
    SpawnSettings() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
    ~SpawnSettings() {
        ::posix_spawnattr_destroy(&attributes_);
        ::posix_spawn_file_actions_destroy(&actions_);
    }

    /// `passed` lie above the descriptors that they become, as `lifted` puts them.
    IoResult<> set_streams(bool inherit_input, int out, int error, const std::vector<int>& passed) {
        TRY(check_code(::posix_spawn_file_actions_adddup2(&actions_, out, STDOUT_FILENO)));
        TRY(check_code(::posix_spawn_file_actions_adddup2(&actions_, error, STDERR_FILENO)));
        if (!inherit_input) {
            TRY(check_code(
                ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0)));
        }
        int next = first_passed;
        for (const int handle : passed)
            TRY(check_code(::posix_spawn_file_actions_adddup2(&actions_, handle, next++)));
        // Libraries open sockets and files without close-on-exec.
        return check_code(::posix_spawn_file_actions_addclosefrom_np(&actions_, next));
    }

    /// Comes before the streams, which may take the place of a held folder's descriptor.
    IoResult<> set_directory(const Command& command) {
        if (command.held_directory) {
            return check_code(::posix_spawn_file_actions_addfchdir_np(
                &actions_, descriptor(command.held_directory->handle())));
        }
        if (command.directory.empty()) return {};
        return check_code(::posix_spawn_file_actions_addchdir_np(&actions_, TRY(c_path(command.directory))));
    }

    /// A mere process group would be stopped, and hang, as soon as it read from our terminal.
    IoResult<> set_own_session_and_default_signals() {
        sigset_t signals;
        ::sigemptyset(&signals);
        TRY(check_code(::posix_spawnattr_setsigmask(&attributes_, &signals)));
        ::sigfillset(&signals);
        TRY(check_code(::posix_spawnattr_setsigdefault(&attributes_, &signals)));
        return check_code(::posix_spawnattr_setflags(
            &attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    }

    IoResult<pid_t> start(const std::vector<char*>& words, const std::vector<char*>& variables) const {
        pid_t id = 0;
        TRY(check_code(
            ::posix_spawnp(&id, words.front(), &actions_, &attributes_, words.data(), variables.data())));
        return id;
    }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
};

/// Copies of the descriptors in `passed`, above all those that they become, so that putting one in its
/// place never overwrites another before it is copied.
struct Lifted {
    std::vector<NativeHandle> copies;
    std::vector<int> descriptors;
};

IoResult<Lifted> lifted(const std::vector<std::intptr_t>& passed) {
    Lifted lifted;
    const int floor = first_passed + static_cast<int>(passed.size());
    for (const std::intptr_t handle : passed) {
        const int copy = ::fcntl(static_cast<int>(handle), F_DUPFD_CLOEXEC, floor);
        TRY(check(copy));
        lifted.copies.emplace_back(copy);
        lifted.descriptors.push_back(copy);
    }
    return lifted;
}

std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string variable = *entry;
        if (!changes.contains(variable.substr(0, variable.find('='))))
            variables.push_back(std::move(variable));
    }
    for (const auto& [name, value] : changes) variables.push_back(fmt::format("{}={}", name, value));
    return variables;
}

/// Points into `texts`, and ends with a null pointer.
IoResult<std::vector<char*>> c_strings(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (const auto& text : texts) pointers.push_back(const_cast<char*>(TRY(c_string(text))));
    pointers.push_back(nullptr);
    return pointers;
}

/// All that the child of a `fork` needs, made before it: after the fork it may not allocate.
struct Preparation {
    std::vector<std::string> words;
    std::vector<std::string> variables;
    std::vector<char*> word_pointers;
    std::vector<char*> variable_pointers;
    const char* directory = nullptr;
    int held_directory = -1;  ///< Entered instead of `directory`.
    bool inherit_input = false;
    std::vector<int> passed;  ///< Above the descriptors that they become.
    int out = -1;
    int error = -1;
    int report = -1;  ///< Where the child writes why it could not become the program.
    pid_t parent = 0;
};

/// Ends the child of a `fork`, and tells its parent why.
[[noreturn]] void give_up(int report) {
    const int code = errno;
    std::ignore = ::write(report, &code, sizeof code);
    ::_exit(127);
}

/// Sets up the child of a `fork` as `spawn` does, and replaces it by the program. Uses only the calls
/// that are safe in the child of a process with threads.
[[noreturn]] void become_program(const Preparation& plan) {
    struct sigaction default_action{};
    default_action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &default_action, nullptr);
    // Asked before the check, so that a parent that ends in between is not missed.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != plan.parent) give_up(plan.report);
    // Before the streams, which may take the place of the held folder's descriptor.
    if (plan.held_directory >= 0 ? ::fchdir(plan.held_directory) != 0
                                 : plan.directory != nullptr && ::chdir(plan.directory) != 0) {
        give_up(plan.report);
    }
    if (::setsid() < 0 || ::dup2(plan.out, STDOUT_FILENO) < 0 || ::dup2(plan.error, STDERR_FILENO) < 0)
        give_up(plan.report);
    if (!plan.inherit_input) {
        const int empty = ::open("/dev/null", O_RDONLY);
        if (empty < 0 || ::dup2(empty, STDIN_FILENO) < 0) give_up(plan.report);
    }
    int next = first_passed;
    const int past_passed = first_passed + static_cast<int>(plan.passed.size());
    // The report's pipe may lie where a passed descriptor goes.
    const int report =
        plan.report < past_passed ? ::fcntl(plan.report, F_DUPFD_CLOEXEC, past_passed) : plan.report;
    if (report < 0) give_up(plan.report);
    for (const int handle : plan.passed) {
        if (::dup2(handle, next++) < 0) give_up(report);
    }
    // The report's pipe closes with the others, once the program runs.
    if (::close_range(past_passed, ~0U, CLOSE_RANGE_CLOEXEC) != 0) give_up(report);
    sigset_t signals;
    ::sigemptyset(&signals);
    ::sigprocmask(SIG_SETMASK, &signals, nullptr);
    ::execvpe(plan.word_pointers.front(), plan.word_pointers.data(), plan.variable_pointers.data());
    give_up(report);
}

/// Nothing, or the error number that the child wrote before it ended.
std::optional<int> reported_failure(int report) {
    int code = 0;
    const auto got = uninterrupted([&] { return ::read(report, &code, sizeof code); });
    return got == sizeof code ? std::optional(code) : std::nullopt;
}

IoResult<pid_t> fork_program(Preparation& plan) {
    std::array<int, 2> report{};
    TRY(check(::pipe2(report.data(), O_CLOEXEC)));
    const NativeHandle reader(report[0]);
    NativeHandle writer(report[1]);
    plan.report = report[1];
    plan.parent = ::getpid();
    const pid_t id = ::fork();
    if (id == 0) become_program(plan);
    if (id < 0) return fail(IoError::from_os(errno));
    writer = {};
    if (const auto code = reported_failure(report[0])) {
        ::waitpid(id, nullptr, 0);
        return fail(IoError::from_os(*code));
    }
    return id;
}

}  // namespace

IoResult<pid_t> spawn_ending_with_us(const Command& command, const NativeHandle& out,
                                     const NativeHandle& error) {
    const Lifted passed = TRY(lifted(command.passed));
    Preparation plan{.words = command.arguments,
                     .variables = environment_with(command.environment),
                     .inherit_input = command.inherit_input,
                     .passed = passed.descriptors,
                     .out = descriptor(out),
                     .error = descriptor(error)};
    plan.words.insert(plan.words.begin(), command.program.native());
    plan.word_pointers = TRY(c_strings(plan.words));
    plan.variable_pointers = TRY(c_strings(plan.variables));
    if (!command.directory.empty()) plan.directory = TRY(c_path(command.directory));
    if (command.held_directory) plan.held_directory = descriptor(command.held_directory->handle());

    // The system sends the signal when the thread that started the child ends, rather than the process:
    // so a thread starts it, and lasts as long as the child.
    std::promise<IoResult<pid_t>> started;
    auto outcome = started.get_future();
    try {
        std::thread([&plan, started = std::move(started)]() mutable {
            auto id = fork_program(plan);
            const pid_t child = id ? *id : 0;
            started.set_value(std::move(id));  // From here on, `plan` is gone.
            siginfo_t ignored{};
            // Leaves the child to be reaped by whoever waits for it.
            while (child != 0 && ::waitid(P_PID, child, &ignored, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error& no_thread) {
        return fail(IoError{.message = no_thread.what()});
    }
    return outcome.get();
}

IoResult<pid_t> spawn(const Command& command, const NativeHandle& out, const NativeHandle& error) {
    const Lifted passed = TRY(lifted(command.passed));
    SpawnSettings settings;
    TRY(settings.set_directory(command));
    TRY(settings.set_streams(command.inherit_input, descriptor(out), descriptor(error), passed.descriptors));
    TRY(settings.set_own_session_and_default_signals());

    auto words = command.arguments;
    words.insert(words.begin(), command.program.native());
    const auto variables = environment_with(command.environment);
    return settings.start(TRY(c_strings(words)), TRY(c_strings(variables)));
}

}  // namespace orva::posix
