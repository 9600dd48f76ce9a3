#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fmt/format.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/isolation.h"

namespace orva::test {
namespace {

void require(bool succeeded, const char* action) {
    if (succeeded) return;
    fmt::print(stderr, "cannot {}: {}\n", action, std::strerror(errno));
    std::_Exit(2);
}

void write_setting(const char* file, const std::string& value) {
    require(static_cast<bool>(std::ofstream(file) << value << std::flush), "map the user into its namespace");
}

/// An ordinary user may make a network namespace only inside a user namespace.
void enter_user_namespace() {
    const auto user = getuid();
    const auto group = getgid();
    require(unshare(CLONE_NEWUSER) == 0, "make a user namespace");
    write_setting("/proc/self/setgroups", "deny");
    write_setting("/proc/self/uid_map", fmt::format("0 {} 1", user));
    write_setting("/proc/self/gid_map", fmt::format("0 {} 1", group));
}

void raise_loopback() {
    const int control = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    request.ifr_flags = IFF_UP | IFF_RUNNING;
    require(ioctl(control, SIOCSIFFLAGS, &request) == 0, "raise the loopback interface");
    close(control);
}

std::string name_of(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

bool steers_the_daemon(const std::string& name) {
    return name.starts_with("ORVA_") || name.starts_with("XDG_") || name.ends_with("_API_KEY") ||
           name.ends_with("_proxy") || name.ends_with("_PROXY") || name.ends_with("DISPLAY") ||
           name == "USERPROFILE" || name == "CHROME" || name == "PULSE_SERVER";
}

}  // namespace

void enter_private_network() {
    if (geteuid() != 0) enter_user_namespace();
    require(unshare(CLONE_NEWNET) == 0, "make a network namespace");
    raise_loopback();
}

TemporaryProfile::TemporaryProfile() : previous_folder_(std::filesystem::current_path()) {
    std::string pattern = std::filesystem::temp_directory_path() / "orva-test-XXXXXX";
    require(mkdtemp(pattern.data()) != nullptr, "make a temporary folder");
    path_ = pattern;
    std::filesystem::current_path(path_);

    for (char** entry = environ; *entry; ++entry) previous_environment_.emplace_back(*entry);
    for (const auto& entry : previous_environment_) {
        if (steers_the_daemon(name_of(entry))) unsetenv(name_of(entry).c_str());
    }
    setenv("HOME", path_.c_str(), 1);
}

TemporaryProfile::~TemporaryProfile() {
    clearenv();
    for (const auto& entry : previous_environment_) {
        setenv(name_of(entry).c_str(), entry.substr(entry.find('=') + 1).c_str(), 1);
    }
    std::error_code ignored;
    std::filesystem::current_path(previous_folder_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace orva::test
