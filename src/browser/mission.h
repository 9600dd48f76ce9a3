#pragma once

// A mission: browser commands that run one after another on the daemon's one browser, up to the first that
// fails. Called on the event loop.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "browser/service.h"

namespace orva {

/// The most steps that one mission may have.
inline constexpr std::size_t MAX_MISSION_STEPS = 15;

/// Checks a whole mission before any of it runs. The failure tells the first rule broken: no steps, then
/// too many, then the first step, counted from 0, that lacks a member its action needs.
Result<> check_mission(const std::vector<BrowserCommand>& steps);

/// What one step of a mission did.
struct MissionStep {
    std::size_t position = 0;  ///< From 0.
    BrowserAction action = BrowserAction::Dom;
    Result<std::string> outcome;  ///< The executor's value, or its error text.
};

struct MissionReport {
    std::vector<MissionStep> steps;      ///< Up to and including the first that failed.
    std::optional<std::string> failure;  ///< Where and why the mission stopped; nothing when no step failed.
};

/// Runs the steps of a checked mission in order, and none after the first that fails.
Task<MissionReport> run_mission(BrowserService& browser, std::vector<BrowserCommand> steps);

}  // namespace orva
