#include "tools/compact_session.h"

#include <algorithm>
#include <functional>
#include <span>

#include "async/shield.h"
#include "core/tool_schema.h"
#include "runtime/conversation.h"
#include "support/log.h"
#include "support/text.h"
#include "tools/owned_sessions.h"

namespace orva {
namespace {

constexpr std::size_t kept_messages = 10;
constexpr std::size_t max_line_chars = 120;
constexpr std::size_t max_summary_bytes = 2000;

std::string summary_line(const Message& message) {
    const bool is_other = message.role == Role::Tool || message.role == Role::Error;
    return fmt::format("- {}: {}\n", is_other ? "other" : role_name(message.role),
                       first_chars(message.content, max_line_chars));
}

Message summary_of(std::span<const Message> messages, std::size_t kept) {
    std::string lines;
    for (const Message& message : messages) {
        const std::string line = summary_line(message);
        if (lines.size() + line.size() > max_summary_bytes) {
            lines += "- …(más mensajes omitidos del resumen)…\n";
            break;
        }
        lines += line;
    }
    return new_system_message(fmt::format("{}\n{}\n"
                                          "[{} mensajes anteriores compactados; se conservan los últimos {}]",
                                          summary_heading, lines, messages.size(), kept));
}

/// How many of the oldest messages are summarised: all but the last ten, unless that parts a call from its
/// results, which could then never be sent again. The cut then moves to the nearest place that parts none,
/// keeping more on a tie; after the last message there is always one.
std::size_t compacted_count(std::span<const Message> messages) {
    const std::size_t wanted = messages.size() - kept_messages;
    const auto parts_none = [&](std::size_t cut) {
        return cut == messages.size() || messages[cut].role != Role::Tool;
    };
    for (std::size_t distance = 0;; ++distance) {
        if (distance < wanted && parts_none(wanted - distance)) return wanted - distance;
        if (wanted + distance <= messages.size() && parts_none(wanted + distance)) return wanted + distance;
    }
}

bool begins_with(std::span<const Message> history, std::span<const Message> start) {
    return history.size() >= start.size() &&
           std::ranges::equal(history.first(start.size()), start, {}, &Message::content, &Message::content);
}

Task<CoreResult<>> compact(SessionRegistry& sessions, std::shared_ptr<SessionStorage> store, std::string id,
                           std::vector<Message> messages, std::size_t compacted) {
    const auto old = std::span(messages).first(compacted);
    // A turn may have ended since the store was read, and must not be missing from it even for a moment.
    const SessionState* live = sessions.find(id);
    const auto& newest = live && begins_with(live->messages, old) ? live->messages : messages;
    std::vector<Message> history{summary_of(old, messages.size() - compacted)};
    history.insert(history.end(), newest.begin() + std::ssize(old), newest.end());
    Timestamp updated_at = CO_TRY(co_await store->replace_messages(id, history));

    // Others may have changed the session meanwhile: compacted it too, or saved it with its long history.
    SessionState* session = sessions.find(id);
    if (!session) co_return CoreResult<>();
    if (begins_with(session->messages, old)) sessions.compact_history(id, old.size(), history.front());
    if (session->messages != history)
        updated_at = CO_TRY(co_await store->replace_messages(id, session->messages));
    // As after a save of the session's own, so that its views show the time that a start would read.
    if (auto* still_live = sessions.find(id)) still_live->times.updated_at = updated_at;
    co_return CoreResult<>();
}

Task<ToolOutput> compact_session(SessionRegistry& sessions, ToolStorage storage, Json arguments,
                                 ToolContext context) {
    const std::string reason = string_member(arguments, "reason").value_or("context too large");
    const auto id = string_member(arguments, "session_id");
    log_error("[system] compact_session: {} (session={})", reason,
              id ? fmt::format("Some({})", to_text(Json(*id))) : "None");
    if (!id)
        co_return fmt::format("No session_id provided; compaction request registered. Reason: {}", reason);

    const auto store = co_await storage.get();
    if (!store) {
        co_return fmt::format(
            "No persistent storage available; compaction request registered for session {}. Reason: {}", *id,
            reason);
    }
    // Another owner's session is answered as one that does not exist, which reads as empty.
    auto messages = co_await may_change_session(sessions, store, context, *id)
                        ? co_await store->get_messages(*id)
                        : CoreResult<std::vector<Message>>();
    if (!messages) co_return fail("Compact failed: could not read session messages: {}", messages.error());
    const std::size_t count = messages->size();
    if (count <= kept_messages) {
        co_return fmt::format("Session has {} messages — below the compaction threshold ({}). Nothing to do.",
                              count, kept_messages);
    }

    const std::size_t compacted = compacted_count(*messages);
    const auto stored = co_await shielded(compact(sessions, store, *id, *std::move(messages), compacted));
    if (!stored) co_return fail("Compact failed while persisting: {}", stored.error());
    co_return fmt::format(
        "Compacted session {}. Compacted {} message(s) into a heuristic summary. Kept last {} message(s).\n"
        "Reason: {}",
        *id, compacted, count - compacted, reason);
}

}  // namespace

std::unique_ptr<Tool> make_compact_session_tool(SessionRegistry& sessions, ToolStorage storage) {
    return make_async_tool(
        {"compact_session",
         "Comprime el historial de la conversación cuando el contexto está pesado o el tema cambió. Úsala "
         "cuando haya más de 20 mensajes o la conversación divague. Pasa tu session_id actual.",
         ToolSchema()
             .required("reason", "string", "Por qué comprimir (ej: conversación muy larga, cambio de tema)")
             .optional("session_id", "string",
                       "ID de la sesión a compactar (se inyecta en el contexto del sistema)")
             .build()},
        std::bind_front(compact_session, std::ref(sessions), std::move(storage)));
}

}  // namespace orva
