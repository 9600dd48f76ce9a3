/*
 * Builds a tool that sums up stored sessions in a Spanish text report. analyze lists the sessions,
 * gather folds the first of them, up to a limit, into one Insights, and the "focus" argument picks
 * the function that words the result. Those functions only format, so all reading of storage is
 * over before they run. Having no storage gives an ordinary answer, a failed listing gives a
 * failure, and messages that cannot be read merely leave their session out of the phrase counts.
 */
#include "tools/analyze_insights.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>

#include "async/blocking.h"
#include "core/tool_schema.h"
#include "support/text.h"

namespace orva {
namespace {

// Bounds the work of one call, since the messages of each analysed session are loaded.
constexpr std::size_t max_sessions = 50;
// These must be in lower case, because they are sought in lowered text.
constexpr std::string_view error_phrases[] = {"error:",       "panicked",          "failed",
                                              "no such file", "permission denied", "timed out"};

using Counts = std::map<std::string, std::uint64_t>;

// `total` counts every session listed; the other figures cover just the `analysed` ones.
struct Insights {
    std::size_t total = 0;
    std::size_t analysed = 0;
    Counts agents = {};
    Counts statuses = {};
    Counts errors = {};
    std::uint64_t tokens = 0;
    std::uint64_t tool_calls = 0;
};

/// In how many of the messages each phrase occurs.
Counts count_error_phrases(const std::vector<Message>& messages) {
    Counts counts;
    for (const Message& message : messages) {
        const std::string content = to_lower(message.content);
        for (const std::string_view phrase : error_phrases) {
            // A message counts once for a phrase however often it repeats it, but may count for
            // several phrases: "Error: build failed, tests failed" adds one to "error:" and one to
            // "failed".
            if (contains(content, phrase)) ++counts[std::string(phrase)];
        }
    }
    return counts;
}

// The store and the sessions are borrowed across suspensions, so the caller must keep both alive
// until the task is done, as analyze does by awaiting it at once.
Task<Insights> gather(SessionStorage& store, std::span<const StoredSession> sessions) {
    // With 70 sessions, `total` is 70 and `analysed` is 50. The minimum also keeps `first` below
    // within the span.
    Insights insights{.total = sessions.size(), .analysed = std::min(sessions.size(), max_sessions)};
    // Sessions are taken from the front, so the general report's claim to cover the most recent
    // ones rests on list_sessions putting the newest first.
    for (const StoredSession& session : sessions.first(insights.analysed)) {
        ++insights.agents[session.config.agent.id];
        ++insights.statuses[session.status];
        insights.tokens += static_cast<std::uint64_t>(session.total_tokens_used);
        insights.tool_calls += static_cast<std::uint64_t>(session.tool_calls_count);

        auto messages = co_await store.get_messages(session.config.id);
        // The session has already been counted for its agent, status, tokens and tool calls, and
        // stays so.
        if (!messages) continue;
        // The messages move into the callable, so it owns what it scans and needs nothing from
        // this frame.
        const Counts found =
            co_await blocking([all = *std::move(messages)] { return count_error_phrases(all); });
        for (const auto& [phrase, count] : found) insights.errors[phrase] += count;
    }
    co_return insights;
}

std::string agents_report(const Insights& insights) {
    std::string report = fmt::format("Sesiones por agente ({} sesiones totales):\n", insights.total);
    // The map is ordered by key, so agents appear alphabetically and not by count.
    for (const auto& [agent, count] : insights.agents) report += fmt::format("  - {}: {}\n", agent, count);
    return report;
}

std::string tokens_report(const Insights& insights) {
    // At least 1, so that an empty store gives an average of 0 and no division by zero.
    const auto sessions = static_cast<double>(std::max<std::size_t>(insights.analysed, 1));
    // With the default rounding mode a half goes to the even neighbour: 1001 tokens over 2
    // sessions show as 500.
    return fmt::format(
        "Tokens totales consumidos: {}\nTool calls totales: {}\nPromedio por sesión: {:.0f} tokens\n",
        insights.tokens, insights.tool_calls,
        std::nearbyint(static_cast<double>(insights.tokens) / sessions));
}

std::string errors_report(const Insights& insights) {
    std::string report =
        fmt::format("Errores frecuentes detectados en {} sesiones (string-match):\n", insights.analysed);
    if (insights.errors.empty()) report += "  (ninguno detectado)\n";
    for (const auto& [phrase, count] : insights.errors)
        report += fmt::format("  - '{}': {}\n", phrase, count);
    return report;
}

/// {"build": 2, "plan": 1}
std::string map_form(const Counts& counts) {
    std::vector<std::string> entries;
    // Turning the key into JSON text adds the quotes and escapes special characters in it.
    for (const auto& [key, count] : counts)
        entries.push_back(fmt::format("{}: {}", to_text(Json(key)), count));
    return "{" + join(entries, ", ") + "}";
}

std::string general_report(const Insights& insights) {
    std::string report =
        fmt::format("## Análisis del sistema — {} sesiones (analizadas: {})\n"
                    "Sesiones por agente: {}\n"
                    "Estados: {}\n"
                    "Tokens totales: {}\n"
                    "Tool calls totales: {}\n"
                    "Errores frecuentes: {}\n",
                    insights.total, insights.analysed, map_form(insights.agents), map_form(insights.statuses),
                    insights.tokens, insights.tool_calls, map_form(insights.errors));
    if (insights.analysed < insights.total) {
        report += fmt::format("(limitado a las {} más recientes para esta pasada)\n", insights.analysed);
    }
    return report;
}

// The storage and arguments are taken by value, so that they live in the coroutine's frame and
// survive each suspension.
Task<ToolOutput> analyze(ToolStorage storage, Json arguments, ToolContext) {
    const auto store = co_await storage.get();
    if (!store) {
        co_return "No persistent storage available — no sessions to analyze. (El daemon arrancó en modo "
                  "memoria.)";
    }
    const auto sessions = co_await store->list_sessions();
    if (!sessions) co_return fail("Analysis failed: could not list sessions: {}", sessions.error());

    const Insights insights = co_await gather(*store, *sessions);
    // A missing or unknown focus is no error; it ends in the general report.
    const auto focus = string_member(arguments, "focus");
    if (focus == "agents") co_return agents_report(insights);
    if (focus == "tokens") co_return tokens_report(insights);
    if (focus == "errors") co_return errors_report(insights);
    co_return general_report(insights);
}

}  // namespace

std::unique_ptr<Tool> make_analyze_insights_tool(ToolStorage storage) {
    // The storage is bound as the first argument of analyze, which leaves a callable that takes
    // the arguments and the context.
    return make_async_tool(
        {"analyze_insights",
         "Analiza las sesiones persistidas para extraer patrones: sesiones por agente, tokens totales, "
         "errores frecuentes, lecciones. Úsala cuando quieras entender qué pasó en el sistema o qué "
         "aprendiste.",
         ToolSchema()
             .optional("focus", "string",
                       "Área de enfoque (opcional): 'errors', 'tokens', 'agents', 'general'")
             .build()},
        std::bind_front(analyze, std::move(storage)));
}

}  // namespace orva
