/*
 * Compares decoding a WAV file with sox converting the same file to 16 kHz mono. The input is made
 * once, outside both timings, and each side reads and writes files, so that cost counts for both.
 */
#include "async/child_process.h"
#include "bench/benchmark.h"
#include "bench/statistics.h"
#include "platform/files.h"
#include "tests/support/async_test.h"
#include "voice/wav.h"

namespace orva::bench {
namespace {

using test::must;

// With `exec`, sox takes the place of the shell, so the status checked is its own.
Task<> sox(std::string arguments) {
    if (!must(co_await run_in_system_shell("exec sox " + arguments)).status.success())
        throw std::runtime_error("sox failed");
}

Task<Rows> measure_normalising() {
    co_await sox("-n -r 48000 -c 2 -b 16 minute.wav synth 60 sine 440");
    const double theirs =
        co_await median_milliseconds(9, [] { return sox("minute.wav -r 16000 -c 1 -b 16 theirs.wav"); });
    const double ours = co_await median_milliseconds(
        9, [] { must(write_file("ours.wav", must(decode_wav(must(read_file("minute.wav")))))); });
    co_return Rows{{"normalising 60 s of 48 kHz stereo", ours, "sox", theirs, "ms", at_most(1)}};
}

const Benchmark voice("voice", measure_normalising);

}  // namespace
}  // namespace orva::bench
