// Usage: orva_bench [NAME...]    Runs the named benchmarks, or all, and prints their rows as a table.

#include <csignal>
#include <cstdio>
#include <map>

#include <fmt/format.h>

#include "async/event_loop.h"
#include "bench/benchmark.h"
#include "support/log.h"
#include "tests/support/isolation.h"

namespace orva::bench {
namespace {

// Benchmarks register from constructors that run before `main`, in an order that C++ leaves open
// between source files. A static inside the function exists from its first use, whoever comes
// first. The map also sorts the names, which sets the order when all are run.
std::map<std::string, Benchmark::Measure>& benchmarks() {
    static std::map<std::string, Benchmark::Measure> all;
    return all;
}

std::string quantity(double value, std::string_view unit) {
    // Small numbers get more decimals: 0.1234 keeps four, 12.5 becomes `12.50` and 250.4 becomes
    // `250`.
    return fmt::format("{:.{}f} {}", value, value >= 100 ? 0 : value >= 1 ? 2 : 4, unit);
}

std::string verdict(const Target& target, double ratio) {
    const bool is_floor = target.bound == Target::Bound::AtLeast;
    const bool met = is_floor ? ratio >= target.ratio : ratio <= target.ratio;
    // With `at_most(3)`, a ratio of 2.4 gives `<= 3, met`.
    return fmt::format("{} {:g}, {}", is_floor ? ">=" : "<=", target.ratio, met ? "met" : "MISSED");
}

void print_line(std::string_view name, std::string_view figure, std::string_view reference,
                std::string_view reference_name, std::string_view ratio, std::string_view target) {
    fmt::print("{:<48} {:>16} {:>16}  {:<28} {:>6}  {}\n", name, figure, reference, reference_name, ratio,
               target);
    // Shows a row at once even when the output goes to a pipe, where it would otherwise stay in
    // the buffer.
    std::fflush(stdout);
}

void print_row(const Row& row) {
    const double ratio = row.figure / row.reference;
    print_line(row.name, quantity(row.figure, row.unit), quantity(row.reference, row.unit),
               row.reference_name, fmt::format("{:.2f}", ratio),
               row.target ? verdict(*row.target, ratio) : "");
}

/// What the measured code logs is shown only when the benchmark fails.
bool run_benchmark(const std::string& name) {
    // Declared outside the `try` so that the handler can still read the lines.
    const LogCapture log;
    try {
        const test::TemporaryProfile profile;
        EventLoop loop;
        // Rows are printed after the whole benchmark has returned, so one that throws halfway
        // prints none.
        for (const Row& row : loop.run(benchmarks().at(name)())) print_row(row);
        return true;
    } catch (const std::exception& error) {
        for (const std::string& line : log.lines()) fmt::print(stderr, "{}\n", line);
        fmt::print(stderr, "{} failed: {}\n", name, error.what());
        return false;
    }
}

int run(std::vector<std::string> chosen) {
    std::vector<std::string> all;
    for (const auto& [name, measure] : benchmarks()) all.push_back(name);
    // Names are checked before anything runs, so a typing error does not surface after minutes of
    // measuring.
    for (const std::string& name : chosen) {
        if (benchmarks().contains(name)) continue;
        fmt::print(stderr, "There is no benchmark '{}'. Choose from: {}\n", name, fmt::join(all, " "));
        return 2;
    }

    print_line("", "figure", "reference", "", "ratio", "target");
    bool all_ran = true;
    // `&=` does not short-circuit, so the rest still run after a failure. A missed target is no
    // failure: it shows in the table, and the exit code stays 0.
    for (const std::string& name : chosen.empty() ? all : chosen) all_ran &= run_benchmark(name);
    return all_ran ? 0 : 1;
}

}  // namespace

Benchmark::Benchmark(std::string name, Measure measure) {
    if (!benchmarks().emplace(name, measure).second)
        throw std::logic_error("two benchmarks are called " + name);
}

}  // namespace orva::bench

int main(int argc, char** argv) {
    orva::test::enter_private_network();
    // Writing to a connection that the other side has closed then returns an error instead of
    // ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    return orva::bench::run({argv + 1, argv + argc});
}
