#include <atomic>
#include <set>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/daemon.h"
#include "tests/support/sample_files.h"

namespace orva::test {
namespace {

/// The workspace "ws" holds the folder "race" and the link ".b" to the folder "secret" beside it, and a
/// thread exchanges the two names for as long as this lives.
class SwappedLink : public testing::Test {
protected:
    SwappedLink() {
        put_files({{"ws/race/s.txt", "dentro"},
                   {"ws/race/victim", "dentro"},
                   {"ws/race/r1", "dentro"},
                   {"secret/s.txt", "fuera"},
                   {"secret/victim", "fuera"},
                   {"secret/r1", "fuera"},
                   {"secret/marker", ""}});
        std::filesystem::create_symlink("../secret", "ws/.b");
    }

    ~SwappedLink() override { stop_swapping(); }

    void start_swapping() {
        swapper_ = std::thread([this] {
            // Bounded, in case a request never comes back.
            for (int swaps = 0; !stop_ && swaps < 5'000'000; ++swaps) {
                exchange();
            }
        });
    }

    static void exchange() {
        ASSERT_EQ(::renameat2(AT_FDCWD, "ws/race", AT_FDCWD, "ws/.b", RENAME_EXCHANGE), 0);
    }

    /// Leaves "race" the folder again.
    void stop_swapping() {
        stop_ = true;
        if (swapper_.joinable()) swapper_.join();
        if (must(link_info("ws/race")).kind == FileKind::Link) exchange();
    }

    const Daemon daemon{{.profile = "ws"}};

private:
    std::atomic<bool> stop_ = false;
    std::thread swapper_;
};

TEST_F(SwappedLink, NoFileRouteReachesWhatALinkSwappedInDuringItsRequestLeadsTo) {
    start_swapping();
    const auto files = [](std::string_view rest) { return fmt::format("/api/v1/files{}", rest); };
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::map<std::string, int> answers;
    bool moved = false;
    for (int round = 0; round < 300 && std::chrono::steady_clock::now() < deadline; ++round) {
        const Reply read = daemon.get(files("/content?path=race/s.txt"));
        ++answers[fmt::format("content {}", read.status)];
        EXPECT_NE(read.json.value("content", ""), "fuera");

        const Reply listed = daemon.get(files("/list?path=race"));
        ++answers[fmt::format("list {}", listed.status)];
        EXPECT_EQ(listed.body.find("marker"), std::string::npos) << listed.body;

        const Reply written = daemon.post(files("/write"), {{"path", "race/w.txt"}, {"content", "x"}});
        ++answers[fmt::format("write {}", written.status)];
        const Reply created = daemon.post(files("/create"), {{"path", "race/c.txt"}});
        ++answers[fmt::format("create {}", created.status)];
        const Reply deleted = daemon.del(files("/delete?path=race/victim"));
        ++answers[fmt::format("delete {}", deleted.status)];
        const auto [from, to] = moved ? std::pair("race/r2", "race/r1") : std::pair("race/r1", "race/r2");
        const Reply renamed = daemon.post(files("/rename"), {{"old_path", from}, {"new_path", to}});
        ++answers[fmt::format("rename {}", renamed.status)];
        if (renamed.status == 200) moved = !moved;

        for (const Reply* reply : {&read, &listed, &written, &created, &deleted, &renamed}) {
            EXPECT_TRUE(reply->status == 200 || reply->status == 400 || reply->status == 404) << reply->body;
        }
    }
    stop_swapping();
    const auto names_in = [](std::string_view folder) {
        std::set<std::string> names;
        for (const FolderEntry& entry : must(list_folder(to_path(folder)))) names.insert(to_utf8(entry.name));
        return names;
    };
    EXPECT_EQ(names_in("secret"), (std::set<std::string>{"marker", "r1", "s.txt", "victim"}));
    EXPECT_EQ(content_of("secret/s.txt"), "fuera");
    EXPECT_EQ(content_of("secret/victim"), "fuera");
    // Nothing is left half made: no temporary file of a write.
    std::set<std::string> made{"s.txt", moved ? "r2" : "r1"};
    for (const auto& [answer, name] : {std::pair{"write 200", "w.txt"}, {"create 200", "c.txt"}}) {
        if (answers.contains(answer)) made.insert(name);
    }
    if (!answers.contains("delete 200")) made.insert("victim");
    EXPECT_EQ(names_in("ws/race"), made);
    for (const auto& [answer, count] : answers) std::cout << answer << ": " << count << "\n";
}

TEST_F(SwappedLink, NoCommandStartsWhereALinkSwappedInDuringItsRequestLeadsTo) {
    const std::string secret = to_utf8(must(canonical_path("secret")));
    start_swapping();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::map<int, int> answers;
    for (int round = 0; round < 300 && std::chrono::steady_clock::now() < deadline; ++round) {
        const Reply ran =
            daemon.post("/api/v1/terminal/exec", {{"command", "pwd -P; touch ran.$$"}, {"cwd", "race"}});
        ++answers[ran.status];
        EXPECT_TRUE(ran.status == 200 || ran.status == 400) << ran.body;
        EXPECT_FALSE(ran.json.value("stdout", "").starts_with(secret)) << ran.body;
    }
    stop_swapping();
    EXPECT_EQ(must(list_folder("secret")).size(), 4u);
    EXPECT_GT(answers[200], 0);
    for (const auto& [status, count] : answers) std::cout << status << ": " << count << "\n";
}

// Whoever may write in the workspace swaps the file that is written with a link to a file elsewhere: no
// written file takes the mode of that file, which would tell that it is there.
TEST(WorkspaceRoutes, AWrittenFileNeverTakesTheModeOfWhatALinkSwappedInLeadsTo) {
    put_files({{"ws/g", "dentro"}, {"outside/secret", "fuera"}});
    ASSERT_EQ(::chmod("ws/g", 0640), 0);
    ASSERT_EQ(::chmod("outside/secret", 0705), 0);
    ASSERT_EQ(::chmod("outside", 0700), 0);
    const std::string secret = std::filesystem::absolute("outside/secret").string();
    ASSERT_EQ(::symlink(secret.c_str(), "ws/gl"), 0);
    const Daemon daemon{{.profile = "ws"}};

    std::jthread swapper([&](const std::stop_token& stop) {
        const auto is_link = [](const char* name) {
            struct stat status{};
            return ::lstat(name, &status) == 0 && S_ISLNK(status.st_mode);
        };
        while (!stop.stop_requested()) {
            ::renameat2(AT_FDCWD, "ws/g", AT_FDCWD, "ws/gl", RENAME_EXCHANGE);
            // A write that found the link at its name replaced it: another takes its place. Links are made
            // and moved by this thread alone, so where neither name is one, none is left.
            if (!is_link("ws/g") && !is_link("ws/gl") && ::symlink(secret.c_str(), "ws/gl.new") == 0) {
                ::rename("ws/gl.new", "ws/gl");
            }
            // Slow enough that writes find the file at the name as often as the link.
            std::this_thread::sleep_for(1us);
        }
    });
    std::map<int, int> answers;
    std::set<int> modes;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (answers[200] < 200 && std::chrono::steady_clock::now() < deadline) {
        const Reply written = daemon.post("/api/v1/files/write", {{"path", "g"}, {"content", "x"}});
        ++answers[written.status];
        EXPECT_TRUE(written.status == 200 || written.status == 400) << written.body;
        for (const char* name : {"ws/g", "ws/gl"}) {
            struct stat status{};
            if (::lstat(name, &status) == 0 && S_ISREG(status.st_mode)) modes.insert(status.st_mode & 07777);
        }
    }
    swapper = {};
    EXPECT_GT(answers[200], 0);
    EXPECT_FALSE(modes.contains(0705)) << fmt::format("{:o}", fmt::join(modes, " "));
    EXPECT_EQ(content_of("outside/secret"), "fuera");
    for (const auto& [status, count] : answers) std::cout << status << ": " << count << "\n";
}

/// `levels` folders of `letters` letters each below `top`, with "/" between them.
std::string nested(std::string top, int levels, std::size_t letters) {
    for (int level = 0; level < levels; ++level) top += "/" + std::string(letters, 'a' + level % 26);
    return top;
}

TEST(WorkspaceRoutes, ARefusedChangeLeavesNoFolderThatItMadeOnItsWay) {
    const Daemon daemon;
    put_files({{"kept/moved.txt", "x"}});
    // Too long for the system to name the folders at the end.
    const std::string deep = nested("kept", 200, 30);
    for (const Reply& reply :
         {daemon.post("/api/v1/files/write", {{"path", deep + "/new.txt"}, {"content", "x"}}),
          daemon.post("/api/v1/files/create", {{"path", deep}, {"type", "directory"}}),
          daemon.post("/api/v1/files/rename",
                      {{"old_path", "kept/moved.txt"}, {"new_path", deep + "/m.txt"}})}) {
        EXPECT_EQ(reply.status, 400) << reply.body;
        EXPECT_EQ(reply.json["error"]["code"], "INVALID_PATH") << reply.body;
        const auto left = must(list_folder("kept"));
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left.at(0).name, "moved.txt");
    }
}

TEST(WorkspaceRoutes, DeleteRemovesATreeOfAnyDepth) {
    const Daemon daemon;
    put_files({{"secret.txt", "fuera"}});
    // Deeper than the system names a path, made by the routes alone.
    for (const std::string top : {"deep", "deeper"}) {
        ASSERT_EQ(
            daemon.post("/api/v1/files/write", {{"path", nested(top, 110, 30) + "/f.txt"}, {"content", "x"}})
                .status,
            200);
    }
    const Reply renamed = daemon.post(
        "/api/v1/files/rename", {{"old_path", "deeper"}, {"new_path", nested("deep", 110, 30) + "/deeper"}});
    ASSERT_EQ(renamed.status, 200) << renamed.body;
    // Deeper still, with a file and a link to one outside at every hundredth folder.
    int folder = ::open("deep", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < 3000; ++level) {
        ASSERT_EQ(::mkdirat(folder, "d", 0700), 0);
        if (level % 100 == 0) {
            ASSERT_EQ(::close(::openat(folder, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600)), 0);
            ASSERT_EQ(::symlinkat(to_utf8(must(canonical_path("secret.txt"))).c_str(), folder, "link"), 0);
        }
        const int inner = ::openat(folder, "d", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = inner;
    }
    ::close(folder);

    const Reply deleted = daemon.del("/api/v1/files/delete?path=deep");
    EXPECT_EQ(deleted.status, 200) << deleted.body;
    EXPECT_FALSE(path_exists("deep"));
    EXPECT_EQ(content_of("secret.txt"), "fuera");
}

TEST(WorkspaceRoutes, WhatTheyMakeInTheProgramsOwnFolderIsPrivateAsAllElseThere) {
    const Daemon daemon;  // The workspace holds the profile, and so the program's own folder.
    EXPECT_EQ(daemon.post("/api/v1/files/write", {{"path", ".orva/new/deep.txt"}, {"content", "x"}}).status,
              200);
    EXPECT_EQ(daemon.post("/api/v1/files/create", {{"path", ".orva/made"}, {"type", "directory"}}).status,
              200);
    EXPECT_EQ(daemon.post("/api/v1/files/create", {{"path", ".orva/empty.txt"}}).status, 200);
    for (const auto& [path, mode] : {std::pair{".orva/new", 0700},
                                     {".orva/new/deep.txt", 0600},
                                     {".orva/made", 0700},
                                     {".orva/empty.txt", 0600}}) {
        struct stat status{};
        ASSERT_EQ(::stat(path, &status), 0) << path;
        EXPECT_EQ(status.st_mode & 0777, mode) << path;
    }
}

}  // namespace
}  // namespace orva::test
