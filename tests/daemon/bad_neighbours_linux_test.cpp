#include <thread>

#include "async/polling.h"
#include "support/random.h"
#include "support/time.h"
#include "tests/daemon/confirmed_work.h"
#include "tests/support/async_test.h"
#include "tests/support/process_status.h"

namespace orva::test {
namespace {

ModelReply misbehave(const ModelRequest&) {
    switch (random_below(8)) {
    case 0: return ModelReply().hold().say("tarde");
    case 1: return says("Ho").hold();
    case 2: return says("Ho").cut();
    case 3: return ModelReply().say(std::string(2000, 'a'), 500);
    case 4: return ModelReply().raw("data: " + random_bytes(5000));
    case 5: return calls("bash", {{"command", "echo hola"}});
    case 6: return refuses(400, random_bytes(100));
    default: return says("Hola");
    }
}

/// Asks, reads a little or nothing, sometimes cancels, and then leaves and deletes its session.
void be_a_bad_client(const Daemon& daemon) {
    const std::string session = "/api/v1/sessions/" + daemon.create_session();
    const EventReader unread_bus = daemon.get_events();
    EventReader answer = daemon.post_events(session + "/prompt", {{"prompt", "hola"}});
    if (random_below(2) == 0) answer.next();
    std::this_thread::sleep_for(Duration(random_below(150)));
    if (random_below(3) == 0) daemon.post(session + "/cancel");
    if (random_below(2) == 0) answer.close();
    EXPECT_EQ(daemon.del(session).status, 200);
}

void endure(Daemon& daemon, Duration length) {
    ModelServer model;
    model.otherwise(misbehave);
    daemon.use_model(model);

    const Deadline end = deadline_after(length);
    std::vector<std::jthread> clients;
    for (int client = 0; client < 12; ++client) {
        clients.emplace_back([&] {
            while (Clock::now() < end) EXPECT_NO_THROW(be_a_bad_client(daemon));
        });
    }
}

struct Holdings {
    std::size_t descriptors = 0;
    std::size_t threads = 0;
    std::size_t children = 0;
    double megabytes = 0;
};

Holdings holdings_of(const Daemon& daemon) {
    const Path process = to_path(fmt::format("/proc/{}", daemon.pid()));
    Holdings held{.descriptors = must(list_folder(process / "fd")).size(),
                  .megabytes = process_status(daemon.pid(), "VmRSS") / 1024};
    for (const FolderEntry& thread : must(list_folder(process / "task"))) {
        ++held.threads;
        held.children +=
            split_whitespace(read_file(process / "task" / thread.name / "children").value_or("")).size();
    }
    return held;
}

/// The pool's threads end after ten idle seconds, but for the one that the beacons keep busy. With it stay
/// the loop's and the HTTP client's.
Holdings once_quiet(const Daemon& daemon) {
    poll_until(25s, 200ms, [&] { return holdings_of(daemon).threads <= 3; });
    const Holdings held = holdings_of(daemon);
    fmt::print("{} descriptors, {} threads, {} children, {:.0f} MB\n", held.descriptors, held.threads,
               held.children, held.megabytes);
    return held;
}

TEST(BadNeighbours, LeaveTheDaemonAsTheyFoundIt) {
    constexpr Duration spell = 3s;
    Daemon daemon;
    endure(daemon, spell);
    const Holdings before = once_quiet(daemon);

    const Deadline end = deadline_after(std::chrono::seconds(amount_from("BAD_NEIGHBOUR_SECONDS", 3)));
    while (Clock::now() < end && !HasFailure()) endure(daemon, spell);

    const Holdings after = once_quiet(daemon);
    EXPECT_EQ(daemon.get("/api/v1/sessions").body, "[]");
    EXPECT_EQ(after.children, 0u);
    EXPECT_LE(after.threads, before.threads);
    // The HTTP client keeps some idle connections for reuse.
    EXPECT_LE(after.descriptors, before.descriptors + 16);
#if !__has_feature(address_sanitizer) && !__has_feature(thread_sanitizer)  // These hold on to freed memory.
    // A global reader that keeps up is given the whole of a burst, and what the largest bursts took stays
    // with the process as its high mark, which the first spell may or may not have reached: some 50 MB more
    // here. A leak goes on growing past it.
    EXPECT_LE(after.megabytes, before.megabytes + 96);
#endif
}

}  // namespace
}  // namespace orva::test
