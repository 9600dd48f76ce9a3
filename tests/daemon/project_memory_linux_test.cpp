// The project memory of a daemon among folders and files of other users.

#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/environment.h"
#include "tests/daemon/session_fixture.h"
#include "tests/support/another_account.h"

namespace orva::test {
namespace {

using testing::AllOf;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

/// A daemon whose folder lies three deep in the test's, so that the folders above it can change hands.
class ProjectMemory : public testing::Test {
protected:
    ProjectMemory() { daemon.use_model(model); }

    /// What the tool tells the model.
    std::string save(const std::string& note) {
        model.script({calls("save_to_memory", {{"content", note}}), says("Hecho")});
        daemon.post_events(fmt::format("/api/v1/sessions/{}/prompt", id), {{"prompt", "Guárdalo"}}).rest();
        return model.requests().back().body["messages"].back()["content"];
    }

    /// The system prompt of an agent that is told the project's memory.
    std::string system_prompt() {
        const std::string engineer = daemon.create_session({{"agent", "orva-engineer"}});
        model.script({says("Hola")});
        daemon.post_events(fmt::format("/api/v1/sessions/{}/prompt", engineer), {{"prompt", "hola"}}).rest();
        return model.requests().back().body["messages"][0]["content"];
    }

    static void give_to_another_user(const char* path) {
        ASSERT_EQ(::lchown(path, another_account, another_account), 0) << path;
        ASSERT_EQ(::chmod(path, 0777), 0) << path;
    }

    ModelServer model;
    Daemon daemon{{.profile = "a/b/ws"}};
    std::string id = daemon.create_session();
};

// What the agent saves in a parent folder's memory is what the next prompt is told, and a nearer file in
// the workspace itself takes its place for both.
TEST_F(ProjectMemory, ThePromptIsToldTheFileThatTheAgentWritesTo) {
    put_files({{"a/.orva.md", "# Memoria de a\n"}});
    EXPECT_THAT(save("usa pnpm"), EndsWith("/a/.orva.md)"));
    EXPECT_THAT(system_prompt(),
                HasSubstr("## ██ MEMORIA DEL PROYECTO\n# Memoria de a\n\n### bitacora\nusa pnpm"));

    put_files({{"a/b/ws/.orva.md", "# Memoria de ws\n"}});
    EXPECT_THAT(save("usa bun"), EndsWith("/a/b/ws/.orva.md)"));
    EXPECT_THAT(system_prompt(),
                AllOf(HasSubstr("# Memoria de ws\n\n### bitacora\nusa bun"), Not(HasSubstr("pnpm"))));
}

// As a repository of another user is refused, so that what the agent notes stays the owner's.
TEST_F(ProjectMemory, IsNoLinkAndNothingOfAnotherUser) {
    SKIP_WITHOUT_ANOTHER_ACCOUNT();
    put_files({{"a/.orva.md", "# a\n"}, {"a/b/.orva.md", "# b\n"}, {"planted.md", "PLANTADO\n"}});
    std::filesystem::create_symlink(must(current_folder()) / "planted.md", "a/b/ws/.orva.md");
    EXPECT_THAT(save("uno"), EndsWith("/a/b/.orva.md)"));
    EXPECT_THAT(system_prompt(), Not(HasSubstr("PLANTADO")));

    must(remove_file("a/b/ws/.orva.md"));
    must(write_file("a/b/ws/.orva.md", "PLANTADO\n"));
    give_to_another_user("a/b/ws/.orva.md");
    EXPECT_THAT(system_prompt(), Not(HasSubstr("PLANTADO")));
    give_to_another_user("a/b/.orva.md");
    EXPECT_THAT(save("dos"), EndsWith("/a/.orva.md)"));

    give_to_another_user("a");
    EXPECT_EQ(save("tres"), "No .orva.md found in workspace. Create one first.");
    EXPECT_EQ(content_of("planted.md"), "PLANTADO\n");
    EXPECT_EQ(content_of("a/b/ws/.orva.md"), "PLANTADO\n");
    EXPECT_EQ(content_of("a/b/.orva.md"), "# b\n\n### bitacora\nuno\n");
    EXPECT_EQ(content_of("a/.orva.md"), "# a\n\n### bitacora\ndos\n");
}

// What the review learns stays the owner's, also where the daemon runs in a folder that every account may
// write, as a shared temporary one.
TEST_F(ProjectMemory, ANewOneIsOpenToTheOwnerAlone) {
    ASSERT_EQ(::chmod("a/b/ws", 01777), 0);
    daemon.use_model(model, "orva");
    model.script({says("Hecho"), says(R"({"insights": ["nota del dueño"]})")});
    daemon.post_events(fmt::format("/api/v1/sessions/{}/prompt", id), {{"prompt", "hola"}}).rest();
    ASSERT_TRUE(daemon.wait_for_output("[learning] Saved 1 memories"));

    struct stat status{};
    ASSERT_EQ(::stat("a/b/ws/.orva.md", &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_THAT(content_of("a/b/ws/.orva.md"),
                AllOf(HasSubstr("# Memoria del Proyecto"), HasSubstr("- nota del dueño\n")));
}

// What is read is what was judged: a link, or another user's file, that takes the name between the look at it
// and the read is not told to the agent.
TEST_F(ProjectMemory, WhatTakesItsPlaceOnceJudgedIsNotRead) {
    put_files({{"a/b/ws/.orva.md", "PROPIO\n"}, {"planted.md", "PLANTADO\n"}, {"a/b/ws/ajeno", "AJENO\n"}});
    std::filesystem::create_symlink(must(current_folder()) / "planted.md", "a/b/ws/link");
    // How many of 40 turns were told `planted` while `other` and the file kept changing places.
    const auto turns_told = [&](const char* other, std::string_view planted) {
        std::jthread swapper([other](const std::stop_token& stop) {
            while (!stop.stop_requested()) {
                ::renameat2(AT_FDCWD, "a/b/ws/.orva.md", AT_FDCWD, other, RENAME_EXCHANGE);
            }
        });
        int told = 0;
        for (int turn = 0; turn < 40; ++turn) told += contains(system_prompt(), planted) ? 1 : 0;
        return told;
    };
    EXPECT_EQ(turns_told("a/b/ws/link", "PLANTADO"), 0);

    SKIP_WITHOUT_ANOTHER_ACCOUNT();
    give_to_another_user("a/b/ws/ajeno");
    EXPECT_EQ(turns_told("a/b/ws/ajeno", "AJENO"), 0);
}

}  // namespace
}  // namespace orva::test
