/*
 * Checks that is_special_on_windows flags device names, even with an extension, as well as colons
 * and trailing dots or spaces, but not longer look-alikes.
 */
#include "workspace/sandbox.h"

#include <gmock/gmock.h>

namespace orva {
namespace {

TEST(Sandbox, KnowsTheNamesThatMeanMoreOnWindows) {
    for (const auto* name : {"NUL", "com1.txt", "con .x", "a:b", "a.", "a ", "CONOUT$"})
        EXPECT_TRUE(is_special_on_windows(name)) << name;
    for (const auto* name : {"null", "console.txt", "com10", ".git", "a b"})
        EXPECT_FALSE(is_special_on_windows(name)) << name;
}

}  // namespace
}  // namespace orva
