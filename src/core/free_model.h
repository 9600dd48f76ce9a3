#pragma once

namespace orva {

/// The provider that needs no key of the owner's. Sessions use it, with this model, unless told otherwise.
inline constexpr const char* free_provider = "opencode";
inline constexpr const char* free_model = "deepseek-v4-flash-free";

}  // namespace orva
