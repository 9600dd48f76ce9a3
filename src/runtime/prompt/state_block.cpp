#include "runtime/prompt/state_block.h"

#include <algorithm>

#include "core/owner_key.h"
#include "runtime/prompt/sections.h"
#include "runtime/prompt/spanish_format.h"
#include "runtime/prompt/status_section.h"
#include "support/text.h"

namespace orva {
namespace {

enum class StateMode { FirstContact, Continuing, Recall, Resumed, Plain, NoIndex };

constexpr std::size_t thread_turns = 6;
constexpr std::size_t continuity_fragments = 6;
constexpr std::size_t saved_memories = 3;

// How much of each text is shown, in characters.
constexpr std::size_t summary_length = 300;
constexpr std::size_t turn_length = 180;
constexpr std::size_t hit_length = 240;
constexpr std::size_t excerpt_length = 200;

constexpr std::string_view first_contact_notice =
    "## ██ PRIMER CONTACTO\nSi es un saludo inicial, saludá con tu voz y mencioná 1-2 hechos REALES de las "
    "secciones siguientes (hora, cuerpo, pendientes, memoria). Si no sabés algo, no lo inventes.";

bool asks_about_the_past(std::string_view message) {
    static constexpr std::string_view keywords[] = {
        "hablamos",     "dijiste",     "dijimos",      "recuerdas",     "recuerda", "mencionamos",
        "mencioné",     "conversamos", "conversación", "sesión pasada", "anterior", "antes",
        "hablamos de",  "qué era",     "quién era",    "cuándo",        "fósil",    "otra sesión",
        "en la sesión", "memoria",     "recordá",      "acordás"};
    const std::string lower_case = to_lower(message);
    return std::ranges::any_of(keywords,
                               [&](std::string_view keyword) { return contains(lower_case, keyword); });
}

StateMode choose_mode(const StateRequest& request, std::uint64_t indexed_fragments) {
    if (indexed_fragments == 0) return StateMode::NoIndex;
    if (request.conversation.first_turn) return StateMode::FirstContact;
    if (request.conversation.summary) return StateMode::Resumed;
    if (asks_about_the_past(request.user_message)) return StateMode::Recall;
    if (!request.conversation.last_turns.empty() || !request.directory.empty()) return StateMode::Continuing;
    return StateMode::Plain;
}

Task<std::string> status_part(ConversationIndex& index, const StateRequest& request, StateMode mode) {
    if (mode == StateMode::NoIndex) co_return minimal_status(request);
    const IndexStatistics statistics = co_await index.statistics();
    if (mode == StateMode::FirstContact) {
        co_return join_sections({first_contact_notice, full_status(request, statistics)});
    }
    co_return mode == StateMode::Plain ? full_status(request, statistics)
                                       : compact_status(request, statistics);
}

std::string turn_line(bool from_user, std::string_view content) {
    return fmt::format("- {}: {}", from_user ? "dijiste" : "orva", content);
}

const std::string& session_name(const ChunkRecord& chunk) {
    return chunk.session_title.empty() ? chunk.session_id : chunk.session_title;
}

std::string_view project_name(std::string_view directory) {
    constexpr std::string_view separators = "/\\";
    if (directory.empty()) return "proyecto actual";
    const std::string_view folder = trim_end(directory, separators);
    return folder.empty() ? directory : folder.substr(folder.find_last_of(separators) + 1);
}

std::string hits_section(std::string_view query, const std::vector<IndexHit>& hits) {
    std::string_view previous_session;
    return list_section(fmt::format("## ██ MEMORIA — sobre {:?}", query), hits, [&](const IndexHit& hit) {
        const ChunkRecord& chunk = hit.chunk;
        const bool same_thread = std::exchange(previous_session, chunk.session_id) == chunk.session_id;
        return fmt::format("- [{} · {} · {}] {}: {}", format_local_datetime(chunk.created_at),
                           same_thread ? "mismo hilo" : fmt::format("sesión {:?}", session_name(chunk)),
                           project_name(chunk.directory), chunk.role == "user" ? "dijiste" : "orva respondió",
                           first_chars(chunk.content, hit_length));
    });
}

std::string continuity_section(const std::vector<ChunkRecord>& chunks) {
    if (chunks.empty()) return "";
    const auto heading =
        fmt::format("## ██ CONTINUIDAD — vengo de la sesión {:?}", session_name(chunks.front()));
    return list_section(heading, chunks, [](const ChunkRecord& chunk) {
        return turn_line(chunk.role == "user", first_chars(chunk.content, excerpt_length));
    });
}

std::string saved_memory_line(const ScoredMemory& memory) {
    static constexpr const char* kind_labels[] = {"experiencia", "hecho", "habilidad", "código"};
    const MemoryEntry& entry = memory.entry;
    return fmt::format(
        "- [{} · {}] {}", kind_labels[static_cast<std::size_t>(entry.kind)],
        format_local_datetime(static_cast<std::int64_t>(timestamp_milliseconds(entry.timestamp))),
        first_chars(entry.content, excerpt_length));
}

Task<std::string> memory_part(ConversationIndex& index, MemoryBackend* memory, const StateRequest& request,
                              StateMode mode) {
    const std::string query(trim(request.user_message));
    std::string hits;
    if (mode != StateMode::NoIndex && !query.empty()) {
        const std::size_t limit = mode == StateMode::Recall ? 5 : mode == StateMode::FirstContact ? 4 : 3;
        hits = hits_section(query, co_await index.search(query, limit, request.recall_scope));
    }
    std::string continuity;
    if (mode == StateMode::FirstContact) {
        continuity = continuity_section(
            co_await index.recent_session_chunks(continuity_fragments, request.recall_scope));
    }
    std::string saved;
    if (memory != nullptr) {
        const auto recalled = co_await memory->recall({.text = query,
                                                       .owner = user_fingerprint(request.owner_key),
                                                       .limit = saved_memories,
                                                       .without_guests = true});
        if (recalled) saved = list_section("## ██ RECUERDOS GUARDADOS", *recalled, saved_memory_line);
    }
    co_return join_sections({hits, continuity, saved});
}

std::string thread_part(const ConversationDigest& conversation) {
    return join_sections({
        conversation.summary ? "Resumen de lo hablado antes: " + *conversation.summary : "",
        list_section(
            "## ██ HILO ACTUAL", conversation.last_turns,
            [](const ConversationDigest::Turn& turn) { return turn_line(turn.from_user, turn.content); }),
    });
}

std::string profile_part(const StateRequest& request) {
    std::string profile =
        "## ██ PERFIL\nUsuario: " + (request.user_name.empty() ? "el dueño" : request.user_name);
    if (!request.directory.empty()) profile += "\nProyecto: " + request.directory;
    return profile;
}

}  // namespace

ConversationDigest digest_conversation(const std::vector<Message>& messages) {
    ConversationDigest digest{.first_turn = true};
    for (auto message = messages.rbegin(); message != messages.rend(); ++message) {
        const bool from_user = message->role == Role::User;
        if (from_user) digest.first_turn = false;
        if ((from_user || message->role == Role::Assistant) && digest.last_turns.size() < thread_turns) {
            digest.last_turns.push_back({from_user, std::string(first_chars(message->content, turn_length))});
        }
        if (message->role == Role::System && !digest.summary && !is_blank(message->content)) {
            digest.summary = first_chars(message->content, summary_length);
        }
    }
    std::ranges::reverse(digest.last_turns);
    return digest;
}

Task<StateBlock> build_state_block(ConversationIndex& index, std::shared_ptr<MemoryBackend> memory,
                                   StateRequest request) {
    const StateMode mode = choose_mode(request, co_await index.count_chunks());
    StateBlock block;
    block.status_part = co_await status_part(index, request, mode);
    // A session's caller can read its system prompt back, and a guest can be anybody.
    if (!is_guest_key(request.owner_key))
        block.memory_part = co_await memory_part(index, memory.get(), request, mode);
    if (mode != StateMode::NoIndex) block.thread_part = thread_part(request.conversation);
    block.profile_part = profile_part(request);
    co_return block;
}

}  // namespace orva
