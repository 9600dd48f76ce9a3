#include <fstream>

#include <fmt/format.h>
#include <unistd.h>

#include "tests/support/another_account.h"

namespace orva::test {
namespace {

/// Whether `id` is one of those that the map file of this process's user namespace names.
bool is_mapped(const char* map, unsigned long id) {
    std::ifstream lines(map);
    unsigned long inside = 0;
    unsigned long outside = 0;
    unsigned long count = 0;
    while (lines >> inside >> outside >> count) {
        if (id >= inside && id - inside < count) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> why_no_other_account() {
    if (::geteuid() != 0) return "only root can hand a file to another account, or become one";
    if (!is_mapped("/proc/self/uid_map", another_account) ||
        !is_mapped("/proc/self/gid_map", another_account)) {
        // So it is for an ordinary user's tests, whose namespace maps that user alone, as root.
        return fmt::format("this user namespace has no account {} to hand a file to", another_account);
    }
    return std::nullopt;
}

std::vector<std::string> as_another_account() {
    return {"setpriv", fmt::format("--reuid={}", another_account), fmt::format("--regid={}", another_account),
            "--clear-groups", "--"};
}

}  // namespace orva::test
