#include "memory/code_index.h"

#include <iterator>
#include <set>

#include "async/blocking.h"
#include "core/directory_walk.h"
#include "core/shared_file.h"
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

/// The index's file and a copy of it in memory. Other daemons on the home change the file too, so each
/// change starts from the file, and the copy is read again once the file is no longer the one it was read
/// from. Blocks, and is for one thread at a time.
class CodeIndex::Store {
public:
    explicit Store(const Path& file)
        : file_(file, {.damaged = DamagedFile::Refused}, [file](const SharedFileError& error) -> std::string {
              if (error.step == SharedFileError::Step::Parse) {
                  return fmt::format("The code index '{}' is damaged ({}): delete it and index again", file,
                                     error.cause);
              }
              if (error.step == SharedFileError::Step::Read) {
                  return fmt::format("Cannot read the code index '{}': {}", file, error.cause);
              }
              return fmt::format("Cannot save the code index '{}': {}", file, error.cause);
          }) {}

    Result<IndexReport> index(const Path& path, const std::stop_token& stop) {
        auto reading = read_sources(path, stop);
        if (!reading) return fail("Cannot index '{}': {}", path, reading.error());
        if (stop.stop_requested()) return fail("Indexing was cancelled");

        auto merge = [&reading](StoreSnapshot& snapshot) -> Result<std::size_t> {
            if (snapshot.dimensions == 0) snapshot.dimensions = embedding_dimensions;
            auto& chunks = snapshot.chunks;
            std::erase_if(chunks,
                          [&](const Chunk& old) { return reading->replaces(old.file_path.value_or("")); });
            std::ranges::move(reading->chunks, std::back_inserter(chunks));
            return chunks.size();
        };
        const std::size_t total = TRY(file_.change_now(merge));
        snapshot_.reset();
        return IndexReport{reading->files.size(), reading->chunks.size(), total};
    }

    Result<std::vector<ScoredChunk>> search(std::string_view query, std::size_t limit) {
        TRY(load());
        if (snapshot_->chunks.empty()) return fail("The code index is empty: index a file or a folder first");
        return cosine_rank(embed_text_512(query), snapshot_->chunks, limit);
    }

private:
    Result<> load() {
        // Taken before the file is read: a replacement in between is read again next time.
        auto stamp = file_info(file_.path());
        const std::optional<FileInfo> seen = stamp ? std::optional(*std::move(stamp)) : std::nullopt;
        if (snapshot_ && seen == seen_) return {};
        snapshot_ = TRY(file_.read_now()).value_or(StoreSnapshot{.dimensions = embedding_dimensions});
        seen_ = seen;
        return {};
    }

    SharedFile<StoreSnapshot, std::string> file_;
    std::optional<StoreSnapshot> snapshot_;
    std::optional<FileInfo> seen_;  ///< Of the file that `snapshot_` was read from.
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
