#include "browser/mission.h"

#include "support/log.h"

namespace orva {

Result<> check_mission(const std::vector<BrowserCommand>& steps) {
    if (steps.empty()) return fail("la misión debe tener al menos 1 paso");
    if (steps.size() > MAX_MISSION_STEPS) {
        return fail("la misión excede el máximo de {} pasos (recibidos: {})", MAX_MISSION_STEPS,
                    steps.size());
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (const auto message = to_client_message(steps[i]); !message)
            return fail("paso {}: {}", i, message.error());
    }
    return {};
}

Task<MissionReport> run_mission(BrowserService& browser, std::vector<BrowserCommand> steps) {
    MissionReport report;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string_view action = enum_name(steps[i].action);
        log_info("[browser] misión paso {}: {}", i, action);
        auto outcome = co_await browser.execute(steps[i]);
        const bool failed = !outcome;
        if (failed) {
            report.failure =
                fmt::format("misión detenida en el paso {} ({}): {}", i, action, outcome.error());
        }
        report.steps.push_back({.position = i, .action = steps[i].action, .outcome = std::move(outcome)});
        if (failed) co_return report;
    }
    log_info("[browser] misión completada: {} pasos ejecutados", report.steps.size());
    co_return report;
}

}  // namespace orva
