/*
 * Starts daemons on new, damaged or unwritable profiles and checks what they print, what they
 * serve and what they leave on disk. The Startup tests go through the executable, while the
 * ApiToken and Listener tests call the functions in this process and read the log through
 * LogCapture. A variable set with set_env stays set for the calls after it, so the order of the
 * steps within those tests matters. Where a test names no port the daemon takes 7779, and the pid
 * and database paths are built from that number.
 */
#include <array>
#include <future>
#include <memory>

#include "core/folders.h"
#include "daemon/api_token.h"
#include "daemon/listener.h"
#include "daemon/pid_file.h"
#include "platform/environment.h"
#include "support/log.h"
#include "support/text.h"
#include "tests/daemon/orvad_command.h"

namespace orva {
namespace {

using test::Daemon;
using test::must;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

TEST(Startup, ServesAnEmptyProfileAndNeverPrintsTheToken) {
    const Daemon daemon;
    EXPECT_EQ(daemon.get("/api/v1/agents", test::no_token).status, 401);
    EXPECT_EQ(daemon.get("/api/v1/agents/orva-engineer").json["allowedTools"],
              Json({"bash", "read", "write", "glob", "grep"}));

    const std::string output = daemon.output();
    // The output may say where the token is kept but not what it is, since output tends to end up
    // in logs and terminals.
    EXPECT_THAT(output, Not(HasSubstr(daemon.token())));
    EXPECT_THAT(output, HasSubstr(fmt::format("donde lo pida → {}\n", daemon.folder() / "token")));
    EXPECT_THAT(output, HasSubstr(fmt::format("Workspace '{}' abierto", must(current_folder()).filename())));
}

// A setting that holds no value is said, with what is done in its place.
TEST(Startup, SaysWhichSettingsItCannotRead) {
    // The file has 100 bytes, so reading it shows that the unreadable limit fell back to the
    // default and not to zero.
    must(write_file("big.txt", std::string(100, 'x')));
    // The first value is no number, and the second is one but lies above 65535, the highest port.
    for (const char* port : {"abc", "99999"}) {
        const Daemon daemon({.environment = {{"ORVA_BROWSER_PORT", port}, {"ORVA_MAX_FILE_BYTES", "abc"}}});
        EXPECT_EQ(daemon.get("/api/v1/files/content?path=big.txt").status, 200);
        EXPECT_THAT(
            daemon.output(),
            AllOf(HasSubstr(fmt::format("[browser] ORVA_BROWSER_PORT ignorado: '{}' no es un puerto", port)),
                  HasSubstr("[bridge] ORVA_MAX_FILE_BYTES ignorado: 'abc' no es un número de bytes; se "
                            "usa 10485760 (10 MiB)")));
    }
}

// An agents file beside the executable that is there but damaged is told apart from one that is missing.
TEST(Startup, SaysWhyItCannotReadTheAgentsFile) {
    must(create_folders("copy"));
    // The agents file is looked for beside the executable, so the test runs a copy in a folder of
    // its own and can put damaged files next to it.
    const Path copy = must(current_folder()) / "copy" / executable_name("orvad");
    std::filesystem::copy_file(test::orvad_path(), copy);
    // The first text breaks off in the middle of a value, and the second is whole JSON of the
    // wrong kind. Each must be reported with its own reason.
    const std::pair<std::string_view, std::string_view> damages[] = {
        {R"({"a": {"name": )", "default-agents.json: EOF while parsing"},
        {R"([{"id": "a"}])", "default-agents.json: expected an object, found array)"}};
    for (const auto& [text, said] : damages) {
        must(write_file("copy/default-agents.json", text));
        const Daemon daemon({.program = copy});
        EXPECT_THAT(daemon.output(),
                    AllOf(HasSubstr("[bridge] Using inline fallback agents (could not read "),
                          HasSubstr(said), Not(HasSubstr("not found"))));
        EXPECT_EQ(daemon.get("/api/v1/agents/orva-engineer").status, 200);
    }
    EXPECT_THAT(Daemon().output(),
                HasSubstr("[bridge] Using inline fallback agents (default-agents.json not found)"));
}

TEST(Startup, OffersEveryToolInItsPlace) {
    const Daemon daemon;
    std::vector<std::string> names;
    for (const test::Reply reply = daemon.get("/api/v1/commands"); const Json& tool : reply.json) {
        names.push_back(tool.at("name"));
    }
    // Joining the names checks their order together with their presence, so a tool that is added
    // or moved has to be changed here too.
    EXPECT_EQ(join(names, " "),
              "bash read write grep glob web_search fetch_url code_search code_rag verify search_symbol "
              "trace_imports propose memory compact_session analyze_insights save_to_memory edit question "
              "apply_patch todowrite skill browser delegate");
}

TEST(Startup, BringsTheHistoryBackAfterAForcedKill) {
    test::ModelServer model{test::says("Hola, Ana"), test::says("Ana")};
    Daemon daemon({.port = 8080});
    daemon.use_model(model);
    // Kept from before the restart, so that its use further down shows that the new process still
    // accepts it.
    const std::string token = daemon.token();
    const std::string session = "/api/v1/sessions/" + daemon.create_session();
    daemon.patch(session, {{"title", "Saludos"}});
    // The events are read to their end, so that the model's answer is complete before the daemon
    // is killed.
    daemon.post_events(session + "/prompt", {{"prompt", "Soy Ana"}}).rest();

    daemon.restart();
    EXPECT_THAT(daemon.output(), testing::AllOf(HasSubstr("[daemon] PID zombie/reciclado ("),
                                                HasSubstr("Restored 1 sessions from storage")));
    EXPECT_EQ(daemon.get(session, token).json["title"], "Saludos");
    daemon.post_events(session + "/prompt", {{"prompt", "¿Quién soy?"}}).rest();
    // This is the second request to the model. Its messages hold the first prompt and the first
    // answer, which the new process can have only from storage.
    EXPECT_THAT(to_text(model.requests().at(1).body["messages"]),
                testing::AllOf(HasSubstr("Soy Ana"), HasSubstr("Hola, Ana")));
    EXPECT_TRUE(path_exists(daemon.folder() / "daemon-8080.db"));
    EXPECT_FALSE(path_exists(daemon.folder() / "daemon.db"));
}

TEST(Startup, RefusesAPortWhoseDaemonLives) {
    const Daemon daemon;
    // The pid file is moved to `orvad.pid`, so the second daemon can name the first one's process
    // only by looking under that name as well.
    must(rename_replacing(pid_file_path(7779), daemon.folder() / "orvad.pid"));

    const ProcessOutput second = test::run_orvad({"start", "--foreground"});
    EXPECT_EQ(second.status.code, 1);
    EXPECT_EQ(second.output, "");
    EXPECT_THAT(second.error_output,
                HasSubstr(fmt::format("ERROR: ORVA Daemon ya está corriendo en el puerto 7779 (PID: {}).",
                                      daemon.pid())));
}

TEST(Startup, GoesOnInMemoryWhenTheDatabasesAreDamaged) {
    const std::string garbage(4096, 'x');
    must(write_file(daemon_db_path(7779), garbage));
    must(write_file(memory_db_path(), garbage));

    const Daemon daemon;
    EXPECT_THAT(daemon.output(), testing::AllOf(HasSubstr("Continuando en modo MEMORIA"),
                                                HasSubstr("Failed to initialize SQLite memory backend")));
    // The pid file must name the storage really in use and not the one that was tried first.
    EXPECT_EQ(must(read_pid_file(pid_file_path(7779))).storage, "memory");
    EXPECT_EQ(daemon.get("/api/v1/sessions/" + daemon.create_session()).status, 200);
    // The damaged database has to stay byte for byte as it was, so that whatever can be recovered
    // from it is not lost.
    EXPECT_EQ(must(read_file(daemon_db_path(7779))), garbage);
}

TEST(Startup, ServesWhenNoFileCanBeWritten) {
    // A plain file where the folder should be makes each write below it fail, for the token and
    // the pid file alike.
    must(write_file(".orva", "in the folder's way"));
    const Daemon daemon;
    EXPECT_THAT(
        daemon.output(),
        testing::AllOf(HasSubstr("no se pudo persistir el token"), HasSubstr("Token activo sin guardar"),
                       Not(HasSubstr("guardado en")), HasSubstr("No se pudo escribir el archivo PID")));
    // A token that could not be saved is still demanded.
    EXPECT_EQ(daemon.get("/api/v1/agents", test::no_token).status, 401);
}

// Front ends read the token from its file, so daemons that start together on a new home must all take that
// one.
TEST(Startup, DaemonsThatStartTogetherOnANewHomeAllTakeTheTokenOfItsFile) {
    constexpr std::array<std::uint16_t, 3> ports{7779, 7780, 7790};
    // A race may not show in one try, so there are five rounds, each on a home that has no token
    // file yet.
    for (int round = 0; round < 5; ++round) {
        const Path home = to_path(fmt::format("home-{}", round));
        std::vector<std::future<std::unique_ptr<Daemon>>> starting;
        for (const std::uint16_t port : ports) {
            // Each start runs on a thread of its own, so that the three overlap. `port` is copied,
            // while `home` can be a reference because the futures are collected before the round
            // ends.
            starting.push_back(std::async(std::launch::async, [&home, port] {
                return std::make_unique<Daemon>(test::DaemonOptions{.port = port, .profile = home});
            }));
        }
        std::vector<std::unique_ptr<Daemon>> daemons;
        for (auto& started : starting) daemons.push_back(started.get());

        // The token comes from the file once the daemons have started. A daemon that kept one of
        // its own, later overwritten there, would refuse it.
        const std::string token(trim(must(read_file(daemons[0]->folder() / "token"))));
        for (const auto& daemon : daemons) {
            EXPECT_EQ(daemon->get("/api/v1/agents", token).status, 200) << round << ", " << daemon->port();
        }
    }
}

TEST(ApiToken, ComesFromTheEnvironmentThenTheFileThenChance) {
    const LogCapture quiet;
    const Path file = user_orva_dir() / "token";
    // Three characters are too few for a token, so the file's content is replaced and not used.
    must(write_file(file, "abc"));
    const std::string generated = load_or_create_token();
    // The prefix has 5 characters and the random part 36, which makes 41.
    EXPECT_TRUE(generated.starts_with("orva-") && generated.size() == 41) << generated;

    // 31 bytes are one too few, as the 32 further down are accepted. The line break is not
    // counted, or the log would say 32. The token of the file is used in its place.
    set_env("ORVA_TOKEN", std::string(31, 'a') + "\n");
    {
        const LogCapture log;
        EXPECT_EQ(load_or_create_token(), generated);
        EXPECT_TRUE(log.contains("ORVA_TOKEN ignorado: tiene 31 bytes")) << join(log.lines(), "\n");
        // Even a refused value must stay out of the log.
        EXPECT_FALSE(log.contains(std::string(31, 'a')));
    }

    const std::string given(32, 'a');
    set_env("ORVA_TOKEN", given + "\n");
    EXPECT_EQ(load_or_create_token(), given);
    // The token from the environment also replaces the one in the file, so that readers of the
    // file get the one in force.
    EXPECT_EQ(must(read_file(file)), given);

    // Front ends look for it in the file, so the log must not send them there for another.
    must(remove_file(file));
    // A folder at the file's own path makes the write fail, while the token itself still has to be
    // returned.
    must(create_new_folder(file));
    set_env("ORVA_TOKEN", std::string(33, 'b'));
    const LogCapture log;
    EXPECT_EQ(load_or_create_token(), std::string(33, 'b'));
    EXPECT_TRUE(log.contains("no se pudo persistir el token")) << join(log.lines(), "\n");
    EXPECT_FALSE(log.contains("guardado en")) << join(log.lines(), "\n");
}

TEST(Listener, BindsTheNamedHostAndWarnsOnlyOfAnOpenApi) {
    // The rows without a setting must come first: they leave ORVA_BIND unset, and once a later row
    // has set it, nothing clears it again.
    const struct {
        const char* setting;
        bool token_required;
        const char* held;
        bool warns;
    } cases[] = {
        {nullptr, true, "0.0.0.0:8080 y [::]:8080", false},
        {nullptr, false, "0.0.0.0:8080 y [::]:8080", true},
        {"127.0.0.1:9999", false, "127.0.0.1:8080 y [::1]:8080", false},
        {"localhost", false, "127.0.0.1:8080 y [::1]:8080", false},
        {"::1", false, "[::1]:8080 y 127.0.0.1:8080", false},
        {"[::1]:9999", false, "[::1]:8080 y 127.0.0.1:8080", false},
        {"127.0.0.2", false, "127.0.0.2:8080", false},
    };
    for (const auto& [setting, token_required, held, warns] : cases) {
        if (setting) set_env("ORVA_BIND", setting);
        const LogCapture log;
        EXPECT_EQ(must(bind_listener(8080, token_required)).address().text(), split(held, ' ').front());
        EXPECT_THAT(log.lines(), testing::Contains(fmt::format("Escuchando en {}", held)));
        EXPECT_EQ(log.contains("ADVERTENCIA DE SEGURIDAD"), warns) << held;
        EXPECT_FALSE(log.contains("TODO")) << held;
    }
}

TEST(Listener, SaysWhetherTheAddressOrThePortFailed) {
    set_env("ORVA_BIND", "127.0.0.1");
    // Keeps 8080 taken to the end of the test, which the last row needs for its busy port.
    const auto holder = must(bind_listener(8080, true));
    // Begun after the holder has bound, because the holder's own `Escuchando en` would fail the
    // check in the loop.
    const LogCapture quiet;
    // The rows fail at different points: an empty host, a name that does not resolve, an address
    // reserved for documentation and so not this machine's, and last a good address whose port is
    // taken.
    const struct {
        const char* setting;
        const char* error;
    } cases[] = {
        {":8080", "la dirección '' de ORVA_BIND: could not resolve to any address\n"},
        {"nowhere.invalid", "la dirección 'nowhere.invalid' de ORVA_BIND: "},
        {"192.0.2.1", "la dirección '192.0.2.1' de ORVA_BIND: "},
        {"127.0.0.1", "Puerto 8080 ocupado: "},
    };
    for (const auto& [setting, error] : cases) {
        set_env("ORVA_BIND", setting);
        const auto bound = bind_listener(8080, true);
        ASSERT_FALSE(bound) << setting;
        EXPECT_THAT(bound.error(), HasSubstr(error));
        EXPECT_FALSE(quiet.contains("Escuchando en")) << setting;
    }
}

TEST(Startup, SaysItListensOnlyOnceItDoes) {
    const ProcessOutput refused = test::run_orvad({"start", "--foreground"}, {{"ORVA_BIND", "[::2]"}});
    EXPECT_EQ(refused.status.code, 1);
    EXPECT_THAT(refused.error_output,
                HasSubstr("ERROR: No se pudo escuchar en la dirección '::2' de ORVA_BIND"));
    // Without its first letter the text matches both `Escuchando en` and `escuchando en`, so
    // neither of the two messages can slip through.
    EXPECT_THAT(refused.output + refused.error_output, Not(HasSubstr("scuchando en")));

    const Daemon daemon;
    EXPECT_THAT(daemon.output(), AllOf(HasSubstr("Escuchando en 0.0.0.0:7779 y [::]:7779\n"),
                                       HasSubstr("ORVA Daemon escuchando en http://localhost:7779...\n"),
                                       Not(HasSubstr("ADVERTENCIA"))));
}

}  // namespace
}  // namespace orva
