#include "browser/tab.h"

#include "async/timeout.h"
#include "async/timer.h"
#include "support/log.h"

namespace orva {
namespace {

constexpr Duration load_limit = 30s;

/// A tab that is this long without loading will show no other page: a step in the history may concern
/// an inner frame alone, and the user may have chosen to stay.
constexpr Duration load_start_limit = 2s;

/// For the browser to save its profile and end.
constexpr Duration close_limit = 5s;

constexpr auto crashed_text = "la página se cayó";
constexpr auto still_crashed_text = "la página se cayó; navega o recarga para abrirla de nuevo";

/// What the browser answers by itself for a page whose process has died: the commands that show the page
/// anew, and its history. Anything else would wait for a process that is gone.
bool answered_without_page(std::string_view method) {
    return method == "Page.navigate" || method == "Page.reload" || method == "Page.navigateToHistoryEntry" ||
           method == "Page.getNavigationHistory";
}

}  // namespace

BrowserTab::BrowserTab(LaunchedBrowser browser)
    : process_(std::move(browser.process)),
      headless_(browser.headless),
      devtools_(std::move(browser.devtools), [this](const Json& event) { on_event(event); }) {}

Task<> BrowserTab::close() {
    const Deadline deadline = deadline_after(close_limit);
    const auto asked = co_await with_timeout(close_limit, devtools_.call("Browser.close"));
    // Its helpers may hold its outputs for a while, so its end is watched for, not its outputs' end.
    while (asked && *asked && process_.running() && Clock::now() < deadline) co_await sleep_for(20ms);
    if (process_.running()) log_error("[browser] close() por CDP falló o expiró; matando proceso.");
    // Its helpers may outlive it, also when it ended as asked.
    process_.kill_tree();
}

Task<Result<Json>> BrowserTab::call(std::string method, Json parameters) {
    CO_TRY(co_await attach());
    if (!answered_without_page(method)) CO_TRY(check_shown());
    co_return co_await devtools_.call(std::move(method), std::move(parameters), session_);
}

Task<Result<>> BrowserTab::navigate_by(std::string method, Json parameters) {
    const std::uint64_t before = navigations_;
    const Json result = CO_TRY(co_await call(std::move(method), std::move(parameters)));
    if (const auto error = string_member(result, "errorText"); error && !error->empty()) {
        if (member(result, "isDownload") == true)
            co_return fail("{} (las descargas están rechazadas)", *error);
        co_return fail(*error);
    }

    const Deadline deadline = deadline_after(load_start_limit);
    while (navigations_ == before && load_ != Load::Running && Clock::now() < deadline) {
        CO_TRY(co_await await_progress(deadline));
    }
    CO_TRY(co_await await_load());
    co_return co_await confirm_not_crashed();
}

Task<> BrowserTab::await_navigation() {
    for (const std::uint64_t before = navigations_; navigations_ == before;) co_await progress_.wait();
}

Task<Result<>> BrowserTab::await_load() {
    const Deadline deadline = deadline_after(load_limit);
    while (load_ == Load::Running) {
        if (Clock::now() >= deadline) {
            load_ = Load::Overdue;
            co_return fail("la página no terminó de cargar a tiempo");
        }
        CO_TRY(co_await await_progress(deadline));
    }
    co_return check_page();
}

Task<Result<>> BrowserTab::confirm_not_crashed() {
    // A page whose process dies stops loading at once, and the browser says why just after: an answer of
    // its own comes after both.
    if (is_open() && !crashed_)
        std::ignore = co_await devtools_.call("Target.getTargetInfo", {{"targetId", target_}});
    if (crashed_) co_return fail(crashed_text);
    co_return Result<>();
}

Task<Result<>> BrowserTab::await_progress(Deadline deadline) {
    const std::array sources{&progress_, &devtools_.disconnected()};
    if (is_open() && !crashed_) co_await Notifier::wait_for_any(sources, deadline);
    co_return check_page();
}

Result<> BrowserTab::check_shown() const {
    if (crashed_) return fail(still_crashed_text);
    return {};
}

Result<> BrowserTab::check_page() const {
    if (!is_open()) return fail("la pestaña se cerró");
    if (crashed_) return fail(crashed_text);
    return {};
}

Task<Result<>> BrowserTab::attach() {
    const auto turn = co_await attaching_.lock();
    if (!session_.empty()) co_return Result<>();

    // Nothing that the daemon drives saves files behind its back: a download fails, and says so.
    CO_TRY(co_await devtools_.call("Browser.setDownloadBehavior", {{"behavior", "deny"}}));
    target_ = CO_TRY(co_await find_or_open_target());
    const Json attached =
        CO_TRY(co_await devtools_.call("Target.attachToTarget", {{"targetId", target_}, {"flatten", true}}));
    const std::string session = string_member(attached, "sessionId").value_or("");
    CO_TRY(co_await devtools_.call("Page.enable", Json::object(), session));
    session_ = session;
    co_return Result<>();
}

Task<Result<std::string>> BrowserTab::find_or_open_target() {
    if (target_.empty()) {
        const Json targets = CO_TRY(co_await devtools_.call("Target.getTargets"));
        for (const Json& target : array_member(targets, "targetInfos")) {
            if (member(target, "type") == "page") co_return string_member(target, "targetId").value_or("");
        }
    }
    // A tab that is lost is not replaced by one of the user's others.
    const Json opened = CO_TRY(co_await devtools_.call("Target.createTarget", {{"url", "about:blank"}}));
    co_return string_member(opened, "targetId").value_or("");
}

void BrowserTab::on_event(const Json& event) {
    const std::string name = string_member(event, "method").value_or("");
    const Json& details = member(event, "params");
    if (name == "Target.detachedFromTarget" && member(details, "sessionId") == session_) let_go();
    if (member(event, "sessionId") == session_) on_page_event(name, details);
    progress_.notify();
}

void BrowserTab::on_page_event(std::string_view name, const Json& details) {
    const bool of_main_frame =
        member(details, "frameId") == target_ || member(member(details, "frame"), "id") == target_;
    if (name == "Inspector.targetCrashed") {
        crashed_ = true;
        load_ = Load::Done;
        devtools_.fail_calls(session_, crashed_text);
    } else if (name == "Inspector.targetReloadedAfterCrash") {
        crashed_ = false;
    } else if (name == "Page.javascriptDialogOpening" && headless_) {
        // Nobody could answer it, and it stops the page. Only "leave this page?" gets a yes.
        devtools_.post("Page.handleJavaScriptDialog", {{"accept", member(details, "type") == "beforeunload"}},
                       session_);
    } else if (of_main_frame) {
        if (name == "Page.frameStartedLoading") load_ = Load::Running;
        if (name == "Page.frameStoppedLoading") load_ = Load::Done;
        if (name == "Page.frameNavigated" && load_ == Load::Overdue) load_ = Load::Running;
        if (name == "Page.frameNavigated" || name == "Page.navigatedWithinDocument") ++navigations_;
    }
}

void BrowserTab::let_go() {
    session_.clear();
    load_ = Load::Done;
    crashed_ = false;
}

}  // namespace orva
