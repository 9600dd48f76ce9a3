#include <thread>

#include "platform/environment.h"
#include "platform/windows/system_call.h"
#include "support/encoding.h"
#include "tests/support/daemon.h"
#include "tests/support/sample_files.h"

namespace orva::test {
namespace {

TEST(WindowsWorkspaceRoutes, ANameThatWindowsCannotTakeIsRefusedAsSuch) {
    const Daemon daemon;
    for (const auto* name : {"<>", "inside.tx?", "inside.*", "a|b", "a\"b"}) {
        for (const Reply& reply :
             {daemon.get(fmt::format("/api/v1/files/content?path={}", percent_encode(name))),
              daemon.post("/api/v1/files/write", {{"path", name}, {"content", "x"}})}) {
            EXPECT_EQ(reply.status, 400) << name << " " << reply.body;
            EXPECT_EQ(reply.json["error"]["code"], "INVALID_PATH") << name << " " << reply.body;
        }
    }
}

TEST(WindowsWorkspaceRoutes, TheWorkspaceIsNamedInAnyLetterCase) {
    put_files({{"inside.txt", "dentro"}});
    const Daemon daemon;
    const std::string root = to_utf8(must(canonical_path(must(current_folder()))));
    for (const std::string& path : {to_lower(root) + "\\inside.txt", to_upper(root) + "\\INSIDE.TXT"}) {
        const Reply reply = daemon.get(fmt::format("/api/v1/files/content?path={}", percent_encode(path)));
        EXPECT_EQ(reply.json.value("content", ""), "dentro") << path << " " << reply.body;
    }
    EXPECT_EQ(
        daemon.post("/api/v1/files/write", {{"path", to_upper(root) + "\\new.txt"}, {"content", "x"}}).status,
        200);
    EXPECT_EQ(content_of("new.txt"), "x");
}

/// Runs `script`, which holds no backslash, in the POSIX shell beneath Wine, from the current folder, and
/// waits until `made` is there. A program of the system beneath has no thread that Windows knows: `Process`
/// cannot start it, and its handle tells nothing of its end.
bool make_beneath_wine(std::string_view script, const Path& made) {
    std::wstring line = windows::widen(fmt::format("/bin/sh -c \"{}\"", replace_all(script, "\"", "\\\"")));
    STARTUPINFOW startup{.cb = sizeof startup};
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &started)) {
        return false;
    }
    ::CloseHandle(started.hProcess);
    ::CloseHandle(started.hThread);
    for (const auto deadline = std::chrono::steady_clock::now() + 10s;
         !path_exists(made) && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(10ms);
    }
    return path_exists(made);
}

TEST(WindowsWorkspaceRoutes, ALinkToAFileThatWineShowsAsTheFileLeadsWhereItLeadsAndNeverOutside) {
    put_files({{"outside/secret.txt", "fuera"}, {"work/inside.txt", "dentro"}});
    // Wine's own links are marked; those of the system beneath it are not, when they lead to a file.
    if (!is_file("Z:\\bin\\sh")) {
        GTEST_SKIP() << "links without a mark are made from beneath Wine, and there is no Wine here";
    }
    ASSERT_TRUE(make_beneath_wine("cd work && ln -s \"$(pwd -P)/../outside/secret.txt\" absolute && "
                                  "ln -s ../outside/secret.txt relative && ln -s inside.txt honest",
                                  "work/honest"));
    const Daemon daemon{{.profile = "work"}};

    for (const std::string link : {"absolute", "relative"}) {
        for (const Reply& reply : {daemon.get("/api/v1/files/content?path=" + link),
                                   daemon.post("/api/v1/files/write", {{"path", link}, {"content", "x"}}),
                                   daemon.get("/api/v1/files/exists?path=" + link)}) {
            EXPECT_EQ(reply.status, 400) << link << " " << reply.body;
            EXPECT_EQ(reply.json["error"]["code"], "PATH_OUTSIDE_WORKSPACE") << link << " " << reply.body;
        }
    }
    const Reply listed = daemon.get("/api/v1/files/list");
    for (const Json& entry : listed.json) {
        const std::string name = entry.value("name", "");
        EXPECT_EQ(entry.value("size", -1), name == "inside.txt" || name == "honest" ? 6 : 0) << listed.body;
    }

    EXPECT_EQ(daemon.get("/api/v1/files/content?path=honest").json.value("content", ""), "dentro");
    EXPECT_EQ(daemon.post("/api/v1/files/write", {{"path", "honest"}, {"content", "nuevo"}}).status, 200);
    EXPECT_EQ(content_of("work/inside.txt"), "nuevo");
    // Wine removes or moves what such a link leads to, when asked to remove or move the link.
    // Beside the link lie files that a removal would reach before it, in whatever order the system lists.
    put_files({{"work/folder/a.txt", "x"},
               {"work/folder/m.txt", "x"},
               {"work/folder/z.txt", "x"},
               {"work/folder/inner/b.txt", "x"},
               {"work/folder/inner/y.txt", "x"}});
    ASSERT_TRUE(make_beneath_wine("ln -s ../../outside/secret.txt work/folder/link", "work/folder/link"));
    for (const char* link : {"absolute", "relative", "honest"}) {
        for (const Reply& reply :
             {daemon.del(fmt::format("/api/v1/files/delete?path={}", link)),
              daemon.post("/api/v1/files/rename", {{"old_path", link}, {"new_path", "moved"}})}) {
            EXPECT_EQ(reply.status, 400) << link << " " << reply.body;
            EXPECT_EQ(reply.json["error"]["code"], "INVALID_PATH") << link << " " << reply.body;
        }
    }
    EXPECT_EQ(daemon.del("/api/v1/files/delete?path=folder").status, 400);
    for (const std::string kept : {"a.txt", "m.txt", "z.txt", "inner/b.txt", "inner/y.txt"}) {
        EXPECT_TRUE(is_file("work/folder/" + kept)) << kept;
    }
    EXPECT_EQ(content_of("work/inside.txt"), "nuevo");
    EXPECT_EQ(content_of("outside/secret.txt"), "fuera");
}

}  // namespace
}  // namespace orva::test
