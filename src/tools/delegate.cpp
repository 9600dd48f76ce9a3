#include "tools/delegate.h"

#include <algorithm>
#include <functional>

#include "core/provider_sharing.h"
#include "core/tool_schema.h"
#include "runtime/subagent.h"
#include "runtime/tool_policy.h"
#include "support/text.h"

namespace orva {
namespace {

constexpr const char* SUBAGENT_TOOLS[] = {"read",       "grep",          "glob",         "bash",
                                          "write",      "edit",          "apply_patch",  "todowrite",
                                          "web_search", "fetch_url",     "code_search",  "code_rag",
                                          "verify",     "search_symbol", "trace_imports"};

constexpr std::uint64_t default_steps = 8;
constexpr std::uint64_t max_steps = 20;
constexpr std::size_t max_progress_chars = 120;
constexpr std::size_t max_report_chars = 8000;

std::string truncate_with_note(std::string_view text, std::size_t limit) {
    const std::size_t count = count_chars(text);
    if (count <= limit) return std::string(text);
    return fmt::format("{}... (truncado, {} chars)", first_chars(text, limit), count);
}

/// A sub-agent gets no tool that its caller may not use. It cannot ask, so it gets one that needs consent
/// only if the delegation itself needed it.
std::vector<std::string> tools_for_subagent_of(const ToolContext& caller) {
    const bool consented = permission_for(caller, "delegate") == ToolPermission::Ask;
    std::vector<std::string> tools;
    for (const char* name : SUBAGENT_TOOLS) {
        const ToolPermission permission = permission_for(caller, name);
        if (permission == ToolPermission::Auto || (permission == ToolPermission::Ask && consented)) {
            tools.emplace_back(name);
        }
    }
    return tools;
}

struct Briefing {
    std::string task;
    std::string context;

    std::string system_prompt() const {
        return fmt::format(
            "Eres un sub-agente de ORVA. Tu misión: {}.{} Trabaja de forma autónoma: investiga, ejecuta, y al "
            "terminar devuelve un reporte final conciso con tus hallazgos y conclusiones. NO pidas "
            "confirmación.",
            task, context.empty() ? "" : fmt::format(" Contexto: {}.", context));
    }

    std::string user_message() const {
        return context.empty() ? task : fmt::format("{}\n\nContexto adicional:\n{}", task, context);
    }
};

/// What the call names. Where it names no provider, the calling session's, so that the work stays where the
/// owner sent it, with the session's model unless the call names one; a provider named alone gets the
/// default model.
ProviderConfig chosen_model(const AgentRuntime& runtime, const Json& arguments, const ToolContext& caller) {
    const auto model = string_member(arguments, "model");
    const auto provider = string_member(arguments, "provider");
    const SessionState* calling = runtime.sessions.find(caller.session_id);
    ProviderConfig chosen;
    if (calling) chosen.provider = calling->config.provider_config.provider;
    if (calling && !provider) chosen.model = calling->config.provider_config.model;
    return {.provider = provider.value_or(chosen.provider), .model = model.value_or(chosen.model)};
}

SessionConfig subagent_config(const AgentRuntime& runtime, const Briefing& briefing, const Json& arguments,
                              const ToolContext& caller) {
    const ProviderConfig chosen = chosen_model(runtime, arguments, caller);
    SessionConfig config = new_session_config("delegate", chosen.model);
    config.provider_config.provider = chosen.provider;
    config.system_prompt = briefing.system_prompt();
    config.tool_settings.allowed_tools = tools_for_subagent_of(caller);
    config.max_tool_calls =
        std::clamp<std::uint64_t>(u64_member(arguments, "max_steps").value_or(default_steps), 1, max_steps);
    config.disable_auto_summarize = true;
    // It works for the caller's owner, and its tools reach no further.
    if (caller.owner_key) config.metadata["owner"] = *caller.owner_key;
    return config;
}

Task<Result<std::string>> run_subagent(AgentRuntime& runtime, const Briefing& briefing, SessionConfig config,
                                       const ToolContext& caller) {
    CO_TRY(
        check_provider_shared(caller.owner_key, config.provider_config.provider, runtime.providers_shared));
    runtime.agent_events.send(agent_event::Thinking{
        fmt::format("Sub-agente trabajando en: {}", truncate_with_note(briefing.task, max_progress_chars))});
    co_return co_await run_subagent_turn(runtime, std::move(config), briefing.user_message());
}

Task<ToolOutput> delegate(AgentRuntime& runtime, Json arguments, ToolContext caller) {
    const Briefing briefing{.task = CO_TRY(required_string_arg(arguments, "task")),
                            .context = string_member(arguments, "context").value_or("")};
    const auto report = co_await run_subagent(runtime, briefing,
                                              subagent_config(runtime, briefing, arguments, caller), caller);
    if (!report) co_return fail("ERROR DEL SUB-AGENTE: {}", report.error());
    co_return fmt::format("REPORTE DEL SUB-AGENTE:\n{}", truncate_with_note(*report, max_report_chars));
}

}  // namespace

std::unique_ptr<Tool> make_delegate_tool(AgentRuntime& runtime) {
    return make_async_tool(
        {"delegate",
         "Delega una subtarea a un sub-agente con contexto propio. Devuelve el reporte final del sub-agente. "
         "Úsalo para tareas complejas que merecen un contexto limpio (investigar, auditar, resumir) o para "
         "paralelizar tareas independientes. El sub-agente trabaja de forma autónoma (no pedirá "
         "confirmación). No llames delegate dentro de delegate. Mantén la tarea acotada: el sub-agente debe "
         "completar en menos de 60 segundos. Sin provider ni modelo, trabaja con los de la sesión que delega.",
         ToolSchema()
             .required("task", "string", "La subtarea a delegar (briefing)")
             .optional("context", "string", "Contexto adicional opcional")
             .optional("max_steps", "integer", "Máx tool calls del sub-agente (default 8, máx 20)")
             .optional(
                 "model", "string",
                 "Modelo del sub-agente (opcional). Si se omiten el modelo y el provider usa los de la sesión "
                 "que delega; si solo se da el provider, el modelo por defecto del runtime")
             .optional(
                 "provider", "string",
                 "Provider del sub-agente (opcional). Si se omite usa el provider de la sesión que delega")
             .build()},
        std::bind_front(delegate, std::ref(runtime)));
}

}  // namespace orva
