/*
 * Checks how environment variables are set and read, and what the system calls report about this
 * process and this machine. Values that differ between machines are compared with another call's
 * answer or with a low bound.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

#include "platform/network.h"
#include "platform/process.h"
#include "platform/system.h"

namespace orva {
namespace {

TEST(Environment, AnEmptyVariableIsNotAnUnsetOne) {
    for (const std::string value : {"año", ""}) {
        set_env("ORVA_PROBE", value);
        EXPECT_EQ(get_env("ORVA_PROBE"), value);
    }
    unset_env("ORVA_PROBE");
    EXPECT_EQ(get_env("ORVA_PROBE"), std::nullopt);
}

TEST(Environment, HomeStandsInForTheProfile) {
    set_env("USERPROFILE", "perfil ñ");
    set_env("HOME", "home");
    // USERPROFILE wins while both are set. HOME counts only once that is unset, and with neither
    // there is no folder.
    EXPECT_EQ(profile_folder(), to_path("perfil ñ"));
    unset_env("USERPROFILE");
    EXPECT_EQ(profile_folder(), to_path("home"));
    unset_env("HOME");
    EXPECT_EQ(profile_folder(), std::nullopt);
}

TEST(System, DescribesThisProcess) {
    const auto info = process_info(current_process_id()).value();
    EXPECT_EQ(to_path(info.name), executable_name("platform_tests"));
    EXPECT_EQ(info.executable, executable_path().value());
    EXPECT_GT(info.start_time, 0U);
    EXPECT_EQ(process_info(current_process_id()).value().start_time, info.start_time);
}

TEST(System, DescribesTheMachine) {
    // 1U << 28 is 268,435,456 bytes, or 256 MiB.
    EXPECT_GE(total_memory_bytes(), 1U << 28);

    const auto loopback = ipv4_interfaces().value().at(0);
    EXPECT_EQ(loopback.address, (Ipv4Octets{127, 0, 0, 1}));
    EXPECT_EQ(loopback.netmask, (Ipv4Octets{255, 0, 0, 0}));
    EXPECT_THAT(own_addresses().value().ipv4, testing::Contains(Ipv4Octets{127, 0, 0, 1}));
}

}  // namespace
}  // namespace orva
