#include "browser/devtools.h"

#include "async/blocking.h"
#include "browser/outbox.h"
#include "support/scope_exit.h"

namespace orva {
namespace {

constexpr std::size_t queued_commands = 256;
constexpr std::size_t largest_message_parsed_on_the_loop = 128 * 1024;

Task<Result<Json>> parse_message(std::string text) {
    if (text.size() <= largest_message_parsed_on_the_loop) co_return parse_json(text);
    co_return co_await blocking([text = std::move(text)] { return parse_json(text); });
}

}  // namespace

DevTools::DevTools(MessagePipe connection, EventListener on_event, Duration call_limit)
    : connection_(std::move(connection)), on_event_(std::move(on_event)), call_limit_(call_limit) {
    auto [sender, receiver] = make_channel<std::string>(queued_commands);
    outgoing_ = std::move(sender);
    writer_ = spawn(send_outbox(connection_, std::move(receiver)));
    reader_ = spawn(read_messages(connection_));
}

DevTools::~DevTools() {
    connection_.drop();
}

Task<Result<Json>> DevTools::call(std::string method, Json parameters, std::string session) {
    constexpr auto lost = "se perdió la conexión con el browser";
    const std::uint64_t id = ++last_id_;
    auto [reply_to, replies] = make_one_shot<Json>();
    unanswered_.emplace(id, Unanswered{std::move(reply_to), session});
    const ScopeExit forget([&] { unanswered_.erase(id); });
    if (!send(id, method, std::move(parameters), session)) co_return fail(lost);

    if (!co_await wait_ready(deadline_after(call_limit_), replies, reader_)) {
        co_return fail("el browser no respondió a {} en {} ms", method, call_limit_.count());
    }
    auto reply = replies.try_receive();
    if (!reply) co_return fail(lost);
    if (const Json& error = member(*reply, "error"); !error.is_null()) {
        co_return fail(string_member(error, "message").value_or("error desconocido del browser"));
    }
    co_return std::move((*reply)["result"]);
}

void DevTools::post(std::string_view method, Json parameters, const std::string& session) {
    send(++last_id_, method, std::move(parameters), session);
}

void DevTools::fail_calls(const std::string& session, std::string_view reason) {
    for (auto& [id, call] : unanswered_) {
        if (call.session == session) call.reply.send(Json{{"error", {{"message", reason}}}});
    }
}

bool DevTools::send(std::uint64_t id, std::string_view method, Json parameters, const std::string& session) {
    Json command{{"id", id}, {"method", method}, {"params", std::move(parameters)}};
    if (!session.empty()) command["sessionId"] = session;
    return connected() && outgoing_.try_send(to_text(command));
}

Task<> DevTools::read_messages(MessagePipe connection) {
    while (auto received = (co_await connection.receive()).value_or(std::nullopt)) {
        if (auto message = co_await parse_message(*std::move(received))) dispatch(*std::move(message));
    }
}

void DevTools::dispatch(Json message) {
    const auto id = u64_member(message, "id");
    if (!id) return on_event_(message);
    if (const auto caller = unanswered_.find(*id); caller != unanswered_.end())
        caller->second.reply.send(std::move(message));
}

}  // namespace orva
