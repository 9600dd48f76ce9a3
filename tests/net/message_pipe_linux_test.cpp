/*
 * Messages travel over a pair of pipes as text ended by a zero byte, and these tests hold the far
 * ends themselves to control how the bytes arrive. One test cuts messages at awkward places and
 * closes the pipe between and inside them. The other floods the connection past its size limit and
 * then sends to a peer that has gone. Closing a raw handle, by assigning an empty one, is how the
 * tests play a peer that exits.
 */
#include <cerrno>
#include <thread>

#include <unistd.h>

#include "async/spawn.h"
#include "async/timer.h"
#include "net/message_pipe.h"
#include "platform/process.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using test::must;
using testing::HasSubstr;

/// A connection whose peer the test plays by hand, byte by byte.
struct RawPeer {
    MessagePipe connection;
    NativeHandle reads;   ///< What the connection sends.
    NativeHandle writes;  ///< What the connection receives.

    static RawPeer open() {
        // Each pipe has two ends: the connection keeps "ours" and the peer gets "theirs". The peer
        // therefore reads from the ToChild pipe and writes into the FromChild one.
        auto to_peer = must(open_child_pipe(PipeDirection::ToChild));
        auto from_peer = must(open_child_pipe(PipeDirection::FromChild));
        return {must(MessagePipe::open(std::move(to_peer.ours), std::move(from_peer.ours))),
                std::move(to_peer.theirs), std::move(from_peer.theirs)};
    }

    void write(std::string_view bytes) const {
        ASSERT_EQ(::write(static_cast<int>(writes.get()), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
};

ASYNC_TEST(MessagePipe, JoinsWhatComesInPiecesAndTellsAnEndBetweenMessagesFromOneWithin) {
    RawPeer peer = RawPeer::open();
    peer.write(R"({"id")");
    std::optional<std::string> first;
    const TaskHandle receiving = spawn([&]() -> Task<> { first = must(co_await peer.connection.receive()); });
    co_await sleep_for(20ms);
    EXPECT_FALSE(first) << "half a message is no message";
    // This completes the first message, adds an empty one (two zero bytes in a row), then "dos",
    // and leaves "tr" as the start of a fourth. One read may thus hold several messages, and the
    // rest must be kept for later calls.
    peer.write(std::string(R"(:1})") + '\0' + "" + '\0' + "dos" + '\0' + "tr");
    co_await receiving.join();
    EXPECT_EQ(first, R"({"id":1})");
    EXPECT_EQ(must(co_await peer.connection.receive()), "");
    EXPECT_EQ(must(co_await peer.connection.receive()), "dos");
    peer.write("es");
    // The length is given because a view made from the bare literal would stop at the zero and be
    // empty.
    peer.write(std::string_view("\0", 1));
    EXPECT_EQ(must(co_await peer.connection.receive()), "tres");

    peer.write("cuat");
    peer.writes = {};
    EXPECT_THAT((co_await peer.connection.receive()).error(), HasSubstr("in the middle of a message"));

    RawPeer quiet = RawPeer::open();
    quiet.writes = {};
    EXPECT_EQ(must(co_await quiet.connection.receive()), std::nullopt);
}

ASYNC_TEST(MessagePipe, AMessageBeyondTheLimitClosesTheConnectionAndASendToAGonePeerFails) {
    RawPeer peer = RawPeer::open();
    int error = 0;
    // A blocking write stalls once the pipe is full, so the flood needs its own thread while this
    // one receives. The loop's bound ends it even if the connection stays open.
    std::thread flood([&, writes = static_cast<int>(peer.writes.get())] {
        const std::string chunk(1024 * 1024, 'x');
        for (std::size_t sent = 0; sent <= pipe_message_limit + chunk.size();) {
            const ssize_t count = ::write(writes, chunk.data(), chunk.size());
            if (count < 0) {
                error = errno;
                return;
            }
            sent += static_cast<std::size_t>(count);
        }
    });
    const auto received = co_await peer.connection.receive();
    // The join comes before the check of error, which the thread writes without a lock.
    flood.join();
    EXPECT_THAT(received.error(), HasSubstr("longer than"));
    EXPECT_EQ(error, EPIPE) << "our end is closed";

    RawPeer gone = RawPeer::open();
    gone.reads = {};
    EXPECT_FALSE(co_await gone.connection.send("hola")) << "and the process lives on";
}

}  // namespace
}  // namespace orva
