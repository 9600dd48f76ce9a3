/*
 * Measures the daemon over HTTP in two ways: the rate of plain requests beside nginx, and the
 * delivery of events to 999 open streams while one more client does not read. Each measurement
 * starts a daemon of its own. The stream test depends on its order: stalled client, flood,
 * readers, counted events, end mark.
 */
#include "bench/http_load.h"
#include "support/text.h"
#include "tests/support/daemon.h"
#include "tests/support/process_status.h"
#include "tests/support/raw_client.h"

namespace orva::bench {
namespace {

using test::Daemon;
using test::RawClient;

Headers as_owner(const Daemon& daemon) {
    return {{"Authorization", "Bearer " + daemon.token()}};
}

Task<Rows> measure_requests() {
    const Daemon daemon;
    const std::string health = "/api/v1/health";
    const std::string session = "/api/v1/sessions/" + daemon.create_session();
    // nginx answers with the body that the daemon itself has just returned, so both sides send the
    // same JSON.
    co_return Rows{
        co_await compare_with_nginx("health check", daemon.url(health), {}, daemon.get(health).body,
                                    at_least(0.9)),
        co_await compare_with_nginx("authenticated GET of a session", daemon.url(session), as_owner(daemon),
                                    daemon.get(session).body, at_least(0.5)),
    };
}

Task<RawClient> open_global_stream(const Daemon& daemon) {
    RawClient client = co_await RawClient::connect(daemon.port());
    co_await client.send(test::request_bytes("GET /api/v1/events", as_owner(daemon)));
    co_await client.read_head();
    co_return client;
}

void publish(const Daemon& daemon, std::size_t count, const std::string& text) {
    for (std::size_t sent = 0; sent < count; ++sent) daemon.post("/api/v1/questions/q/reply", text);
}

Task<Rows> measure_global_streams() {
    constexpr std::size_t reader_count = 999;
    constexpr std::size_t event_count = 500;
    const Daemon daemon;

    // A quarter of a gigabyte: the stalled client's socket is full early, and keeping the rest would show.
    const RawClient stalled = co_await open_global_stream(daemon);
    publish(daemon, 4096, std::string(64 * 1024, 'x'));

    std::vector<RawClient> readers;
    while (readers.size() < reader_count) readers.push_back(co_await open_global_stream(daemon));
    publish(daemon, event_count, "counted");
    // Each reader reads up to this mark, so it has to be published after the counted events.
    publish(daemon, 1, "the end");

    double received = 0;
    for (RawClient& reader : readers) {
        received +=
            static_cast<double>(count_occurrences(co_await reader.read_through("the end"), "counted"));
    }
    // 999 readers times 500 events make 499,500, and with a bound of 1 a single lost event misses
    // the target. The peak is read last, so it covers the flood too: 256 MiB kept for the stalled
    // client would break the limit of 128.
    co_return Rows{
        {"events on 999 global streams beside a stalled one", received, "published",
         reader_count * event_count, "events", at_least(1)},
        {"peak memory with those streams", test::peak_megabytes(daemon.pid()), "limit", 128, "MB",
         at_most(1)},
    };
}

const Benchmark requests("bridge_requests", measure_requests);
const Benchmark global_streams("global_streams", measure_global_streams);

}  // namespace
}  // namespace orva::bench
