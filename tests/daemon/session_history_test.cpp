#include "async/polling.h"
#include "tests/daemon/session_fixture.h"

namespace orva::test {
namespace {

using namespace testing;

Json edit_of(std::string_view from, std::string_view to) {
    return {{"file_path", "a.txt"}, {"old_string", from}, {"new_string", to}};
}

TEST_F(SessionsApi, RevertsTheLastEditThatSucceeded) {
    EXPECT_THAT(failure_of(daemon.post(route("/revert"))), StartsWith("400 NOTHING_TO_REVERT"));
    put_files({{"a.txt", "uno tres"}});
    model.script(
        {calls("edit", edit_of("uno", "dos")), calls("edit", edit_of("missing", "tres")), says("Hecho")});
    prompt();
    // The diff lists both calls, the failed one included, whereas the revert below passes over it
    // and undoes "uno" to "dos".
    EXPECT_EQ(daemon.get(route("/diff")).body, R"([{"after":"dos","before":"uno","file":"a.txt"},)"
                                               R"({"after":"tres","before":"missing","file":"a.txt"}])");

    EXPECT_EQ(daemon.post(route("/revert")).json["file"], "a.txt");
    EXPECT_EQ(content_of("a.txt"), "uno tres");
    EXPECT_THAT(failure_of(daemon.post(route("/revert"))), StartsWith("400 ALREADY_MODIFIED"));
    EXPECT_EQ(failure_of(daemon.post(route("/unrevert"))), "501 NOT_IMPLEMENTED: Unrevert not implemented");
    EXPECT_EQ(content_of("a.txt"), "uno tres");
    must(remove_file("a.txt"));
    EXPECT_THAT(failure_of(daemon.post(route("/revert"))),
                StartsWith("500 READ_FAILED: No se pudo leer a.txt"));
}

// Neither the owner's later change by hand nor an edit of a turn that was killed before it could tell of it
// is mixed up with what the reverted edit wrote.
TEST_F(SessionsApi, RevertsOnlyAFileThatIsAsTheEditLeftIt) {
    put_files({{"a.txt", "a = 1\n"}, {"b.txt", "version = v1\n"}});
    model.script({calls("edit", edit_of("a = 1", "a = 10")), says("Hecho")});
    prompt();
    // "a = 100" still contains the edit's "a = 10", so a revert that merely searched for that text
    // would leave "a = 10" here instead of refusing.
    must(write_file("a.txt", "a = 100\n"));
    EXPECT_THAT(failure_of(daemon.post(route("/revert"))), StartsWith("400 ALREADY_MODIFIED"));
    EXPECT_EQ(content_of("a.txt"), "a = 100\n");
    must(write_file("a.txt", "a = 10\n"));
    EXPECT_EQ(daemon.post(route("/revert")).json["status"], "reverted");
    EXPECT_EQ(content_of("a.txt"), "a = 1\n");

    const auto edit_b = [](std::string_view from, std::string_view to) {
        return calls("edit", {{"file_path", "b.txt"}, {"old_string", from}, {"new_string", to}});
    };
    model.script({edit_b("v1", "v2"), says("Hecho"), edit_b("v2", "v2-final"), says("Hecho").hold()});
    prompt();
    auto killed = start_prompt();
    // The second turn's last reply is held, so that turn is still open when the daemon restarts.
    // By text alone the first edit would match inside "v2-final" and leave "v1-final".
    ASSERT_TRUE(poll_until(20s, 5ms, [&] { return content_of("b.txt") == "version = v2-final\n"; }));
    daemon.restart();
    EXPECT_THAT(failure_of(daemon.post(route("/revert"))), StartsWith("400 ALREADY_MODIFIED"));
    EXPECT_EQ(content_of("b.txt"), "version = v2-final\n");
}

TEST_F(SessionsApi, AGuestCannotChangeFilesByAForgedReportOfAnEdit) {
    put_files({{"a.txt", "dos"}});
    id = daemon.create_session(Json::object(), guest);
    model.script({calls("edit", edit_of("uno", "dos")), says("Hecho")});
    prompt();
    // The edit failed, since the file holds "dos" and no "uno". The rewritten row now reads as a
    // success, and the file even looks as that edit would have left it.
    change_store("UPDATE messages SET content = 'Edited a.txt (1 replacement)' WHERE role = 'tool'");
    daemon.restart();
    EXPECT_THAT(failure_of(daemon.post(route("/revert"), {}, guest)), StartsWith("400 NOTHING_TO_REVERT"));
    EXPECT_EQ(content_of("a.txt"), "dos");
}

TEST_F(SessionsApi, ShowsTheTodoListAlsoAfterARestart) {
    EXPECT_EQ(daemon.get(route("/todo")).body, "[]");
    const Json todos = R"([{"content": "a", "status": "pending", "extra": 1}, {"content": "b"}])"_json;
    model.script({calls("todowrite", {{"todos", todos}, {"session_id", id}}), says("Hecho")});
    prompt();
    EXPECT_EQ(daemon.get(route("/todo")).json, todos);
    daemon.restart();
    EXPECT_EQ(daemon.get(route("/todo")).json, todos);

    // An object where a list belongs reads as an empty list.
    change_store("UPDATE session_todos SET todos_json = '{}'");
    EXPECT_EQ(daemon.get(route("/todo")).body, "[]");
}

}  // namespace
}  // namespace orva::test
