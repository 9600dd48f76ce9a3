#pragma once

// Belongs to the event loop. Whoever waits on a tab keeps it alive.

#include <cstdint>
#include <string>

#include "async/mutex.h"
#include "browser/devtools.h"
#include "browser/launcher.h"

namespace orva {

/// The tab that the daemon drives, with the browser that it lives in. When the user closes it, the next
/// call takes another. When its page crashes, what waits on the page fails at once, and so does every
/// later call until a navigation or a reload shows the page anew in the same tab.
class BrowserTab {
public:
    explicit BrowserTab(LaunchedBrowser browser);

    bool browser_alive() const { return devtools_.connected(); }
    bool headless() const { return headless_; }
    bool loading() const { return load_ != Load::Done; }

    /// A DevTools command for this tab.
    Task<Result<Json>> call(std::string method, Json parameters = Json::object());

    /// A command that makes the tab show another page. Waits until that has loaded.
    Task<Result<>> navigate_by(std::string method, Json parameters = Json::object());

    /// Waits until the tab shows another page.
    Task<> await_navigation();

    /// Waits until no page is loading. A page that has once taken too long is not waited for again.
    Task<Result<>> await_load();

    /// Fails if the page has crashed, also where the browser has yet to say so.
    Task<Result<>> confirm_not_crashed();

    /// Fails, saying how to show the page anew, while it has crashed.
    Result<> check_shown() const;

    /// Asks the browser to end, and a few seconds later ends it and all it started by force.
    Task<> close();

private:
    enum class Load { Done, Running, Overdue };

    bool is_open() const { return browser_alive() && !session_.empty(); }
    Task<Result<>> attach();
    Task<Result<std::string>> find_or_open_target();
    Task<Result<>> await_progress(Deadline deadline);
    Result<> check_page() const;
    void on_event(const Json& event);
    void on_page_event(std::string_view name, const Json& details);
    void let_go();

    ChildProcess process_;
    bool headless_;
    DevTools devtools_;

    AsyncMutex attaching_;
    std::string target_;   ///< Also the id of its main frame.
    std::string session_;  ///< Empty while no target is attached.

    std::uint64_t navigations_ = 0;
    Load load_ = Load::Done;
    bool crashed_ = false;
    Notifier progress_;
};

}  // namespace orva
