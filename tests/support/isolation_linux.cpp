/*
 * Gives the process a network namespace with only loopback, by way of a user namespace when it is
 * not root. A step that fails ends the process with status 2.
 */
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
    // The flush brings a refused write to light here, while the stream's state can still be
    // tested.
    require(static_cast<bool>(std::ofstream(file) << value << std::flush), "map the user into its namespace");
}

/// An ordinary user may make a network namespace only inside a user namespace.
void enter_user_namespace() {
    // Read first, because inside the new namespace the ids are unmapped until the maps are
    // written.
    const auto user = getuid();
    const auto group = getgid();
    require(unshare(CLONE_NEWUSER) == 0, "make a user namespace");
    // The kernel refuses an ordinary user's gid_map until setgroups is denied.
    write_setting("/proc/self/setgroups", "deny");
    // For user 1000 this is "0 1000 1": root inside is 1000 outside, for one id.
    write_setting("/proc/self/uid_map", fmt::format("0 {} 1", user));
    write_setting("/proc/self/gid_map", fmt::format("0 {} 1", group));
}

void raise_loopback() {
    const int control = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    // Loopback starts out down in a new namespace.
    request.ifr_flags = IFF_UP | IFF_RUNNING;
    require(ioctl(control, SIOCSIFFLAGS, &request) == 0, "raise the loopback interface");
    close(control);
}

}  // namespace

void enter_private_network() {
    if (geteuid() != 0) enter_user_namespace();
    require(unshare(CLONE_NEWNET) == 0, "make a network namespace");
    raise_loopback();
}

std::vector<std::string> environment_entries() {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
    return entries;
}

}  // namespace orva::test
