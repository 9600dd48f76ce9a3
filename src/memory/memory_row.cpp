#include "memory/memory_row.h"

#include <charconv>
#include <cmath>

#include "support/record.h"
#include "support/utf8.h"

namespace orva {
namespace {

/// Reads only the form in which embeddings are written: no white space, and nearly all zeros. A recall goes
/// through every stored embedding, which takes the general JSON reader several times as long.
bool parse_compact_embedding(std::string_view text, Embedding& embedding) {
    constexpr std::string_view zero = "0.0,";
    if (!text.starts_with('[')) return false;
    text.remove_prefix(1);

    embedding.assign(embedding_dimensions, 0);
    for (std::size_t index = 0; index < embedding_dimensions; ++index) {
        if (text.starts_with(zero)) {
            text.remove_prefix(zero.size());
            continue;
        }
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), embedding[index]);
        if (error != std::errc{} || !std::isfinite(embedding[index])) return false;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        if (!text.starts_with(',')) return text == "]" && index + 1 == embedding_dimensions;
        text.remove_prefix(1);
    }
    return false;
}

}  // namespace

void parse_embedding(std::string_view text, Embedding& embedding) {
    if (!parse_compact_embedding(text, embedding))
        embedding = read_record<Embedding>(text).value_or(Embedding());
}

sqlite::Result<MemoryRow> MemoryRow::read(const sqlite::Statement& statement) {
    MemoryRow row;
    TRY(statement.read(row.id, row.kind, row.content, row.metadata_json, row.timestamp, row.score,
                       row.embedding, row.owner, row.rowid));
    if (row.timestamp < 0) return fail(sqlite::Error{.message = "the timestamp is negative"});
    if (!is_valid_utf8(row.id) || !is_valid_utf8(row.content) || !is_valid_utf8(row.owner.value_or(""))) {
        return fail(sqlite::Error{.message = "a text is not valid UTF-8"});
    }
    return row;
}

MemoryEntry MemoryRow::to_entry() const {
    using Metadata = decltype(MemoryEntry::metadata);
    MemoryEntry entry{.id = std::string(id),
                      .kind = parse_enum<MemoryKind>(kind).value_or(MemoryKind::Episodic),
                      .content = std::string(content),
                      .metadata = read_record<Metadata>(metadata_json).value_or(Metadata()),
                      .timestamp = static_cast<std::uint64_t>(timestamp),
                      .score = static_cast<float>(score),
                      .owner = std::optional<std::string>(owner)};
    parse_embedding(embedding, entry.embedding.emplace());
    if (entry.embedding->empty()) entry.embedding.reset();
    return entry;
}

}  // namespace orva
