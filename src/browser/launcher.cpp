#include "browser/launcher.h"

#include "async/blocking.h"
#include "async/polling.h"
#include "async/timeout.h"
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
};

/// Our ends and the browser's of the pipes that carry DevTools.
struct DevToolsPipes {
    ChildPipe commands;
    ChildPipe replies;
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
    return plan;
}

std::vector<std::string> arguments_for(const LaunchPlan& plan, const DevToolsPipes& pipes) {
    std::vector<std::string> arguments{
        "--user-data-dir=" + to_utf8(plan.profile),
        "--no-first-run",
        "--no-default-browser-check",
        "--hide-crash-restore-bubble",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-backgrounding-occluded-windows",  // A covered window must still give screenshots.
        "--window-size=1280,800",
    };
    std::ranges::move(devtools_pipe_arguments(pipes.commands.theirs, pipes.replies.theirs),
                      back_inserter(arguments));
    if (plan.headless) arguments.emplace_back("--headless");
    if (is_root()) arguments.emplace_back("--no-sandbox");
    arguments.emplace_back("about:blank");
    return arguments;
}

IoResult<DevToolsPipes> open_devtools_pipes() {
    return DevToolsPipes{TRY(open_child_pipe(PipeDirection::ToChild)),
                         TRY(open_child_pipe(PipeDirection::FromChild))};
}

/// Whether the browser answers a first command. Ids of `DevTools` begin at 1.
Task<bool> answers(MessagePipe devtools) {
    if (!co_await devtools.send(R"({"id":0,"method":"Browser.getVersion"})")) co_return false;
    while (const auto message = (co_await devtools.receive()).value_or(std::nullopt)) {
        if (u64_member(parse_json(*message).value_or(Json()), "id") == 0u) co_return true;
    }
    co_return false;
}

Task<Result<>> await_answer(const ChildProcess& process, const MessagePipe& devtools) {
    const auto answered = co_await with_timeout(start_limit, answers(devtools));
    if (answered.value_or(false)) co_return Result<>();
    // The browser's pipes close as it ends; its status follows a moment later.
    for (const Deadline deadline = deadline_after(1s); process.running() && Clock::now() < deadline;)
        co_await sleep_for(20ms);
    if (const auto status = process.exit_status()) {
        const std::string complaint = decode_lossy(process.output(OutputStream::Error));
        co_return fail("Chromium no pudo iniciarse ({}): {}", status->text(),
                       trim(last_chars(complaint, 500)));
    }
    co_return fail("Chromium no pudo iniciarse");
}

}  // namespace

Task<Result<LaunchedBrowser>> launch_browser(std::uint16_t port) {
    const LaunchPlan plan = CO_TRY(co_await blocking([port] { return prepare_launch(port); }));
    auto pipes = open_devtools_pipes();
    if (!pipes) co_return fail("no se pudo abrir la conexión con Chromium: {}", pipes.error());
    std::vector<std::string> arguments = arguments_for(plan, *pipes);
    auto process = co_await ChildProcess::start(
        {.program = plan.program,
         .arguments = std::move(arguments),
         .ends_with_us = true,
         .passed = {std::make_shared<const NativeHandle>(std::move(pipes->commands.theirs)),
                    std::make_shared<const NativeHandle>(std::move(pipes->replies.theirs))},
         .output_limit = kept_output});
    if (!process) co_return fail("no se pudo ejecutar {}: {}", plan.program, process.error());

    co_await blocking([file = plan.pid_file, id = process->id()] {
        if (const auto written = write_file_atomically(file, std::to_string(id)); !written) {
            log_error("[browser] no se pudo escribir {}: {}", file, written.error());
        }
    });
    auto devtools = MessagePipe::open(std::move(pipes->commands.ours), std::move(pipes->replies.ours));
    if (!devtools) co_return fail("no se pudo abrir la conexión con Chromium: {}", devtools.error());
    CO_TRY(co_await await_answer(*process, *devtools));
    co_return LaunchedBrowser{*std::move(process), *std::move(devtools), plan.headless};
}

bool wants_auto_launch() {
    if (const auto setting = get_env("ORVA_BROWSER_AUTOLAUNCH")) {
        const std::string word = to_lower(trim(*setting));
        return word == "1" || word == "true" || word == "yes" || word == "on";
    }
    return bool_member(config_section("browser"), "autoLaunch").value_or(false);
}

}  // namespace orva
