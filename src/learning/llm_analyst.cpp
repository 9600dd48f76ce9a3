/*
 * Asks a chat model what the end of a conversation teaches, and turns its answer into skills and
 * memories. `analysis_request` only builds the prompt; `analyse_with_model` sends it, cuts the
 * JSON out of the reply, reads it into the response records by their `fields_of` tables and hands
 * them to `result_of`. A failed call or an unreadable answer is logged and gives an empty result,
 * so the caller has no error to handle. Nothing is written to disk here.
 */
#include "core/free_model.h"
#include "learning/analysers.h"
#include "learning/skill_store.h"
#include "support/log.h"
#include "support/record.h"
#include "support/text.h"
#include "support/time.h"

namespace orva {
namespace {

// Counted before messages of other roles are dropped, so a tail full of tool results leaves fewer
// than twenty in the prompt.
constexpr std::size_t transcript_messages = 20;
constexpr std::size_t transcript_characters = 500;

// The transcript is appended straight after the last line. The JSON keys asked for here are the
// ones that the `fields_of` tables below name, so the two have to change together.
constexpr std::string_view instruction =
    R"(Eres un analista de patrones en conversaciones de ingeniería de software.
Analiza la siguiente conversación y extrae:
1. **Decisiones técnicas** — qué se decidió y por qué
2. **Patrones de trabajo** — cómo se resolvió el problema
3. **Lecciones aprendidas** — qué se descubrió

Devuelve SOLO un JSON con esta estructura exacta, sin markdown:
{
  "patterns": [
    {
      "type": "bug_fix|code_generation|architecture|refactor|investigation",
      "summary": "descripción corta",
      "tools_used": ["tool1", "tool2"]
    }
  ],
  "decisions": [
    {
      "what": "qué se decidió",
      "why": "por qué",
      "files_affected": ["file1.rs"]
    }
  ],
  "insights": [
    "lección aprendida 1",
    "lección aprendida 2"
  ]
}

Conversación:
)";

struct PatternItem {
    std::string type;
    std::string summary;
    std::vector<std::string> tools_used;
};

struct DecisionItem {
    std::string what;
    std::string why;
    std::vector<std::string> files_affected;
};

struct AnalysisResponse {
    std::vector<PatternItem> patterns;
    std::vector<DecisionItem> decisions;
    std::vector<std::string> insights;
};

constexpr auto fields_of(Tag<PatternItem>) {
    return fields("PatternItem", required("type", &PatternItem::type),
                  required("summary", &PatternItem::summary),
                  defaulted("tools_used", &PatternItem::tools_used));
}

constexpr auto fields_of(Tag<DecisionItem>) {
    return fields("DecisionItem", required("what", &DecisionItem::what), required("why", &DecisionItem::why),
                  defaulted("files_affected", &DecisionItem::files_affected));
}

constexpr auto fields_of(Tag<AnalysisResponse>) {
    using R = AnalysisResponse;
    return fields("AnalysisResponse", defaulted("patterns", &R::patterns),
                  defaulted("decisions", &R::decisions), defaulted("insights", &R::insights));
}

/// Models wrap their JSON in prose and fences.
std::string_view json_within(std::string_view reply) {
    // From the first brace to the last, so nested objects stay whole: in `Ok {"a":1}.` the braces
    // stand at 3 and 9, and the seven characters from 3 are kept. A missing "{" gives npos, the
    // largest value, so the comparison fails and the trimmed reply goes to the reader, whose error
    // is then logged.
    const std::size_t first = reply.find('{');
    const std::size_t last = reply.rfind('}');
    return last != std::string_view::npos && first < last ? reply.substr(first, last - first + 1)
                                                          : trim(reply);
}

AnalysisResult result_of(const AnalysisResponse& response, const std::string& session_id) {
    const std::uint64_t now = unix_seconds();
    AnalysisResult result{.memories = response.insights};
    for (const PatternItem& pattern : response.patterns) {
        // The model may answer with any text as a type, while the name becomes a file's name: "bug
        // fix!" gives "llm_bugfix", and "***" keeps nothing and gives "llm_unknown". The pattern
        // keeps the type as the model wrote it.
        const std::string type = sanitise_skill_name(pattern.type);
        result.skills.push_back({.name = "llm_" + (type.empty() ? "unknown" : type),
                                 .description = pattern.summary,
                                 .pattern = pattern.type,
                                 .tools = pattern.tools_used,
                                 .source = session_id,
                                 .created = now,
                                 .confidence = 0.7F});
    }
    for (const DecisionItem& decision : response.decisions) {
        result.memories.push_back(fmt::format("**Decisión:** {} — *{}*", decision.what, decision.why));
    }
    return result;
}

}  // namespace

ChatRequest analysis_request(std::span<const Message> messages) {
    std::vector<std::string> transcript;
    // `last` must not be asked for more than there is, hence the minimum: of 25 messages it takes
    // those at 5 to 24, of 3 all three.
    for (const Message& message : messages.last(std::min(messages.size(), transcript_messages))) {
        if (message.role != Role::User && message.role != Role::Assistant) continue;
        transcript.push_back(fmt::format("[{}]: {}", role_name(message.role),
                                         first_chars(message.content, transcript_characters)));
    }
    return {.model = free_model,
            .messages = {new_user_message(fmt::format("{}{}\n\nJSON:", instruction, join(transcript, "\n")))},
            .temperature = 0.1F,
            .max_tokens = 1024};
}

// The parameters are taken by value because the coroutine outlives the call that starts it: its
// frame keeps the provider and the session's id alive while the reply is awaited.
Task<AnalysisResult> analyse_with_model(std::shared_ptr<const ChatProvider> provider, ChatRequest request,
                                        std::string session_id) {
    const auto reply = co_await provider->chat(std::move(request));
    if (!reply) {
        log_error("[llm_analyst] LLM call failed: {}", reply.error());
        co_return AnalysisResult();
    }
    const auto response = read_record<AnalysisResponse>(json_within(reply->message.content));
    if (!response) log_error("[llm_analyst] Failed to parse LLM response: {}", response.error());
    co_return result_of(response.value_or(AnalysisResponse()), session_id);
}

}  // namespace orva
