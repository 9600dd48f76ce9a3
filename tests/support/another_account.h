#pragma once

// Another account on this machine, for tests of what the daemon does with its files and links. Linux only.

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace orva::test {

/// The account whose files, links and processes the tests make: no account of this machine's.
inline constexpr uid_t another_account = 4242;

/// Nothing when this process may give a file to `another_account` and become it: when it is root in a user
/// namespace that maps that account, as root outside any is. Otherwise why it may not, for the skip.
std::optional<std::string> why_no_other_account();

/// The program and first arguments that run a command as `another_account`, in its group alone.
std::vector<std::string> as_another_account();

}  // namespace orva::test

/// Skips the test, saying why, where no other account can be played.
#define SKIP_WITHOUT_ANOTHER_ACCOUNT()                                                   \
    do {                                                                                 \
        if (const auto why = ::orva::test::why_no_other_account()) GTEST_SKIP() << *why; \
    } while (false)
