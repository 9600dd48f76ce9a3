/*
 * Measures what the daemon adds when it relays a model's token stream: the delay of the first
 * token, the total time and processor time with many streams at once, and the memory of sessions
 * that do nothing. A scripted model server supplies the tokens at a fixed pace, and the same
 * stream read from it directly is the reference. Tokens are counted by a mark in the raw reply,
 * which works for both formats without parsing them.
 */
#include "async/spawn.h"
#include "bench/benchmark.h"
#include "bench/statistics.h"
#include "support/text.h"
#include "tests/support/async_test.h"
#include "tests/support/daemon.h"
#include "tests/support/process_status.h"

namespace orva::bench {
namespace {

using namespace test;

// Both the model's stream and the daemon's hold this once for each token, and nowhere else.
constexpr std::string_view token_mark = R"(:"tok ")";

// A third of the 48.5 us that the loop spent on each token before it woke tasks without timers and wrote
// queued events together, on the loaded 15-core machine where both were measured.
constexpr double loop_microseconds_per_token_limit = 16;

ModelReply tokens(std::size_t count) {
    return ModelReply().say("tok ", count);
}

ClientRequest direct_request(const ModelServer& model) {
    return {
        .method = Method::Post, .url = model.base_url() + "/chat/completions", .body = R"({"stream":true})"};
}

// Creates the session right away, while the caller is still building the request, so that this
// stays outside the timings.
ClientRequest prompt_in_new_session(const Daemon& daemon) {
    const std::string target = fmt::format("/api/v1/sessions/{}/prompt", daemon.create_session());
    return daemon.request(Method::Post, target, {{"prompt", "Hola"}});
}

Task<double> first_token_milliseconds(ClientRequest request) {
    const Stopwatch stopwatch;
    auto response = must(co_await send_request(std::move(request)));
    // The text is gathered because the mark can be split between two reads, such as `:"to` and `k
    // "`.
    for (std::string received; !contains(received, token_mark);) {
        const std::string more = must(co_await response.read_some());
        if (more.empty()) throw std::runtime_error("the stream ended without a token");
        received += more;
    }
    const double elapsed = 1000 * stopwatch.elapsed_seconds();
    // Reads the rest only after the time has been taken, so that this reply is over before the
    // next run begins.
    must(co_await response.read_all(default_read_limit));
    co_return elapsed;
}

Task<Rows> measure_first_token() {
    ModelServer model;
    model.otherwise(tokens(3).paced(2ms));
    Daemon daemon;
    daemon.use_model(model);

    std::vector<double> direct;
    std::vector<double> relayed;
    for (int run = 0; run < 101; ++run) {
        direct.push_back(co_await first_token_milliseconds(direct_request(model)));
        relayed.push_back(co_await first_token_milliseconds(prompt_in_new_session(daemon)));
    }
    // With medians of 5.5 ms relayed and 3 ms direct, the delay is 2.5 ms and the ratio to the
    // limit 0.5.
    const double delay = median(relayed) - median(direct);
    co_return Rows{
        {"first token, later than asking the model directly", delay, "limit", 5, "ms", at_most(1)}};
}

/// Until the last of the streams has ended. Throws unless each has brought `tokens_each`.
Task<double> seconds_to_read_all(std::vector<ClientRequest> requests, std::size_t tokens_each) {
    const Stopwatch stopwatch;
    std::size_t complete = 0;
    TaskGroup readers;
    for (const ClientRequest& request : requests) {
        readers.spawn([&]() -> Task<> {
            auto response = must(co_await send_request(request));
            const std::string body = must(co_await response.read_all(default_read_limit));
            // Equality also rejects a stream that repeats tokens.
            if (count_occurrences(body, token_mark) == tokens_each) ++complete;
        });
    }
    // The readers use `requests` and `complete` from this frame, so they have to end before the
    // count is checked and the function returns.
    co_await readers.join();
    if (complete != requests.size()) throw std::runtime_error("a stream lost tokens");
    co_return stopwatch.elapsed_seconds();
}

// The two times cover the same number of streams and tokens. The processor time covers the relayed
// part alone.
struct StreamsRun {
    double relayed_seconds = 0;
    double direct_seconds = 0;
    double loop_microseconds_per_token = 0;
};

/// `sessions` prompts at once, each answered with 200 tokens at 50 a second, beside as many streams read
/// from the model server directly.
Task<StreamsRun> stream_at_once(std::size_t sessions) {
    constexpr std::size_t tokens_each = 200;
    ModelServer model;
    // 200 tokens at 20 ms take about 4 seconds however many streams there are, so a ratio of 1.1
    // leaves the daemon some 0.4 seconds.
    model.otherwise(tokens(tokens_each).paced(20ms));
    Daemon daemon;
    daemon.use_model(model);

    // All sessions exist before the clock starts, so the prompts can go out together.
    std::vector<ClientRequest> prompts;
    while (prompts.size() < sessions) prompts.push_back(prompt_in_new_session(daemon));
    StreamsRun run;
    // The braces make `sessions` copies of one request, not a list of two elements.
    run.direct_seconds = co_await seconds_to_read_all({sessions, direct_request(model)}, tokens_each);
    // Taken after the direct run and subtracted below, which leaves out the cost of creating the
    // sessions.
    const double loop_before = thread_processor_seconds(daemon.pid());
    run.relayed_seconds = co_await seconds_to_read_all(std::move(prompts), tokens_each);
    const double loop_seconds = thread_processor_seconds(daemon.pid()) - loop_before;
    // 500 sessions of 200 tokens are 100,000 tokens, so 1.2 seconds of processor time come to 12
    // us each.
    run.loop_microseconds_per_token = 1e6 * loop_seconds / static_cast<double>(sessions * tokens_each);
    co_return run;
}

Task<Rows> measure_concurrent_streams() {
    const StreamsRun run = co_await stream_at_once(500);
    co_return Rows{{"500 sessions streaming at once", run.relayed_seconds, "the model server alone",
                    run.direct_seconds, "s", at_most(1.1)},
                   {"event-loop CPU per relayed token", run.loop_microseconds_per_token,
                    "a third of the old relay's", loop_microseconds_per_token_limit, "us", at_most(1)}};
}

Task<Rows> measure_many_streams() {
    // Four times the streams of the run above, at the same pace, so the time should hardly grow.
    // The bound is looser, and processor time is not reported.
    const StreamsRun run = co_await stream_at_once(2000);
    co_return Rows{{"2,000 sessions streaming at once", run.relayed_seconds, "the model server alone",
                    run.direct_seconds, "s", at_most(1.25)}};
}

Task<Rows> measure_idle_sessions() {
    constexpr int sessions = 2000;
    const Daemon daemon;
    const auto after_creating = [&](int count) {
        for (int made = 0; made < count; ++made) daemon.create_session();
        // Both values are read after the last session of the batch has been created.
        return std::pair(process_status(daemon.pid(), "VmRSS"), process_status(daemon.pid(), "Threads"));
    };
    // The first sessions also pay for the pool's threads and the store's cache.
    const auto [memory_before, threads_before] = after_creating(200);
    const auto [memory_after, threads_after] = after_creating(sessions);
    // 2,000 more sessions may bring at most 20 more threads. Beyond that, the memory figure is not
    // reported at all.
    if (threads_after - threads_before > sessions / 100) throw std::runtime_error("sessions cost threads");
    // Only the growth since the first 200 counts. The limit of 32 KiB each allows 64,000 KiB for
    // the 2,000.
    co_return Rows{{"memory of an idle session", (memory_after - memory_before) / sessions, "limit", 32,
                    "KiB", at_most(1)}};
}

const Benchmark first_token("first_token", measure_first_token);
const Benchmark concurrent_streams("concurrent_streams", measure_concurrent_streams);
const Benchmark many_streams("many_streams", measure_many_streams);
const Benchmark idle_sessions("idle_sessions", measure_idle_sessions);

}  // namespace
}  // namespace orva::bench
