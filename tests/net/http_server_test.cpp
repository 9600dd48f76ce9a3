/*
 * Drives the server over raw connections, so that the tests decide each byte and its timing and
 * see the exact bytes of the replies. `routes` binds small handlers to paths, and the fixture
 * serves them with a `Site` of its own, through which handlers and test signal each other. The
 * derived fixtures shorten the time limits. The tests cover the order and framing of messages, the
 * refusal of bad input, slow or vanished clients, and the life of the listening port.
 */
#include "net/http_server.h"

#include "async/timeout.h"
#include "support/log.h"
#include "support/scope_exit.h"
#include "tests/support/async_test.h"
#include "tests/support/raw_client.h"
#include "tests/support/test_server.h"

namespace orva {
namespace {

using enum Method;
using test::RawClient;
using test::request_bytes;
using testing::EndsWith;

// Shared by the handlers and the test body. The counters are polled to learn when a handler has
// started or ended, and `slow_may_end` is set by a test to let `slow` finish.
struct Site {
    int floods_ended = 0;
    bool slow_may_end = false;
    int slow_started = 0;
    int slow_ended = 0;
};

Response hello() {
    return text_response(200, "hello");
}

Response no_content() {
    return empty_response(204);
}

// Appends a header named `x-trailer` if the request has one, which makes it visible in the reply
// whether a trailer was mixed in with the headers.
Response echo(RawBody body, const Request& request) {
    return text_response(200, *body + std::string(request.headers.find("x-trailer").value_or("")));
}

// Answers with the size alone, so that a large upload needs no equally large reply.
Response count_bytes(RawBody body) {
    return text_response(200, std::to_string(body->size()));
}

// Puts the decoded parameter into a header unchecked, which leaves it to the server to stop a line
// break.
Response reflect(PathParam value) {
    return {.headers = {{"location", *value}}};
}

Response authority(const Request& request) {
    return text_response(200, fmt::format("{} {}", request.authority(), request.path));
}

Task<Response> slow(Site& site) {
    ++site.slow_started;
    co_await test::eventually([&] { return site.slow_may_end; });
    ++site.slow_ended;
    co_return hello();
}

Task<> write_words(BodyWriter& body, std::string last) {
    // The empty word must not reach the wire as a chunk, since a chunk of size zero ends a chunked
    // body.
    for (const char* word : {"one ", "", "two "}) co_await body.write(word);
    // Thrown after two words have been written, when the status has already gone out and can no
    // longer report the failure.
    if (last == "throw") throw std::runtime_error("ran dry");
    co_await body.write(last);
}

Response words(PathParam last) {
    return streamed_response("text/plain", write_words, *last);
}

Response twelve_bytes(PathParam last) {
    Response response = words(std::move(last));
    // The first words take 8 bytes, so `four` fits exactly, `few` leaves the body one byte short
    // and `surplus` would make it 15.
    response.stream_length = 12;
    return response;
}

/// Larger than what leaves with the head.
const std::string lasting_bytes(100'000, 's');

Response static_bytes() {
    return static_bytes_response("text/plain", lasting_bytes);
}

Task<> write_for_ever(BodyWriter& body, Site* site) {
    // The loop has no exit, so this counts the times that the server abandoned the stream.
    const ScopeExit ended([site] { ++site->floods_ended; });
    const std::string block(64 * 1024, 'x');
    while (true) co_await body.write(block);
}

Response flood(Site& site) {
    return streamed_response("text/plain", write_for_ever, &site);
}

// The 16 is the largest body that `/echo` takes: 17 bytes are answered with 413. `/count` keeps
// the default limit.
const RouteFor<Site> routes[] = {
    {Get, "/hello", hello},         {Post, "/hello", hello},
    {Get, "/nothing", no_content},  {Post, "/echo", echo, 16},
    {Get, "/reflect/{x}", reflect}, {Get, "/slow", slow},
    {Get, "/words/{x}", words},     {Get, "/twelve/{x}", twelve_bytes},
    {Get, "/flood", flood},         {Post, "/count", count_bytes},
    {Get, "/static", static_bytes}, {Get, "/authority", authority},
};

// Gives a head alone, to which a test appends chunks, well formed or not.
std::string chunked_head_coded(std::string codings) {
    return request_bytes("POST /echo", {{"transfer-encoding", std::move(codings)}});
}

const std::string chunked_head = chunked_head_coded("chunked");

struct Http : testing::Test {
    explicit Http(HttpLimits limits = {}) : server(make_router(), limits) {}

    Router make_router() {
        Router router;
        router.add(routes, site);
        return router;
    }

    Task<RawClient> client_sending(std::string bytes) {
        RawClient client = co_await RawClient::connect(server.port());
        co_await client.send(std::move(bytes));
        co_return client;
    }

    /// All that the server sends, for a request after which it must close the connection.
    Task<std::string> last_words(std::string request) {
        RawClient client = co_await client_sending(std::move(request));
        co_return co_await client.read_to_end();
    }

    // Must be declared before `server`: `make_router` binds to it during construction, and the
    // server, destroyed first, may have handlers running that still use it.
    Site site;
    test::TestServer server;
};

struct ImpatientHttp : Http {
    ImpatientHttp() : Http({.head_patience = 200ms, .patience = 200ms}) {}
};

/// A head must come whole within 200 ms, and a body within 300 ms and 2 ms more for each byte that has come.
struct HurriedHttp : Http {
    HurriedHttp() : Http({.head_patience = 200ms, .body_patience = 300ms, .body_bytes_per_second = 500}) {}
};

// Hands the reply out through `head`, because `race` tells only which of its two tasks ended
// first.
Task<> read_head_into(RawClient& client, test::RawReply& head) {
    head = co_await client.read_head();
}

/// Sends `bytes` at a time, every `pause`, for ever.
Task<> trickle(RawClient& client, std::size_t bytes, Duration pause) {
    while (true) {
        co_await client.send(std::string(bytes, 'x'));
        co_await sleep_for(pause);
    }
}

ASYNC_TEST_F(Http, AnswersPipelinedRequestsInOrderOnOneConnection) {
    // The body `GET /unread` belongs to a handler that ignores it and must be skipped, not taken
    // for a request. The stray line break after it is allowed. Nothing may answer the request that
    // follows `Connection: close`.
    RawClient client = co_await client_sending(
        request_bytes("HEAD /hello") + request_bytes("POST /hello", {}, "GET /unread") + "\r\n" +
        request_bytes("GET /nothing") + request_bytes("POST /echo", {}, "body") +
        request_bytes("GET /hello", {{"Connection", "close"}}) + request_bytes("GET /hello"));

    // A HEAD reply announces 5 bytes but carries none. Were a body sent, the next read would start
    // in the wrong place.
    const auto head = co_await client.read_head();
    EXPECT_EQ(head.header("content-length"), "5");
    EXPECT_THAT(head.header("date"), EndsWith(" GMT"));
    EXPECT_EQ((co_await client.read_reply()).body, "hello");
    const auto nothing = co_await client.read_reply();
    EXPECT_EQ(nothing.status, 204);
    EXPECT_FALSE(nothing.headers.contains("content-length"));
    EXPECT_EQ((co_await client.read_reply()).body, "body");
    EXPECT_EQ((co_await client.read_reply()).header("connection"), "close");
    EXPECT_EQ(co_await client.read_to_end(), "");
}

ASYNC_TEST_F(Http, ReadsAChunkedRequestThatArrivesByteByByte) {
    RawClient client = co_await RawClient::connect(server.port());
    // The chunk extension `;ext` is ignored, and sizes 3 and 2 join to `abcde`. A trailer treated
    // as a header would make the echo `abcde!`.
    for (const char byte : chunked_head + "3;ext\r\nabc\r\n2\r\nde\r\n0\r\nx-trailer: !\r\n\r\n" +
                               request_bytes("GET /hello")) {
        co_await client.send({byte});
        co_await sleep_for(1ms);
    }
    EXPECT_EQ((co_await client.read_reply()).body, "abcde");
    EXPECT_EQ((co_await client.read_reply()).body, "hello");
}

ASYNC_TEST_F(Http, AsksForABodyOnlyWhenItWantsIt) {
    // The expectation is matched without regard to case.
    RawClient client = co_await client_sending(
        request_bytes("POST /echo", {{"expect", "100-Continue"}, {"content-length", "2"}}));
    EXPECT_EQ((co_await client.read_head()).status, 100);
    co_await client.send("ok" +
                         request_bytes("POST /echo", {{"expect", "100-continue"}, {"content-length", "17"}}));
    EXPECT_EQ((co_await client.read_reply()).body, "ok");
    // The announced 17 bytes exceed the limit of 16, so the refusal comes at once, with no 100
    // before it. The connection then closes, as the server cannot know whether the client will
    // still send that body.
    EXPECT_EQ((co_await client.read_reply()).status, 413);
    EXPECT_EQ(co_await client.read_to_end(), "");
}

ASYNC_TEST_F(Http, RefusesBadInputAndClosesThatConnection) {
    const std::string huge(200'000, 'a');
    // `request_bytes` adds a content length for the body it is given, so two of these requests
    // contradict themselves: one has the lengths 1 and 2, the other both a length and chunks. The
    // sizes `ffffffffffffffff` and 18446744073709551615 are both 2^64 - 1, to which any addition
    // wraps round, and must still count as too large. An endless chunk extension is refused with
    // 400 though its line never ends.
    const std::pair<std::string, int> cases[] = {
        {"\x16\x03\x01 nonsense\r\n\r\n", 400},
        // A TLS greeting, which ends in no blank line.
        {std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), 400},
        {" GET /hello", 400},
        {"GET /hello HTTP/3.0\r\n\r\n", 400},
        {"GET /hello HTTP/1.1\r\nno colon\r\n\r\n", 400},
        {request_bytes("POST /echo", {{"content-length", "-1"}}), 400},
        {request_bytes("POST /echo", {{"content-length", "1"}}, "ab"), 400},
        {request_bytes("POST /echo", {{"transfer-encoding", "chunked"}}, "0\r\n\r\n"), 400},
        {request_bytes("POST /echo", {{"transfer-encoding", "gzip"}}), 501},
        // Read as plain, the body would be what the client never sent.
        {chunked_head_coded("gzip, chunked") + "2\r\n{}\r\n0\r\n\r\n", 501},
        {chunked_head_coded("identity, chunked"), 501},
        {request_bytes("POST /echo", {{"transfer-encoding", "gzip"}, {"transfer-encoding", "chunked"}}), 501},
        {request_bytes("POST /echo", {{"transfer-encoding", "chunked"}, {"transfer-encoding", "chunked"}}),
         400},
        // Which of them a rule about the host would read is anybody's guess.
        {request_bytes("GET /hello", {{"host", "localhost"}, {"Host", "evil.example"}}), 400},
        // A whole URL names one host, and no user.
        {request_bytes("GET http://:80/hello"), 400},
        {request_bytes("GET http://localhost@evil.example/hello"), 400},
        {request_bytes("GET /hello", {{"x-huge", huge}}), 431},
        {"GET /" + huge, 431},
        {chunked_head + "zz\r\n", 400},
        {chunked_head + "1;" + huge, 400},
        {chunked_head + "ffffffffffffffff\r\n" + huge, 413},
        {request_bytes("POST /echo", {{"content-length", "18446744073709551615"}}), 413},
    };
    for (const auto& [request, status] : cases) {
        EXPECT_THAT(co_await last_words(request), testing::StartsWith(fmt::format("HTTP/1.1 {} ", status)))
            << request.substr(0, 120);
    }
}

// A whole URL names the host in place of the header, as it does to a proxy.
ASYNC_TEST_F(Http, TakesTheHostOfATargetThatIsAWholeUrl) {
    // The host keeps its case and its port, while the query and the fragment stay out of the path.
    // The scheme may be in capitals, and an HTTP/1.0 request needs no Host header.
    const std::pair<std::string, std::string> cases[] = {
        {request_bytes("GET /authority", {{"host", "a.example:80"}}), "a.example:80 /authority"},
        {request_bytes("GET http://B.example:8080/authority?x", {{"host", "localhost"}}),
         "B.example:8080 /authority"},
        {request_bytes("GET HTTP://[::1]/authority#part", {{"host", "a.example"}}), "[::1] /authority"},
        {"GET http://a.example/authority HTTP/1.0\r\n\r\n", "a.example /authority"},
    };
    for (const auto& [request, named] : cases) {
        EXPECT_EQ((co_await test::raw_exchange(server.port(), request)).body, named) << request;
    }
}

ASYNC_TEST_F(Http, SendsStaticBytesWithTheirLength) {
    RawClient client = co_await client_sending(request_bytes("HEAD /static") + request_bytes("GET /static"));
    EXPECT_EQ((co_await client.read_head()).header("content-length"), "100000");
    const auto reply = co_await client.read_reply();
    EXPECT_EQ(reply.header("content-type"), "text/plain");
    EXPECT_EQ(reply.header("content-length"), "100000");
    EXPECT_EQ(reply.body, lasting_bytes);
}

ASYNC_TEST_F(Http, WithholdsAReplyWhoseHeaderWouldSplitIt) {
    const LogCapture log;
    // `%0D%0A` decodes to a line break, after which the rest would read as a header of its own.
    const auto reply =
        co_await test::raw_exchange(server.port(), request_bytes("GET /reflect/a%0D%0Ax-evil:%201"));
    EXPECT_EQ(reply.status, 500);
    EXPECT_FALSE(reply.headers.contains("x-evil"));
}

ASYNC_TEST_F(Http, FramesAStreamSoThatACutOneShows) {
    const LogCapture log;
    const Headers closing = {{"connection", "close"}};
    // A chunked body is complete only with its `0` chunk, which is missing after the throw.
    // HTTP/1.0 knows no chunks, so there the closed connection marks the end, even if the client
    // asked to keep it. With a fixed length, `few` shows as 11 bytes of 12, and `surplus` is held
    // back whole. The requests without `closing` are those after which the server must close of
    // its own accord.
    const std::pair<std::string, std::string> cases[] = {
        {request_bytes("GET /words/end", closing), "\r\n\r\n4\r\none \r\n4\r\ntwo \r\n3\r\nend\r\n0\r\n\r\n"},
        {"GET /words/end HTTP/1.0\r\nconnection: keep-alive\r\n\r\n", "connection: close\r\n\r\none two end"},
        {request_bytes("HEAD /words/end", closing), "connection: close\r\n\r\n"},
        {request_bytes("GET /words/throw"), "two \r\n"},
        {request_bytes("GET /twelve/four", closing), "\r\n\r\none two four"},
        {request_bytes("GET /twelve/few"), "\r\n\r\none two few"},
        {request_bytes("GET /twelve/surplus"), "\r\n\r\none two "},
    };
    for (const auto& [request, ending] : cases) EXPECT_THAT(co_await last_words(request), EndsWith(ending));
    EXPECT_TRUE(log.contains("ran dry"));
}

ASYNC_TEST_F(Http, AClientThatVanishesEndsItsStreamButNotItsHandler) {
    const LogCapture log;
    RawClient flooded = co_await client_sending(request_bytes("GET /flood"));
    RawClient waiting = co_await client_sending(request_bytes("GET /slow"));
    co_await flooded.read_head();
    // The handler must be running before its client goes, or the test would show nothing about a
    // handler at work.
    CO_ASSERT(co_await test::eventually([&] { return site.slow_started == 1; }));
    waiting.reset();
    flooded.reset();
    EXPECT_TRUE(co_await test::eventually([&] { return site.floods_ended == 1; }));

    // Still waiting although its client is gone, the handler must run on to its end once it is let
    // go.
    site.slow_may_end = true;
    EXPECT_TRUE(co_await test::eventually([&] { return site.slow_ended == 1; }));
    EXPECT_EQ((co_await test::raw_exchange(server.port(), request_bytes("GET /hello"))).body, "hello");
    // A client that leaves is ordinary and must not be logged as an error.
    EXPECT_THAT(log.lines(), testing::IsEmpty());
}

ASYNC_TEST_F(ImpatientHttp, DropsClientsThatStallButWaitsForAHandler) {
    RawClient waiting = co_await client_sending(request_bytes("GET /slow"));
    // Kept in scope but never read, so that the server's writes come to a halt while the
    // connection stays open.
    const RawClient not_reading = co_await client_sending(request_bytes("GET /flood"));
    // With no complete head there is no request to answer, so the connection closes without a
    // word. The stalled body below does get a 408, as its head was whole.
    for (const std::string& start : {std::string(), std::string("GET /hel")}) {
        EXPECT_EQ(co_await last_words(start), "");
    }
    RawClient stalled_body = co_await client_sending(chunked_head + "5\r\nab");
    EXPECT_EQ((co_await stalled_body.read_reply()).status, 408);
    EXPECT_TRUE(co_await test::eventually([&] { return site.floods_ended == 1; }));

    // By now `/slow` has run for several times the 200 ms, which shows that a handler's own time
    // is not counted against the client.
    site.slow_may_end = true;
    EXPECT_EQ((co_await waiting.read_reply()).body, "hello");
}

ASYNC_TEST_F(HurriedHttp, ClosesAConnectionWhoseNextHeadIsSlowAlsoAfterASlowHandler) {
    RawClient client = co_await client_sending(request_bytes("GET /slow"));
    // Twice the patience for a head, spent in the handler. That time must not use up the wait for
    // the next head, nor switch the limit off: the connection still closes when no further request
    // comes.
    co_await sleep_for(400ms);
    site.slow_may_end = true;
    EXPECT_EQ((co_await client.read_reply()).body, "hello");
    EXPECT_EQ(co_await with_timeout(2s, client.read_to_end()), "");
}

ASYNC_TEST_F(HurriedHttp, AnswersABodyThatCrawlsWith408AndTakesOneThatMoves) {
    const std::string announced = request_bytes("POST /count", {{"content-length", "100000"}});
    RawClient crawling = co_await client_sending(announced);
    const Deadline sent = Clock::now();
    test::RawReply head;
    // True means that the reply came before the trickle ended, which by itself never does; an
    // empty optional means that five seconds passed.
    const auto crawled =
        co_await with_timeout(5s, race(read_head_into(crawling, head), trickle(crawling, 1, 50ms)));
    CO_ASSERT(crawled == std::optional(true));
    EXPECT_EQ(head.status, 408);
    EXPECT_EQ(head.header("connection"), "close");
    // One byte per 50 ms earns only 2 ms each time, so the allowance of 300 ms grows to little
    // more than 310 ms before it runs out.
    EXPECT_GE(Clock::now() - sent, 300ms);
    EXPECT_LT(Clock::now() - sent, 1s);

    // Four times the least rate, for seven times the first allowance.
    RawClient moving = co_await client_sending(request_bytes("POST /count", {{"content-length", "4000"}}));
    // Each round of 100 bytes earns 200 ms and takes about 50, so the allowance keeps growing
    // ahead of the clock.
    for (int sent_bytes = 0; sent_bytes < 4000; sent_bytes += 100) {
        co_await moving.send(std::string(100, 'x'));
        co_await sleep_for(50ms);
    }
    EXPECT_EQ((co_await moving.read_reply()).body, "4000");

    // A body of exactly the default limit is still accepted.
    const std::string largest(default_body_limit, 'x');
    EXPECT_EQ((co_await test::raw_exchange(server.port(), request_bytes("POST /count", {}, largest))).body,
              std::to_string(largest.size()));
}

ASYNC_TEST(HttpServer, HoldsItsPortAndItsClientsUntilCancelled) {
    HttpServer server = test::must(HttpServer::listen("127.0.0.1", 0));
    const std::uint16_t port = server.address().port;
    TaskHandle serving = spawn(server.serve(Router()));
    // The port is taken as long as the first server holds it, so a second listener must fail
    // instead of sharing it.
    EXPECT_FALSE(HttpServer::listen("127.0.0.1", port));

    RawClient client = co_await RawClient::connect(port);
    co_await client.send(request_bytes("GET /"));
    EXPECT_EQ((co_await client.read_reply()).status, 404);

    serving.cancel();
    // The client's connection was idle and open after its 404, so this end of input comes from the
    // cancellation.
    EXPECT_EQ(co_await client.read_to_end(), "");
    // `server` is still in scope, so the port must be freed by the end of `serve`, not by the
    // destructor.
    EXPECT_TRUE(HttpServer::listen("localhost", port));
}

}  // namespace
}  // namespace orva
