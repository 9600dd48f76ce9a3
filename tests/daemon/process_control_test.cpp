/*
 * Runs the orvad command line against real background daemons and checks what each command prints,
 * the exit code it returns, the PID files it leaves and whether the port answers over HTTP. The
 * tests meet the daemons only through shared state: PID files named by port, one log file, and
 * fixed ports such as 7779 and 8080. Each step therefore depends on what the earlier commands left
 * behind, and reordering them changes the expected texts. The last test uses the log file alone
 * and follows it with a running viewer.
 */
#include "core/folders.h"
#include "daemon/pid_file.h"
#include "daemon/stop.h"
#include "net/http_server.h"
#include "tests/daemon/orvad_command.h"

namespace orva {
namespace {

using test::must;
using test::run_orvad;
using testing::HasSubstr;

// Cleanup sits in the destructor because a failed ASSERT or a throwing helper skips the rest of a
// test body, while the fixture is still destroyed. A daemon left running would hold its fixed port
// and make later tests fail.
class ProcessControl : public testing::Test {
protected:
    /// A failed test must not leave a detached daemon behind.
    ~ProcessControl() override { std::ignore = stop_daemons(); }

    // Needs a readable PID file for `port`, so call it only after a start that should have
    // succeeded.
    static ProcessId recorded_pid(std::uint16_t port) { return must(read_pid_file(pid_file_path(port))).pid; }

    // A refused connection and a status other than 200 both give false, so callers can ask about a
    // port where nothing listens.
    static bool serves(std::uint16_t port) {
        const std::string url = fmt::format("http://127.0.0.1:{}/api/v1/health", port);
        const auto reply = test::BlockingClient().try_send({.url = url});
        return reply && reply->status == 200;
    }
};

TEST_F(ProcessControl, StartsReportsAndStopsADetachedDaemon) {
    EXPECT_EQ(run_orvad({"status"}).output,
              fmt::format("ORVA Daemon está DETENIDO (sin archivos PID en {}).\n", user_orva_dir()));
    // An older line is put in the log before the start, so that the check below can tell appending
    // from truncating.
    must(write_file(log_file_path(), "de ayer\n"));

    const ProcessOutput started = run_orvad({"start"});
    const ProcessId pid = recorded_pid(7779);
    EXPECT_EQ(started.output, fmt::format("ORVA Daemon iniciado en segundo plano (PID: {}) en puerto 7779.\n"
                                          "Logs redirigidos a: {}\n",
                                          pid, log_file_path()));
    EXPECT_TRUE(serves(7779));
    EXPECT_THAT(must(read_file(log_file_path())),
                testing::AllOf(testing::StartsWith("de ayer\nIniciando ORVA"), HasSubstr("Escuchando en")));
    EXPECT_EQ(run_orvad({"status"}).output,
              fmt::format("ORVA Daemon CORRIENDO en puerto 7779 (PID: {}) — storage: sqlite.\n", pid));

    // A second start on the same port must fail with code 1 and name the PID that is already
    // running, not replace it.
    const ProcessOutput again = run_orvad({"start"});
    EXPECT_EQ(again.status.code, 1);
    EXPECT_THAT(again.error_output,
                HasSubstr(fmt::format("ya está corriendo en segundo plano (PID: {},", pid)));

    EXPECT_EQ(run_orvad({"stop"}).output,
              fmt::format("Se detuvo el proceso ORVA Daemon (PID: {}, puerto: 7779).\n", pid));
    // Looked at once, without polling: stop may return only when the process has really ended.
    EXPECT_FALSE(process_exists(pid));

    // Stopping when nothing runs counts as success, so scripts can call stop without asking for
    // the status first.
    const ProcessOutput idle = run_orvad({"stop"});
    EXPECT_EQ(idle.status.code, 0);
    EXPECT_EQ(idle.output, "ORVA Daemon no está corriendo (no se encontraron archivos PID).\n");
}

TEST_F(ProcessControl, RestartEndsTheDaemonsOfEveryPort) {
    run_orvad({"start"});
    run_orvad({"start", "--port", "8080"});
    const ProcessId first = recorded_pid(7779);
    const ProcessId second = recorded_pid(8080);
    // The daemon on the second port writes to the same log file as the first.
    EXPECT_THAT(must(read_file(log_file_path())), HasSubstr("Iniciando como asistente en puerto 8080..."));

    // The restart names port 8080 only, yet the daemon on 7779 must end too and is not started
    // again: one PID file remains, the one for 8080.
    EXPECT_EQ(run_orvad({"restart", "-p", "8080"}).status.code, 0);
    EXPECT_FALSE(process_exists(first));
    EXPECT_FALSE(process_exists(second));
    EXPECT_TRUE(serves(8080));
    EXPECT_THAT(list_pid_files(), testing::ElementsAre(pid_file_path(8080)));
}

TEST_F(ProcessControl, ReportsAPortThatAnotherProgramHolds) {
    // Keeps the port taken until the test ends, so both the start and the restart below meet it
    // occupied.
    const HttpServer holder = must(HttpServer::listen("0.0.0.0", 7779));

    const ProcessOutput started = run_orvad({"start"});
    EXPECT_EQ(started.status.code, 1);
    // The command reports only how its child ended; the reason, the occupied port, is found in the
    // log. No PID file may remain from the failed start.
    EXPECT_THAT(started.error_output,
                HasSubstr("El daemon hijo terminó antes de bindear (status: exit code: 1)."));
    EXPECT_THAT(must(read_file(log_file_path())), HasSubstr("ERROR: Puerto 7779 ocupado: "));
    EXPECT_THAT(list_pid_files(), testing::IsEmpty());

    EXPECT_EQ(run_orvad({"restart"}).error_output,
              "ERROR: No se pudo reiniciar: el puerto 7779 siguió ocupado tras 10s. "
              "Verificá con 'netstat -ano | findstr :7779'.\n");
}

TEST_F(ProcessControl, StaleAndDamagedFilesGetNothingKilled) {
    // A live daemon whose PID is planted in another port's record, as when a number is reused
    // after its first owner died. It must still serve at the end.
    const test::Daemon heir({.port = 9000, .profile = "other"});
    // Besides the daemon's PID and the test's own, these are numbers that are dangerous to signal.
    // On POSIX, 0 addresses the caller's process group and -1 every process it may signal. In 32
    // bits 4294967295 turns into -1, and 4294967297 (2^32 + 1) wraps to 1. The last record is
    // empty.
    const std::string records[] = {
        fmt::format("{}:1:orvad:1000:sqlite", heir.pid()),
        fmt::format("{}", current_process_id()),
        "0",
        "-1",
        "4294967295",
        "4294967297",
        "",
    };
    // Incremented before use, so the records get ports 1 to 7 in order; "0" is the third, hence
    // the "puerto 3" in the messages below.
    std::uint16_t port = 0;
    for (const std::string& record : records) must(write_file(pid_file_path(++port), record));

    EXPECT_THAT(run_orvad({"status"}).output,
                testing::AllOf(HasSubstr("DETENIDO en puerto 3 (archivo PID huérfano"),
                               testing::EndsWith("Ningún daemon ORVA activo.\n")));
    const ProcessOutput stopped = run_orvad({"stop"});
    EXPECT_EQ(stopped.status.code, 0);
    EXPECT_THAT(stopped.error_output, HasSubstr(fmt::format("el PID {} no es un daemon ORVA", heir.pid())));
    EXPECT_THAT(stopped.output, HasSubstr("El proceso con PID 0 (puerto 3) no estaba activo."));
    // Refusing to kill does not mean keeping the record: all seven files are gone after the stop.
    EXPECT_THAT(list_pid_files(), testing::IsEmpty());
    EXPECT_TRUE(serves(9000));
}

// Both files hold the same dead number. Starting on 7779 reports and replaces its own, while the
// one for 8080 stays, although it is just as stale.
TEST_F(ProcessControl, StartClearsAwayOnlyItsOwnPortsStaleFile) {
    must(write_file(user_orva_dir() / "orvad.pid", "4294967295"));
    must(write_file(pid_file_path(8080), "4294967295"));

    EXPECT_THAT(run_orvad({"start"}).error_output, HasSubstr("PID zombie/reciclado detectado (4294967295)."));
    EXPECT_THAT(list_pid_files(), testing::UnorderedElementsAre(pid_file_path(7779), pid_file_path(8080)));
}

TEST_F(ProcessControl, PortZeroRecordsThePortThatWasChosen) {
    ASSERT_EQ(run_orvad({"start", "-p", "0"}).status.code, 0);
    // The file is named after the requested port 0, but its content holds the port really bound,
    // which is the one to connect to.
    EXPECT_TRUE(serves(must(read_pid_file(pid_file_path(0))).port));
    // A second request for port 0 finds that same file and is refused, even though another free
    // port could be had.
    EXPECT_THAT(run_orvad({"start", "-p", "0", "-f"}).error_output, HasSubstr("ya está corriendo"));
}

TEST(Logs, PrintsTheFileAndFollowsIt) {
    EXPECT_EQ(run_orvad({"logs"}).output, fmt::format("No existe archivo de log en {}.\n", log_file_path()));

    // The byte 0xff is never valid in UTF-8, so the viewer must print U+FFFD in its place.
    must(write_file(log_file_path(), "uno\xff\n"));
    const ChildProcess viewer =
        must(test::run(ChildProcess::start({.program = test::orvad_path(), .arguments = {"logs"}})));
    // Compares everything printed so far, not just the newest part, so a line printed twice or
    // lost fails too. It polls because the viewer notices new text at its own pace.
    const auto shows = [&](std::string text) {
        return test::run(test::eventually([&] { return viewer.output(OutputStream::Out) == text; }));
    };
    EXPECT_TRUE(shows("uno\uFFFD\n"));

    // The arrow is the three bytes e2 86 92, and only two are written here. The viewer must hold
    // them back, not print a replacement character, until the third arrives below.
    must(append_to_file(log_file_path(), "dos \xe2\x86"));
    EXPECT_TRUE(shows("uno\uFFFD\ndos "));
    must(append_to_file(log_file_path(), "\x92\n"));
    EXPECT_TRUE(shows("uno\uFFFD\ndos →\n"));
}

}  // namespace
}  // namespace orva
