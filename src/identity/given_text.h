#pragma once

// How the identity services take the names and other texts that a request gives: trimmed, and refused when a
// required one is blank.

#include <optional>
#include <string>

#include "identity/error.h"
#include "support/text.h"

namespace orva {

/// A name or an avatar as it is kept: trimmed, and absent when nothing is left.
inline std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
    if (!text || is_blank(*text)) return std::nullopt;
    return std::string(trim(*text));
}

/// The trimmed text of a field that a request must fill in.
inline IdentityResult<std::string> required_text(std::string_view field, std::string_view text) {
    if (is_blank(text)) return fail(IdentityError::bad_request(fmt::format("{} requerido", field)));
    return std::string(trim(text));
}

}  // namespace orva
