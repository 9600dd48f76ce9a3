/*
 * An echo server in the fixture is driven by the project's own client and by a raw one that writes
 * frames by hand. Each accepted connection gets its own task, which completes the handshake,
 * echoes until the end and records how it ended. Tests therefore see both sides: what the client
 * got, and the text in endings. The covered failures include refused admission, a request that is
 * no handshake, a silent client and a cancelled receive.
 */
#include "net/websocket.h"

#include "async/spawn.h"
#include "async/timeout.h"
#include "tests/support/async_test.h"
#include "tests/support/raw_client.h"

namespace orva {
namespace {

using test::must;
using testing::HasSubstr;

/// Echoes every message, admits no client from "http://evil", and notes how each connection ended.
struct WebSockets : testing::Test {
    WebSockets() { tasks.spawn(accept_clients()); }

    Task<> accept_clients() {
        while (true) tasks.spawn(serve(co_await server.accept()));
    }

    Task<> serve(WebSocketHandshake handshake) {
        const Result<> outcome = co_await echo(std::move(handshake));
        endings.push_back(outcome ? "closed" : outcome.error());
    }

    // CO_TRY leaves with the error when a step fails, which serve then records. An empty message
    // is the orderly end and gives "closed". Binary messages are answered with the text "binary",
    // so a test can tell that the kind was recognised.
    Task<Result<>> echo(WebSocketHandshake handshake) {
        const auto admits = [this](const WebSocketHandshake::Opening& opening) -> std::optional<int> {
            ++admissions_asked;
            if (opening.headers.find("origin") == "http://evil") return 403;
            if (opening.target == "/path?x=secret") return 401;
            return std::nullopt;
        };
        const WebSocket socket = CO_TRY(co_await handshake.complete(admits, handshake_limit));
        while (true) {
            const auto message = CO_TRY(co_await socket.receive());
            if (!message) co_return Result<>();
            CO_TRY(co_await socket.send(message->is_text ? message->data : "binary"));
        }
    }

    // The server's side ends in its own task, possibly after the client has its answer, so tests
    // wait here before they read endings.
    Task<std::string> first_ending() {
        co_await test::eventually([&] { return !endings.empty(); });
        co_return endings.at(0);
    }

    Task<Result<WebSocket>> connect(Headers headers = {}) {
        return connect_websocket("ws://" + server.address().text() + "/path?x", std::move(headers));
    }

    WebSocketServer server = must(WebSocketServer::listen("127.0.0.1", 0));
    // This is read when a connection is served, so a test can shorten it before it connects.
    Duration handshake_limit = 30s;
    int admissions_asked = 0;
    std::vector<std::string> endings;
    // Declared last, the group is destroyed first, while the server and the other members that its
    // tasks use still exist.
    TaskGroup tasks;
};

ASYNC_TEST_F(WebSockets, CarriesTheMessagesOfSeveralSendersInOrder) {
    const WebSocket socket = must(co_await connect());
    // The first message is large, so its sending is likely still under way when the other two
    // start; they must neither cut into it nor overtake it.
    const std::string messages[] = {std::string(5'000'000, 'x'), "año", ""};
    for (const std::string& message : messages) {
        tasks.spawn([&]() -> Task<> { must(co_await socket.send(message)); });
    }
    for (const std::string& message : messages)
        EXPECT_TRUE(must(must(co_await socket.receive())).data == message);

    const auto await_the_end = [&]() -> Task<> { EXPECT_FALSE(must(co_await socket.receive())); };
    // Closing and receiving run together, so the pending receive sees the orderly end as an empty
    // result, not as an error.
    co_await join_all(await_the_end(), socket.close());
    EXPECT_EQ(co_await first_ending(), "closed");
    EXPECT_FALSE(co_await socket.send("late"));
}

ASYNC_TEST_F(WebSockets, SpeaksTheWireFormatAndAnswersPings) {
    auto client = co_await test::RawClient::connect(server.address().port);
    co_await client.send(test::request_bytes("GET /", {{"upgrade", "websocket"},
                                                       {"connection", "keep-alive, Upgrade"},
                                                       {"sec-websocket-version", "13"},
                                                       {"sec-websocket-key", "dGhlIHNhbXBsZSBub25jZQ=="}}));
    const auto reply = co_await client.read_head();
    EXPECT_EQ(reply.status, 101);
    // The accept value is computed from the key alone, so a fixed key has one right answer.
    EXPECT_EQ(reply.header("sec-websocket-accept"), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");

    using namespace std::string_literals;
    // Two masked frames go out at once: a ping carrying "p" and a binary message of one byte. The
    // mask is zero, which leaves the payload as written, and the s suffix keeps the zero bytes in
    // the string.
    co_await client.send("\x89\x81\0\0\0\0p\x82\x81\0\0\0\0\xFF"s);
    // The pong returns the ping's payload, and server frames carry no mask. "binary" is a separate
    // literal because its "b" would otherwise be read as part of the hex escape before it.
    EXPECT_EQ(co_await client.read_through("binary"), "\x8A\x01p\x81\x06"s + "binary");
}

ASYNC_TEST_F(WebSockets, AClientThatIsNotAdmittedGetsTheStatusOfItsRefusal) {
    // The header is sent as "Origin" and looked up as "origin", so names match without regard to
    // case.
    const auto refused = co_await connect({{"Origin", "http://evil"}});
    CO_ASSERT(!refused);
    EXPECT_EQ(refused.error(), "HTTP error: 403 Forbidden");
    EXPECT_EQ(co_await first_ending(), "HTTP error: 403 Forbidden");

    const auto judged_by_target =
        co_await connect_websocket("ws://" + server.address().text() + "/path?x=secret");
    // The target given to the admission includes the query string.
    EXPECT_EQ(judged_by_target.error(), "HTTP error: 401 Unauthorized");
}

ASYNC_TEST_F(WebSockets, APlainRequestFailsBeforeTheAdmission) {
    EXPECT_EQ((co_await test::raw_exchange(server.address().port, test::request_bytes("GET /"))).status, 400);
    EXPECT_THAT(co_await first_ending(), HasSubstr("handshake"));
    EXPECT_EQ(admissions_asked, 0);
}

ASYNC_TEST_F(WebSockets, ASilentClientIsDropped) {
    handshake_limit = 20ms;
    auto client = co_await test::RawClient::connect(server.address().port);
    // The connection ends without a byte of reply.
    EXPECT_EQ(co_await client.read_to_end(), "");
    EXPECT_EQ(co_await first_ending(), "the handshake timed out");
}

ASYNC_TEST_F(WebSockets, CancellingAReceiveDropsTheConnection) {
    const WebSocket socket = must(co_await connect());
    EXPECT_FALSE(co_await with_timeout(20ms, socket.receive()));
    // Abandoning a receive gives up the whole connection, so the server records an error, and the
    // client's next receive fails as well.
    EXPECT_NE(co_await first_ending(), "closed");
    EXPECT_FALSE(co_await socket.receive());
}

ASYNC_TEST_F(WebSockets, RefusesToConnectToWhatItCannotName) {
    // These have the wrong scheme, a port above 65535, and a line break that would split the
    // request head.
    for (const char* url : {"http://127.0.0.1/", "ws://127.0.0.1:70000/", "ws://127.0.0.1/a\r\nb"}) {
        const auto socket = co_await connect_websocket(url);
        EXPECT_THAT(socket ? "" : socket.error(), HasSubstr("invalid WebSocket URL")) << url;
    }
    EXPECT_FALSE(co_await connect({{"origin", "a\r\nb: c"}}));
}

}  // namespace
}  // namespace orva
