#pragma once

// The built `orvad`, run as a child process and driven over HTTP. Every call blocks the calling thread and
// needs no loop there, so plain `TEST`s and benchmarks can use it; requests may come from several threads.
// Whatever keeps a call from getting its answer, also a long silence, throws.
//
//     ModelServer model{says("Hola")};
//     Daemon daemon;
//     daemon.use_model(model);
//     const std::string session = daemon.create_session();
//     EXPECT_EQ(daemon.get("/api/v1/sessions/" + session).json["id"], session);

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/blocking_client.h"
#include "tests/support/model_server.h"

namespace orva::test {

/// The `orvad` beside the running executable.
Path orvad_path();

struct DaemonOptions {
    /// Daemons that run at the same time need a port each.
    std::uint16_t port = 7779;
    /// The user's profile and the daemon's current folder; created if missing. By default the test's own.
    Path profile = {};
    /// Set on top of the test's variables.
    std::map<std::string, std::string> environment = {};
    /// The executable, which reads files beside it. By default the built `orvad`.
    Path program = {};
    /// A program and its first arguments that run `orvad` in their turn, as `setpriv` runs it as another
    /// account. None by default.
    std::vector<std::string> launcher = {};
};

/// Whose bearer token a request carries: by default the owner's. Any text converts; "" sends no header.
using Token = std::optional<std::string>;
inline const Token no_token = "";

class Daemon {
public:
    /// Starts `orvad start --foreground` and waits until it is healthy.
    explicit Daemon(DaemonOptions options = {});
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;
    ~Daemon();

    /// Told when a daemon is found to have ended by itself or to have printed a sanitizer's report. The
    /// tests' `main` makes that a failure of the running test; otherwise it ends the program.
    static std::function<void(const std::string& fault)> on_fault;

    // `target` is a path with its query. A `body` goes as JSON, unless it is null.
    Reply get(std::string_view target, const Token& token = {}) const;
    Reply post(std::string_view target, const Json& body = {}, const Token& token = {}) const;
    Reply patch(std::string_view target, const Json& body = {}, const Token& token = {}) const;
    Reply put(std::string_view target, const Json& body = {}, const Token& token = {}) const;
    Reply del(std::string_view target, const Token& token = {}) const;

    /// For any other method, header or body: change what `request` makes, and `send` it.
    ClientRequest request(Method method, std::string_view target, const Json& body = {},
                          const Token& token = {}) const;
    Reply send(ClientRequest request) const;

    /// These return once the reply's head has come, and leave its events to be read.
    EventReader get_events(std::string_view target = "/api/v1/events", const Token& token = {}) const;
    EventReader post_events(std::string_view target, const Json& body, const Token& token = {}) const;

    /// Points `provider` at `model`, also after a restart. "opencode" is what sessions get by default.
    void use_model(const ModelServer& model, const std::string& provider = "opencode");

    /// Yields the new session's id.
    std::string create_session(const Json& body = Json::object(), const Token& token = {}) const;

    /// Ends the daemon and its children by force, and waits until it is gone.
    void kill();
    /// Starts it again after `kill`, with the options as they are then.
    void start();
    /// `kill`, then `start`.
    void restart();

    /// All that it has printed on both streams, over all its starts.
    std::string output() const;
    /// Waits until `output` holds `text`. False when it still does not after `limit`.
    bool wait_for_output(std::string_view text, Duration limit = 20s) const;

    DaemonOptions& options() { return options_; }
    std::uint16_t port() const { return options_.port; }
    ProcessId pid() const { return process_.value().id(); }

    /// The owner's, as the token file held it after the latest start.
    const std::string& token() const { return token_; }

    /// "http://127.0.0.1:<port>" followed by `target`.
    std::string url(std::string_view target = "") const;

    /// `.orva` in the daemon's profile.
    Path folder() const { return options_.profile / ".orva"; }

private:
    Path output_path() const;
    void wait_until_healthy();
    void register_provider(const std::string& provider, const std::string& base_url) const;

    DaemonOptions options_;
    TemporaryFolder output_folder_;
    BlockingClient client_;
    std::optional<Process> process_;
    std::string token_;
    std::map<std::string, std::string> model_urls_;
};

}  // namespace orva::test
