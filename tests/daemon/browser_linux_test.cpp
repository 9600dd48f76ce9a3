#include <filesystem>
#include <future>
#include <map>
#include <set>

#include "async/polling.h"
#include "async/timeout.h"
#include "net/websocket.h"
#include "platform/environment.h"
#include "support/encoding.h"
#include "support/text.h"
#include "tests/support/async_test.h"
#include "tests/support/daemon.h"

namespace orva {
namespace {

using test::must;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

constexpr auto form_page = R"html(<!DOCTYPE html><meta charset="utf-8"><title>Formulario</title>
<body onload="document.body.append('cargada', '\ud83d')">
<input id="name" onkeydown="this.dataset.trusted = event.isTrusted">
<div style="height: 3000px"></div>
<button title="a'b" onclick="alert('x'); this.textContent = event.isTrusted + ':' + document.getElementById('name').value">-</button>
<a href="second.html">siguiente</a>)html";

/// A daemon whose "/ui" serves the pages that its browser visits.
class Browser : public testing::Test {
protected:
    static test::DaemonOptions options() {
        must(create_folders("site"));
        must(write_file("site/index.html", form_page));
        must(write_file("site/second.html", "<title>Segunda</title>segunda página"));
        return {.environment = {{"ORVA_UI_DIR", "site"}, {"TMPDIR", to_utf8(must(current_folder()))}}};
    }

    test::Reply command(const Json& body) const { return daemon.post("/api/v1/browser/command", body); }

    std::string run(const Json& body) const {
        const auto reply = command(body);
        EXPECT_EQ(reply.status, 200) << body << reply.body;
        return string_member(reply.json, "result").value_or("");
    }

    void open(std::string_view path) const { run({{"action", "navigate"}, {"url", daemon.url(path)}}); }
    void click(std::string_view selector) const { run({{"action", "click"}, {"selector", selector}}); }
    std::string dom() const { return run({{"action", "dom"}}); }

    bool page_comes_to_hold(std::string_view text) const {
        return poll_until(30s, 50ms, [&] { return contains(dom(), text); });
    }

    ProcessId browser_id() const {
        return must(parse_integer<ProcessId>(must(read_file(daemon.folder() / "browser.pid"))));
    }

    test::Daemon daemon{options()};
};

/// The process and all its descendants that are alive.
std::vector<ProcessId> process_tree(ProcessId root) {
    std::map<ProcessId, std::vector<ProcessId>> children;
    for (const FolderEntry& entry : must(list_folder("/proc"))) {
        const auto id = parse_integer<ProcessId>(to_utf8(entry.name));
        if (!id) continue;
        const auto stat = read_file(to_path(fmt::format("/proc/{}/stat", *id)));
        if (!stat) continue;
        // "pid (name) state ppid ...", where the name may hold anything.
        const auto fields = split_whitespace(std::string_view(*stat).substr(stat->rfind(')') + 1));
        if (fields.size() > 1) children[must(parse_integer<ProcessId>(fields[1]))].push_back(*id);
    }
    std::vector<ProcessId> tree{root};
    for (std::size_t next = 0; next < tree.size(); ++next)
        std::ranges::copy(children[tree[next]], back_inserter(tree));
    return tree;
}

/// The inodes of the sockets that listen for TCP connections, in the network of this process.
std::set<std::string> listening_sockets() {
    std::set<std::string> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        const std::string rows = read_file(to_path(table)).value_or("");
        for (const std::string_view row : lines(rows)) {
            const auto fields = split_whitespace(row);
            if (fields.size() > 9 && fields[3] == "0A") inodes.emplace(fields[9]);
        }
    }
    return inodes;
}

/// The TCP ports on which the process or any of its descendants listens, by their sockets' inodes.
std::vector<std::string> listening_sockets_of_tree(ProcessId root) {
    const std::set<std::string> listening = listening_sockets();
    std::vector<std::string> held;
    for (const ProcessId process : process_tree(root)) {
        const Path descriptors = to_path(fmt::format("/proc/{}/fd", process));
        for (const FolderEntry& entry : list_folder(descriptors).value_or(std::vector<FolderEntry>{})) {
            std::error_code gone;
            const std::string target = std::filesystem::read_symlink(descriptors / entry.name, gone).string();
            const auto inode = strip_suffix(strip_prefix(target, "socket:[").value_or(""), "]");
            if (inode && listening.contains(std::string(*inode)))
                held.push_back(fmt::format("{} of process {}", target, process));
        }
    }
    return held;
}

/// Whether the viewer's connection ends within a few seconds, whatever it is sent meanwhile. A receive that
/// is cancelled drops the connection, and so the wait covers them all.
Task<bool> ends_soon(const WebSocket& socket) {
    const auto drain = [](const WebSocket& viewer) -> Task<> {
        while ((co_await viewer.receive()).value_or(std::nullopt)) {
        }
    };
    co_return co_await with_timeout(10s, drain(socket));
}

Task<Json> next_of_type(const WebSocket& socket, std::string type) {
    for (;;) {
        auto received = co_await with_timeout(60s, socket.receive());
        if (!received) throw std::runtime_error("no message of type " + type);
        Json message = must(parse_json(must(must(*received)).data));
        if (message["type"] == "error" && type != "error") throw std::runtime_error(to_text(message));
        if (message["type"] == type) co_return message;
    }
}

TEST_F(Browser, NavigatesTypesClicksAndReads) {
    open("/ui/");
    EXPECT_THAT(dom(), testing::AllOf(StartsWith("<!DOCTYPE html><html>"), HasSubstr("cargada\uFFFD")));

    run({{"action", "type"}, {"selector", "#name"}, {"text", "ñ\"');😀"}});
    click(R"(button[title="a'b"])");
    EXPECT_THAT(dom(), testing::AllOf(HasSubstr("data-trusted=\"true\""), HasSubstr("true:ñ\"');😀<")));

    const std::string scrolled_down = must(base64_decode(run({{"action", "screenshot"}})));
    EXPECT_THAT(scrolled_down, StartsWith("\x89PNG"));
    run({{"action", "scroll"}, {"dy", -5000}});
    EXPECT_NE(must(base64_decode(run({{"action", "screenshot"}}))), scrolled_down);

    click("a");
    EXPECT_TRUE(page_comes_to_hold("<title>Segunda"));
    run({{"action", "back"}});
    EXPECT_THAT(dom(), HasSubstr("Formulario"));
    run({{"action", "forward"}});
    must(write_file("site/second.html", "cambiada"));
    // Dates in HTTP are whole seconds, and the page was first written less than one ago: without a later
    // date the browser would be told that its copy is still good.
    std::filesystem::last_write_time("site/second.html", std::filesystem::file_time_type::clock::now() + 2s);
    run({{"action", "refresh"}});
    EXPECT_THAT(dom(), HasSubstr("cambiada"));

    const auto unreachable = command({{"action", "navigate"}, {"url", "http://127.0.0.1:4/"}});
    EXPECT_EQ(unreachable.json["error"]["code"], "BROWSER_ERROR");
    EXPECT_THAT(unreachable.body, HasSubstr("navegación a 'http://127.0.0.1:4/' falló: net::ERR_"));
    EXPECT_EQ(command({{"action", "type"}, {"selector", "a"}}).json["error"]["message"],
              "type requiere 'text'");
}

TEST_F(Browser, CopesWithInnerFramesOtherTabsAndWindowsLineBreaks) {
    must(write_file("site/busy.html", R"html(<iframe name="inner" src="index.html"></iframe>
        <a id="inner" target="inner" href="second.html">dentro</a>
        <a id="outer" target="_blank" href="second.html">fuera</a>
        <textarea oninput="document.title = JSON.stringify(this.value)"></textarea>
        <script>setInterval(() => document.body.dataset.inner = frames[0].document.title, 20)</script>)html"));
    open("/ui/busy.html");
    run({{"action", "type"}, {"selector", "textarea"}, {"text", "a\r\nb"}});
    EXPECT_THAT(dom(), HasSubstr(R"(<title>"a\nb")"));

    click("#inner");
    ASSERT_TRUE(page_comes_to_hold(R"(data-inner="Segunda")"));
    run({{"action", "back"}});
    EXPECT_TRUE(page_comes_to_hold(R"(data-inner="Formulario")"));

    click("#outer");
    run({{"action", "screenshot"}});
    click("textarea");
    run({{"action", "screenshot"}});
    open("/ui/second.html");
    run({{"action", "screenshot"}});
}

TEST_F(Browser, AMissionStopsAtItsFirstFailureAndTheAgentSharesItsPage) {
    const Json steps{{{"action", "navigate"}, {"url", daemon.url("/ui/second.html")}},
                     {{"action", "click"}, {"selector", "#none"}},
                     {{"action", "back"}}};
    Json mission = daemon.post("/api/v1/browser/mission", {{"steps", steps}}).json;
    EXPECT_EQ(mission["ok"], false);
    EXPECT_EQ(mission["results"].size(), 2u);
    EXPECT_EQ(mission["results"][0],
              (Json{{"step", 0}, {"action", "navigate"}, {"ok", true}, {"result", "ok"}}));
    EXPECT_THAT(to_text(mission["error"]),
                HasSubstr("misión detenida en el paso 1 (click): elemento '#none' no encontrado"));

    const test::ModelServer model{test::calls("browser", {{"action", "dom"}}), test::says("Hecho")};
    daemon.use_model(model);
    const std::string session = daemon.create_session();
    daemon.post_events("/api/v1/sessions/" + session + "/prompt", {{"prompt", "mira"}}).rest();
    EXPECT_THAT(to_text(model.requests().at(1).body["messages"].back()), HasSubstr("<title>Segunda"));
}

TEST_F(Browser, RefusesBadRequestsAndSaysWhatToInstall) {
    daemon.options().environment["CHROME"] = "/no/such/browser";
    daemon.restart();

    const Json back{{"action", "back"}};
    const std::pair<Json, std::string_view> missions[] = {
        {Json::array(), "la misión debe tener al menos 1 paso"},
        {Json(std::size_t{16}, back), "la misión excede el máximo de 15 pasos (recibidos: 16)"},
        {Json{back, back, {{"action", "click"}}}, "paso 2: click requiere 'selector'"},
    };
    for (const auto& [steps, fault] : missions) {
        const auto reply = daemon.post("/api/v1/browser/mission", {{"steps", steps}});
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.json["error"]["message"], fmt::format("misión inválida: {}", fault));
    }
    EXPECT_THAT(command({{"action", "fly"}}).body,
                HasSubstr("comando browser inválido: unknown variant `fly`"));
    EXPECT_THAT(command(back).body, HasSubstr("browser no disponible: no se pudo ejecutar /no/such/browser"));

    daemon.options().environment = {
        {"PATH", "/no/such/folder"}, {"CHROME", "/bin/false"}, {"ORVA_BROWSER_AUTOLAUNCH", " YES "}};
    daemon.restart();
    EXPECT_THAT(daemon.output(),
                HasSubstr("bajo demanda): browser no disponible: Chromium no pudo iniciarse"));
}

/// Every byte percent-encoded, so that a server that reads the query undecoded sees another token.
std::string fully_encoded(std::string_view text) {
    std::string encoded;
    for (const unsigned char byte : text) encoded += fmt::format("%{:02X}", byte);
    return encoded;
}

ASYNC_TEST_F(Browser, TheViewerAdmitsOnlyTheOwnersTokenFromTheOwnersFrontEnds) {
    const std::string url = "ws://127.0.0.1:7781";
    const Header bearer{"Authorization", "Bearer " + daemon.token()};
    const Headers owner{bearer};
    const std::pair<Result<WebSocket>, std::string_view> refusals[] = {
        {co_await connect_websocket(url), "401"},
        {co_await connect_websocket(url, {{"Origin", "http://localhost:5173"}}), "401"},
        {co_await connect_websocket(url, {{"Authorization", "Bearer otro"}}), "403"},
        {co_await connect_websocket(url + "/?token=otro"), "403"},
        {co_await connect_websocket(url + "/?token=" + daemon.token().substr(1)), "403"},
        {co_await connect_websocket(url, {{"Origin", "http://localhost:5173/"}, bearer}), "403"},
        {co_await connect_websocket(url, {{"Origin", "http://127.0.0.1:5174"}, bearer}), "403"},
    };
    for (const auto& [refused, status] : refusals) {
        EXPECT_THAT(refused ? "admitted" : refused.error(),
                    StartsWith(fmt::format("HTTP error: {} ", status)));
    }
    EXPECT_TRUE(daemon.wait_for_output("origin no permitido: http://127.0.0.1:5174"));

    const std::string page = to_text(Json{{"type", "navigate"}, {"url", daemon.url("/ui/second.html")}});
    const WebSocket by_header = must(co_await connect_websocket(url, owner));
    must(co_await by_header.send(page));
    EXPECT_EQ((co_await next_of_type(by_header, "state"))["title"], "Segunda");
    const WebSocket by_query = must(co_await connect_websocket(
        url + "/?view=1&token=" + fully_encoded(daemon.token()), {{"Origin", "http://127.0.0.1:5173"}}));
    must(co_await by_query.send(R"({"type":"dom"})"));
    EXPECT_THAT(to_text(co_await next_of_type(by_query, "dom")), HasSubstr("segunda página"));

    // Where the owner has turned authentication off, no route asks for a token, and neither does the viewer.
    EXPECT_EQ(daemon.post("/api/v1/auth/disable").status, 200);
    const WebSocket without_token = must(co_await connect_websocket(url));

    // A set-up that brings a token again leaves in only those who show it.
    const std::string token = "el-token-nuevo+del/dueño=";
    const WebSocket with_new_token = must(co_await connect_websocket(url + "/?token=" + token));
    EXPECT_EQ(daemon.post("/api/v1/auth/setup", {{"kind", "random"}, {"token", token}}).status, 200);
    EXPECT_TRUE(co_await ends_soon(without_token));
    EXPECT_TRUE(co_await ends_soon(by_header)) << "the token that it showed is no longer the owner's";
    must(co_await with_new_token.send(R"({"type":"dom"})"));
    EXPECT_THAT(to_text(co_await next_of_type(with_new_token, "dom")), HasSubstr("segunda página"));
    EXPECT_THAT((co_await connect_websocket(url, owner)).error(), StartsWith("HTTP error: 403 "));
}

ASYNC_TEST_F(Browser, AFrontEndWatchesAndSteersOverTheWebSocket) {
    const std::string url = "ws://127.0.0.1:7781/?token=" + daemon.token();
    EXPECT_FALSE(co_await connect_websocket(url, {{"Origin", "http://localhost:5173/"}}));
    EXPECT_FALSE(co_await connect_websocket(url, {{"Origin", "http://\xff"}}));
    EXPECT_TRUE(daemon.wait_for_output("origin no permitido: http://%FF"));

    const WebSocket driver = must(co_await connect_websocket(url, {{"Origin", "http://localhost:5173"}}));
    const WebSocket watcher = must(co_await connect_websocket(url));
    must(co_await driver.send(R"({"type":"click"})"));
    EXPECT_THAT(to_text(co_await next_of_type(driver, "error")),
                HasSubstr("mensaje inválido: missing field"));

    must(write_file(
        "site/mouse.html",
        R"x(<title>Ratón</title><script>onclick = e => document.title = `${e.x},${e.y}`</script>)x"));
    must(co_await driver.send(to_text(Json{{"type", "navigate"}, {"url", daemon.url("/ui/mouse.html")}})));
    EXPECT_EQ((co_await next_of_type(driver, "state"))["url"], daemon.url("/ui/mouse.html"));
    EXPECT_GT((co_await next_of_type(watcher, "screenshot"))["w"], 500);

    must(co_await driver.send(R"({"type":"input","kind":"click","x":30,"y":40})"));
    must(co_await driver.send(R"({"type":"dom"})"));
    EXPECT_THAT(to_text(co_await next_of_type(driver, "dom")), HasSubstr("<title>30,40"));
}

/// Kills the browser's page processes once `ready` holds, while the caller waits for a command.
class PageKiller {
public:
    PageKiller(ProcessId browser, std::function<bool()> ready)
        : killing_(std::async(std::launch::async, [browser, ready = std::move(ready)] {
              if (!poll_until(30s, 10ms, ready)) return 0;
              int killed = 0;
              for (const ProcessId process : process_tree(browser)) {
                  const auto arguments = read_file(to_path(fmt::format("/proc/{}/cmdline", process)));
                  if (arguments && contains(*arguments, "--type=renderer") && kill_process(process)) ++killed;
              }
              return killed;
          })) {}

    int killed() { return killing_.get(); }

private:
    std::future<int> killing_;
};

TEST_F(Browser, APageThatCrashesFailsItsCommandAndTheNextOnesAtOnce) {
    test::ModelServer pages;
    pages.otherwise([](const test::ModelRequest& request) {
        if (request.path.ends_with("/file"))
            return test::ModelReply().raw("PK").type("application/octet-stream");
        return test::ModelReply().raw("<title>Lenta</title>Cargando").type("text/html").hold();
    });
    const std::string slow = pages.base_url() + "/slow";
    const auto loading = [&] { return pages.request_count() > 0; };
    open("/ui/second.html");

    const auto started = Clock::now();
    PageKiller killer(browser_id(), loading);
    const auto crashed = command({{"action", "navigate"}, {"url", slow}});
    EXPECT_GT(killer.killed(), 0);
    EXPECT_EQ(crashed.status, 500) << crashed.body;
    EXPECT_THAT(crashed.body, HasSubstr(fmt::format("navegación a '{}' falló: la página se cayó\"", slow)));

    for (const char* action : {"dom", "screenshot", "scroll"}) {
        const auto refused = command({{"action", action}});
        EXPECT_EQ(refused.status, 500) << action;
        EXPECT_THAT(refused.body, HasSubstr("la página se cayó; navega o recarga para abrirla de nuevo"))
            << action;
    }
    EXPECT_THAT(command({{"action", "forward"}}).body, HasSubstr("la página se cayó; navega o recarga"))
        << "with nothing ahead in the history, the page stays gone";
    EXPECT_LT(Clock::now() - started, 20s) << "nothing waits for a page that is gone";
    open("/ui/second.html");
    EXPECT_THAT(dom(), HasSubstr("segunda página"));

    const test::ModelServer model{test::calls("browser", {{"action", "navigate"}, {"url", slow}}),
                                  test::calls("browser", {{"action", "dom"}}), test::says("Hecho")};
    daemon.use_model(model);
    const std::string session = daemon.create_session();
    PageKiller agents_killer(browser_id(), [&] { return pages.request_count() > 1; });
    daemon.post_events("/api/v1/sessions/" + session + "/prompt", {{"prompt", "abre"}}).rest();
    EXPECT_GT(agents_killer.killed(), 0);
    ASSERT_EQ(model.request_count(), 3u);
    EXPECT_EQ(model.requests().at(1).body["messages"].back()["content"],
              fmt::format("error del Browser Service: navegación a '{}' falló: la página se cayó", slow));
    EXPECT_THAT(to_text(model.requests().at(2).body["messages"].back()["content"]),
                HasSubstr("la página se cayó; navega o recarga"));

    const auto asked = Clock::now();
    EXPECT_EQ(command({{"action", "navigate"}, {"url", "chrome://crash"}}).status, 500);
    EXPECT_THAT(command({{"action", "screenshot"}}).body, HasSubstr("captura falló: la página se cayó"));
    EXPECT_LT(Clock::now() - asked, 20s);

    const auto download = command({{"action", "navigate"}, {"url", pages.base_url() + "/file"}});
    EXPECT_THAT(download.body, HasSubstr("(las descargas están rechazadas)"));
    EXPECT_FALSE(std::filesystem::exists(daemon.folder().parent_path() / "Downloads"));
}

TEST_F(Browser, ComesBackWhenKilledAndNeverKillsAStranger) {
    const Process stranger = must(Process::start({.program = "sleep", .arguments = {"170"}}));
    must(write_file(daemon.folder() / "browser.pid", std::to_string(stranger.id())));
    dom();
    EXPECT_TRUE(process_exists(stranger.id()));
    stranger.kill_tree();

    const ProcessId first = browser_id();
    must(kill_process_tree(first));
    EXPECT_TRUE(poll_until(60s, 50ms, [&] { return browser_id() != first; })) << "the watchdog relaunches it";
    open("/ui/second.html");
}

TEST_F(Browser, NeitherTheBrowserNorItsHelpersListenOnAnyPort) {
    for (int launch = 0; launch < 2; ++launch) {
        open("/ui/second.html");
        EXPECT_THAT(must(base64_decode(run({{"action", "screenshot"}}))), StartsWith("\x89PNG"));
        const ProcessId browser = browser_id();
        EXPECT_GT(process_tree(browser).size(), 1u) << "its helpers are counted";
        EXPECT_THAT(listening_sockets_of_tree(browser), testing::IsEmpty());

        must(kill_process_tree(browser));
        EXPECT_TRUE(poll_until(60s, 50ms, [&] { return browser_id() != browser; }))
            << "the watchdog relaunches it";
    }
}

TEST_F(Browser, EndsTheBrowserThatAnEarlierDaemonLeftBehind) {
    const Path profile = daemon.folder() / "browser-profile";
    const Process leftover = must(Process::start(
        {.program = "sh", .arguments = {"-c", "sleep 170; :", "--user-data-dir=" + to_utf8(profile)}}));
    must(write_file(daemon.folder() / "browser.pid", std::to_string(leftover.id())));
    dom();
    EXPECT_FALSE(process_exists(leftover.id()));
}

TEST_F(Browser, RunsAnAuthenticatedOperationOnTheDocumentationPage) {
    const std::string session = daemon.create_session();
    open("/api-doc/");
    ASSERT_TRUE(page_comes_to_hold("operations-sessions-list_sessions"));
    run({{"action", "type"}, {"selector", "#token"}, {"text", daemon.token()}});

    const std::string operation = "#operations-sessions-list_sessions ";
    click(operation + ".opblock-summary-control");
    ASSERT_TRUE(page_comes_to_hold("try-out__btn"));
    click(operation + ".try-out__btn");
    ASSERT_TRUE(page_comes_to_hold("btn execute"));
    EXPECT_THAT(dom(), Not(HasSubstr(session)));
    click(operation + ".execute");
    EXPECT_TRUE(page_comes_to_hold(session));
}

}  // namespace
}  // namespace orva
