#pragma once

// Texts as vectors, by counting their hashed words. The vectors are stored, so the tokeniser, the hash and
// the number of dimensions are a file format. Everything here is pure and may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace orva {

/// All zeros, or of length 1.
using Embedding = std::vector<float>;

inline constexpr std::size_t embedding_dimensions = 512;

/// The runs of letters and digits, of any script, in order.
[[nodiscard]] std::vector<std::string_view> tokenize_alnum(std::string_view text [[clang::lifetimebound]]);

/// SipHash-1-3 with a zero key, over the text followed by the byte 0xFF.
[[nodiscard]] std::uint64_t token_hash(std::string_view text);

/// Letter case and separators make no difference. `dimensions` must not be 0.
[[nodiscard]] Embedding hash_embed(std::string_view text, std::size_t dimensions);

/// The embedding of everything that is stored or searched for.
[[nodiscard]] Embedding embed_text_512(std::string_view text);

/// The cosine of the angle, as if the shorter vector went on with zeros; 0 when either is all zeros.
[[nodiscard]] float padded_cosine(std::span<const float> left, std::span<const float> right);

/// `padded_cosine`, but 0 for vectors of different sizes.
[[nodiscard]] float cosine_similarity(std::span<const float> left, std::span<const float> right);

}  // namespace orva
