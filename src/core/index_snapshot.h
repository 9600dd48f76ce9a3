#pragma once

// The code index in the form in which it is written to its file and read back.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/record.h"

namespace orva {

/// A run of lines in the code index.
struct Chunk {
    std::string id;
    std::string content;
    std::optional<std::string> file_path;
    std::uint64_t start_line = 0;
    std::uint64_t end_line = 0;
    std::optional<std::vector<float>> embedding;
    std::map<std::string, std::string> metadata;

    bool operator==(const Chunk&) const = default;
};

constexpr auto fields_of(Tag<Chunk>) {
    return fields("Chunk", required("id", &Chunk::id), required("content", &Chunk::content),
                  nullable("file_path", &Chunk::file_path), required("start_line", &Chunk::start_line),
                  required("end_line", &Chunk::end_line), nullable("embedding", &Chunk::embedding),
                  required("metadata", &Chunk::metadata));
}

/// The code index as it is saved.
struct StoreSnapshot {
    std::uint64_t dimensions = 0;  ///< Of the chunks' embeddings.
    std::vector<Chunk> chunks;

    bool operator==(const StoreSnapshot&) const = default;
};

constexpr auto fields_of(Tag<StoreSnapshot>) {
    return fields("StoreSnapshot", required("dimensions", &StoreSnapshot::dimensions),
                  required("chunks", &StoreSnapshot::chunks));
}

}  // namespace orva
