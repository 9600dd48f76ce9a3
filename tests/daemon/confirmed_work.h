#pragma once

// Work that a daemon has said is done, to be looked for after it was killed or its disk was full.

#include <mutex>
#include <string>
#include <vector>

#include "tests/support/daemon.h"

namespace orva::test {

class ConfirmedWork {
public:
    /// Creates and renames a session and finishes a turn in it, stores a memory, pairs a device, and files
    /// a proposal. False as soon as the daemon refuses or is gone. Any number of threads may be at it.
    bool do_some(const Daemon& daemon);

    /// Fails the test for all that is missing, and for each file of the daemon's that is damaged.
    void expect_kept(const Daemon& daemon) const;

    std::size_t size() const { return facts_.size(); }

    /// An approval is answered with 200 even when it cannot be stored, and only logged.
    bool disk_has_room = true;

private:
    /// What the owner gets from `route` holds `text`.
    struct Fact {
        std::string route;
        std::string text;
    };

    void hold_conversation(const Daemon& daemon, const std::string& mark);
    void confirm(std::string route, std::string text);

    std::mutex mutex_;
    std::vector<Fact> facts_;
};

/// Many more than usual when the variable `name` says so: `scripts/endure` sets these.
std::uint64_t amount_from(std::string_view name, std::uint64_t usual);

}  // namespace orva::test
