#pragma once

#include <string>
#include <vector>

#include "storage/sqlite.h"
#include "tests/support/daemon.h"
#include "tests/support/sample_files.h"

namespace orva::test {

/// A daemon with a scripted model and one session of the owner's.
class SessionsApi : public testing::Test {
protected:
    SessionsApi() { daemon.use_model(model); }

    /// The path of the session `id`, followed by `rest`.
    std::string route(std::string_view rest = "") const { return fmt::format("{}/{}{}", sessions, id, rest); }

    EventReader start_prompt(std::string_view text = "Hola") const {
        return daemon.post_events(route("/prompt"), {{"prompt", text}});
    }

    /// The events of a whole turn.
    std::vector<StreamEvent> prompt(std::string_view text = "Hola") const {
        return start_prompt(text).rest();
    }

    Json messages() const { return daemon.get(route("/messages")).json; }

    /// The content of the last message that the model was sent.
    Json last_sent() const { return model.requests().back().body["messages"].back()["content"]; }

    /// What the model is told of its call.
    std::string result_of(const std::string& tool, const Json& arguments) {
        model.script({calls(tool, arguments), says("Hecho")});
        prompt();
        return last_sent();
    }

    Reply send_text(Method method, const std::string& target, std::string body) const {
        ClientRequest request = daemon.request(method, target);
        request.body = std::move(body);
        return daemon.send(std::move(request));
    }

    /// Behind the daemon's back.
    void change_store(const std::string& sql) const {
        must(must(sqlite::Connection::open(daemon.folder() / "daemon.db")).execute_script(sql));
    }

    /// How many messages of the session the store holds, read behind the daemon's back.
    std::int64_t stored_messages() const {
        auto store = must(sqlite::Connection::open(daemon.folder() / "daemon.db"));
        auto rows = must(store.query("SELECT count(*) FROM messages WHERE session_id = ?1", {id}));
        must(rows.step());
        return must(rows.column<std::int64_t>(0));
    }

    /// "<status> <code>: <message>"
    static std::string failure_of(const Reply& reply) {
        const Json& error = member(reply.json, "error");
        return fmt::format("{} {}: {}", reply.status, string_member(error, "code").value_or(""),
                           string_member(error, "message").value_or(reply.body));
    }

    const std::string sessions = "/api/v1/sessions";
    const std::string guest = "a-made-up-bearer";
    ModelServer model;
    Daemon daemon;
    std::string id = daemon.create_session();
};

}  // namespace orva::test
