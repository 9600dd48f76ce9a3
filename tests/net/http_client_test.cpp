/*
 * Sends requests through the client to real servers on this machine and checks both what arrived
 * and what came back. `answer` records each request in `seen` and then picks its behaviour by
 * path: silence, a flood, a slow drip, a redirect, or an echo of the body. The streaming handlers
 * report through `flooded` and `stream_ended`, which the tests poll to learn how the far end
 * fared. A test sets `flood_size` or `drops` before it sends the request that uses them.
 */
#include "net/http_client.h"

#include "async/timeout.h"
#include "platform/environment.h"
#include "support/scope_exit.h"
#include "tests/support/async_test.h"
#include "tests/support/test_server.h"

namespace orva::test {
namespace {

using Kind = ClientError::Kind;

constexpr std::size_t mebibyte = std::size_t{1024} * 1024;

// Success gives an empty optional, so comparing with an expected kind fails as well when the
// request unexpectedly succeeds.
template <class T>
std::optional<Kind> kind_of(const ClientResult<T>& result) {
    return result ? std::nullopt : std::optional(result.error().kind);
}

/// The byte at `offset` of a flood. Its period is prime, so that a lost or repeated block shows.
char flood_byte(std::size_t offset) {
    // For example, losing 16384 bytes shifts the pattern by 69, because 16384 is 65 * 251 + 69.
    return static_cast<char>(offset % 251);
}

class HttpClient : public testing::Test {
protected:
    /// Starts a server and gives its URL.
    std::string start_site() {
        Router router;
        for (const auto method : {Method::Get, Method::Post, Method::Put, Method::Delete}) {
            router.add(method, "/{*path}", std::bind_front(&HttpClient::answer, this), {}, 8 * mebibyte);
        }
        return servers.emplace_back(std::move(router)).url();
    }

    Task<Response> answer(const Request& request) {
        // Recorded before any branch, so that requests which are never answered count too.
        seen.push_back(request);
        const auto body = must(co_await request.read_body());
        if (request.path == "/mute") co_await sleep_until(never);
        if (request.path == "/flood")
            co_return streamed_response("a/b", std::bind_front(&HttpClient::flood, this));
        if (request.path == "/drip")
            co_return streamed_response("a/b", std::bind_front(&HttpClient::drip, this));
        if (request.path == "/redirect") {
            Response response = text_response(302, "moved");
            // The query is used as it stands: `/redirect?/here` leads to `/here`, and a whole URL
            // after the question mark leads to another site.
            response.headers.add("Location", request.query);
            co_return response;
        }
        // The byte F1 is `ñ` only in the charset named here, so a reader that expects "año" also
        // checks the decoding.
        co_return bytes_response(201, "text/plain; charset=latin1", body.empty() ? "a\xF1o" : body);
    }

    Task<> flood(BodyWriter& body) {
        // Runs however the coroutine ends, also when it is destroyed in the middle of a write.
        const ScopeExit note_end([this] { stream_ended = true; });
        // A whole number of periods, 100,400 bytes, so that the same block can follow itself
        // without a break in the pattern. The total is rounded up to whole blocks: a `flood_size`
        // of 1 still sends 100,400 bytes.
        std::string block(std::size_t{251} * 400, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = flood_byte(i);
        for (; flooded < flood_size; flooded += block.size()) co_await body.write(block);
    }

    Task<> drip(BodyWriter& body) {
        const ScopeExit note_end([this] { stream_ended = true; });
        for (std::size_t i = 0; i < drops; ++i) {
            co_await body.write(".");
            co_await sleep_for(50ms);
        }
        // The body never ends by itself, so `stream_ended` can turn true only once the server
        // gives the stream up.
        co_await sleep_until(never);
    }

    std::vector<Request> seen;
    std::size_t flood_size = 96 * mebibyte;
    std::size_t flooded = 0;
    std::size_t drops = 1;
    bool stream_ended = false;
    std::vector<TestServer> servers;
    // Must come after `servers`, which `start_site` fills while this member is being initialised.
    const std::string site = start_site();
};

ASYNC_TEST_F(HttpClient, SendsWhatItIsGivenAndReadsTheResponse) {
    // The zero byte near the end would cut the payload short if its length were taken from a C
    // string.
    const std::string payload = std::string(3 * mebibyte, 'x') + '\0' + "end";
    for (const auto method : {Method::Post, Method::Put, Method::Delete}) {
        auto response = must(co_await send_request(
            {.method = method, .url = site, .headers = {{"X-One", "1"}, {"X-Empty", ""}}, .body = payload}));
        EXPECT_EQ(response.status(), 201);
        EXPECT_EQ(response.content_length(), payload.size());
        EXPECT_TRUE(must(co_await response.read_all(payload.size())) == payload);
        EXPECT_EQ(seen.back().method, method);
        EXPECT_EQ(seen.back().headers.find("x-one"), "1");
        EXPECT_EQ(seen.back().headers.find("x-empty"), "");
        // libcurl gives a POST a form content type of its own unless it is told not to.
        EXPECT_FALSE(seen.back().headers.contains("content-type"));
    }

    // The space and `ñ` must be escaped, while `%2F` and `%26` must stay as they are: decoded,
    // they would become a separator. The case of the hex digits is left open.
    auto response = must(co_await send_request({.url = site + "/a ñ%2F?q=%26ñ"}));
    EXPECT_EQ(must(co_await response.read_text(100)), "año");
    EXPECT_THAT(seen.back().path, testing::StrCaseEq("/a%20%C3%B1%2F"));
    EXPECT_THAT(seen.back().query, testing::StrCaseEq("q=%26%C3%B1"));
    EXPECT_EQ(seen.back().peer.port, seen.front().peer.port) << "the connection is reused";
}

ASYNC_TEST_F(HttpClient, RefusesMalformedRequestsBeforeSendingAnything) {
    // The URL with a zero byte would, if cut there, be the valid address of the running server,
    // and `seen` would not stay empty.
    const ClientRequest requests[] = {
        {.url = ""},
        {.url = site.substr(std::size("http://") - 1)},
        {.url = "file:///etc/hostname"},
        {.url = site + "/a\r\nX: y"},
        {.url = site + std::string(1, '\0') + ".example"},
        {.url = site, .headers = {{"X", "a\r\nY: b"}}},
        {.url = site, .headers = {{"X", "a\n"}}},
        {.url = site, .headers = {{"X: y\r\nZ", "a"}}},
    };
    for (const auto& request : requests)
        EXPECT_EQ(kind_of(co_await send_request(request)), Kind::Other) << request.url;
    EXPECT_TRUE(seen.empty());
    // A well-formed URL at which nothing listens, to tell a failed connection from a refused
    // request.
    EXPECT_EQ(kind_of(co_await send_request({.url = "http://127.0.0.1:1"})), Kind::Connect);
}

// The lookup runs on a thread of libcurl's, which says through a socket of its own that it has ended.
ASYNC_TEST_F(HttpClient, ANameThatDoesNotResolveFailsToConnect) {
    // If the end of the lookup went unnoticed, the outer optional would be empty after ten seconds
    // and the test would fail instead of hanging.
    const auto looked_up = co_await with_timeout(10s, send_request({.url = "http://nothing.invalid/"}));
    CO_ASSERT(looked_up.has_value());
    EXPECT_EQ(kind_of(*looked_up), Kind::Connect);
}

ASYNC_TEST_F(HttpClient, RedirectsCarryCredentialsOnlyWithinTheirSite) {
    const Headers secret{{"Authorization", "Bearer k"}};
    auto response = must(co_await send_request({.url = site + "/redirect?/here", .headers = secret}));
    EXPECT_EQ(response.status(), 201);
    EXPECT_FALSE(response.headers().contains("Location"));
    EXPECT_EQ(must(co_await response.read_text(100)), "año");
    EXPECT_EQ(seen.back().headers.find("Authorization"), "Bearer k");

    // The second server differs from the first in its port, which is enough to make it another
    // site.
    must(co_await send_request({.url = site + "/redirect?" + start_site() + "/there", .headers = secret}));
    EXPECT_EQ(seen.back().path, "/there");
    EXPECT_FALSE(seen.back().headers.contains("Authorization"));

    EXPECT_EQ(must(co_await send_request({.url = site + "/redirect?/x", .follow_redirects = false})).status(),
              302);
    EXPECT_FALSE(co_await send_request({.url = site + "/redirect?file:///etc/hostname"}));
}

ASYNC_TEST_F(HttpClient, UsesTheProxyOfTheEnvironmentUnlessToldNotTo) {
    // Either variable could exempt the local address and so hide whether the proxy is used.
    unset_env("no_proxy");
    unset_env("NO_PROXY");
    // Nothing answers at this address, so a failure to connect shows that the proxy was tried, the
    // site itself being up.
    set_env("http_proxy", "http://127.0.0.1:1");
    const ScopeExit restore([] { unset_env("http_proxy"); });
    EXPECT_EQ(kind_of(co_await send_request({.url = site})), Kind::Connect);
    EXPECT_TRUE(co_await send_request({.url = site, .use_proxy = false}));
}

ASYNC_TEST_F(HttpClient, TheTimeLimitCoversTheHeadAndTheBody) {
    EXPECT_EQ(kind_of(co_await send_request({.url = site + "/mute", .timeout = 30ms})), Kind::Timeout);

    // Enough for 500 seconds of drops 50 ms apart, so the body is neither silent nor finished when
    // the one second runs out.
    drops = 10'000;
    auto response = must(co_await send_request({.url = site + "/drip", .timeout = 1s}));
    EXPECT_EQ(kind_of(co_await response.read_all(mebibyte)), Kind::Timeout);
}

ASYNC_TEST_F(HttpClient, TheStallLimitStrikesOnlyInSilence) {
    EXPECT_EQ(kind_of(co_await send_request({.url = site + "/mute", .stall_timeout = 30ms})), Kind::Timeout);

    // 25 drops take about 1.25 s, longer than the stall limit, so a limit that was not renewed by
    // each drop would strike too early.
    drops = 25;
    auto response = must(co_await send_request({.url = site + "/drip", .stall_timeout = 1s}));
    std::string received;
    while (received.size() < drops) received += must(co_await response.read_some());
    EXPECT_EQ(kind_of(co_await response.read_some()), Kind::Timeout);
    EXPECT_TRUE(co_await eventually([&] { return stream_ended; }));
}

ASYNC_TEST_F(HttpClient, ALongBodyFailsOrIsCutAsItsReaderChooses) {
    auto refused = must(co_await send_request({.url = site}));
    // The default answer is three bytes long, one over the limit.
    EXPECT_EQ(kind_of(co_await refused.read_all(2)), Kind::TooLarge);

    flood_size = SIZE_MAX;
    auto endless = must(co_await send_request({.url = site + "/flood"}));
    // The cut falls 2,000 bytes into the second block, not on a block's edge.
    EXPECT_EQ(must(co_await endless.read_up_to(102'400)).size(), 102'400U);
    EXPECT_TRUE(co_await eventually([&] { return stream_ended; }));
}

ASYNC_TEST_F(HttpClient, ASlowReaderHoldsTheServerBackAndLosesNothing) {
    auto response = must(co_await send_request({.url = site + "/flood"}));
    // Waits until `flooded` stays the same for 100 ms, which means that the server's writes are
    // held up. Starting from SIZE_MAX guarantees at least one round.
    for (std::size_t before = SIZE_MAX; std::exchange(before, flooded) != flooded;) co_await sleep_for(100ms);
    EXPECT_LT(flooded, flood_size / 2);

    std::size_t received = 0;
    while (true) {
        const std::string bytes = must(co_await response.read_some());
        if (bytes.empty()) break;
        // `received` is the offset of the first byte of this piece here, and one past its last
        // byte after the addition.
        CO_ASSERT_EQ(bytes.front(), flood_byte(received));
        received += bytes.size();
        CO_ASSERT_EQ(bytes.back(), flood_byte(received - 1));
    }
    EXPECT_EQ(received, flooded);
    EXPECT_GE(received, flood_size);
}

ASYNC_TEST_F(HttpClient, ABodyThatEndsWhileItsReaderIsBehindArrivesWhole) {
    for (std::size_t size = 60'000; size < 140'000; size += 10'000) {
        auto response = must(
            co_await send_request({.method = Method::Post, .url = site, .body = std::string(size, 'x')}));
        // Gives the response time to arrive, and its end with it, before anything is read.
        co_await sleep_for(10ms);
        EXPECT_EQ(must(co_await response.read_all(mebibyte)).size(), size);
    }

    // One block of 100,400 bytes, this time without a length announced in the head.
    flood_size = 1;
    auto chunked = must(co_await send_request({.url = site + "/flood"}));
    co_await sleep_for(10ms);
    EXPECT_EQ(must(co_await chunked.read_all(mebibyte)).size(), flooded);
}

ASYNC_TEST_F(HttpClient, ASilentWaitCanBeCancelledAndLeavingClosesTheConnection) {
    EXPECT_FALSE(co_await with_timeout(30ms, send_request({.url = site + "/mute"})));
    {
        auto response = must(co_await send_request({.url = site + "/drip"}));
        EXPECT_EQ(must(co_await response.read_some()), ".");
        // Giving up one read must not close the connection; only the end of this block, which
        // destroys `response`, does that.
        EXPECT_FALSE(co_await with_timeout(30ms, response.read_some()));
        EXPECT_FALSE(stream_ended);
    }
    EXPECT_TRUE(co_await eventually([&] { return stream_ended; }));
}

}  // namespace
}  // namespace orva::test
