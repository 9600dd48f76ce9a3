#include "daemon/command_line.h"

#include "platform/environment.h"
#include "tests/daemon/orvad_command.h"

namespace orva {
namespace {

using test::must;
using test::run_orvad;
using testing::HasSubstr;
using testing::StartsWith;

/// How a memory command names the database that it used: `.orva/memory.db` in `folder`.
std::string database_in(const Path& folder) {
    return fmt::format("(base de datos: {})", folder / ".orva" / "memory.db");
}

template <class Command>
Command parsed(std::vector<std::string> arguments) {
    return std::get<Command>(must(parse_command_line(std::move(arguments))));
}

TEST(CommandLine, ReadsPortsAsDecimalAndFilesAsTheyAre) {
    EXPECT_EQ(parsed<cli::Start>({"start"}).port, 7779);
    EXPECT_FALSE(parsed<cli::Start>({"start"}).foreground);
    EXPECT_TRUE(parsed<cli::Start>({"start", "-p", "8080", "-f"}).foreground);
    EXPECT_EQ(parsed<cli::Start>({"start", "-p", "0"}).port, 0);
    EXPECT_EQ(parsed<cli::Restart>({"restart", "--port=010"}).port, 10);
    EXPECT_EQ(parsed<cli::ExportMemory>({"memory", "export", "/a b/ñ.json"}).file, "/a b/ñ.json");
    EXPECT_EQ(parsed<cli::ImportMemory>({"memory", "import", "export"}).file, "export");
}

TEST(CommandLine, AnswersHelpWithZeroAndRefusalsWithTwo) {
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string says;
    } cases[] = {
        {{"-V"}, 0, "orvad 0.1.0\n"},
        {{"--help"}, 0, "Inicia el daemon de ORVA"},
        {{"restart", "-h"}, 0, "Puerto en el cual escuchar"},
        {{"help", "memory", "export"}, 0, "Ruta del archivo JSON de salida"},
        {{"memory", "help", "import"}, 0, "Ruta del archivo JSON de entrada"},
        {{}, 2, "Inicia el daemon de ORVA"},
        {{"memory"}, 2, "Exporta TODAS las memorias"},
        {{"memory", "export"}, 2, "FILE"},
        {{"start", "-p", "70000"}, 2, "70000"},
        {{"start", "--port=-1"}, 2, "-1"},
        {{"restart", "--foreground"}, 2, "--foreground"},
        {{"status", "stop"}, 2, "stop"},
        {{"help", "dance"}, 2, "dance"},
    };
    for (const auto& [arguments, status, says] : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const ProcessOutput ran = run_orvad(arguments);
        EXPECT_EQ(ran.status.code, status);
        EXPECT_THAT(status == 0 ? ran.output : ran.error_output, HasSubstr(says));
    }
}

TEST(CommandLine, MovesMemoriesThroughTheDatabaseThatTheDaemonOpens) {
    const test::Daemon daemon;
    const std::string database = database_in(must(current_folder()));
    must(write_file("in.json", R"([{"id": "a", "content": "le gusta el mate"}])"));
    EXPECT_EQ(run_orvad({"memory", "import", "in.json"}).output,
              "Memoria importada: 1 entradas desde in.json " + database + "\n");

    must(create_folders("elsewhere"));
    must(set_current_folder("elsewhere"));
    EXPECT_EQ(run_orvad({"memory", "export", "año.json"}).output,
              "Memoria exportada: 1 entradas → año.json " + database + "\n");
    EXPECT_THAT(must(read_file(to_path("año.json"))), HasSubstr("le gusta el mate"));
    EXPECT_FALSE(path_exists(".orva"));

    const ProcessOutput failed = run_orvad({"memory", "import", "missing.json"});
    EXPECT_EQ(failed.status.code, 1);
    EXPECT_THAT(failed.error_output, StartsWith("ERROR: No se pudo leer missing.json: "));
}

// Without a profile there are no memories of the user's to move: the commands refuse, as the daemon's
// start does, and make nothing in the current folder; a moved data folder lets both go on, with the
// database of the folder that they run in, as the daemon's start would, and each says which it used.
TEST(CommandLine, MovesMemoriesOnlyWhereTheDaemonWouldStart) {
    must(write_file("in.json", R"([{"id": "a", "content": "le gusta el mate"}])"));
    must(create_folders("elsewhere"));
    must(set_current_folder("elsewhere"));
    unset_env("HOME");
    unset_env("USERPROFILE");
    for (const char* action : {"export", "import"}) {
        const ProcessOutput refused = run_orvad({"memory", action, "../in.json"});
        EXPECT_EQ(refused.status.code, 1) << action;
        EXPECT_EQ(
            refused.error_output,
            "ERROR: no se pudo determinar el directorio de datos de ORVA: falta la variable USERPROFILE\n");
    }
    EXPECT_EQ(must(list_folder(".")).size(), 0u);
    const Path here = must(current_folder());
    const std::map<std::string, std::string> moved = {{"ORVA_DATA_DIR", to_utf8(here)}};
    EXPECT_EQ(run_orvad({"memory", "import", "../in.json"}, moved).output,
              "Memoria importada: 1 entradas desde ../in.json " + database_in(here) + "\n");
    EXPECT_EQ(run_orvad({"memory", "export", "out.json"}, moved).output,
              "Memoria exportada: 1 entradas → out.json " + database_in(here) + "\n");
    must(set_current_folder(".."));
    EXPECT_EQ(run_orvad({"memory", "export", "out.json"}, moved).output,
              "Memoria exportada: 0 entradas → out.json " + database_in(must(current_folder())) + "\n");
}

// Without a profile the daemon's keys and databases would land in the current folder, which may be a
// project's checkout: it refuses to start there, in the foreground or not, as the memory commands do, and
// writes nothing; a moved data folder lets it start.
TEST(CommandLine, StartsOnlyWithAProfileOrAMovedDataFolder) {
    must(create_folders("elsewhere"));
    must(set_current_folder("elsewhere"));
    unset_env("HOME");
    unset_env("USERPROFILE");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"start", "--foreground"}, {"start"}, {"restart"}}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const ProcessOutput refused = run_orvad(arguments);
        EXPECT_EQ(refused.status.code, 1);
        EXPECT_EQ(
            refused.error_output,
            "ERROR: no se pudo determinar el directorio de datos de ORVA: falta la variable USERPROFILE\n")
            << refused.output;
        EXPECT_EQ(must(list_folder(".")).size(), 0u);
        if (refused.status.success()) run_orvad({"stop"});  // What started in the background.
    }
    const Path here = must(current_folder());
    const test::Daemon daemon({.profile = here, .environment = {{"ORVA_DATA_DIR", to_utf8(here / "data")}}});
    EXPECT_EQ(daemon.get("/api/v1/health").status, 200);
    EXPECT_TRUE(is_file(here / ".orva" / "token"));
}

// As Notepad may save it.
TEST(CommandLine, ImportsABackupThatOpensWithAByteOrderMark) {
    must(write_file("in.json", "\xEF\xBB\xBF[{\"id\": \"a\", \"content\": \"le gusta el mate\"}]"));
    EXPECT_EQ(run_orvad({"memory", "import", "in.json"}).output,
              "Memoria importada: 1 entradas desde in.json " + database_in(must(current_folder())) + "\n");
}

}  // namespace
}  // namespace orva
