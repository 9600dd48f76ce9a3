/*
 * Speaks raw bytes over one loopback TCP connection. What the socket delivers gathers in a single
 * input buffer; a reader receives until the buffer holds what it wants, cuts that off the front,
 * and leaves the rest for the next read. A reply is read in this way in two steps: the head
 * through its blank line, then the body by the announced length.
 */
#include "tests/support/raw_client.h"

#include <boost/asio/write.hpp>

#include "net/tcp.h"
#include "support/text.h"
#include "tests/support/async_test.h"

namespace orva::test {

struct RawClient::State {
    TcpSocket socket;
    std::string input;

    /// False at the end of the connection.
    Task<bool> receive() {
        std::string bytes(64 * 1024, '\0');
        // The error comes back as a value here, so the end of the connection can be reported as
        // false instead of thrown.
        const auto [error, count] = co_await socket.async_read_some(asio::buffer(bytes), with_error);
        unwind_if_cancelled(error);
        input.append(bytes, 0, count);
        co_return !error;
    }

    Task<> receive_more() {
        if (!co_await receive()) throw std::runtime_error("the connection ended after: " + input);
    }

    std::string take(std::size_t count) {
        // Both substr and erase stop at the end of the input, so npos takes whatever is there.
        std::string taken = input.substr(0, count);
        input.erase(0, count);
        return taken;
    }
};

Task<RawClient> RawClient::connect(std::uint16_t port) {
    co_return RawClient(std::make_unique<State>(must(co_await connect_tcp("127.0.0.1", port))));
}

RawClient::RawClient(std::unique_ptr<State> state) : state_(std::move(state)) {}
RawClient::RawClient(RawClient&&) noexcept = default;
RawClient& RawClient::operator=(RawClient&&) noexcept = default;
RawClient::~RawClient() = default;

// Taken by value: the coroutine's frame keeps the bytes alive while the write is suspended.
Task<> RawClient::send(std::string bytes) {
    co_await asio::async_write(state_->socket, asio::buffer(bytes), asio::use_awaitable);
}

Task<std::string> RawClient::read_through(std::string end) {
    while (!contains(state_->input, end)) co_await state_->receive_more();
    co_return state_->take(state_->input.find(end) + end.size());
}

Task<std::string> RawClient::read_to_end() {
    while (co_await state_->receive()) {
    }
    co_return state_->take(std::string::npos);
}

Task<RawReply> RawClient::read_head() {
    const std::string head = co_await read_through("\r\n\r\n");
    // "HTTP/1.1 200 OK" splits into three parts, and part 1 is "200"; a line without a space makes
    // at() throw.
    RawReply reply{.status = must(parse_integer<int>(split(head, ' ').at(1)))};
    for (const std::string_view line : lines(head)) {
        if (const auto field = split_once(line, ": ")) {
            reply.headers.add(std::string(field->first), std::string(field->second));
        }
    }
    co_return reply;
}

Task<RawReply> RawClient::read_reply() {
    RawReply reply = co_await read_head();
    // Without a readable length the body stays empty, and bytes that follow the head remain in the
    // input.
    const auto length = parse_integer<std::size_t>(reply.header("content-length")).value_or(0);
    while (state_->input.size() < length) co_await state_->receive_more();
    reply.body = state_->take(length);
    co_return reply;
}

void RawClient::close() {
    state_->socket.close();
}

void RawClient::reset() {
    // Lingering for zero seconds makes the close drop unsent data and send a reset instead of an
    // orderly end.
    state_->socket.set_option(TcpSocket::linger(true, 0));
    close();
}

std::string request_bytes(std::string_view method_and_target, const Headers& headers, std::string_view body) {
    std::string bytes = fmt::format("{} HTTP/1.1\r\n", method_and_target);
    if (!headers.contains("host")) bytes += "host: localhost\r\n";
    for (const auto& [name, value] : headers) bytes += fmt::format("{}: {}\r\n", name, value);
    if (!body.empty()) bytes += fmt::format("content-length: {}\r\n", body.size());
    return bytes.append("\r\n").append(body);
}

Task<RawReply> raw_exchange(std::uint16_t port, std::string request) {
    RawClient client = co_await RawClient::connect(port);
    co_await client.send(std::move(request));
    co_return co_await client.read_reply();
}

}  // namespace orva::test
