#include "memory/transfer.h"

#include "core/folders.h"
#include "core/list_argument.h"
#include "memory/sqlite_backend.h"
#include "platform/files.h"
#include "support/log.h"
#include "support/text.h"
#include "support/time.h"

namespace orva {
namespace {

std::string metadata_text(const MemoryEntry& entry, const std::string& key) {
    const auto found = entry.metadata.find(key);
    return found == entry.metadata.end() ? "" : found->second;
}

Json to_exported(const MemoryEntry& entry) {
    return {
        {"content", entry.content},
        {"embedding", entry.embedding},
        {"hit_count", parse_integer<std::uint64_t>(metadata_text(entry, "hit_count")).value_or(0)},
        {"id", entry.id},
        {"importance", entry.score},
        {"kind", enum_name(entry.kind)},
        {"owner", entry.owner},
        {"tags", parse_list_arg(metadata_text(entry, "tags"))},
        {"timestamp", timestamp_milliseconds(entry.timestamp)},
        {"title", metadata_text(entry, "title")},
    };
}

Result<> write_export(const Path& file, const PrivateDestination& destination,
                      const std::vector<MemoryEntry>& entries) {
    Json exported = Json::array();
    for (const MemoryEntry& entry : entries) exported.push_back(to_exported(entry));
    const auto written = destination.write(to_pretty_text(exported));
    if (!written) return fail("No se pudo escribir {}: {}", file, written.error());
    return {};
}

Result<Json> read_export(const Path& file) {
    const auto text = read_text_from(file);
    if (!text) return fail("No se pudo leer {}: {}", file, text.error());
    auto exported = parse_json(without_byte_order_mark(*text));
    if (!exported) return fail("JSON inválido: {}", exported.error());
    if (!exported->is_array())
        return fail("JSON inválido: expected an array, found {}", exported->type_name());
    return exported;
}

/// The kinds of an older memory store.
MemoryKind from_legacy_kind(std::string_view name) {
    if (name == "pattern") return MemoryKind::Procedural;
    if (name == "decision") return MemoryKind::Episodic;
    return MemoryKind::Semantic;
}

std::optional<std::string> non_empty_member(const Json& object, std::string_view key) {
    auto text = string_member(object, key);
    return text == "" ? std::nullopt : text;
}

std::optional<Embedding> imported_embedding(const Json& object) {
    Embedding embedding;
    for (const Json& component : array_member(object, "embedding")) {
        if (const auto number = as_number(component)) embedding.push_back(static_cast<float>(*number));
    }
    if (embedding.empty()) return std::nullopt;
    return embedding;
}

/// Only the id and the content are demanded; any other member of the wrong type counts as absent.
Result<MemoryEntry> from_exported(const Json& object) {
    const auto id = string_member(object, "id");
    if (!id) return fail("entrada sin 'id'");
    const auto content = string_member(object, "content");
    if (!content) return fail("entrada '{}' sin 'content'", *id);

    const std::string kind_name = string_member(object, "kind").value_or("semantic");
    const auto kind = parse_enum<MemoryKind>(kind_name);
    MemoryEntry entry{.id = *id,
                      .kind = kind.value_or(from_legacy_kind(kind_name)),
                      .content = *content,
                      // Stored as it stands, milliseconds or seconds of an older store alike: the size tells
                      // every reader which, and the next export writes it as it was.
                      .timestamp = u64_member(object, "timestamp").value_or(unix_seconds()),
                      .score = static_cast<float>(number_member(object, "importance").value_or(0)),
                      .embedding = imported_embedding(object),
                      .owner = non_empty_member(object, "owner")};

    if (!kind) entry.metadata["legacy_kind"] = kind_name;
    if (const auto title = non_empty_member(object, "title")) entry.metadata["title"] = *title;
    if (const auto tags = non_empty_member(object, "tags")) entry.metadata["tags"] = parse_list_arg(*tags);
    if (const auto hits = u64_member(object, "hit_count"); hits > 0U) {
        entry.metadata["hit_count"] = std::to_string(*hits);
    }
    return entry;
}

/// A backup restored into the home that it came from changes no more than it holds: of the stored metadata,
/// only the keys that the file has members for are the file's, and the kind's older name stays while the
/// kind does.
void keep_what_the_file_lacks(const MemoryEntry& stored, MemoryEntry& entry) {
    for (const auto& [key, value] : stored.metadata) {
        const bool in_file = key == "title" || key == "tags" || key == "hit_count" ||
                             (key == "legacy_kind" && stored.kind != entry.kind);
        if (!in_file) entry.metadata.try_emplace(key, value);
    }
}

/// Refused where the daemon refuses to start, before anything is made: a new database in the current folder
/// would stand in for the user's memories.
Result<Path> memory_database() {
    TRY(data_dir_path());
    return memory_db_path();
}

Task<Result<std::shared_ptr<SqliteMemoryBackend>>> open_memory(Path database) {
    auto memory = co_await open_memory_db(std::move(database));
    if (!memory) co_return fail("No se pudo abrir la memoria: {}", memory.error());
    co_return memory;
}

}  // namespace

Task<Result<>> export_memories(Path file) {
    const Path database = CO_TRY(memory_database());
    // The memories are the owner's alone. Where they go is chosen before the database is opened, so that no
    // name can lead into it, and never again: a link that another user swaps meanwhile changes nothing.
    auto destination = co_await blocking([file] { return PrivateDestination::open(file); });
    if (!destination) co_return fail("No se pudo escribir {}: {}", file, destination.error());
    const auto memory = CO_TRY(co_await open_memory(database));
    auto entries = co_await memory->list_all();
    if (!entries) co_return fail("No se pudieron listar entradas: {}", entries.error());

    const std::size_t count = entries->size();
    // Standard output carries the memories alone then.
    const LogStream report = destination->is_standard_output() ? LogStream::Error : LogStream::Output;
    CO_TRY(co_await blocking([file, destination = *std::move(destination), entries = *std::move(entries)] {
        return write_export(file, destination, entries);
    }));
    log_line(report,
             fmt::format("Memoria exportada: {} entradas → {} (base de datos: {})", count, file, database));
    co_return Result<>();
}

Task<Result<>> import_memories(Path file) {
    const Path database = CO_TRY(memory_database());
    const auto memory = CO_TRY(co_await open_memory(database));
    const Json exported = CO_TRY(co_await blocking([file] { return read_export(file); }));
    for (const Json& object : exported) {
        MemoryEntry entry = CO_TRY(from_exported(object));
        const auto stored = co_await memory->store_over(std::move(entry), keep_what_the_file_lacks);
        if (!stored) co_return fail("Error guardando entrada: {}", stored.error());
    }
    log_info("Memoria importada: {} entradas desde {} (base de datos: {})", exported.size(), file, database);
    co_return Result<>();
}

}  // namespace orva
