#pragma once

// The skills folder. Every call but the download blocks, and may be made from any thread; writers take turns.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.h"
#include "learning/skill.h"
#include "support/result.h"

namespace orva {

struct SkillError {
    enum class Kind {
        InvalidName,
        InvalidUrl,
        InvalidFormat,
        NotFound,
        AlreadyInstalled,
        DownloadFailed,
        System
    };

    Kind kind;
    std::string message;
};

template <class T = void>
using SkillResult = Result<T, SkillError>;

/// A skill's file, whatever it lacks.
struct SkillDocument {
    std::string name;
    std::string description;
    double confidence = 0;
    std::string source;
    std::uint64_t created = 0;
    std::string content;
};

struct InstalledSkill {
    std::string name;
    Path path;
};

[[nodiscard]] bool is_installed_source(std::string_view source);

/// The first 64 of its ASCII letters, digits, "_" and "-": a name that cannot lead out of the folder.
[[nodiscard]] std::string sanitise_skill_name(std::string_view name);

[[nodiscard]] std::vector<Skill> load_skills();
SkillResult<SkillDocument> read_skill(const std::string& name);
SkillResult<> remove_skill(const std::string& name);

/// Never replaces a skill.
SkillResult<InstalledSkill> install_skill_document(std::string_view url, std::string_view document);
Task<SkillResult<InstalledSkill>> install_skill_from(std::string url);

/// Replaces a learned skill of that name, but not an installed one. Whether it was written.
bool save_learned_skill(const Skill& skill);

}  // namespace orva
