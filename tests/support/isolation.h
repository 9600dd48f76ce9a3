#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

namespace orva::test {

/// Moves the process into a network of its own that has only loopback, or ends it when it cannot.
/// Must be called before any thread is started. A Windows program cannot move, and must be started there.
void enter_private_network();

/// Every variable of the process, as "NAME=value".
std::vector<std::string> environment_entries();

/// While it lives, a new empty folder is the user's profile and the current folder, and the environment
/// holds none of the daemon's settings, provider keys or proxies. Puts the environment back afterwards.
class TemporaryProfile {
public:
    TemporaryProfile();
    ~TemporaryProfile();
    TemporaryProfile(const TemporaryProfile&) = delete;
    TemporaryProfile& operator=(const TemporaryProfile&) = delete;

    const Path& path() const { return folder_.path(); }

private:
    TemporaryFolder folder_;
    Path previous_folder_;
    std::vector<std::string> previous_environment_;
};

}  // namespace orva::test
