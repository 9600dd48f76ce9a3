#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orva::test {

/// Moves the process into a network of its own that has only loopback, or ends it when it cannot.
/// Must be called before any thread is started.
void enter_private_network();

/// While it lives, a new empty folder is the user's profile and the current folder, and the environment
/// holds none of the daemon's settings, provider keys or proxies. Puts the environment back afterwards.
class TemporaryProfile {
public:
    TemporaryProfile();
    ~TemporaryProfile();
    TemporaryProfile(const TemporaryProfile&) = delete;
    TemporaryProfile& operator=(const TemporaryProfile&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_folder_;
    std::vector<std::string> previous_environment_;
};

}  // namespace orva::test
