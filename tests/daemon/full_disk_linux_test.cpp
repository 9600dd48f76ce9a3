/*
 * Fills a small disk beneath a running daemon and checks that refused writes are reported, that
 * they leave nothing half done, and that work goes on once there is room. The tests put the
 * daemon's profile on a SmallDisk, take up the space with a ballast file, provoke writes, and
 * remove the ballast to try again. What counts as kept is read back through the API or from the
 * file itself, in two of the tests also after a restart.
 */
#include "platform/environment.h"
#include "tests/daemon/confirmed_work.h"
#include "tests/support/async_test.h"
#include "tests/support/small_disk.h"

namespace orva::test {
namespace {

using testing::Contains;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

TEST(FullDisk, IsReportedHarmsNothingAndPasses) {
    const SmallDisk small(must(current_folder()) / "disk", "8m");
    const Path& disk = small.folder();

    ModelServer model;
    model.otherwise(says("Hecho"));
    Daemon daemon({.profile = disk});
    daemon.use_model(model);
    ConfirmedWork work;
    ASSERT_TRUE(work.do_some(daemon));
    const std::string session = "/api/v1/sessions/" + daemon.create_session();
    ASSERT_TRUE(daemon.wait_for_output("[learning] Review"));

    // As large as the whole disk, which already holds the profile, so the write has to fail; what
    // it leaves behind takes the room until the file is removed.
    EXPECT_FALSE(write_file(disk / "ballast", std::string(8 << 20, 'x')));
    // Changed together with the ballast, here and after its removal, so that the flag agrees with
    // the disk whenever do_some runs.
    work.disk_has_room = false;
    const std::size_t sessions = daemon.get("/api/v1/sessions").json.size();
    EXPECT_THAT(daemon.post("/api/v1/sessions").body, HasSubstr("database or disk is full"));
    // A session that was refused must not be listed either, as it would be if it were added before
    // the store had taken it.
    EXPECT_EQ(daemon.get("/api/v1/sessions").json.size(), sessions);
    const std::string large(100'000, 'a');
    EXPECT_EQ(daemon.patch(session, {{"title", large}}).status, 500);
    EXPECT_EQ(daemon.post("/api/v1/memory", {{"content", large}}).status, 500);
    EXPECT_EQ(daemon.post("/api/v1/proposals", {{"title", large}}).status, 500);
    EXPECT_EQ(daemon.post("/api/v1/auth/users", {{"nickname", large}}).status, 500);
    const Reply voice = daemon.post("/api/v1/voice/config", {{"commaPauseMs", 555}});
    EXPECT_EQ(voice.status, 500);
    EXPECT_EQ(voice.json["error"]["code"], "VOICE_CONFIG");
    EXPECT_THAT(voice.json["error"]["message"].get<std::string>(), HasSubstr("No space left on device"));
    // The refused 555 must not live on in the running daemon: it still answers 77.
    EXPECT_EQ(daemon.get("/api/v1/voice/config").json["commaPauseMs"], 77);
    EXPECT_THAT(daemon.post_events(session + "/prompt", {{"prompt", large}}).rest().back().data,
                HasSubstr("full"));
    // The results are dropped because work may fail while the disk is full; whatever does get
    // confirmed here is checked by expect_kept after the restart.
    for (int attempt = 0; attempt < 5; ++attempt) work.do_some(daemon);

    must(remove_file(disk / "ballast"));
    work.disk_has_room = true;
    EXPECT_TRUE(work.do_some(daemon));
    daemon.restart();
    work.expect_kept(daemon);
}

// A turn that the store refuses ends in its error and is not done, and the session goes on from what the
// store holds: the model is never sent the refused turn again.
TEST(FullDisk, ATurnThatCannotBeStoredIsNotDone) {
    const SmallDisk small(must(current_folder()) / "disk", "3m");
    const Path& disk = small.folder();
    ModelServer model;
    model.otherwise(says("Hecho"));
    Daemon daemon({.profile = disk});
    daemon.use_model(model);
    const std::string session = "/api/v1/sessions/" + daemon.create_session();
    daemon.post_events(session + "/prompt", {{"prompt", "primero"}}).rest();
    const Json kept = daemon.get(session + "/messages").json;
    ASSERT_EQ(kept.size(), 3u);
    // Compared whole, without printing the long prompt.
    const auto still_kept = [&] { return daemon.get(session + "/messages").json == kept; };

    EXPECT_FALSE(write_file(disk / "ballast", std::string(3 << 20, 'x')));
    // More than the database's log has room for, so that the store needs pages the disk lacks.
    const std::string refused(100'000, 'r');
    // An event without a type counts as an empty string, so the list has one entry per event and
    // its last entry belongs to the last event.
    const auto types_of = [](const std::vector<StreamEvent>& events) {
        std::vector<std::string> types;
        for (const StreamEvent& event : events)
            types.push_back(string_member(event.json, "type").value_or(""));
        return types;
    };
    const auto streamed = daemon.post_events(session + "/prompt", {{"prompt", refused}}).rest();
    ASSERT_FALSE(streamed.empty());
    EXPECT_THAT(types_of(streamed), Not(Contains("done")));
    EXPECT_EQ(string_member(streamed.back().json, "type"), "error");
    EXPECT_THAT(streamed.back().data, HasSubstr("database or disk is full"));
    EXPECT_TRUE(still_kept());

    // Opened before the prompt is sent: the 200 of prompt-async does not tell how the turn ends,
    // and a bus opened later could miss the event that does.
    auto bus = daemon.get_events();
    EXPECT_EQ(daemon.post(session + "/prompt-async", {{"prompt", refused}}).status, 200);
    const auto type_on_bus = [](const StreamEvent& event) {
        return string_member(member(event.json, "payload"), "type");
    };
    // Stops at "done" as well as at "error", so a turn that wrongly succeeds fails the next check
    // instead of leaving the test waiting for an error.
    const StreamEvent ended = bus.next_where([&](const StreamEvent& event) {
        return type_on_bus(event) == "done" || type_on_bus(event) == "error";
    });
    EXPECT_EQ(type_on_bus(ended), "error");
    EXPECT_THAT(ended.data, HasSubstr("database or disk is full"));
    EXPECT_TRUE(still_kept());

    must(remove_file(disk / "ballast"));
    EXPECT_EQ(types_of(daemon.post_events(session + "/prompt", {{"prompt", "otra"}}).rest()).back(), "done");
    EXPECT_THAT(to_text(model.requests().back().body["messages"]), Not(HasSubstr(refused)));
    const Json after_room = daemon.get(session + "/messages").json;
    // The three messages from before and two of the turn just stored; a refused prompt left in the
    // store would make it more.
    EXPECT_EQ(after_room.size(), 5u);
    daemon.restart();
    EXPECT_EQ(daemon.get(session + "/messages").json, after_room);
}

// What the review learns of a turn is added to the project's memory in whole lines, or not at all.
TEST(FullDisk, LeavesTheProjectMemoryWhole) {
    const SmallDisk small(must(current_folder()) / "disk", "8m");
    const Path& disk = small.folder();
    ModelServer model;
    Daemon daemon({.profile = disk});
    daemon.use_model(model);
    daemon.use_model(model, "orva");
    const std::string session = "/api/v1/sessions/" + daemon.create_session();
    // A block that fills the rest of the memory's page and goes on, where the disk has no page to give.
    const std::string memory = "# Memoria del Proyecto\n\n" + std::string(4000, 'm') + "\n";
    must(write_file(disk / ".orva.md", memory));
    EXPECT_FALSE(write_file(disk / "ballast", std::string(8 << 20, 'x')));

    // The memory is 24 + 4000 + 1 = 4025 bytes, which leaves 71 in a page of 4096. The new line
    // takes 2 + 500 + 1 = 503, so a plain append could write its beginning and then run out of
    // disk.
    const Json insights = {{"insights", {std::string(500, 'n')}}};
    // The first reply answers the prompt and the second the review that follows it, so their order
    // matters.
    model.script({says("Hecho"), says(to_text(insights))});
    daemon.post_events(session + "/prompt", {{"prompt", "hola"}}).rest();
    ASSERT_TRUE(daemon.wait_for_output("[learning] Review"));
    // The message that names the file shows that the write was tried; reading the file before it
    // could find the memory intact merely because nothing had happened yet.
    EXPECT_TRUE(daemon.wait_for_output("/.orva.md: "));
    EXPECT_EQ(must(read_file(disk / ".orva.md")), memory);
    EXPECT_THAT(daemon.output(), Not(HasSubstr("[learning] Saved 1 memories")));

    must(remove_file(disk / "ballast"));
    model.script({says("Hecho"), says(to_text(insights))});
    daemon.post_events(session + "/prompt", {{"prompt", "hola"}}).rest();
    ASSERT_TRUE(daemon.wait_for_output("[learning] Saved 1 memories"));
    EXPECT_THAT(must(read_file(disk / ".orva.md")), EndsWith("\n- " + std::string(500, 'n') + "\n"));
}

}  // namespace
}  // namespace orva::test
