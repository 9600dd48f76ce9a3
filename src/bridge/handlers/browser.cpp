#include "bridge/handlers/browser.h"

#include "browser/service.h"
#include "support/log.h"

namespace orva {
namespace {

constexpr std::size_t MAX_MISSION_STEPS = 15;

struct MissionRequest {
    std::vector<BrowserCommand> steps;
};

constexpr auto fields_of(Tag<MissionRequest>) {
    return fields("MissionRequest", required("steps", &MissionRequest::steps));
}

Result<std::vector<BrowserCommand>> read_mission(std::string_view body) {
    auto steps = TRY(read_record<MissionRequest>(body)).steps;
    if (steps.empty()) return fail("la misión debe tener al menos 1 paso");
    if (steps.size() > MAX_MISSION_STEPS) {
        return fail("la misión excede el máximo de {} pasos (recibidos: {})", MAX_MISSION_STEPS,
                    steps.size());
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (const auto message = to_client_message(steps[i]); !message)
            return fail("paso {}: {}", i, message.error());
    }
    return steps;
}

Task<Json> run_mission(BrowserService& browser, std::vector<BrowserCommand> steps) {
    Json records = Json::array();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string_view action = enum_name(steps[i].action);
        log_info("[browser] misión paso {}: {}", i, action);
        const auto result = co_await browser.execute(steps[i]);
        if (!result) {
            records.push_back({{"step", i}, {"action", action}, {"ok", false}, {"error", result.error()}});
            const auto error =
                fmt::format("misión detenida en el paso {} ({}): {}", i, action, result.error());
            co_return Json{{"ok", false}, {"results", std::move(records)}, {"error", error}};
        }
        records.push_back({{"step", i}, {"action", action}, {"ok", true}, {"result", *result}});
    }
    log_info("[browser] misión completada: {} pasos ejecutados", records.size());
    co_return Json{{"ok", true}, {"results", std::move(records)}};
}

}  // namespace

Task<ApiResult<>> browser_command(BridgeState& state, RawBody body) {
    auto command = read_record<BrowserCommand>(*body);
    if (!command) co_return fail(api_error_bad_request("comando browser inválido: " + command.error()));
    auto result = co_await state.browser.execute(*std::move(command));
    if (!result) co_return fail(ApiError{result.error(), "BROWSER_ERROR", 500});
    co_return Json{{"ok", true}, {"result", *std::move(result)}};
}

Task<ApiResult<>> browser_mission(BridgeState& state, RawBody body) {
    auto steps = read_mission(*body);
    if (!steps) co_return fail(api_error_bad_request("misión inválida: " + steps.error()));
    co_return co_await run_mission(state.browser, *std::move(steps));
}

}  // namespace orva
