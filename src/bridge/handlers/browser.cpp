#include "bridge/handlers/browser.h"

#include "browser/mission.h"

namespace orva {
namespace {

struct MissionRequest {
    std::vector<BrowserCommand> steps;
};

constexpr auto fields_of(Tag<MissionRequest>) {
    return fields("MissionRequest", required("steps", &MissionRequest::steps));
}

Result<std::vector<BrowserCommand>> read_mission(std::string_view body) {
    auto steps = TRY(read_record<MissionRequest>(body)).steps;
    TRY(check_mission(steps));
    return steps;
}

Json step_record(const MissionStep& step) {
    Json record{
        {"step", step.position}, {"action", enum_name(step.action)}, {"ok", step.outcome.has_value()}};
    if (step.outcome) {
        record["result"] = *step.outcome;
    } else {
        record["error"] = step.outcome.error();
    }
    return record;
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
    const MissionReport report = co_await run_mission(state.browser, *std::move(steps));
    Json records = Json::array();
    for (const MissionStep& step : report.steps) records.push_back(step_record(step));
    Json reply{{"ok", !report.failure}, {"results", std::move(records)}};
    if (report.failure) reply["error"] = *report.failure;
    co_return reply;
}

}  // namespace orva
