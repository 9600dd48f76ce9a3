/*
 * Compares the grep and glob tools with `rg` and `find` over one large tree of headers, by the
 * median of several runs. The tools are called directly, without a daemon. A further measurement
 * has a scripted model order greps from a real daemon and times health requests until that turn
 * ends.
 */
#include "async/child_process.h"
#include "async/spawn.h"
#include "bench/benchmark.h"
#include "bench/statistics.h"
#include "net/http_client.h"
#include "tests/support/async_test.h"
#include "tests/support/daemon.h"
#include "tools/glob.h"
#include "tools/grep.h"

namespace orva::bench {
namespace {

using test::must;

constexpr int runs = 9;
constexpr const char* tree = "/usr/include/boost";
constexpr const char* absent_word = "zanahoria";

Task<> search(Tool& tool, std::string pattern) {
    must(co_await tool.execute({{"pattern", pattern}, {"path", tree}}, {}));
}

Task<> run_reference(ProcessOptions options) {
    const ProcessOutput ended = must(co_await run_process(std::move(options)));
    // The exit status is not consulted, because `rg` ends with 1 when nothing matches, which is
    // what the absent word is for. Trouble shows as error output instead.
    if (!ended.error_output.empty()) throw std::runtime_error(ended.error_output);
}

Task<Row> compare(std::string name, Tool& tool, std::string pattern, ProcessOptions reference,
                  Target target) {
    // `run_reference` takes its options by value, so each run gets a copy and `reference` is still
    // whole for the row below.
    const double theirs = co_await median_milliseconds(runs, [&] { return run_reference(reference); });
    const double ours = co_await median_milliseconds(runs, [&] { return search(tool, pattern); });
    co_return Row{std::move(name), ours, to_utf8(reference.program), theirs, "ms", target};
}

Task<> read_to_end(ClientRequest request) {
    auto response = must(co_await send_request(std::move(request)));
    must(co_await response.read_all(default_read_limit));
}

/// An agent's searches must leave the daemon free to serve.
Task<Row> measure_health_during_grep() {
    test::ModelReply searches;
    // All nine searches go into one model reply, which keeps the daemon busy for longer than a
    // single grep would.
    for (int i = 0; i < runs; ++i) searches.call("grep", {{"pattern", absent_word}, {"path", tree}});
    const test::ModelServer model{searches, test::says("Nada")};
    test::Daemon daemon;
    daemon.use_model(model);

    const std::string target = fmt::format("/api/v1/sessions/{}/prompt", daemon.create_session());
    // Spawned, not awaited, so that the health requests below run beside it. The handle is ready
    // once the reply has been read to its end, which closes the sampling loop.
    const TaskHandle turn = spawn(read_to_end(daemon.request(Method::Post, target, {{"prompt", "Busca"}})));
    std::vector<double> samples;
    while (!turn.ready()) {
        const Stopwatch request;
        must(co_await send_request({.url = daemon.url("/api/v1/health")}));
        samples.push_back(1000 * request.elapsed_seconds());
    }
    // One request brings the searches and a second one, after their results, brings the final
    // answer. Another count means that the samples were not taken during a grep.
    if (model.request_count() != 2) throw std::runtime_error("the agent did not search");
    co_return Row{
        "health during grep, 99th percentile", percentile(samples, 99), "limit", 10, "ms", at_most(1)};
}

Task<Rows> measure_file_search() {
    const auto grep = make_grep_tool();
    const auto glob = make_glob_tool();
    // `-j1` holds `rg` to one thread.
    co_return Rows{co_await compare("grep over the Boost headers", *grep, absent_word,
                                    {.program = "rg", .arguments = {"-j1", absent_word, tree}}, at_most(3)),
                   co_await compare("glob over the Boost headers", *glob, "**/*.hpp",
                                    {.program = "find", .arguments = {tree, "-type", "f", "-name", "*.hpp"}},
                                    at_most(2)),
                   co_await measure_health_during_grep()};
}

const Benchmark file_search("file_search", measure_file_search);

}  // namespace
}  // namespace orva::bench
