/*
 * Drives the daemon over HTTP: a test starts a Daemon, sends requests to routes under /api/v1 and
 * compares status, body and the files left on disk. Helpers such as put_files and content_of reach
 * the daemon's workspace directly through relative paths, so a test can plant or inspect files
 * that no route would make. Requests within a test build on one another, so their order matters.
 * Where something has to outlive the process, the daemon is restarted halfway and asked again.
 */
#include "tests/support/daemon.h"
#include "tests/support/sample_files.h"

namespace orva::test {
namespace {

TEST(WorkspaceRoutes, FilesAreMadeListedRenamedAndDeleted) {
    // With a limit of 10 bytes, "año" fits, being 4 bytes in UTF-8, and the 11 bytes of p/big.txt
    // below do not.
    const Daemon daemon({.environment = {{"ORVA_MAX_FILE_BYTES", "10"}}});
    const auto files = [](std::string_view rest) { return fmt::format("/api/v1/files{}", rest); };
    const Json ok{{"status", "ok"}};

    EXPECT_EQ(daemon.post(files("/write"), {{"path", "p/a.txt"}, {"content", "año"}}).json, ok);
    // Creating a file that is already there succeeds and leaves its content alone: the read below
    // still gives "año".
    EXPECT_EQ(daemon.post(files("/create"), {{"path", "p/a.txt"}}).json, ok);
    EXPECT_EQ(daemon.post(files("/create"), {{"path", "p/z"}, {"type", "directory"}}).json, ok);
    EXPECT_EQ(daemon.get(files("/content?path=p/a.txt")).json,
              (Json{{"path", "p/a.txt"}, {"content", "año"}}));
    // Compared as text rather than as JSON, so the order of the entries counts too: the folder z
    // comes before the file a.txt. The size is in bytes, hence 4 for three letters.
    EXPECT_EQ(daemon.get(files("?path=p")).body,
              R"([{"name":"z","path":"p/z","type":"directory","size":0},)"
              R"({"name":"a.txt","path":"p/a.txt","type":"file","size":4}])");

    // Planted on disk directly; a lone \xff is no UTF-8, which the content route answers with 400.
    put_files({{"p/big.txt", "eleven byte"}, {"p/binary", "\xff"}});
    const std::pair<std::string_view, int> refusals[] = {
        {"/content?path=p/big.txt", 413}, {"/content?path=p/binary", 400}, {"/content?path=p", 400},
        {"/content?path=none", 404},      {"/list?path=none", 404},        {"/exists?path=../x", 400}};
    for (const auto& [target, status] : refusals)
        EXPECT_EQ(daemon.get(files(target)).status, status) << target;

    // A body without a type asks for a file, so p/z clashes with the folder of that name. A
    // repeated creation is a conflict here because the kinds differ, unlike the repeat of p/a.txt
    // above.
    const std::pair<Json, std::string_view> refused_creations[] = {
        {{{"path", ""}}, "400 WORKSPACE_ROOT"},
        {{{"path", "."}}, "400 WORKSPACE_ROOT"},
        {{{"path", "p/z"}}, "409 ALREADY_EXISTS"},
        {{{"path", "p/a.txt"}, {"type", "directory"}}, "409 ALREADY_EXISTS"},
        {{{"path", "../x"}}, "400 PATH_OUTSIDE_WORKSPACE"}};
    for (const auto& [body, refusal] : refused_creations) {
        const Reply reply = daemon.post(files("/create"), body);
        EXPECT_EQ(fmt::format("{} {}", reply.status,
                              string_member(member(reply.json, "error"), "code").value_or("")),
                  refusal)
            << body;
    }
    EXPECT_TRUE(is_folder("p/z"));

    // Both spellings of the keys are understood: the first request gets as far as finding its
    // target taken, the second moves the file.
    EXPECT_EQ(daemon.post(files("/rename"), {{"oldPath", "p/a.txt"}, {"newPath", "p/big.txt"}}).status, 409);
    EXPECT_EQ(daemon.post(files("/rename"), {{"old_path", "p/a.txt"}, {"new_path", "b.txt"}}).json, ok);
    // The folder goes with what it still holds; b.txt was moved out before and survives.
    EXPECT_EQ(daemon.del(files("/delete?path=p")).json, ok);
    EXPECT_EQ(daemon.get(files("/exists?path=p")).json["exists"], false);
    EXPECT_EQ(content_of("b.txt"), "año");
}

TEST(WorkspaceRoutes, ANameTooLongForTheSystemIsRefusedAsSuch) {
    const Daemon daemon;
    // Common file systems allow 255 units in one name, so 300 is refused by the system itself. In
    // the write request the long name is a parent folder, not the file.
    const std::string name(300, 'a');
    const Reply replies[] = {daemon.get("/api/v1/files/content?path=" + name),
                             daemon.get("/api/v1/files/list?path=" + name),
                             daemon.post("/api/v1/files/write", {{"path", name + "/b"}, {"content", "x"}}),
                             daemon.post("/api/v1/files/create", {{"path", name}})};
    for (const Reply& reply : replies) {
        EXPECT_EQ(reply.status, 400) << reply.body;
        EXPECT_EQ(reply.json["error"]["code"], "INVALID_PATH") << reply.body;
    }
}

TEST(WorkspaceRoutes, TheAgentAndTheRoutesShareOneListOfProposals) {
    // The replies are used in order: the first makes the agent file a proposal through its tool,
    // the second ends the turn.
    const ModelServer model{calls("propose", {{"title", "Del agente"}, {"type", "BUGFIX"}}), says("Hecho")};
    Daemon daemon;
    daemon.use_model(model);
    const std::string proposals = "/api/v1/proposals";
    const std::string first =
        proposals + "/" + daemon.post(proposals, {{"title", "Mía"}}).json["id"].get<std::string>();
    const std::string session = daemon.create_session();
    daemon.post_events("/api/v1/sessions/" + session + "/prompt", {{"prompt", "propón"}}).rest();

    // The status is sent in snake case and comes back as "InProgress"; "done" is no status it
    // knows.
    EXPECT_EQ(daemon.patch(first, {{"status", "in_progress"}}).json["status"], "InProgress");
    EXPECT_EQ(daemon.patch(first, {{"status", "done"}}).status, 400);
    EXPECT_EQ(daemon.post(proposals, {{"title", " "}}).status, 400);
    EXPECT_EQ(daemon.del(proposals + "/none").status, 404);
    // Deleting cancels instead of removing: after the restart this proposal is still listed first,
    // as Cancelled.
    daemon.del(first);

    daemon.restart();
    Json listed = daemon.get(proposals).json;
    EXPECT_EQ(listed[0]["status"], "Cancelled");
    EXPECT_EQ(listed[1]["type"], "Bugfix");

    // A list that cannot be parsed makes the next proposal fail and stays byte for byte as it was;
    // starting a new list over it would lose the old one.
    must(write_file(daemon.folder() / "proposals.json", "[{"));
    EXPECT_EQ(daemon.post(proposals, {{"title", "Otra"}}).status, 500);
    EXPECT_EQ(content_of(".orva/proposals.json"), "[{");
}

TEST(WorkspaceRoutes, PipelinesAreKeptUntilDeleted) {
    Daemon daemon;
    const std::string pipelines = "/api/v1/pipelines";
    EXPECT_EQ(daemon.post(pipelines, {{"name", "a"}}).status, 400);
    EXPECT_EQ(daemon.post(pipelines, {{"name", "a"}, {"script", "a.exe"}}).status, 400);
    // A script that does not exist is accepted here and fails only when executed, with 500 below.
    const Json created = daemon.post(pipelines, {{"name", "a"}, {"script", "absent.py"}}).json;
    const std::string address = pipelines + "/" + created["id"].get<std::string>();

    daemon.restart();
    EXPECT_EQ(daemon.get(pipelines).json, Json::array({created}));
    EXPECT_EQ(daemon.post(address + "/execute", Json::object()).status, 500);
    EXPECT_EQ(daemon.del(address).status, 200);
    EXPECT_EQ(daemon.get(address).status, 404);
}

// A NUL byte, which no program can be given, is refused before anything is stored or run: also in a script's
// name that an older build stored.
TEST(WorkspaceRoutes, APipelineWithANulByteIsRefused) {
    put_files({{"ok.sh", "echo ran >ran.txt"},
               {".orva/pipelines.json", R"([{"id": "old", "name": "vieja", "description": "",
                                            "script": "ok.sh\u0000x.sh", "created_at": 1}])"}});
    Daemon daemon;
    const std::string pipelines = "/api/v1/pipelines";
    const auto refusal = [](const Reply& reply) {
        return fmt::format("{} {}", reply.status,
                           string_member(member(reply.json, "error"), "code").value_or(""));
    };
    // The length is given because a string built from a bare literal would end at the NUL: 5 + 1 +
    // 4 = 10 characters.
    EXPECT_EQ(refusal(daemon.post(pipelines, {{"name", "a"}, {"script", std::string("ok.sh\0x.sh", 10)}})),
              "400 UNSUPPORTED_SCRIPT");
    // Only the planted pipeline is listed, so the refused one was not stored.
    EXPECT_EQ(daemon.get(pipelines).json.size(), 1u);
    EXPECT_EQ(refusal(daemon.post(pipelines + "/old/execute", Json::object())), "400 UNSUPPORTED_SCRIPT");

    // Here the script is good and the NUL sits in an argument instead.
    const std::string good = daemon.post(pipelines, {{"name", "b"}, {"script", "ok.sh"}}).json["id"];
    const Json args = {"a", std::string("b\0c", 3)};
    EXPECT_EQ(refusal(daemon.post(pipelines + "/" + good + "/execute", {{"args", args}})),
              "400 UNSUPPORTED_SCRIPT");
    EXPECT_FALSE(path_exists("ran.txt"));
}

TEST(WorkspaceRoutes, VersionControlAndTheAppStoreSayThatTheyAreNotThere) {
    const Daemon daemon;
    // The root of vcs answers normally with an empty object; the routes below it are the ones that
    // give 501.
    EXPECT_EQ(daemon.get("/api/v1/vcs").json, Json::object());
    for (const auto* path : {"vcs/status", "vcs/diff", "appstore/catalog", "appstore/repo-manifest",
                             "appstore/entry", "appstore/verify"}) {
        auto reply = daemon.get(fmt::format("/api/v1/{}", path));
        EXPECT_EQ(reply.status, 501) << path;
        EXPECT_EQ(reply.json["error"]["code"], "NOT_IMPLEMENTED") << path;
    }
}

}  // namespace
}  // namespace orva::test
