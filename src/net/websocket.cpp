/*
 * Runs WebSocket connections over TCP for both clients and servers, on top of Beast. A client
 * parses the URL, connects and requests the upgrade; a server accepts a socket, then reads the
 * request and lets a callback admit or refuse it. Either way the result is a handle to a shared
 * stream, whose opening must succeed before messages are exchanged. Beast's operations go through
 * one helper that turns a completion handler into something a task can await, and that closes the
 * socket if the task is given up. Sends and the closing frame take turns on a lock.
 */
#include "net/websocket.h"

#include <algorithm>

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "async/channel.h"
#include "async/mutex.h"
#include "async/timeout.h"
#include "net/connection_reserve.h"
#include "net/tcp.h"
#include "support/scope_exit.h"
#include "support/text.h"

namespace orva {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

namespace detail {

class WebSocketStream : public std::enable_shared_from_this<WebSocketStream> {
public:
    explicit WebSocketStream(TcpSocket socket, std::optional<ConnectionPlace> place = std::nullopt)
        : stream_(std::move(socket)), place_(std::move(place)) {
        stream_.read_message_max(websocket_message_limit);
        // Each text goes out as a single frame, whatever its length.
        stream_.auto_fragment(false);
    }

    Task<Result<>> answer_opening(WebSocketHandshake::Admission admits);
    Task<Result<>> request_opening(std::string authority, std::string target, Headers headers);
    Task<Result<std::optional<WebSocketMessage>>> receive();
    Task<Result<>> send(std::string text);
    Task<> close();

    // Closes the TCP socket without a closing frame. A pending operation then ends with an error,
    // which releases the stream that its handler holds.
    void drop() {
        ErrorCode ignored;
        stream_.next_layer().close(ignored);
    }

private:
    using Completion = std::function<void(ErrorCode)>;

    Task<ErrorCode> perform(std::function<void(Completion)> start);
    Task<> say_goodbye();

    // What an operation works on lives here, since it may outlast the task that started it.
    websocket::stream<TcpSocket> stream_;
    beast::flat_buffer input_;
    std::string output_;
    http::request<http::empty_body> opening_request_;
    websocket::response_type opening_reply_;
    // Held for a whole write, so that `output_` is not replaced while Beast still reads from it,
    // and the closing frame does not cut into a message.
    AsyncMutex write_turn_;
    // Set before the closing frame is sent; from then on `receive` takes any error for the end of
    // the connection.
    bool said_goodbye_ = false;
    std::optional<ConnectionPlace> place_;  ///< For a connection that a server accepted.
};

namespace {

constexpr Duration goodbye_limit = 5s;

/// For the operations that also tell how many bytes they moved.
auto without_count(std::function<void(ErrorCode)> done) {
    return [done = std::move(done)](ErrorCode error, std::size_t) { done(error); };
}

auto failure(const ErrorCode& error) {
    return fail(to_io_error(error).text());
}

auto refusal(unsigned status) {
    return fail("HTTP error: {} {}", status, reason_phrase(static_cast<int>(status)));
}

// The version is kept from Beast's reply, while its upgrade fields go. The client is told that the
// connection ends, and the payload fields are set for an empty body.
void turn_into_refusal(websocket::response_type& reply, int status) {
    reply = websocket::response_type(static_cast<http::status>(status), reply.version());
    reply.keep_alive(false);
    reply.prepare_payload();
}

}  // namespace

/// Beast resumes a cancelled operation from inside the cancelling call, which tasks must never be. So it is
/// not told of a cancellation, and its operation ends by the socket being closed under it.
Task<ErrorCode> WebSocketStream::perform(std::function<void(Completion)> start) {
    if (!stream_.next_layer().is_open()) co_return asio::error::not_connected;
    auto [sender, outcome] = make_channel<ErrorCode>(1);
    // Holding `self` keeps the stream and its buffers alive until Beast calls the handler, even
    // when the waiting task is long gone.
    start([self = shared_from_this(), sender](ErrorCode error) { sender.try_send(std::move(error)); });

    // Closes the socket if the task is unwound during the wait. After a normal end it is
    // dismissed, so the connection stays open for the next operation.
    ScopeExit abandon([this] { drop(); });
    const std::optional<ErrorCode> error = co_await outcome.receive();
    abandon.dismiss();
    co_return *error;
}

Task<Result<>> WebSocketStream::answer_opening(WebSocketHandshake::Admission admits) {
    ErrorCode error = co_await perform([this](Completion done) {
        http::async_read(stream_.next_layer(), input_, opening_request_, without_count(std::move(done)));
    });
    if (error) co_return failure(error);
    // Reading the request may take in bytes that follow it. The accept is given only the parsed
    // request, and `receive` later gathers messages in the same buffer, so leftovers would be
    // mixed into the first message.
    if (input_.size() > 0) co_return fail("the client sent data before the end of the handshake");

    Headers headers;
    for (const auto& field : opening_request_) headers.add(field.name_string(), field.value());
    std::optional<int> refused;
    // Beast calls this while the accept is being started, after its own checks of the request.
    stream_.set_option(websocket::stream_base::decorator([&](websocket::response_type& reply) {
        // A request that Beast itself turns down keeps Beast's reply, and `admits` is not asked.
        if (reply.result() != http::status::switching_protocols) return;
        const std::string_view target(opening_request_.target().data(), opening_request_.target().size());
        refused = admits({.target = target, .headers = headers});
        if (refused) turn_into_refusal(reply, *refused);
    }));
    error = co_await perform(
        [this](Completion done) { stream_.async_accept(opening_request_, std::move(done)); });
    // Looked at before `error`, since a refused accept ends with an error too. If `admits` gives
    // 403, the client gets a 403 and the caller is told that status instead of Beast's general
    // error.
    if (refused) co_return refusal(static_cast<unsigned>(*refused));
    if (error) co_return failure(error);
    co_return Result<>();
}

Task<Result<>> WebSocketStream::request_opening(std::string authority, std::string target, Headers headers) {
    stream_.set_option(websocket::stream_base::decorator([headers](websocket::request_type& request) {
        // `set` replaces a field of the same name, so of two headers with one name only the last
        // is sent.
        for (const Header& header : headers) request.set(header.name, header.value);
    }));
    const ErrorCode error = co_await perform([&](Completion done) {
        stream_.async_handshake(opening_reply_, authority, target, std::move(done));
    });
    // The server answered, but not with an upgrade; its reply was kept, so the status can be
    // reported.
    if (error == websocket::error::upgrade_declined) co_return refusal(opening_reply_.result_int());
    if (error) co_return failure(error);
    co_return Result<>();
}

Task<Result<std::optional<WebSocketMessage>>> WebSocketStream::receive() {
    const auto self = shared_from_this();
    const ErrorCode error = co_await perform(
        [this](Completion done) { stream_.async_read(input_, without_count(std::move(done))); });
    // No message means an orderly end: the peer's closing, or any error once this side has begun
    // to close.
    if (error == websocket::error::closed || (error && said_goodbye_)) co_return std::nullopt;
    if (error) co_return failure(error);

    WebSocketMessage message{beast::buffers_to_string(input_.data()), stream_.got_text()};
    // Beast appends to the buffer, so without this the next message would begin with this one.
    input_.clear();
    co_return message;
}

Task<Result<>> WebSocketStream::send(std::string text) {
    const auto self = shared_from_this();
    const auto turn = co_await write_turn_.lock();
    const ErrorCode error = co_await perform([&](Completion done) {
        // Moved in only once the turn is held, as the previous text may be in use until then.
        output_ = std::move(text);
        stream_.async_write(asio::buffer(output_), without_count(std::move(done)));
    });
    if (error) co_return failure(error);
    co_return Result<>();
}

Task<> WebSocketStream::say_goodbye() {
    const auto turn = co_await write_turn_.lock();
    said_goodbye_ = true;
    co_await perform([this](Completion done) { stream_.async_close(websocket::normal, std::move(done)); });
}

Task<> WebSocketStream::close() {
    const auto self = shared_from_this();
    // The limit also covers the wait for a send in progress, so a peer that has stopped reading
    // cannot hold up the close. The socket is dropped whether or not the goodbye got through.
    co_await with_timeout(goodbye_limit, say_goodbye());
    drop();
}

}  // namespace detail

namespace {

struct WebSocketUrl {
    std::string authority;
    std::string host;
    std::uint16_t port = 80;
    std::string target;
};

std::optional<WebSocketUrl> parse_url(std::string_view url) {
    const auto rest = strip_prefix(url, "ws://");
    if (!rest || std::ranges::any_of(url, [](unsigned char c) { return c <= ' '; })) return std::nullopt;
    const std::string_view authority = rest->substr(0, rest->find_first_of("/?"));
    WebSocketUrl parsed{.authority = std::string(authority),
                        .host = std::string(authority),
                        .target = std::string(rest->substr(authority.size()))};
    if (!parsed.target.starts_with('/')) parsed.target.insert(0, "/");

    const std::size_t colon = authority.rfind(':');
    // In "[::1]" the last colon belongs to the address, so the port stays 80; in "[::1]:9000" it
    // starts the port.
    if (colon == std::string_view::npos || authority.ends_with(']')) return parsed;
    const auto port = parse_integer<std::uint16_t>(authority.substr(colon + 1));
    if (!port) return std::nullopt;
    parsed.host.resize(colon);
    parsed.port = *port;
    return parsed;
}

}  // namespace

Task<Result<std::optional<WebSocketMessage>>> WebSocket::receive() const {
    return stream_->receive();
}

Task<Result<>> WebSocket::send(std::string text) const {
    return stream_->send(std::move(text));
}

Task<> WebSocket::close() const {
    return stream_->close();
}

void WebSocket::drop() const {
    stream_->drop();
}

Task<Result<WebSocket>> connect_websocket(std::string url, Headers headers) {
    const std::optional<WebSocketUrl> parsed = parse_url(url);
    if (!parsed) co_return fail("invalid WebSocket URL: {}", url);
    if (!std::ranges::all_of(headers, is_well_formed)) co_return fail("invalid header");

    auto socket = co_await connect_tcp(parsed->host, parsed->port);
    if (!socket) co_return fail(socket.error().text());
    const auto stream = std::make_shared<detail::WebSocketStream>(*std::move(socket));
    CO_TRY(co_await stream->request_opening(parsed->authority, parsed->target, std::move(headers)));
    co_return WebSocket(stream);
}

Task<Result<WebSocket>> WebSocketHandshake::complete(Admission admits, Duration limit) {
    // Takes the stream out of the handshake, which can therefore be completed only once.
    const auto stream = std::move(stream_);
    const auto opened = co_await with_timeout(limit, stream->answer_opening(std::move(admits)));
    if (!opened) co_return fail("the handshake timed out");
    CO_TRY(*opened);
    co_return WebSocket(stream);
}

IoResult<WebSocketServer> WebSocketServer::listen(const std::string& host, std::uint16_t port) {
    return WebSocketServer(std::make_shared<TcpListener>(TRY(TcpListener::listen(host, port))));
}

SocketAddress WebSocketServer::address() const {
    return listener_->address();
}

Task<WebSocketHandshake> WebSocketServer::accept() const {
    const auto listener = listener_;
    // Meanwhile a client waits in the system's queue of the port.
    ConnectionPlace place = co_await wait_for_connection_place();
    // The place is obtained first, so no accepted socket is without one. It moves into the stream
    // and is held as long as the stream lives.
    TcpSocket socket = co_await listener->accept();
    // Must be read before the socket is moved into the stream.
    SocketAddress peer = peer_address(socket);
    co_return WebSocketHandshake(
        std::make_shared<detail::WebSocketStream>(std::move(socket), std::move(place)), std::move(peer));
}

}  // namespace orva
