#include "platform/posix/spawn.h"

#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include "platform/posix/system_call.h"

namespace orva::posix {
namespace {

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

    IoResult<> set_streams(bool inherit_input, int out, int error) {
        TRY(check_code(::posix_spawn_file_actions_adddup2(&actions_, out, STDOUT_FILENO)));
        TRY(check_code(::posix_spawn_file_actions_adddup2(&actions_, error, STDERR_FILENO)));
        if (!inherit_input) {
            TRY(check_code(
                ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0)));
        }
        // Libraries open sockets and files without close-on-exec.
        return check_code(::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1));
    }

    IoResult<> set_directory(const Path& directory) {
        return check_code(::posix_spawn_file_actions_addchdir_np(&actions_, TRY(c_path(directory))));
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

}  // namespace

IoResult<pid_t> spawn(const Command& command, const NativeHandle& out, const NativeHandle& error) {
    SpawnSettings settings;
    TRY(settings.set_streams(command.inherit_input, descriptor(out), descriptor(error)));
    TRY(settings.set_own_session_and_default_signals());
    if (!command.directory.empty()) TRY(settings.set_directory(command.directory));

    auto words = command.arguments;
    words.insert(words.begin(), command.program.native());
    const auto variables = environment_with(command.environment);
    return settings.start(TRY(c_strings(words)), TRY(c_strings(variables)));
}

}  // namespace orva::posix
