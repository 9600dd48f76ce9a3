/*
 * Drives `wrk` against a URL and against an nginx that returns a fixed JSON body, and turns the
 * medians of both into a row. nginx is started for each comparison and ended after it, so
 * comparisons must not overlap: they share one port and one configuration file.
 */
#include "bench/http_load.h"

#include "async/child_process.h"
#include "bench/statistics.h"
#include "net/tcp.h"
#include "platform/files.h"
#include "support/text.h"
#include "tests/support/async_test.h"

namespace orva::bench {
namespace {

using test::must;

// Each round runs `wrk` for 3 seconds on either side, so a comparison takes about 30 seconds.
constexpr int rounds = 5;
constexpr std::uint16_t nginx_port = 18080;

/// One process that is its own worker, and that writes nothing outside the current folder.
constexpr std::string_view nginx_configuration = R"(
daemon off; master_process off; user root; pid nginx.pid;
events {{}}
http {{
    access_log off; keepalive_requests 1000000000; default_type application/json;
    client_body_temp_path .; proxy_temp_path .; fastcgi_temp_path .; uwsgi_temp_path .; scgi_temp_path .;
    server {{ listen 127.0.0.1:{}; location / {{ return 200 '{}'; }} }}
}})";

Task<ChildProcess> start_nginx(std::string json) {
    // Backslashes go first. The other way round, the backslash put before a quote would be doubled
    // and the quote would end the string early: `it's` has to become `it\'s`.
    const std::string quoted = replace_all(replace_all(json, "\\", "\\\\"), "'", "\\'");
    must(write_file("nginx.conf", fmt::format(nginx_configuration, nginx_port, quoted)));
    ChildProcess nginx = must(co_await ChildProcess::start(
        {.program = "/usr/sbin/nginx", .arguments = {"-p", ".", "-c", "nginx.conf", "-e", "stderr"}}));
    // nginx takes a moment to listen. If it has ended instead, for example because the port is
    // taken, its own error is thrown rather than waiting forever.
    while (!co_await connect_tcp("127.0.0.1", nginx_port)) {
        if (!nginx.running()) throw std::runtime_error("nginx ended: " + nginx.output(OutputStream::Error));
        co_await sleep_for(10ms);
    }
    co_return nginx;
}

}  // namespace

Task<double> requests_per_second(std::string url, Headers headers) {
    std::vector<std::string> arguments = {"-t2", "-c64", "-d3s", url};
    for (const auto& [name, value] : headers) arguments.insert(arguments.end(), {"-H", name + ": " + value});
    const ProcessOutput wrk = must(co_await run_process({.program = "wrk", .arguments = arguments}));

    const auto around_rate = split_once(wrk.output, "Requests/sec:");
    // `wrk` prints these two lines only when there was something to report. A server that refuses
    // quickly would otherwise get a fine rate.
    if (!around_rate || contains(wrk.output, "Non-2xx") || contains(wrk.output, "Socket errors")) {
        throw std::runtime_error("wrk: " + wrk.output + wrk.error_output);
    }
    // The rate is the first word after the label: from `  51234.56` and the lines below it,
    // `51234.56` is taken.
    co_return must(parse_float(split_whitespace(around_rate->second).at(0)));
}

Task<Row> compare_with_nginx(std::string name, std::string url, Headers headers, std::string json,
                             Target target) {
    ChildProcess nginx = co_await start_nginx(std::move(json));
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int round = 0; round < rounds; ++round) {
        ours.push_back(co_await requests_per_second(url, headers));
        theirs.push_back(
            co_await requests_per_second(fmt::format("http://127.0.0.1:{}/", nginx_port), headers));
    }
    nginx.kill_tree();
    // Waiting until the process is gone frees the port for the next comparison.
    must(co_await nginx.wait());
    co_return Row{std::move(name), median(ours), "nginx, one worker", median(theirs), "req/s", target};
}

}  // namespace orva::bench
