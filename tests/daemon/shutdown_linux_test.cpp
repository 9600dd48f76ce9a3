/*
 * Starts a real daemon with its browser, ends it with one signal per round and looks at what is
 * left. SIGINT and SIGTERM must give exit code 0 and remove both pid files, while SIGKILL leaves
 * the files behind. In no round may a process of the browser's session remain.
 */
#include <csignal>

#include "core/folders.h"
#include "daemon/pid_file.h"
#include "platform/environment.h"
#include "support/text.h"
#include "tests/daemon/orvad_command.h"

namespace orva {
namespace {

using test::must;

/// The processes of the session that `leader` began: a browser and all its helpers.
std::vector<ProcessId> session_of(ProcessId leader) {
    std::vector<ProcessId> members;
    for (const FolderEntry& entry : must(list_folder("/proc"))) {
        // A process can end between the listing and this read, and /proc also has entries that are
        // no process. Both give an empty line and are passed over.
        const std::string line = read_file("/proc" / entry.name / "stat").value_or("");
        // The name before the last `)` may itself hold spaces or parentheses. For an empty line,
        // npos + 1 is 0.
        const auto fields = split_whitespace(std::string_view(line).substr(line.rfind(')') + 1));
        // After the name: state, parent, group, session.
        if (fields.size() > 3 && parse_integer<ProcessId>(fields[3]) == leader) {
            members.push_back(must(parse_integer<ProcessId>(to_utf8(entry.name))));
        }
    }
    return members;
}

TEST(Shutdown, AnInterruptEndsTheDaemonAsStopWouldAndNoKillLeavesItsBrowser) {
    const struct {
        int signal;
        bool tidy;
    } cases[] = {{SIGINT, true}, {SIGTERM, true}, {SIGKILL, false}};
    const Path pid_file = pid_file_path(7779);
    const Path browser_file = must(data_dir()) / browser_pid_path(7779);
    for (const auto& [signal, tidy] : cases) {
        const ChildProcess daemon = must(
            test::run(ChildProcess::start({.program = test::orvad_path(),
                                           .arguments = {"start", "--foreground"},
                                           .environment = {{"ORVA_BROWSER_AUTOLAUNCH", "1"},
                                                           {"TMPDIR", to_utf8(must(current_folder()))}}})));
        ASSERT_TRUE(test::run(test::eventually([&] { return path_exists(pid_file); }, 60s)));
        // Read before the signal, as a tidy end deletes this file.
        const ProcessId browser = must(parse_integer<ProcessId>(trim(must(read_file(browser_file)))));
        // Without this, the last check could pass with no browser ever started.
        ASSERT_FALSE(session_of(browser).empty());

        ::kill(static_cast<pid_t>(daemon.id()), signal);
        ASSERT_TRUE(test::run(test::eventually([&] { return !daemon.running(); })));
        // SIGKILL is 9, which gives 137.
        EXPECT_EQ(daemon.exit_status()->code, tidy ? 0 : 128 + signal) << signal;
        EXPECT_EQ(path_exists(pid_file), !tidy) << signal;
        EXPECT_EQ(path_exists(browser_file), !tidy) << signal;
        EXPECT_TRUE(test::run(test::eventually([&] { return session_of(browser).empty(); })))
            << signal << ": " << session_of(browser).size() << " left";
    }
}

}  // namespace
}  // namespace orva
