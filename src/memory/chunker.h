#pragma once

// Cuts files into runs of lines for the code index. Pure; may be called from any thread.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "core/index_snapshot.h"

namespace orva {

/// In bytes.
struct ChunkLimits {
    std::size_t maximum = 500;  ///< Only a single line that is longer makes a longer chunk.
    std::size_t minimum = 20;   ///< What is shorter is dropped.
};

/// Consecutive lines that belong together: a definition, or a paragraph.
struct LineBlock {
    std::size_t first_index = 0;  ///< Of its first line in the file, counted from 0.
    std::span<const std::string_view> lines;
};

/// Packs the lines, never splitting one, and appends the chunks that are neither blank nor too short.
void chunk_lines(std::vector<Chunk>& chunks, LineBlock block, std::string_view label,
                 ChunkLimits limits = {});

/// The chunks of a whole file, without embeddings. Source code is cut at definitions, prose at blank lines.
[[nodiscard]] std::vector<Chunk> chunk_file(std::string_view path, std::string_view text);

}  // namespace orva
