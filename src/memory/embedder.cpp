#include "memory/embedder.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "support/crypto.h"
#include "support/text.h"

namespace orva {
namespace {

float add_squares(float sum, std::span<const float> components) {
    for (const float component : components) sum += component * component;
    return sum;
}

}  // namespace

std::vector<std::string_view> tokenize_alnum(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    for (std::size_t position = 0; position < text.size();) {
        const DecodedChar character = decode_char(text.substr(position));
        if (!is_alphanumeric(character.code_point)) {
            if (position > start) tokens.push_back(text.substr(start, position - start));
            start = position + character.size;
        }
        position += character.size;
    }
    if (start < text.size()) tokens.push_back(text.substr(start));
    return tokens;
}

std::uint64_t token_hash(std::string_view text) {
    return siphash13(std::string(text) + '\xFF');
}

Embedding hash_embed(std::string_view text, std::size_t dimensions) {
    Embedding embedding(dimensions);
    const std::string lower_case = to_lower(text);
    for (const auto token : tokenize_alnum(lower_case)) embedding[token_hash(token) % dimensions] += 1;

    if (const float length = std::sqrt(add_squares(0, embedding)); length > 0) {
        for (float& component : embedding) component /= length;
    }
    return embedding;
}

Embedding embed_text_512(std::string_view text) {
    return hash_embed(text, embedding_dimensions);
}

float padded_cosine(std::span<const float> left, std::span<const float> right) {
    const std::size_t shared = std::min(left.size(), right.size());
    float dot = 0;
    float left_squares = 0;
    float right_squares = 0;
    for (std::size_t i = 0; i < shared; ++i) {
        dot += left[i] * right[i];
        left_squares += left[i] * left[i];
        right_squares += right[i] * right[i];
    }
    left_squares = add_squares(left_squares, left.subspan(shared));
    right_squares = add_squares(right_squares, right.subspan(shared));

    // Stored vectors can be anything. A result that is no number would break every sort by it.
    const float cosine = dot / (std::sqrt(left_squares) * std::sqrt(right_squares));
    return std::isfinite(cosine) ? cosine : 0;
}

float cosine_similarity(std::span<const float> left, std::span<const float> right) {
    return left.size() == right.size() ? padded_cosine(left, right) : 0;
}

}  // namespace orva
