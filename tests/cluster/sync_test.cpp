/*
 * Runs sync between a local store and the scripted master and checks what is sent, what is merged
 * and what is logged. A cycle asks for the master's status first; if that is accepted it pushes
 * and pulls the owner's sessions, does the same for a registered user, and ends by fetching a
 * gzipped database snapshot. Tests change one answer to disturb one step, then look at `received`,
 * the store, cluster->sync and the log. Credentials, peers and log lines carry over from cycle to
 * cycle, so the order of phases inside a test matters.
 */
#include "cluster/session_merge.h"
#include "cluster/snapshot.h"
#include "cluster/sync_loop.h"
#include "core/folders.h"
#include "identity/user_registry.h"
#include "platform/environment.h"
#include "storage/sqlite.h"
#include "support/gzip.h"
#include "support/text.h"
#include "tests/cluster/scripted_master.h"

namespace orva {
namespace {

using test::must;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr const char* status_route = "GET /api/v1/cluster/status";
constexpr const char* pull_route = "GET /api/v1/cluster/sessions";
constexpr const char* push_route = "POST /api/v1/cluster/sessions";
constexpr const char* snapshot_route = "GET /api/v1/cluster/sync";

/// As a body lists it whose session talks to the default model.
SessionSyncItem item(std::string id, int year, std::string text, std::optional<std::string> owner = {}) {
    // The text is both the title and the single message, and the year sets the stamp. Two calls
    // with the same arguments give items that serialise alike, which the comparisons with stored()
    // rely on.
    return {std::move(id),
            text,
            "agent",
            "idle",
            fmt::format("{}-01-01T00:00:00.000Z", year),
            {new_user_message(text)},
            std::move(owner),
            free_provider,
            free_model};
}

// Opens a connection of its own, so a test can damage rows past the store that may have the same
// file open.
void execute(const Path& database, const std::string& sql) {
    must(must(sqlite::Connection::open(database)).execute_script(sql));
}

Response snapshot(std::string body, std::string hash = {}) {
    Response response = bytes_response(200, "application/gzip", std::move(body));
    // Without a hash the header is left out, and a cycle then goes on to judge the content itself.
    if (!hash.empty()) response.headers.add("x-sha256", std::move(hash));
    return response;
}

struct Sync : test::WithScriptedMaster {
    Sync() {
        // Sends temporary files to a folder of this test, so that listing it shows whether a cycle
        // left any behind.
        must(create_folders("temporary"));
        set_env("TMPDIR", to_utf8(must(canonical_path("temporary"))));
    }

    Task<ApplyReport> apply(SyncItems items) { return apply_synced_session(*cluster, std::move(items)); }
    // The whole listing as JSON, so that one comparison covers ids, stamps, owners and messages.
    Task<std::string> stored() { co_return to_text(co_await list_sessions_for_sync(*store)); }

    /// A database whose one session is "theirs".
    Task<std::string> master_image() {
        const auto theirs = must(sqlite_storage_open({.path = "master.db"}));
        must(co_await theirs->create_session({.id = "theirs"}));
        must(co_await theirs->append_message("theirs", new_user_message("hola")));
        co_return must(read_database_image("master.db"));
    }

    void serve(std::string image) {
        answers[snapshot_route] = [=](const Request&) {
            // The hash is taken over the unpacked image, not over the gzip bytes that travel.
            return snapshot(gzip_compress(image), sha256_hex(image));
        };
    }
};

ASYNC_TEST_F(Sync, AppliesOnlyLaterCopiesOfTheSameOwnerWithSoundTimes) {
    co_await apply({item("a", 2020, "first")});
    SessionSyncItem malformed = item("b", 2020, "malformed");
    malformed.updated_at = "zzz";
    SessionSyncItem same_time = item("a", 2020, "first");
    same_time.title = "same time";
    const SessionSyncItem later = item("a", 2021, "later");

    // Of the four only `later` counts. The first has the stamp and the messages of the held copy
    // and differs just in its title, the second has an unreadable stamp, and the last is newer
    // still but belongs to another user.
    const ApplyReport report =
        co_await apply({same_time, malformed, later, item("a", 2022, "other owner", "user:x")});

    EXPECT_EQ(to_text(report), R"({"applied":1})");
    EXPECT_EQ(co_await stored(), to_text(SyncItems{later}));
}

ASYNC_TEST_F(Sync, AFailureKeepsAndCountsTheItemsBeforeIt) {
    // The empty id makes the second item fail. The first stays stored and counted, and the third
    // is not attempted.
    const ApplyReport report =
        co_await apply({item("a", 2020, "a"), item("", 2020, "none"), item("c", 2020, "c")});
    EXPECT_EQ(report.applied, 1);
    EXPECT_THAT(report.error.value_or(""), testing::StartsWith("[INVALID_PARAM] "));
    EXPECT_EQ(co_await stored(), to_text(SyncItems{item("a", 2020, "a")}));
}

ASYNC_TEST_F(Sync, AnUnreadableSessionIsNeitherOfferedNorOverwritten) {
    co_await apply({item("a", 2020, "precious")});
    // Makes the history unreadable while the session's own row stays intact.
    execute("local.db", "UPDATE messages SET tool_calls = 'broken'");
    EXPECT_EQ(co_await stored(), "[]");
    // A later copy would normally win, but what is held cannot be weighed against it, so it is
    // left alone.
    EXPECT_EQ(to_text(co_await apply({item("a", 2021, "later")})), R"({"applied":0})");
    // One line comes from the listing and one from the attempt to apply.
    EXPECT_EQ(count_occurrences(join(log.lines(), "\n"), "[cluster:sync] No se pudo leer la sesión 'a'"), 2);
}

ASYNC_TEST_F(Sync, TheTokenGoesOnlyToAMasterThatProvesItHoldsIt) {
    const auto redirect = [](const Request&) {
        return Response{.status = 307, .headers = {{"location", "/x"}}};
    };
    // The first claims the right owner but brings no proof. The two that do bring one used a wrong
    // token or a different address. Only a plainly different owner gives OwnerMismatch; the rest
    // end in Error.
    const std::pair<Answer, SyncState> impostors[] = {
        {answering(200, {{"owner_hash", "our-owner"}}), SyncState::Error},
        {answering(200, {{"owner_hash", "other"}}), SyncState::OwnerMismatch},
        {answering(500, {}), SyncState::Error},
        {proving("guess", master_address()), SyncState::Error},
        {proving("node-token", "10.0.0.7:7779"), SyncState::Error},  // Relayed from a true body.
        {redirect, SyncState::Error},
    };
    for (const auto& [answer, state] : impostors) {
        received.clear();
        answers[status_route] = answer;
        co_await run_sync_cycle(*cluster);
        EXPECT_EQ(cluster->sync.state, state);
        // A single request means that the cycle stopped at the status and that the redirect was
        // not followed, as the catch-all route would have recorded "/x" too.
        CO_ASSERT_EQ(received.size(), 1);
        EXPECT_FALSE(received[0].headers.contains("authorization"));
    }
}

ASYNC_TEST_F(Sync, AMasterOfAnotherOwnerIsPassedOverForOneOfOurs) {
    int asked = 0;
    Router router;
    router.add(Method::Get, "/{*path}", [&asked](const Request&) -> Task<Response> {
        ++asked;
        co_return json_response(200, Json{{"owner_hash", "other"}});
    });
    const test::TestServer theirs(std::move(router));
    // Elected first, it would be followed for as long as it is heard.
    cluster->peers = PeerTable({.host = "10.0.0.1"});
    // The higher score gets the foreign master elected first, which the check of master_base_url
    // below confirms before any cycle runs.
    cluster->peers.upsert_peer({.host = "127.0.0.1", .port = theirs.port(), .score = 2});
    cluster->peers.upsert_peer({.host = "127.0.0.1", .port = master.port(), .score = 1});
    EXPECT_EQ(cluster->peers.master_base_url(), theirs.url());

    for (int cycle = 1; cycle <= 2; ++cycle) {
        received.clear();
        co_await run_sync_cycle(*cluster);
        // The foreign master is asked once in either cycle, and the same cycle still goes on to
        // ours, from the status through to the snapshot.
        EXPECT_EQ(asked, cycle);
        EXPECT_EQ(cluster->peers.role(), ClusterRole::Shadow);
        EXPECT_EQ(cluster->peers.master_base_url(), master.url());
        CO_ASSERT(!received.empty());
        EXPECT_EQ(received.front().line, status_route);
        EXPECT_EQ(received.back().line, snapshot_route);
    }
    // Two cycles met the foreign owner, but the refusal is logged a single time.
    EXPECT_EQ(count_occurrences(join(log.lines(), "\n"), "≠ nuestro (our-owner) — NO sincronizar"), 1);
}

ASYNC_TEST_F(Sync, AStampAheadOfOurClockOutlastsNoChangeMadeHere) {
    SessionSyncItem ahead = item("s", 2020, "from a clock ahead");
    ahead.updated_at = format_utc_timestamp(current_timestamp() + 24h);
    const Timestamp before = current_timestamp();
    EXPECT_EQ((co_await apply({ahead})).applied, 1);
    const Timestamp taken = must(co_await store->load_session("s")).updated_at;
    // The stamp, a day ahead, was lowered to the time of arrival plus the allowance. That time
    // lies between the two readings of the clock, hence the two bounds.
    EXPECT_GE(taken, before + clock_allowance);
    EXPECT_LE(taken, current_timestamp() + clock_allowance);

    must(co_await store->append_message("s", new_user_message("a turn here")));
    // The stored stamp is still ahead of the clock, so a new turn has to be stamped past it and
    // not simply with the current time; otherwise the change would look older than the copy it
    // extends.
    EXPECT_GT(must(co_await store->load_session("s")).updated_at, taken);
    // The same item again still claims the later stamp, but it lacks the new turn and so does not
    // replace the session.
    EXPECT_EQ((co_await apply({ahead})).applied, 0);
    answers[pull_route] = [&](const Request&) { return to_response(SyncItems{ahead}); };
    co_await run_sync_cycle(*cluster);

    EXPECT_EQ(must(co_await store->get_messages("s")).size(), 2);
    // Index 0 is the status request, so the local turn goes out before anything is pulled.
    CO_ASSERT_EQ(received.at(1).line, push_route);
    EXPECT_TRUE(contains(received.at(1).body, "a turn here"));
    // The item was offered three times, twice directly and once through the pull, but is reported
    // once.
    EXPECT_EQ(count_occurrences(join(log.lines(), "\n"), "adelantada a este reloj"), 1);
}

ASYNC_TEST_F(Sync, AKioskNeedsNoProofFromTheBodyThatGaveItTheToken) {
    // Token and address both match what the join gave, which is what lets the cycle go on without
    // proof.
    cluster->joined = {"node-token", "our-owner", master.url(), "Kiosk"};
    cluster->peers.follow(master.url());
    answers[status_route] = answering(500, {});
    co_await run_sync_cycle(*cluster);
    EXPECT_TRUE(log.contains("se continúa con auth Bearer."));
    EXPECT_EQ(received.back().line, snapshot_route);

    // The token in use is no longer the one from the join, so the exemption ends: the same failing
    // status now stops the cycle at its first request.
    credentials.node_token = "from-a-master-key";
    co_await run_sync_cycle(*cluster);
    EXPECT_EQ(received.back().line, status_route);
}

ASYNC_TEST_F(Sync, ExchangesForTheBodyAndThenForEachUser) {
    must(create_folders(keys_dir()));
    // The owner is registered as a user as well, yet the requests below show a separate exchange
    // for "ana" alone.
    must(write_file(users_path(),
                    to_text(UserRegistry{{{.fingerprint = "our-owner"}, {.fingerprint = "ana"}}})));
    co_await apply({item("mine", 2020, "a"), item("hers", 2020, "b", "user:ana")});
    // Status 200 with an error in the body: the error is logged and the cycle carries on.
    answers[push_route] = answering(200, {{"applied", 0}, {"error", "disk full"}});
    answers[pull_route] = [](const Request& request) {
        // An object where a list is expected makes the owner's pull fail to parse, which must not
        // keep the user's exchange from running.
        if (request.query.empty()) return json_response(200, Json::object());
        // The second item has no owner, so it does not belong in an answer for "ana"; the log
        // below counts one session applied, not two.
        return to_response(SyncItems{item("new", 2020, "c", "user:ana"), item("smuggled", 2020, "d")});
    };

    co_await run_sync_cycle(*cluster);

    std::vector<std::string> lines;
    for (const Received& request : received) lines.push_back(request.line);
    EXPECT_THAT(lines, ElementsAre(status_route, push_route, pull_route, push_route,
                                   "GET /api/v1/cluster/sessions?user_fp=ana", snapshot_route));
    // Index 3 is the user's push. It holds her session alone, and the header tells the master
    // whose it is.
    EXPECT_EQ(received.at(3).body, to_text(SyncItems{item("hers", 2020, "b", "user:ana")}));
    EXPECT_EQ(received.at(3).headers.find("x-orva-user-fp"), "ana");
    EXPECT_TRUE(log.contains("[cluster:sync] Error en PUSH de sesiones: disk full"));
    EXPECT_TRUE(log.contains("[cluster:sync] Error parseando sesiones del MASTER: invalid type"));
    EXPECT_TRUE(log.contains("[cluster:sync] Merge de sesiones de usuario ana: 1 aplicadas"));
    EXPECT_FALSE(log.contains("enviadas"));
}

ASYNC_TEST_F(Sync, ASessionThatTheMasterRefusesHoldsUpNoOther) {
    co_await apply({item("bad", 2020, "a"), item("good", 2020, "b")});
    // Refuses any push that contains "bad", so a batch fails as a whole because of one session. It
    // reads the request just recorded by the fixture.
    answers[push_route] = [this](const Request&) {
        return contains(received.back().body, "bad") ? empty_response(400)
                                                     : json_response(200, {{"applied", 1}});
    };
    // The master holds the session, but refuses it in a push, as one with a smaller limit on a body would.
    answers[pull_route] = [](const Request&) { return to_response(SyncItems{item("bad", 2020, "a")}); };
    const auto pushed_in_a_cycle = [this]() -> Task<std::vector<std::string>> {
        received.clear();
        co_await run_sync_cycle(*cluster);
        std::vector<std::string> ids;
        for (const Received& request : received) {
            if (request.line != push_route) continue;
            std::vector<std::string> batch;
            for (const SessionSyncItem& sent : must(read_record<SyncItems>(request.body)))
                batch.push_back(sent.id);
            ids.push_back(join(batch, "+"));
        }
        co_return ids;
    };
    const std::string refused = "[cluster:sync] Sesión bad rechazada por el MASTER";

    // First comes the batch of both, in an order left open, hence the wildcard. Its refusal leads
    // to one push for each session, which lets "good" through.
    EXPECT_THAT(co_await pushed_in_a_cycle(), testing::UnorderedElementsAre(testing::_, "bad", "good"));
    // The refused session is remembered and left out while it stays unchanged, so the batch is
    // "good" alone and no second refusal is logged.
    EXPECT_THAT(co_await pushed_in_a_cycle(), ElementsAre("good"));
    EXPECT_EQ(count_occurrences(join(log.lines(), "\n"), refused), 1);
    // If leaving "bad" out of the push also left it out of the comparison, the master's copy would
    // look new and be merged.
    EXPECT_FALSE(log.contains("Merge de sesiones del MASTER")) << "the copy held here was not weighed";

    // A changed copy might be accepted, so the earlier refusal no longer holds it back.
    co_await apply({item("bad", 2021, "changed")});
    EXPECT_THAT(co_await pushed_in_a_cycle(), testing::Contains(testing::HasSubstr("bad")));
}

ASYNC_TEST_F(Sync, MergesASnapshotOnceAndLeavesNoFile) {
    serve(co_await master_image());
    co_await run_sync_cycle(*cluster);
    EXPECT_THAT(must(co_await store->get_messages("theirs")), ElementsAre(new_user_message("hola")));
    // This time ends in an explicit offset, unlike session stamps, which end in Z.
    EXPECT_THAT(must(cluster->sync.last_sync), testing::EndsWith("+00:00"));
    EXPECT_THAT(must(list_folder("temporary")), IsEmpty());

    // A marker that a second merge would overwrite. The same image arrives again, the cycle still
    // ends in Success, and the marker stays.
    cluster->sync.last_sync = "earlier";
    co_await run_sync_cycle(*cluster);
    EXPECT_EQ(cluster->sync.state, SyncState::Success);
    EXPECT_EQ(cluster->sync.last_sync, "earlier");
}

ASYNC_TEST_F(Sync, ASnapshotsSessionWhoseHistoryCannotBeReadIsLeftOutAndTheOthersArrive) {
    const auto theirs = must(sqlite_storage_open({.path = "master.db"}));
    for (const char* id : {"whole", "broken"}) {
        must(co_await theirs->create_session({.id = id}));
        must(co_await theirs->append_message(id, new_user_message("hola")));
    }
    // Damages the history of one session only, so the snapshot remains a valid database that can
    // be listed.
    execute("master.db", "UPDATE messages SET tool_calls = 'broken' WHERE session_id = 'broken'");
    serve(must(read_database_image("master.db")));

    co_await run_sync_cycle(*cluster);
    EXPECT_THAT(must(co_await store->get_messages("whole")), ElementsAre(new_user_message("hola")));
    // The session is left out entirely instead of arriving without its messages.
    EXPECT_FALSE(co_await store->load_session("broken"));
    EXPECT_EQ(count_occurrences(join(log.lines(), "\n"), "No se pudo leer la sesión 'broken'"), 1);
}

ASYNC_TEST_F(Sync, ABadSnapshotLeavesEverythingAsItWas) {
    co_await apply({item("mine", 2020, "a")});
    const std::string before = co_await stored();
    const std::string image = co_await master_image();
    const std::string packed = gzip_compress(image);
    // The result is still a sound SQLite file, but its sessions cannot be listed, so it fails
    // later than "no database" does.
    execute("master.db", "ALTER TABLE sessions DROP COLUMN title");
    const std::string unlistable = must(read_database_image("master.db"));
    // One byte over the limit set below, while the true image takes up just half of it.
    const std::string too_much(2 * image.size() + 1, 'x');
    // The short stall limit ends the answer that sends nothing; without it that case would hold up
    // the test.
    cluster->limits = {.stall = 2s, .reply_bytes = 2 * image.size()};

    const auto streaming = [](auto write) { return streamed_response("application/gzip", write); };
    // Breaks off after 100 bytes, so the client sees a response that ends before its time.
    const auto dies = [&](BodyWriter& body) -> Task<> {
        co_await body.write(packed.substr(0, 100));
        throw std::runtime_error("killed");
    };
    const auto stalls = [](BodyWriter&) { return sleep_until(never); };
    // The size shows only as the streamed body arrives, so the limit has to act during the reading
    // and not on Content-Length.
    const auto floods = [&](BodyWriter& body) { return body.write(too_much); };

    using enum SyncState;
    // A refused, broken or undecodable transfer leaves the state at Syncing; content that is too
    // large, does not match its hash or is no usable database sets Error. The oversized text also
    // comes compressed, since the limit holds for the unpacked size too. The hash in capitals is
    // the right one, but the comparison is exact.
    const std::tuple<std::function<Response()>, const char*, SyncState> cases[] = {
        {[&] { return empty_response(403); }, "Master respondió 403 Forbidden", Syncing},
        {[&] { return snapshot(packed.substr(0, 100)); }, "Error descomprimiendo: ", Syncing},
        {[&] { return snapshot(too_much); }, "Sync rechazado: Content-Length excede", Error},
        {[&] { return snapshot(gzip_compress(too_much)); }, "Sync rechazado: descomprimido excede", Error},
        {[&] { return snapshot(packed, to_upper(sha256_hex(image))); }, "Hash no coincide!", Error},
        {[&] { return snapshot(gzip_compress("no database")); }, "la DB recibida no es válida: ", Error},
        {[&] { return snapshot(gzip_compress(image.substr(0, 5000))); }, "Error aplicando full sync", Error},
        {[&] { return snapshot(gzip_compress(unlistable)); }, "Error aplicando full sync", Error},
        {[&] { return streaming(dies); }, "Error leyendo respuesta: ", Syncing},
        {[&] { return streaming(stalls); }, "Error leyendo respuesta: ", Syncing},
        {[&] { return streaming(floods); }, "Error leyendo respuesta: ", Syncing},
    };
    for (const auto& [answer, line, state] : cases) {
        SCOPED_TRACE(line);
        answers[snapshot_route] = [&](const Request&) { return answer(); };
        co_await run_sync_cycle(*cluster);
        EXPECT_THAT(log.lines().back(), testing::HasSubstr(line));
        EXPECT_EQ(cluster->sync.state, state);
        EXPECT_EQ(cluster->sync.last_sync_hash, std::nullopt);
        // Checked after every case, so a partial merge is pinned to the answer that caused it.
        EXPECT_EQ(co_await stored(), before);
        EXPECT_THAT(must(list_folder("temporary")), IsEmpty());
    }
}

ASYNC_TEST_F(Sync, WithoutAStoreOnlyASoundSnapshotReplacesTheFile) {
    start_body(nullptr);
    must(write_file("local.db", "old"));
    // A write-ahead log belongs to the database it was written for, so it must not remain beside a
    // new file.
    must(write_file("local.db-wal", "old log"));

    // Packed properly and with a matching hash, so only the check of the database itself can turn
    // it down. The old file then has to be intact.
    serve("no database");
    co_await run_sync_cycle(*cluster);
    EXPECT_TRUE(log.contains("[cluster:sync] Error guardando db local: "));
    EXPECT_EQ(must(read_file("local.db")), "old");

    serve(co_await master_image());
    co_await run_sync_cycle(*cluster);
    EXPECT_EQ(cluster->sync.state, SyncState::Success);
    EXPECT_FALSE(path_exists("local.db-wal"));
    EXPECT_TRUE(co_await must(sqlite_storage_open({.path = "local.db"}))->load_session("theirs"));
}

ASYNC_TEST_F(Sync, AFailureThatComesBackEachCycleIsLoggedOnceAndItsEndOnce) {
    // Gives the cycles something to push; the phases below count on a push that can be refused or
    // fail to connect.
    co_await apply({item("a", 2020, "a")});
    serve(co_await master_image());
    const auto three_cycles = [this]() -> Task<> {
        for (int cycle = 0; cycle < 3; ++cycle) co_await run_sync_cycle(*cluster);
    };
    // Kept because the next phases overwrite this route, and the recovery needs the answer that
    // carries a proof.
    const Answer proof = answers[status_route];

    // Five phases of three cycles follow: no token, no readable status, push and pull refused,
    // nobody listening, and all well again. A line logged per cycle would be counted three times.
    credentials.node_token.reset();
    co_await three_cycles();
    credentials.node_token = "node-token";
    answers[status_route] = answering(500, {});
    co_await three_cycles();
    answers[status_route] = proof;
    answers[push_route] = answering(500, {});
    answers[pull_route] = answering(503, {});
    co_await three_cycles();
    const std::string offline = "http://127.0.0.1:1";  // Nothing listens there.
    // As a joined body it goes on despite the missing status, and so reaches push, pull and
    // snapshot, which then fail to connect.
    cluster->joined = {"node-token", "our-owner", offline, "Kiosk"};
    cluster->peers.follow(offline);
    co_await three_cycles();
    // The address from the join and the peer followed are changed together, so that the body
    // remains with the master it joined.
    cluster->joined->master_url = master.url();
    cluster->peers.follow(master.url());
    answers[push_route] = answering(200, {{"applied", 0}});
    answers[pull_route] = answering(200, Json::array());
    co_await three_cycles();

    const std::string logged = join(log.lines(), "\n");
    // Counts are taken over the whole log by substring. The two lines about owner_hash therefore
    // run on to where they differ: one stops the sync, the other continues it.
    for (const auto& [line, times] : std::initializer_list<std::pair<const char*, int>>{
             {"Sin token de nodo (wizard mode)", 1},
             {"sync habilitado", 1},
             {"No se pudo verificar owner_hash del MASTER — NO sincronizar", 1},
             {"No se pudo verificar owner_hash del MASTER — se continúa con auth Bearer.", 1},
             {"owner_hash del MASTER verificado de nuevo", 1},
             {"El MASTER responde de nuevo sobre su owner_hash", 1},
             {"PUSH de sesiones rechazado", 1},
             {"PULL de sesiones rechazado", 1},
             {"Error en PUSH de sesiones", 1},
             {"Error en PULL de sesiones", 1},
             {"PUSH de sesiones aceptado de nuevo", 1},
             {"PULL de sesiones aceptado de nuevo", 1},
             {"Error conectando al Master", 1},
             {"Full sync de nuevo en marcha", 1},
         }) {
        EXPECT_EQ(count_occurrences(logged, line), times) << line;
    }
}

ASYNC_TEST_F(Sync, TheLoopGoesOnByItself) {
    cluster->limits.interval = 1ms;
    // A failing status ends a cycle after one request, so three requests mean that the loop ran
    // three cycles and outlived the failures.
    answers[status_route] = answering(500, {});
    const TaskHandle loop = spawn(cluster_sync_loop(*cluster));
    EXPECT_TRUE(co_await test::eventually([&] { return received.size() >= 3; }));
}

}  // namespace
}  // namespace orva
