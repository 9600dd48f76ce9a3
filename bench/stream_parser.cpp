#include "providers/stream_parser.h"

#include <stdexcept>

#include "bench/benchmark.h"
#include "bench/statistics.h"
#include "tests/support/model_reply.h"

namespace orva::bench {
namespace {

constexpr std::size_t megabyte = 1'000'000;
constexpr std::size_t fragment_bytes = 20;

/// A reply of one tool call whose argument, a text of `size` bytes, comes in events of `piece` bytes each.
std::string reply_with_argument(std::size_t size, std::size_t piece) {
    const std::string arguments = to_text(Json(std::string(size, 'x')));
    std::string body;
    for (std::size_t at = 0; at < arguments.size(); at += piece) {
        const Json fragment = {{"index", 0}, {"function", {{"arguments", arguments.substr(at, piece)}}}};
        body += test::stream_event(test::delta_event({{"tool_calls", Json::array({fragment})}}));
    }
    return body + "data: [DONE]\n\n";
}

Task<double> milliseconds_per_megabyte(std::size_t size, std::size_t piece) {
    const std::string body = reply_with_argument(size, piece);
    const double milliseconds = co_await median_milliseconds(3, [&] {
        StreamParser parser;
        std::vector<ChatStreamEvent> events;
        for (std::size_t at = 0; !parser.is_done(); at += fragment_bytes) {
            events = parser.feed(std::string_view(body).substr(at, fragment_bytes));
        }
        if (std::get<ToolCall>(events.at(0)).arguments.get_ref<const std::string&>().size() != size) {
            throw std::runtime_error("the argument did not arrive whole");
        }
    });
    co_return milliseconds* megabyte / static_cast<double>(size);
}

/// In linear time a megabyte costs the same however many there are; in quadratic time, ten times as much.
Task<Row> compare_sizes(std::string name, std::size_t piece) {
    const double small = co_await milliseconds_per_megabyte(megabyte, piece);
    const double large = co_await milliseconds_per_megabyte(10 * megabyte, piece);
    co_return Row{std::move(name), large, "the same with 1 MB", small, "ms/MB", at_most(2)};
}

Task<Rows> measure_stream_parser() {
    co_return Rows{co_await compare_sizes("10 MB tool argument in 20-byte fragments", fragment_bytes),
                   co_await compare_sizes("10 MB tool argument in one event", 11 * megabyte)};
}

const Benchmark stream_parser("stream-parser", measure_stream_parser);

}  // namespace
}  // namespace orva::bench
