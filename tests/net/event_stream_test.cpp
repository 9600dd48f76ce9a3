/*
 * Runs a real server whose one route turns a channel into an event stream, and reads the raw bytes
 * at the other end of the connection. A test subscribes, puts strings into `sender`, and `forward`
 * passes them on until the channel closes. The receiver moves into the producer, so
 * `sender.closed()` tells a test that the server has let go of the stream. The flags hold back the
 * answer or show how far the handler has come.
 */
#include "net/event_stream.h"

#include "async/channel.h"
#include "tests/support/async_test.h"
#include "tests/support/raw_client.h"
#include "tests/support/test_server.h"

namespace orva {
namespace {

using test::eventually;
using test::RawClient;
using testing::HasSubstr;

/// Its one request is answered with the events of a channel, whose receiver the stream holds.
struct EventStream : testing::Test {
    Task<> forward(EventWriter& events, Receiver<std::string> receiver) {
        started = true;
        while (auto event = co_await receiver.receive()) co_await events.send(*event);
    }

    Task<Response> respond(const Request&) {
        asked = true;
        // Holding the answer back here lets a test close its client before there is a response.
        co_await eventually([&] { return may_answer; });
        // This moves the receiver out of the fixture, so a test can subscribe only once.
        Producer<EventWriter> producer(std::bind_front(&EventStream::forward, this),
                                       std::move(channel.second));
        co_return event_stream_with(keep_alive, std::move(producer));
    }

    Router make_router() {
        Router router;
        router.add(Method::Get, "/events", std::bind_front(&EventStream::respond, this));
        return router;
    }

    Task<RawClient> subscribe() {
        RawClient client = co_await RawClient::connect(server.port());
        co_await client.send(test::request_bytes("GET /events"));
        co_return client;
    }

    std::pair<Sender<std::string>, Receiver<std::string>> channel = make_channel<std::string>(4);
    Sender<std::string>& sender = channel.first;
    Duration keep_alive = default_keep_alive;
    bool may_answer = true;
    bool asked = false;
    bool started = false;
    // Declared last and so destroyed first: its handlers use the members above through `this`.
    test::TestServer server{make_router()};
};

ASYNC_TEST_F(EventStream, SendsEachEventAtOnceAndKeepsTheConnection) {
    RawClient client = co_await subscribe();
    const auto head = co_await client.read_head();
    EXPECT_EQ(head.header("content-type"), "text/event-stream");
    EXPECT_EQ(head.header("cache-control"), "no-cache");

    co_await sender.send("{}");
    // The chunk size is hexadecimal: `data: {}` and two newlines make 10 bytes, or `a`.
    EXPECT_EQ(co_await client.read_through("\n\n\r\n"), "a\r\ndata: {}\n\n\r\n");
    // Sent while the stream still runs, this must wait its turn. Its 404 at the end proves that
    // the connection outlived the stream.
    co_await client.send(test::request_bytes("GET /next"));
    // CRLF, LF and CR each end a line, and the empty line between `b` and `c` needs a `data:` of
    // its own.
    co_await sender.send("a\r\nb\n\nc\rd");
    EXPECT_THAT(co_await client.read_through("\n\n\r\n"),
                HasSubstr("\ndata: a\ndata: b\ndata: \ndata: c\ndata: d\n\n"));

    sender.close();
    EXPECT_EQ(co_await client.read_through("\r\n\r\n"), "0\r\n\r\n");
    EXPECT_EQ((co_await client.read_reply()).status, 404);
}

ASYNC_TEST_F(EventStream, FillsEachSilenceWithAComment) {
    // Must be set before subscribing, since `respond` reads it when it answers.
    keep_alive = 30ms;
    RawClient client = co_await subscribe();
    co_await client.read_head();
    const auto sent = Clock::now();
    co_await sender.send("x");
    co_await client.read_through("data: x\n\n\r\n");
    for (int comment = 1; comment <= 2; ++comment) {
        EXPECT_EQ(co_await client.read_through("\n\n\r\n"), "8\r\n: ping\n\n\r\n");
        // Only the lower bound is checked, as a busy machine may deliver a comment late.
        EXPECT_GE(Clock::now() - sent, comment * keep_alive);
    }
}

ASYNC_TEST_F(EventStream, NoticesAClientThatLeavesWhileNothingIsSent) {
    // So long that no comment is written during the test, and no failed write can give the
    // departure away.
    keep_alive = 1h;
    RawClient client = co_await subscribe();
    co_await client.read_head();
    CO_ASSERT(co_await eventually([&] { return started; }));
    EXPECT_FALSE(sender.closed());
    client.close();
    EXPECT_TRUE(co_await eventually([&] { return sender.closed(); }));
}

ASYNC_TEST_F(EventStream, ReleasesItsArgumentsUnstartedWhenTheClientHasLeftAlready) {
    may_answer = false;
    RawClient client = co_await subscribe();
    CO_ASSERT(co_await eventually([&] { return asked; }));
    client.close();
    may_answer = true;
    EXPECT_TRUE(co_await eventually([&] { return sender.closed(); }));
    EXPECT_FALSE(started);
}

}  // namespace
}  // namespace orva
