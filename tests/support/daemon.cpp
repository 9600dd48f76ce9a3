#include "tests/support/daemon.h"

#include <cstdlib>

#include "async/polling.h"
#include "platform/environment.h"
#include "support/log.h"
#include "support/text.h"
#include "tests/support/async_test.h"

namespace orva::test {
namespace {

constexpr Duration start_limit = 60s;

bool has_sanitizer_report(std::string_view output) {
    return contains(output, "Sanitizer: ") || contains(output, ": runtime error: ");
}

Reply expect_success(Reply reply, std::string_view action) {
    if (reply.status == 200) return reply;
    throw std::runtime_error(fmt::format("cannot {}: {} {}", action, reply.status, reply.body));
}

}  // namespace

Path orvad_path() {
    return must(executable_path()).parent_path() / executable_name("orvad");
}

std::function<void(const std::string&)> Daemon::on_fault = [](const std::string& fault) {
    log_error("{}", fault);
    std::abort();
};

Daemon::Daemon(DaemonOptions options)
    : options_(std::move(options)), output_folder_(must(TemporaryFolder::create("orva-output-"))) {
    if (options_.profile.empty()) options_.profile = must(profile_folder());
    options_.profile = must(current_folder()) / options_.profile;
    must(create_folders(options_.profile));
    start();
}

Daemon::~Daemon() {
    kill();
    if (const std::string printed = output(); has_sanitizer_report(printed)) {
        on_fault("a sanitizer reported on orvad:\n" + printed);
    }
}

void Daemon::start() {
    Command command{
        .program = options_.program.empty() ? orvad_path() : options_.program,
        .arguments = {"start", "--port", std::to_string(port()), "--foreground"},
        .directory = options_.profile,
        .environment = options_.environment,
    };
    if (!options_.launcher.empty()) {
        command.arguments.insert(command.arguments.begin(), to_utf8(command.program));
        command.arguments.insert(command.arguments.begin(), options_.launcher.begin() + 1,
                                 options_.launcher.end());
        command.program = to_path(options_.launcher.front());
    }
    for (const char* name : {"HOME", "USERPROFILE"}) {
        if (get_env(name)) command.environment.emplace(name, to_utf8(options_.profile));
    }
    process_ = must(Process::start_detached(command, must(OutputLog::open(output_path()))));
    wait_until_healthy();
    token_ = trim(read_file(folder() / "token").value_or(""));
    for (const auto& [provider, base_url] : model_urls_) register_provider(provider, base_url);
}

void Daemon::wait_until_healthy() {
    bool healthy = false;
    poll_until(start_limit, 1ms, [&] {
        const auto reply = client_.try_send(request(Method::Get, "/api/v1/health", {}, no_token));
        healthy = reply && reply->status == 200;
        return healthy || must(process_->try_wait());
    });
    if (healthy) return;
    process_->kill_tree();
    const ExitStatus status = must(std::exchange(process_, std::nullopt)->wait());
    throw std::runtime_error(fmt::format("orvad did not start ({}):\n{}", status.text(), output()));
}

void Daemon::kill() {
    if (!process_) return;
    const std::optional<ExitStatus> ended = process_->try_wait().value_or(std::nullopt);
    process_->kill_tree();
    std::ignore = std::exchange(process_, std::nullopt)->wait();
    if (ended) on_fault(fmt::format("orvad ended by itself ({}):\n{}", ended->text(), output()));
}

void Daemon::restart() {
    kill();
    start();
}

Path Daemon::output_path() const {
    return output_folder_.path() / "output";
}

std::string Daemon::output() const {
    return read_file(output_path()).value_or("");
}

bool Daemon::wait_for_output(std::string_view text, Duration limit) const {
    return poll_until(limit, 1ms, [&] { return contains(output(), text); });
}

std::string Daemon::url(std::string_view target) const {
    return fmt::format("http://127.0.0.1:{}{}", port(), target);
}

ClientRequest Daemon::request(Method method, std::string_view target, const Json& body,
                              const Token& token) const {
    ClientRequest made{.method = method, .url = url(target), .follow_redirects = false, .use_proxy = false};
    if (const std::string bearer = token.value_or(token_); !bearer.empty()) {
        made.headers.add("authorization", "Bearer " + bearer);
    }
    if (!body.is_null()) {
        made.headers.add("content-type", "application/json");
        made.body = to_text(body);
    }
    return made;
}

Reply Daemon::send(ClientRequest request) const {
    return must(client_.try_send(std::move(request)));
}

Reply Daemon::get(std::string_view target, const Token& token) const {
    return send(request(Method::Get, target, {}, token));
}

Reply Daemon::post(std::string_view target, const Json& body, const Token& token) const {
    return send(request(Method::Post, target, body, token));
}

Reply Daemon::patch(std::string_view target, const Json& body, const Token& token) const {
    return send(request(Method::Patch, target, body, token));
}

Reply Daemon::put(std::string_view target, const Json& body, const Token& token) const {
    return send(request(Method::Put, target, body, token));
}

Reply Daemon::del(std::string_view target, const Token& token) const {
    return send(request(Method::Delete, target, {}, token));
}

EventReader Daemon::get_events(std::string_view target, const Token& token) const {
    return client_.open_events(request(Method::Get, target, {}, token));
}

EventReader Daemon::post_events(std::string_view target, const Json& body, const Token& token) const {
    ClientRequest asking = request(Method::Post, target, body, token);
    asking.headers.add("accept", "text/event-stream");
    return client_.open_events(std::move(asking));
}

void Daemon::use_model(const ModelServer& model, const std::string& provider) {
    model_urls_[provider] = model.base_url();
    register_provider(provider, model.base_url());
}

void Daemon::register_provider(const std::string& provider, const std::string& base_url) const {
    const Json settings{{"api_key", "scripted"}, {"base_url", base_url}};
    expect_success(put(fmt::format("/api/v1/providers/{}/auth", provider), settings), "register a provider");
}

std::string Daemon::create_session(const Json& body, const Token& token) const {
    const Reply created = expect_success(post("/api/v1/sessions", body, token), "create a session");
    return must(string_member(created.json, "id"));
}

}  // namespace orva::test
