/*
 * Kills the daemon again and again while four clients work through it, starts it anew and checks
 * through the ConfirmedWork they share that what was confirmed is still there.
 */
#include <thread>

#include <gtest/gtest.h>

#include "support/random.h"
#include "tests/daemon/confirmed_work.h"

namespace orva::test {
namespace {

TEST(ForcedKill, LosesNothingThatWasConfirmed) {
    ModelServer model;
    model.otherwise(says("Hecho").usage(1, 1));
    Daemon daemon;
    daemon.use_model(model);
    ConfirmedWork work;
    ASSERT_TRUE(work.do_some(daemon));

    const std::uint64_t kills = amount_from("FORCED_KILLS", 6);
    for (std::uint64_t round = 0; round < kills && !HasFailure(); ++round) {
        std::vector<std::jthread> clients;
        for (int client = 0; client < 4; ++client) {
            clients.emplace_back([&] {
                while (work.do_some(daemon)) {
                }
            });
        }
        std::this_thread::sleep_for(Duration(random_below(250)));
        daemon.kill();
        // Joins the clients, whose loops end when do_some returns false; starting the daemon first
        // could keep them working forever.
        clients.clear();

        daemon.start();
        work.expect_kept(daemon);
    }
    fmt::print("{} kills, {} confirmed facts\n", kills, work.size());
}

}  // namespace
}  // namespace orva::test
