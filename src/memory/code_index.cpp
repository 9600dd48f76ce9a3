#include "memory/code_index.h"

#include <iterator>
#include <limits>
#include <set>

#include "async/blocking.h"
#include "core/directory_walk.h"
#include "memory/chunker.h"
#include "memory/embedder.h"
#include "memory/ranking.h"
#include "platform/files.h"

namespace orva {
namespace {

/// What one call has read. Files go by their canonical paths, so that two spellings are one file.
struct Reading {
    std::optional<std::string> folder;  ///< The one that was walked, if it was one.
    std::set<std::string> files;
    std::vector<Chunk> chunks;

    /// Whether the chunks of `file`, from an earlier call, are to go: it was read again, or it was in the
    /// folder and is gone. One that is there but was not read now, being skipped or unreadable, stays.
    bool replaces(const std::string& file) const {
        if (files.contains(file)) return true;
        return folder && file.starts_with(*folder) && !path_exists(to_path(file));
    }

    IoResult<> add_file(const Path& path) {
        const std::string text = TRY(read_text_file(path));
        const std::string name = to_generic_utf8(path);
        for (Chunk& chunk : chunk_file(name, text)) {
            chunk.embedding = embed_text_512(chunk.content);
            chunks.push_back(std::move(chunk));
        }
        files.insert(name);
        return {};
    }
};

IoResult<Reading> read_sources(const Path& path, const std::stop_token& stop) {
    const Path root = TRY(canonical_path(path));
    Reading reading;
    if (!is_folder(root)) {
        TRY(reading.add_file(root));
        return reading;
    }
    walk_files(root, source_code_rules(), stop, [&](const WalkEntry& file) {
        // Among many files, one that is unreadable or is not text is simply no source.
        (void)reading.add_file(file.path());
        return WalkStep::Continue;
    });
    reading.folder = to_generic_utf8(root / "");
    return reading;
}

}  // namespace

std::vector<ScoredChunk> cosine_rank(std::span<const float> query, std::span<const Chunk> chunks,
                                     std::size_t limit) {
    using Candidate = std::pair<const Chunk*, float>;
    std::vector<Candidate> candidates;
    for (const Chunk& chunk : chunks) {
        if (chunk.embedding) candidates.emplace_back(&chunk, padded_cosine(query, *chunk.embedding));
    }
    keep_best(candidates, limit, &Candidate::second);

    std::vector<ScoredChunk> best;
    for (const auto& [chunk, score] : candidates) best.push_back({*chunk, score});
    return best;
}

/// The index's file and its copy in memory. Blocks, and is for one thread at a time.
class CodeIndex::Store {
public:
    explicit Store(Path file) : file_(std::move(file)) {}

    Result<IndexReport> index(const Path& path, const std::stop_token& stop) {
        TRY(load());
        auto reading = read_sources(path, stop);
        if (!reading) return fail("Cannot index '{}': {}", path, reading.error());
        if (stop.stop_requested()) return fail("Indexing was cancelled");

        auto& chunks = snapshot_->chunks;
        std::erase_if(chunks,
                      [&](const Chunk& old) { return reading->replaces(old.file_path.value_or("")); });
        std::ranges::move(reading->chunks, std::back_inserter(chunks));
        if (const auto saved = save(); !saved) {
            snapshot_.reset();
            return fail("Cannot save the code index '{}': {}", file_, saved.error());
        }
        return IndexReport{reading->files.size(), reading->chunks.size(), chunks.size()};
    }

    Result<std::vector<ScoredChunk>> search(std::string_view query, std::size_t limit) {
        TRY(load());
        if (snapshot_->chunks.empty()) return fail("The code index is empty: index a file or a folder first");
        return cosine_rank(embed_text_512(query), snapshot_->chunks, limit);
    }

private:
    Result<> load() {
        if (snapshot_) return {};
        const auto text = read_file(file_, std::numeric_limits<std::ptrdiff_t>::max());
        if (!text && !text.error().not_found()) {
            return fail("Cannot read the code index '{}': {}", file_, text.error());
        }
        auto stored =
            text ? read_record<StoreSnapshot>(*text) : StoreSnapshot{.dimensions = embedding_dimensions};
        if (!stored) {
            return fail("The code index '{}' is damaged ({}): delete it and index again", file_,
                        stored.error());
        }
        snapshot_ = *std::move(stored);
        return {};
    }

    IoResult<> save() const {
        return write_file_atomically(file_, to_pretty_text(*snapshot_), {.create_folders = true});
    }

    Path file_;
    std::optional<StoreSnapshot> snapshot_;
};

CodeIndex::CodeIndex(const Path& folder) : store_(std::make_shared<Store>(folder / "index.json")) {}

Task<Result<IndexReport>> CodeIndex::index(Path path) {
    return blocking([store = store_, path = std::move(path)](
                        const std::stop_token& stop) { return store->index(path, stop); },
                    queue_);
}

Task<Result<std::vector<ScoredChunk>>> CodeIndex::search(std::string query, std::size_t limit) {
    return blocking([store = store_, query = std::move(query), limit] { return store->search(query, limit); },
                    queue_);
}

}  // namespace orva
