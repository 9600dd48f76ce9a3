#include "browser/launcher.h"

#include "async/blocking.h"
#include "async/polling.h"
#include "async/timer.h"
#include "browser/recorded_browser.h"
#include "core/config_file.h"
#include "core/folders.h"
#include "platform/browser.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/system.h"
#include "support/json.h"
#include "support/log.h"
#include "support/text.h"

namespace orva {
namespace {

constexpr Duration start_limit = 60s;
constexpr std::size_t kept_output = 16 * 1024;

struct LaunchPlan {
    Path program;
    Path profile;
    Path pid_file;
    bool headless = false;

    /// Where the browser says which port the system gave it.
    Path port_file() const { return profile / "DevToolsActivePort"; }
};

Result<Path> choose_program() {
    if (auto chosen = get_env_path("CHROME"); chosen && !chosen->empty()) return *chosen;
    if (auto installed = installed_browser()) return *installed;
    return fail(
        "no se encontró ningún navegador; instalá Chromium, Chrome o Edge, o indicá su ruta en CHROME");
}

/// A profile serves one browser at a time.
void end_earlier_browser(const Path& data_folder, std::uint16_t port) {
    const auto earlier = find_recorded_browser(data_folder, port);
    if (earlier && kill_process_tree(*earlier))
        poll_until(10s, 200ms, [&] { return !process_exists(*earlier); });
}

Result<LaunchPlan> prepare_launch(std::uint16_t port) {
    const Path data_folder = TRY(data_dir());
    const LaunchPlan plan{.program = TRY(choose_program()),
                          .profile = data_folder / browser_profile_path(port),
                          .pid_file = data_folder / browser_pid_path(port),
                          .headless = !has_display()};
    end_earlier_browser(data_folder, port);
    if (const auto made = create_folders(plan.profile, Access::Private); !made) {
        return fail("no se pudo crear {}: {}", plan.profile, made.error());
    }
    std::ignore = remove_file(plan.port_file());
    return plan;
}

std::vector<std::string> arguments_for(const LaunchPlan& plan) {
    std::vector<std::string> arguments{
        "--user-data-dir=" + to_utf8(plan.profile),
        "--remote-debugging-port=0",
        "--no-first-run",
        "--no-default-browser-check",
        "--hide-crash-restore-bubble",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-backgrounding-occluded-windows",  // A covered window must still give screenshots.
        "--window-size=1280,800",
    };
    if (plan.headless) arguments.emplace_back("--headless");
    if (is_root()) arguments.emplace_back("--no-sandbox");
    arguments.emplace_back("about:blank");
    return arguments;
}

/// The file holds the port and the path, a line each.
std::optional<std::string> read_devtools_url(const Path& port_file) {
    const std::string text = read_text_file(port_file).value_or("");
    const auto rows = lines(text);
    if (rows.size() != 2 || !parse_integer<std::uint16_t>(rows[0])) return std::nullopt;
    return fmt::format("ws://127.0.0.1:{}{}", rows[0], rows[1]);
}

Task<Result<WebSocket>> connect_when_ready(const ChildProcess& process, Path port_file) {
    const Deadline deadline = deadline_after(start_limit);
    while (Clock::now() < deadline) {
        if (const auto url = co_await blocking([port_file] { return read_devtools_url(port_file); })) {
            if (auto socket = co_await connect_websocket(*url)) co_return socket;
        }
        // A launcher that hands over to another process ends successfully, and the browser still comes.
        if (const auto status = process.exit_status(); status && !status->success()) {
            const std::string complaint = decode_lossy(process.output(OutputStream::Error));
            co_return fail("Chromium no pudo iniciarse ({}): {}", status->text(),
                           trim(last_chars(complaint, 500)));
        }
        co_await sleep_for(25ms);
    }
    co_return fail("Chromium no pudo iniciarse");
}

}  // namespace

Task<Result<LaunchedBrowser>> launch_browser(std::uint16_t port) {
    const LaunchPlan plan = CO_TRY(co_await blocking([port] { return prepare_launch(port); }));
    auto process = co_await ChildProcess::start({.program = plan.program,
                                                 .arguments = arguments_for(plan),
                                                 .ends_with_us = true,
                                                 .output_limit = kept_output});
    if (!process) co_return fail("no se pudo ejecutar {}: {}", plan.program, process.error());

    co_await blocking([file = plan.pid_file, id = process->id()] {
        if (const auto written = write_file_atomically(file, std::to_string(id)); !written) {
            log_error("[browser] no se pudo escribir {}: {}", file, written.error());
        }
    });
    WebSocket socket = CO_TRY(co_await connect_when_ready(*process, plan.port_file()));
    co_return LaunchedBrowser{*std::move(process), std::move(socket), plan.headless};
}

bool wants_auto_launch() {
    if (const auto setting = get_env("ORVA_BROWSER_AUTOLAUNCH")) {
        const std::string word = to_lower(trim(*setting));
        return word == "1" || word == "true" || word == "yes" || word == "on";
    }
    return bool_member(config_section("browser"), "autoLaunch").value_or(false);
}

}  // namespace orva
