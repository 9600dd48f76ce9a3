#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace orva {

/// Unless the owner shares the providers, guests and unbound devices may use only the free one.
/// `owner_key` is the caller's.
Result<> check_provider_shared(const std::optional<std::string>& owner_key, std::string_view provider,
                               bool providers_shared);

}  // namespace orva
