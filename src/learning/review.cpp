/*
 * Learns from a finished turn in two steps: the model analyst is awaited first, where a provider
 * is registered for it, and then all file work runs in one `blocking` call. That call puts the
 * keyword-based skill before the model's skills, saves the skills and then appends the memories to
 * the project's file. Memories come from the model alone, so without it a turn yields one skill
 * and no notes.
 */
#include "learning/review.h"

#include <algorithm>

#include "async/blocking.h"
#include "core/project_memory.h"
#include "learning/analysers.h"
#include "learning/skill_store.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "support/log.h"
#include "support/time.h"

namespace orva {
namespace {

void save_memories(const std::vector<std::string>& memories) {
    const auto folder = current_folder();
    if (!folder) return;
    const auto found = find_project_memory_file(*folder);
    // Nor is a new one made in another user's folder, where that user could take it over, nor left where
    // another user could read it: it is made private.
    if (!found && !belongs_to_this_user(*folder)) return;
    const Path file = found.value_or(*folder / project_memory_name);

    std::string block = fmt::format("\n## Bitácora ({})\n", unix_seconds());
    for (const std::string& memory : memories) block += fmt::format("- {}\n", memory);
    const auto saved = append_to_project_memory(file, block, "# Memoria del Proyecto\n\n");
    if (!saved) {
        return log_error("[learning] No se pudieron guardar {} memorias en {}: {}", memories.size(), file,
                         saved.error());
    }
    log_error("[learning] Saved {} memories to {}", memories.size(), file);
}

void save(const AnalysisResult& learned) {
    const std::size_t skills = learned.skills.size();
    log_error("[learning] Extracted {} skills from turn", skills);
    // The counting does the saving: `count_if` calls `save_learned_skill` exactly once for each
    // skill and counts those written.
    log_error("[learning] Saved {} skills to ~/.orva/skills/",
              std::ranges::count_if(learned.skills, save_learned_skill));
    log_error("[learning] Review: {} patterns, {} skills, {} memories", skills, skills,
              learned.memories.size());
    if (!learned.memories.empty()) save_memories(learned.memories);
}

}  // namespace

Task<> run_background_review(std::vector<Message> messages, std::string session_id,
                             const ProviderRegistry& providers) {
    if (messages.empty()) co_return;
    AnalysisResult learned;
    // `providers` is a reference and has to live until this lookup is done; nothing after it uses
    // the registry.
    if (auto analyst = providers.lookup_provider("orva")) {
        learned = co_await analyse_with_model(std::move(analyst), analysis_request(messages), session_id);
    }
    // The request holds its own copy of the text, so the messages are still whole here and can be
    // moved. The lambda is mutable because it inserts into its copy of `learned`.
    co_await blocking([messages = std::move(messages), session_id, learned]() mutable {
        learned.skills.insert(learned.skills.begin(), extract_skill(messages, session_id));
        save(learned);
    });
}

}  // namespace orva
