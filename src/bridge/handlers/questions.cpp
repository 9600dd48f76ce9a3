#include "bridge/handlers/questions.h"

#include "bridge/front_end_events.h"

namespace orva {
namespace {

enum class Outcome { Answered, Rejected };

Json announce(EventBus& bus, const std::string& id, const std::string& answer, Outcome outcome) {
    const bool rejected = outcome == Outcome::Rejected;
    bus.publish_event(front_end_event("global", "question.answered",
                                      {{"question_id", id}, {"answer", answer}, {"rejected", rejected}}));
    return {{"question_id", id}, {"status", rejected ? "rejected" : "answered"}};
}

}  // namespace

Json get_questions(Query<WorkspaceQuery>) {
    return Json::array();
}

Json question_reply(BridgeState& state, PathParam id, TextBody answer) {
    return announce(state.event_bus(), *id, *answer, Outcome::Answered);
}

Json question_reject(BridgeState& state, PathParam id, TextBody answer) {
    return announce(state.event_bus(), *id, *answer, Outcome::Rejected);
}

}  // namespace orva
