/*
 * Builds state blocks from an index, an optional memory store and a request, and compares their
 * status, memory, thread and profile parts with the expected Spanish text. Tests fill the
 * fixture's request, add chunks or memories, then call build(), which runs the builder and swaps
 * changing dates for fixed words. The fixture's state carries over between the builds of one test,
 * so a later build sees what earlier steps have set.
 */
#include "runtime/prompt/state_block.h"

#include "memory/sqlite_backend.h"
#include "platform/environment.h"
#include "platform/system.h"
#include "runtime/prompt/spanish_format.h"
#include "support/regex.h"
#include "support/scope_exit.h"
#include "support/text.h"
#include "support/time.h"
#include "tests/runtime/conversation_index_fixture.h"

namespace orva {
namespace {

using namespace testing;
using test::must;
using test::run;

constexpr std::int64_t then = 1'772'719'620'000;  // 2026-03-05 14:07 UTC

struct StateBlockTest : test::ConversationIndexFixture {
    /// With "THEN" and "NOW" in place of the dates, which depend on the clock and the time zone.
    StateBlock build() {
        // Matches the shape of "jueves 05 mar 2026 · 14:07", whatever the date is.
        static const Regex date(R"(\w+ \d\d \w{3} \d{4} · \d\d:\d\d)");
        StateBlock block = run(build_state_block(index, memory, request));
        block.status_part = date.replace_all(block.status_part, "NOW");
        // Replaces just the exact minute of `then`. It falls on a full minute, so a chunk stamped
        // `then - 1` reads 14:06 in UTC and keeps its own date in the text.
        block.memory_part = replace_all(block.memory_part, format_local_datetime(then), "THEN");
        return block;
    }

    void remember(MemoryEntry entry) {
        // Opened on first use, so a test that remembers nothing passes a null memory to the
        // builder.
        if (!memory) memory = must(run(open_memory_db("memory.db")));
        // The content doubles as the id, which keeps entries with different contents apart.
        entry.id = entry.content;
        must(run(memory->store(entry)));
    }

    std::shared_ptr<MemoryBackend> memory;
    StateRequest request{.total_sessions = 3, .busy_sessions = 1, .body_name = "casa"};
};

TEST_F(StateBlockTest, WithoutAnIndexItIsShort) {
    request.user_message = "¿recuerdas?";
    request.conversation = digest_conversation({new_user_message("hola")});
    EXPECT_THAT(build(),
                FieldsAre("## ██ ESTADO\nNOW · cuerpo casa\n", "", "", "## ██ PERFIL\nUsuario: el dueño"));

    // The body's name falls back in steps: the request's own, then ORVA_BODY, then host_name().
    request.body_name = "";
    set_env("ORVA_BODY", "taller");
    // Unsets the variable however the test ends, so that later tests in the same process don't see
    // it.
    const ScopeExit restore([] { unset_env("ORVA_BODY"); });
    EXPECT_THAT(build().status_part, EndsWith("cuerpo taller\n"));

    // As a login shell leaves them on Linux.
    for (const char* variable : {"ORVA_BODY", "COMPUTERNAME", "HOSTNAME"}) unset_env(variable);
    // With an empty host name the next expectation would no longer show that a name was found.
    ASSERT_FALSE(host_name().empty());
    EXPECT_THAT(build().status_part, EndsWith("cuerpo " + host_name() + "\n"));
}

TEST_F(StateBlockTest, AFirstContactTellsAllThatIsKnown) {
    // The title's quotes come out escaped, and the Windows path with its trailing backslash is cut
    // to its last folder, "obra".
    add_chunk({"s1", "El \"té\"", "C:\\obra\\", "user", then, "té verde"});
    // Follows a hit of the same session, so it is labelled "mismo hilo" instead of repeating the
    // title; its empty directory reads as "proyecto actual".
    add_chunk({"s1", "El \"té\"", "", "assistant", then, "té verde y frío"});
    // Without a title the session is shown by its id, and the root directory "/" stays as it is,
    // having no last folder to cut to.
    add_chunk({"s0", "", "/", "user", then - 1, "té"});
    // This timestamp is in seconds and the next in milliseconds; both must print as the same
    // minute, THEN.
    remember({.kind = MemoryKind::Semantic, .content = "segundos", .timestamp = then / 1000});
    remember({.kind = MemoryKind::Code, .content = "milisegundos", .timestamp = then});
    // The spaces around the question must not reach the heading, which quotes "té".
    request.user_message = " té ";
    // A digest of no messages is what makes this a first contact.
    request.conversation = digest_conversation({});
    request.directory = "/obra";
    request.user_name = "Ana";
    request.pending_proposals = 1;
    request.registered_messages = 1'002'030;

    const StateBlock block = build();
    EXPECT_THAT(block.status_part,
                AllOf(StartsWith("## ██ PRIMER CONTACTO\nSi es"),
                      EndsWith("no lo inventes.\n\n## ██ ESTADO DEL ECOSISTEMA\n- Hora: NOW\n- Cuerpo: casa\n"
                               "- Sesiones: 3 (1 activas)\n- Memoria conversacional: 3 fragmentos de 2 "
                               "conversaciones indexadas · última actividad 2026-03-05\n"
                               "- Mensajes registrados: 1.002.030\n"
                               "- Pendientes: 1 propuesta esperando tu decisión\n")));
    // The continuity section takes up s1, whose chunks are one millisecond newer than that of s0.
    EXPECT_EQ(block.memory_part, fmt::format(R"(## ██ MEMORIA — sobre "té"
- [{} · sesión "s0" · /] dijiste: té
- [THEN · sesión "El \"té\"" · obra] dijiste: té verde
- [THEN · mismo hilo · proyecto actual] orva respondió: té verde y frío

## ██ CONTINUIDAD — vengo de la sesión "El \"té\""
- dijiste: té verde
- orva: té verde y frío

## ██ RECUERDOS GUARDADOS
- [hecho · THEN] segundos
- [código · THEN] milisegundos)",
                                             format_local_datetime(then - 1)));
    EXPECT_EQ(block.thread_part, "");
    EXPECT_EQ(block.profile_part, "## ██ PERFIL\nUsuario: Ana\nProyecto: /obra");
}

TEST_F(StateBlockTest, TheModeDecidesTheStatusAndTheNumberOfHits) {
    // Six chunks are more than the largest number of hits expected below, five, so the counts show
    // the limit of each mode and not a lack of chunks.
    for (int i = 0; i < 6; ++i) add_chunk({.content = "algo"});
    const Message said = new_user_message("hola");
    const std::string compact =
        "## ██ ESTADO\nNOW · casa · 3 sesiones (1 activas)\nMemoria: 6 fragmentos de 1 conversaciones\n";
    // A first contact gets four hits and a plain message three. A question about the past gets
    // five, unless a summary is at hand: the system message "resumen" brings it back to three,
    // while one of a single space doesn't count as a summary. A blank message searches for
    // nothing. The default digest, unlike a digest of no messages, gives the ecosystem status
    // without the first contact.
    const std::tuple<ConversationDigest, std::string, std::string, std::size_t> cases[] = {
        {digest_conversation({}), "¿CUÁNDO?", "## ██ PRIMER CONTACTO", 4},
        {digest_conversation({new_system_message("resumen"), said}), "¿CUÁNDO?", compact, 3},
        {digest_conversation({new_system_message(" "), said}), "¿CUÁNDO?", compact, 5},
        {digest_conversation({said}), "sigue", compact, 3},
        {digest_conversation({said}), " ", compact, 0},
        {{}, "sigue", "## ██ ESTADO DEL ECOSISTEMA", 3},
    };
    for (const auto& [conversation, message, status, hits] : cases) {
        request.conversation = conversation;
        request.user_message = message;
        const StateBlock block = build();
        EXPECT_THAT(block.status_part, StartsWith(status));
        // The phrase introduces one hit when the speaker isn't the user, so counting it counts the
        // hits.
        EXPECT_EQ(count_occurrences(block.memory_part, "orva respondió"), hits) << status << message;
    }
}

TEST_F(StateBlockTest, TheThreadShowsTheLatestSummaryAndTheLastSixTurns) {
    // "ñ" takes two bytes in UTF-8, so the expected 300 and 180 are cuts in characters: a cut at
    // 300 bytes would leave 150 of them.
    const auto long_text = [](std::size_t length) { return replace_all(std::string(length, 'n'), "n", "ñ"); };
    add_chunk({});
    // Of two system messages the later one is the summary, and its 500 characters are cut to 300.
    std::vector messages{new_system_message("viejo"), new_system_message(long_text(500))};
    for (const auto* text : {"1", "2", "3", "4", "5", "6"}) messages.push_back(new_user_message(text));
    // The tool message is hidden and takes no place among the six. Seven turns remain, six from
    // the user and one from the assistant, so the list starts at "2".
    messages.push_back({.role = Role::Tool, .content = "oculto"});
    messages.push_back({.role = Role::Assistant, .content = long_text(200)});
    request.conversation = digest_conversation(messages);

    EXPECT_EQ(build().thread_part, "Resumen de lo hablado antes: " + long_text(300) +
                                       "\n\n## ██ HILO ACTUAL\n- dijiste: 2\n- dijiste: 3\n- dijiste: 4\n"
                                       "- dijiste: 5\n- dijiste: 6\n- orva: " +
                                       long_text(180));
}

TEST_F(StateBlockTest, MemoriesReachOnlyThoseWhoMaySeeThem) {
    // Owned by a guest: not even the owner's view below includes it.
    remember({.content = "del invitado", .score = 9, .owner = "guest"});
    remember({.content = "de todos"});
    remember({.content = "de Ana", .owner = "ana"});
    remember({.content = "de Luis", .owner = "luis"});
    add_chunk({.content = "hola"});
    request.user_message = "hola";
    request.conversation.first_turn = true;

    // The owner sees what belongs to a named user such as Luis.
    request.owner_key = "owner";
    EXPECT_THAT(build().memory_part, AllOf(HasSubstr("de Luis"), Not(HasSubstr("del invitado"))));
    // The key "user:ana" stands for the entries owned by "ana"; entries without an owner are
    // visible too.
    request.owner_key = "user:ana";
    EXPECT_THAT(build().memory_part,
                AllOf(HasSubstr("de todos"), HasSubstr("de Ana"), Not(HasSubstr("de Luis"))));
    // A guest gets no memory part at all, although an indexed chunk equals the message.
    request.owner_key = "guest:x";
    EXPECT_EQ(build().memory_part, "");
}

TEST(SpanishFormat, NamesTheLocalDayAndMonth) {
    // Taking the zone's offset away first makes the local time read 14:07 in any zone. At one hour
    // ahead of UTC, the instant passed is 13:07 UTC, which is shown as 14:07.
    const std::chrono::milliseconds offset = local_time(from_unix_milliseconds(then)).utc_offset;
    EXPECT_EQ(format_local_datetime(then - offset.count()), "jueves 05 mar 2026 · 14:07");
}

}  // namespace
}  // namespace orva
