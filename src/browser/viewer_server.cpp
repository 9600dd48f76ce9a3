#include "browser/viewer_server.h"

#include <array>
#include <set>

#include "async/timeout.h"
#include "async/timer.h"
#include "browser/origins.h"
#include "browser/outbox.h"
#include "net/query.h"
#include "support/encoding.h"
#include "support/log.h"
#include "support/scope_exit.h"
#include "support/text.h"

namespace orva {
namespace {

constexpr Duration frame_interval = 500ms;
constexpr std::size_t queued_messages = 4;

std::string screenshot_message(const Frame& frame) {
    return to_text(
        Json{{"type", "screenshot"}, {"data", frame.png_base64}, {"w", frame.width}, {"h", frame.height}});
}

std::string error_message(const std::string& text) {
    return to_text(Json{{"type", "error"}, {"message", text}});
}

/// One connected front end.
struct Viewer {
    /// A viewer that is behind misses the frame, and gets a later one when it has caught up.
    void offer(const Frame& frame) {
        if (frame.hash == shown || !outbox.ready()) return;
        outbox.try_send(screenshot_message(frame));
        shown = frame.hash;
    }

    Sender<std::string> outbox;
    std::optional<std::uint64_t> shown = {};
};

/// Shared by the server's tasks, which unwind in no fixed order.
using Viewers = std::shared_ptr<std::set<Viewer*>>;

Task<> offer_frame(BrowserTab& tab, Viewers viewers) {
    if (const auto frame = co_await capture_frame(tab)) {
        for (Viewer* viewer : *viewers) viewer->offer(*frame);
    }
}

Task<> stream_screenshots(BrowserService& service, Viewers viewers) {
    for (;;) {
        co_await sleep_for(frame_interval);
        const auto tab = service.live_tab();
        if (!tab || viewers->empty()) continue;
        // The browser never answers a capture of a page that is replaced meanwhile.
        co_await race(offer_frame(*tab, viewers), tab->await_navigation());
    }
}

Task<std::optional<std::string>> answer(BrowserService& service, Viewer& viewer, std::string text) {
    auto message = read_record<ClientMessage>(text);
    if (!message) co_return error_message("mensaje inválido: " + message.error());
    const auto reply = co_await service.execute_client_message(*std::move(message));
    if (!reply) co_return error_message(reply.error());

    if (const auto* source = std::get_if<PageSource>(&*reply)) {
        co_return to_text(Json{{"type", "dom"}, {"text", source->html}});
    }
    if (const auto* frame = std::get_if<Frame>(&*reply)) {
        viewer.shown = frame->hash;
        co_return screenshot_message(*frame);
    }
    co_return std::nullopt;
}

Task<> answer_messages(BrowserService& service, Viewer& viewer, WebSocket socket) {
    while (auto received = (co_await socket.receive()).value_or(std::nullopt)) {
        if (auto reply = co_await answer(service, viewer, std::move(received->data))) {
            co_await viewer.outbox.send(*std::move(reply));
        }
    }
}

Task<> forward_states(Subscription<Json> states, Sender<std::string> outbox) {
    while (const auto state = co_await states.receive()) co_await outbox.send(to_text(*state));
}

/// From the query's first "token" member, read as the HTTP API reads it.
std::optional<std::string> query_token(std::string_view target) {
    const auto query = split_once(target, "?");
    if (!query) return std::nullopt;
    return first_query_member(query->second, "token");
}

/// The tokens that an opening request shows, as a bearer and in the query, in the order they are tried.
using ShownTokens = std::array<std::optional<std::string>, 2>;

ShownTokens shown_tokens(const WebSocketHandshake::Opening& opening) {
    const auto bearer = bearer_token(opening.headers);
    return {bearer ? std::optional<std::string>(*bearer) : std::nullopt, query_token(opening.target)};
}

/// Nothing for a viewer that has shown the owner's token, where one is needed; else 401 for one that has
/// shown none, 403 for one that has shown another.
std::optional<int> judge_tokens(const ShownTokens& tokens, const ViewerAdmission& admits) {
    bool shown = false;
    for (const auto& token : tokens) {
        if (!token || token->empty()) continue;
        if (admits(token)) return std::nullopt;
        shown = true;
    }
    if (!shown && admits(std::nullopt)) return std::nullopt;
    return shown ? 403 : 401;
}

Task<> converse(BrowserService& service, Viewer& viewer, WebSocket socket, Receiver<std::string> queued) {
    co_await race(answer_messages(service, viewer, socket), send_outbox(socket, std::move(queued)));
}

/// Returns once what the viewer showed no longer admits it, as when a set-up brings a token.
Task<> until_refused(const ShownTokens& tokens, const ViewerAdmission& admits, Notifier& changes) {
    while (!judge_tokens(tokens, admits)) co_await changes.wait();
}

Task<Result<WebSocket>> accept_ws_with_origin_check(WebSocketHandshake& client, const ViewerAdmission& admits,
                                                    ShownTokens& tokens) {
    return client.complete(
        [peer = client.peer().text(), &admits, &tokens](const WebSocketHandshake::Opening& opening) {
            const auto origin = opening.headers.find("origin");
            if (!origin || is_front_end_origin(*origin)) {
                tokens = shown_tokens(opening);
                return judge_tokens(tokens, admits);
            }
            log_error("[browser] WS rechazado desde {}: origin no permitido: {}", peer,
                      percent_encode(*origin, " !\"#$%&'()*+,/:;<=>?@[\\]^`{|}"));
            return std::optional(403);
        });
}

Task<> ws_client_session(BrowserService& service, Viewers viewers, WebSocketHandshake client,
                         ViewerAdmission admits, Notifier& admission_changes) {
    ShownTokens tokens;
    const auto socket = co_await accept_ws_with_origin_check(client, admits, tokens);
    if (!socket)
        co_return log_error("[browser] handshake WS falló con {}: {}", client.peer().text(), socket.error());

    auto [outbox, queued] = make_channel<std::string>(queued_messages);
    Viewer viewer{outbox};
    viewers->insert(&viewer);
    const ScopeExit leave([&] { viewers->erase(&viewer); });
    const TaskHandle states = spawn(forward_states(service.state_changes(), outbox));
    co_await race(until_refused(tokens, admits, admission_changes),
                  converse(service, viewer, *socket, std::move(queued)));
}

}  // namespace

Task<> ws_server_task(BrowserService& service, std::uint16_t port, ViewerAdmission admits,
                      Notifier& admission_changes) {
    const auto server = WebSocketServer::listen("127.0.0.1", port);
    if (!server)
        co_return log_error("[browser] no se pudo abrir el WebSocket en el puerto {}: {}", port,
                            server.error());

    const auto viewers = std::make_shared<std::set<Viewer*>>();
    TaskGroup tasks;
    tasks.spawn(stream_screenshots(service, viewers));
    for (;;)
        tasks.spawn(
            ws_client_session(service, viewers, co_await server->accept(), admits, admission_changes));
}

}  // namespace orva
