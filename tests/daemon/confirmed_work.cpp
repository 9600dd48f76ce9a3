/*
 * Gives a daemon writes to do, each marked with a fresh uuid, and notes a fact only once the
 * daemon has answered for it. A fact pairs a route with a text that the route's body must still
 * hold, so `do_some` fills the list and `expect_kept` later reads each route again and looks for
 * the texts. A refusal travels as a `std::runtime_error` from the helpers up to `do_some`, which
 * turns it into false.
 */
#include "tests/daemon/confirmed_work.h"

#include "platform/environment.h"
#include "storage/sqlite.h"
#include "support/crypto.h"
#include "support/random.h"
#include "support/text.h"
#include "tests/support/async_test.h"

namespace orva::test {
namespace {

Json accepted(const Reply& reply) {
    if (reply.status != 200) throw std::runtime_error(reply.body);
    return reply.json;
}

void expect_sound_files(const Path& folder) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const Path& file = entry.path();
        if (file.extension() == ".json") EXPECT_TRUE(parse_json(must(read_file(file)))) << file;
        if (file.extension() != ".db") continue;
        auto database = must(sqlite::Connection::open(file, sqlite::Access::ReadOnly));
        auto verdict = must(database.query("PRAGMA integrity_check"));
        must(verdict.step());
        EXPECT_EQ(must(verdict.column<std::string>(0)), "ok") << file;
    }
}

}  // namespace

bool ConfirmedWork::do_some(const Daemon& daemon) {
    // New for each call, so a text found later can only stem from this one.
    const std::string mark = new_uuid();
    try {
        hold_conversation(daemon, mark);

        // Throws before `confirm` is reached when refused, so an unacknowledged write is never
        // demanded back.
        accepted(daemon.post("/api/v1/memory", {{"content", mark}}));
        confirm("/api/v1/memory", mark);

        const Json asked = accepted(daemon.post("/api/v1/auth/pair/request", {{"device_name", mark}}));
        const Json paired =
            accepted(daemon.post("/api/v1/auth/pair/approve", {{"code", asked["pairing_code"]}}));
        if (disk_has_room)
            confirm("/api/v1/auth/devices", sha256_hex(paired["device_token"].get<std::string>()));

        accepted(daemon.post("/api/v1/proposals", {{"title", mark}}));
        confirm("/api/v1/proposals", mark);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

void ConfirmedWork::hold_conversation(const Daemon& daemon, const std::string& mark) {
    const std::string id = daemon.create_session();
    const std::string session = "/api/v1/sessions/" + id;
    confirm("/api/v1/sessions", id);

    accepted(daemon.patch(session, {{"title", mark}}));
    confirm("/api/v1/sessions", mark);

    const auto events = daemon.post_events(session + "/prompt", {{"prompt", mark}}).rest();
    // A stream that was cut short still yields events, but its last one is not `done`.
    if (events.empty() || events.back().json["type"] != "done") throw std::runtime_error("the turn failed");
    // The quotes around the mark demand a message whose whole content is the prompt.
    confirm(session + "/messages", fmt::format(R"("content":"{}")", mark));
}

void ConfirmedWork::confirm(std::string route, std::string text) {
    const std::lock_guard lock(mutex_);
    facts_.push_back({std::move(route), std::move(text)});
}

void ConfirmedWork::expect_kept(const Daemon& daemon) const {
    std::map<std::string, std::string> answers;
    for (const auto& [route, text] : facts_) {
        // One request serves all facts of a route.
        if (!answers.contains(route)) answers[route] = daemon.get(route).body;
        EXPECT_TRUE(contains(answers[route], text)) << route << " has lost " << text;
    }
    expect_sound_files(daemon.folder());
}

std::uint64_t amount_from(std::string_view name, std::uint64_t usual) {
    return parse_integer<std::uint64_t>(get_env(name).value_or("")).value_or(usual);
}

}  // namespace orva::test
