#include "bridge/handlers/questions.h"

namespace orva {
namespace {

enum class Outcome { Answered, Rejected };

Json announce(EventBus& bus, const std::string& id, const std::string& answer, Outcome outcome) {
    const bool rejected = outcome == Outcome::Rejected;
    const Json properties{{"question_id", id}, {"answer", answer}, {"rejected", rejected}};
    const Json payload{{"type", "question.answered"}, {"properties", properties}};
    bus.publish_event(domain_event::Raw{to_text(Json{{"directory", "global"}, {"payload", payload}})});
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
