// A user's first day, through the command line and the API alone.

#include "core/folders.h"
#include "daemon/stop.h"
#include "platform/environment.h"
#include "support/text.h"
#include "tests/daemon/orvad_command.h"

namespace orva::test {
namespace {

using testing::HasSubstr;

class MainRoad : public testing::Test {
protected:
    /// A failed test must not leave a detached daemon behind.
    ~MainRoad() override { std::ignore = stop_daemons(); }

    static ClientRequest request(Method method, std::string_view path, const Json& body) {
        const std::string token(trim(must(read_file(user_orva_dir() / "token"))));
        return {.method = method,
                .url = fmt::format("http://127.0.0.1:7779/api/v1{}", path),
                .headers = {{"authorization", "Bearer " + token}, {"content-type", "application/json"}},
                .body = body.is_null() ? "" : to_text(body)};
    }

    Json ask(Method method, std::string_view path, const Json& body = {}) const {
        const Reply reply = must(client.try_send(request(method, path, body)));
        EXPECT_EQ(reply.status, 200) << path << ": " << reply.body;
        return reply.json;
    }

    std::vector<StreamEvent> stream(std::string_view path, const Json& body) const {
        ClientRequest asking = request(Method::Post, path, body);
        asking.headers.add("accept", "text/event-stream");
        return client.open_events(std::move(asking)).rest();
    }

    BlockingClient client;
};

TEST_F(MainRoad, AConversationWithABackgroundDaemonOutlivesItsStop) {
    const Path note = must(profile_folder()) / to_path("mis notas") / to_path("mañana.txt");
    const ModelServer model{calls("write", {{"file_path", to_utf8(note)}, {"content", "uno\ndos"}}),
                            says("Listo")};

    ASSERT_EQ(run_orvad({"start"}).status.code, 0);
    EXPECT_THAT(run_orvad({"status"}).output, HasSubstr("CORRIENDO en puerto 7779"));

    ask(Method::Put, "/providers/opencode/auth", {{"api_key", "scripted"}, {"base_url", model.base_url()}});
    const std::string session =
        "/sessions/" + must(string_member(ask(Method::Post, "/sessions", Json::object()), "id"));
    const auto events = stream(session + "/prompt", {{"prompt", "Anotá esto"}});
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().json["type"], "done");
    EXPECT_EQ(must(read_file(note)), "uno\ndos");

    const Json echoed = ask(Method::Post, "/terminal/exec", {{"command", "echo hola"}});
    EXPECT_EQ(trim(must(string_member(echoed, "stdout"))), "hola");

    const Json history = ask(Method::Get, session + "/messages");
    EXPECT_EQ(history.back()["content"], "Listo");

    EXPECT_EQ(run_orvad({"stop"}).status.code, 0);
    EXPECT_THAT(run_orvad({"status"}).output, HasSubstr("DETENIDO"));
    ASSERT_EQ(run_orvad({"start"}).status.code, 0);
    EXPECT_EQ(ask(Method::Get, session + "/messages"), history);
}

}  // namespace
}  // namespace orva::test
