#include "browser/page_actions.h"

#include "async/blocking.h"
#include "browser/command.h"
#include "support/crypto.h"
#include "support/encoding.h"
#include "support/text.h"

namespace orva {
namespace {

using namespace client_message;

/// Says in front of a failure what it was that failed.
template <class T>
Task<Result<T>> attempt(Task<Result<T>> step, std::string what) {
    auto result = co_await std::move(step);
    if (!result) co_return fail("{}: {}", what, result.error());
    co_return result;
}

Task<Result<Json>> evaluate(BrowserTab& tab, std::string script) {
    Json outcome =
        CO_TRY(co_await tab.call("Runtime.evaluate", {{"expression", script}, {"returnByValue", true}}));
    if (const Json& thrown = member(outcome, "exceptionDetails"); !thrown.is_null()) {
        co_return fail(string_member(member(thrown, "exception"), "description").value_or("error de script"));
    }
    co_return std::move(outcome["result"]["value"]);
}

/// Behind another tab, such as one that a link has opened, a page is not drawn: it answers the mouse late
/// and a capture never. Raising a tab takes the user's focus, so one that shows is left alone.
Task<Result<>> reveal(BrowserTab& tab) {
    if (CO_TRY(co_await evaluate(tab, "document.hidden")) == true)
        CO_TRY(co_await tab.call("Page.bringToFront"));
    co_return Result<>();
}

const Json& history_entry(const Json& history, std::int64_t offset) {
    const auto index = i64_member(history, "currentIndex").value_or(0) + offset;
    return element(member(history, "entries"), static_cast<std::size_t>(index));
}

/// As with a browser's own buttons, nothing happens at either end of the history, and so a page that
/// crashed stays gone.
Task<Result<>> move_in_history(BrowserTab& tab, std::int64_t offset) {
    const Json history = CO_TRY(co_await tab.call("Page.getNavigationHistory"));
    const Json& id = member(history_entry(history, offset), "id");
    if (id.is_null()) co_return tab.check_shown();
    co_return co_await tab.navigate_by("Page.navigateToHistoryEntry", {{"entryId", id}});
}

/// The parameters by which DevTools commands name the element.
Task<Result<Json>> query_element(BrowserTab& tab, std::string selector) {
    const Json document = CO_TRY(co_await tab.call("DOM.getDocument", {{"depth", 0}}));
    const Json& root = member(member(document, "root"), "nodeId");
    Json found = CO_TRY(co_await tab.call("DOM.querySelector", {{"nodeId", root}, {"selector", selector}}));
    if (member(found, "nodeId") == 0) co_return fail("ningún elemento coincide");
    co_return found;
}

Task<Result<Json>> find_element(BrowserTab& tab, const std::string& selector) {
    return attempt(query_element(tab, selector), fmt::format("elemento '{}' no encontrado", selector));
}

Task<Result<>> use_mouse(BrowserTab& tab, Input input) {
    CO_TRY(co_await reveal(tab));
    std::vector<std::string_view> events{"mouseMoved"};
    if (input.kind == Pointer::Down || input.kind == Pointer::Click) events.emplace_back("mousePressed");
    if (input.kind == Pointer::Up || input.kind == Pointer::Click) events.emplace_back("mouseReleased");
    for (const auto type : events) {
        Json event{{"type", type}, {"x", input.x}, {"y", input.y}};
        if (type != "mouseMoved") event.update({{"button", "left"}, {"clickCount", 1}});
        CO_TRY(co_await tab.call("Input.dispatchMouseEvent", std::move(event)));
    }
    co_return Result<>();
}

Task<Result<>> click_element(BrowserTab& tab, Json node) {
    CO_TRY(co_await tab.call("DOM.scrollIntoViewIfNeeded", node));
    const Json boxes = CO_TRY(co_await tab.call("DOM.getContentQuads", node));
    const Json& corners = element(member(boxes, "quads"), 0);
    if (corners.size() != 8) co_return fail("el elemento no es visible");

    const auto middle = [&](std::size_t axis) {
        return (as_number(corners[axis]).value_or(0) + as_number(corners[axis + 4]).value_or(0)) / 2;
    };
    co_return co_await use_mouse(tab, {Pointer::Click, middle(0), middle(1)});
}

Task<Result<>> press_keys(BrowserTab& tab, std::string text) {
    for (std::string_view rest = text; !rest.empty();) {
        const std::string_view character = first_chars(rest, 1);
        rest.remove_prefix(character.size());
        if (character == "\r" && rest.starts_with('\n')) continue;  // One line break, so one key.

        Json key{{"type", "keyDown"}, {"key", character}, {"text", character}};
        if (character == "\n") key.update({{"key", "Enter"}, {"text", "\r"}, {"windowsVirtualKeyCode", 13}});
        CO_TRY(co_await tab.call("Input.dispatchKeyEvent", key));
        key["type"] = "keyUp";
        CO_TRY(co_await tab.call("Input.dispatchKeyEvent", key));
    }
    co_return Result<>();
}

/// A click or a key may have opened a page, which the next command expects to find. The question to the
/// page lets it start; a page that then loads slowly does not make the click a failure, one that crashed
/// does.
Task<Result<>> settle(BrowserTab& tab) {
    std::ignore = co_await evaluate(tab, "0");
    std::ignore = co_await tab.await_load();
    co_return co_await tab.confirm_not_crashed();
}

Task<Result<>> act(BrowserTab& tab, const Navigate& message) {
    const std::string url = complete_address(message.url);
    return attempt(tab.navigate_by("Page.navigate", {{"url", url}}),
                   fmt::format("navegación a '{}' falló", url));
}

Task<Result<>> act(BrowserTab& tab, Back) {
    return attempt(move_in_history(tab, -1), "retroceso falló");
}

Task<Result<>> act(BrowserTab& tab, Forward) {
    return attempt(move_in_history(tab, 1), "avance falló");
}

Task<Result<>> act(BrowserTab& tab, Refresh) {
    return attempt(tab.navigate_by("Page.reload"), "recarga falló");
}

Task<Result<>> act(BrowserTab& tab, Click message) {
    const Json node = CO_TRY(co_await find_element(tab, message.selector));
    CO_TRY(co_await attempt(click_element(tab, node), fmt::format("click en '{}' falló", message.selector)));
    co_return co_await settle(tab);
}

Task<Result<>> act(BrowserTab& tab, Type message) {
    const Json node = CO_TRY(co_await find_element(tab, message.selector));
    CO_TRY(
        co_await attempt(tab.call("DOM.focus", node), fmt::format("focus en '{}' falló", message.selector)));
    CO_TRY(co_await attempt(press_keys(tab, message.text),
                            fmt::format("escritura en '{}' falló", message.selector)));
    co_return co_await settle(tab);
}

Task<Result<>> act(BrowserTab& tab, Scroll message) {
    const std::string script = fmt::format("window.scrollBy({}, {})", message.dx, message.dy);
    CO_TRY(co_await attempt(evaluate(tab, script), "scroll falló"));
    co_return Result<>();
}

Task<Result<>> act(BrowserTab& tab, Input message) {
    return attempt(use_mouse(tab, message), "entrada falló");
}

Task<Result<Frame>> act(BrowserTab& tab, Screenshot) {
    if (!tab.headless()) CO_TRY(co_await attempt(reveal(tab), "captura falló"));
    co_return co_await attempt(capture_frame(tab), "captura falló");
}

Task<Result<PageSource>> act(BrowserTab& tab, Dom) {
    // Half a surrogate pair would make the browser's whole answer unreadable.
    constexpr auto script =
        R"(((document.doctype ? new XMLSerializer().serializeToString(document.doctype) : "") +
        (document.documentElement?.outerHTML ?? "")).replace(/\p{Surrogate}/gu, "\uFFFD"))";
    const Json html = CO_TRY(co_await attempt(evaluate(tab, script), "lectura del DOM falló"));
    co_return PageSource{as_string(html).value_or("")};
}

template <class T>
Task<Result<PageReply>> as_reply(Task<Result<T>> action) {
    if constexpr (std::is_void_v<T>) {
        CO_TRY(co_await std::move(action));
        co_return PageReply();
    } else {
        co_return PageReply(CO_TRY(co_await std::move(action)));
    }
}

/// A PNG begins with its width and height, as big-endian numbers at bytes 16 and 20.
Result<Frame> frame_of(std::string png_base64) {
    const std::string head = base64_decode(first_bytes(png_base64, 32)).value_or("");
    if (head.size() != 24) return fail("el browser no devolvió una imagen");
    const auto number_at = [&](std::size_t offset) {
        std::uint32_t number = 0;
        for (const unsigned char byte : head.substr(offset, 4)) number = number << 8 | byte;
        return number;
    };
    const std::uint64_t hash = siphash13(png_base64);
    return Frame{std::move(png_base64), number_at(16), number_at(20), hash};
}

}  // namespace

Task<Result<PageReply>> perform(BrowserTab& tab, ClientMessage message) {
    return std::visit([&](auto& each) { return as_reply(act(tab, std::move(each))); }, message);
}

Task<Result<Frame>> capture_frame(BrowserTab& tab) {
    // Where there is a window, merely watching must not take from the user the tab that they chose.
    if (tab.headless()) CO_TRY(co_await tab.call("Page.bringToFront"));
    Json shot = CO_TRY(co_await tab.call("Page.captureScreenshot", {{"format", "png"}}));
    co_return co_await blocking(
        [shot = std::move(shot)] { return frame_of(string_member(shot, "data").value_or("")); });
}

Task<Result<Json>> describe_state(BrowserTab& tab) {
    const Json history = CO_TRY(co_await tab.call("Page.getNavigationHistory"));
    const Json& page = history_entry(history, 0);
    co_return Json{{"type", "state"},
                   {"url", member(page, "url")},
                   {"title", member(page, "title")},
                   {"loading", tab.loading()}};
}

}  // namespace orva
