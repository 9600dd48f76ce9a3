#include "browser/service.h"

#include "async/timer.h"
#include "core/folders.h"
#include "platform/files.h"
#include "support/log.h"
#include "support/overloaded.h"

namespace orva {
namespace {

/// How often the watchdog looks, and how long it waits after a relaunch that failed.
constexpr Duration watch_interval = 3s;
constexpr Duration relaunch_back_off = 30s;

}  // namespace

Task<Result<std::shared_ptr<BrowserTab>>> BrowserService::ensure_browser_locked() {
    const auto turn = co_await launching_.lock();
    if (closed_) co_return fail("browser no disponible: el daemon se está deteniendo");
    if (auto tab = live_tab()) co_return tab;

    tab_.reset();
    auto browser = co_await launch_browser(port_);
    if (!browser) co_return fail("browser no disponible: {}", browser.error());
    tab_ = std::make_shared<BrowserTab>(*std::move(browser));
    log_info("[browser] Chromium lanzado con UI visible.");
    if (watchdog_.ready()) watchdog_ = spawn(watch_browser());
    co_return tab_;
}

Task<> BrowserService::close() {
    const auto turn = co_await launching_.lock();
    closed_ = true;
    watchdog_.cancel();
    if (const auto tab = std::exchange(tab_, nullptr)) co_await tab->close();
    if (const auto folder = data_dir()) std::ignore = remove_file(*folder / browser_pid_path(port_));
}

Task<Result<std::string>> BrowserService::execute(BrowserCommand command) {
    CO_TRY(co_await ensure_browser_locked());
    ClientMessage message = CO_TRY(to_client_message(command));
    PageReply reply = CO_TRY(co_await execute_client_message(std::move(message)));
    co_return std::visit(Overloaded{[](std::monostate) { return std::string("ok"); },
                                    [](Frame& frame) { return std::move(frame.png_base64); },
                                    [](PageSource& source) { return std::move(source.html); }},
                         reply);
}

Task<Result<PageReply>> BrowserService::execute_client_message(ClientMessage message) {
    const auto turn = co_await acting_.lock();
    const auto tab = CO_TRY(co_await ensure_browser_locked());
    PageReply reply = CO_TRY(co_await perform(*tab, std::move(message)));
    if (std::holds_alternative<std::monostate>(reply) && states_.subscribers() > 0) {
        if (auto state = co_await describe_state(*tab)) states_.send(*std::move(state));
    }
    co_return reply;
}

Task<> BrowserService::watch_browser() {
    for (;;) {
        co_await sleep_for(watch_interval);
        if (live_tab()) continue;
        log_error("[browser] Chromium terminó; relanzando.");
        if (const auto relaunched = co_await ensure_browser_locked(); !relaunched) {
            log_error("[browser] {}", relaunched.error());
            co_await sleep_for(relaunch_back_off);
        }
    }
}

}  // namespace orva
