/*
 * Runs one tool whose command word chooses among the actions on a memory store. `execute` reads
 * the command and the limit, opens a store in memory when none was given, and passes the arguments
 * to the private method for that command. Such a method checks its own arguments, awaits the store
 * through `attempt`, which puts the command's name into any error, and turns the result into text.
 * Whether a store was given at construction decides how ids are made, how `search` matches and how
 * some replies are worded.
 */
#include "tools/memory.h"

#include "core/tool_schema.h"
#include "memory/ranking.h"
#include "support/text.h"
#include "support/time.h"
#include "tools/unix_time.h"

namespace orva {
namespace {

using Entries = std::vector<MemoryEntry>;

// The shared answer of `top` and `list` when the store returns no entries.
constexpr auto nothing_stored = "No memories stored yet.";

// Ignores case, so "Lesson" gives Semantic. A missing word and an unknown one both give nullopt,
// and the caller decides what that means.
std::optional<MemoryKind> map_memory_kind(const std::optional<std::string>& word) {
    using enum MemoryKind;
    // Built once, at the first call, and only read after that. Several words share one kind, and
    // the entry does not keep the word itself: an "event" is stored as plain Episodic.
    static const std::map<std::string, MemoryKind> kinds{{"episodic", Episodic},
                                                         {"event", Episodic},
                                                         {"episode", Episodic},
                                                         {"semantic", Semantic},
                                                         {"fact", Semantic},
                                                         {"lesson", Semantic},
                                                         {"decision", Semantic},
                                                         {"insight", Semantic},
                                                         {"preference", Semantic},
                                                         {"procedural", Procedural},
                                                         {"skill", Procedural},
                                                         {"pattern", Procedural},
                                                         {"code", Code}};
    const auto found = kinds.find(to_lower(word.value_or("")));
    return found == kinds.end() ? std::nullopt : std::optional(found->second);
}

// `alias` is read only when `key` gives no string. Once `key` gives one, it wins, whatever it
// holds.
std::optional<std::string> either_string(const Json& arguments, std::string_view key,
                                         std::string_view alias) {
    auto value = string_member(arguments, key);
    return value ? value : string_member(arguments, alias);
}

// Refuses a blank query as well as a missing one, but returns the text untrimmed. `name` serves
// only the message, which is why recall can name both of its spellings there.
Result<std::string> required_query(const std::optional<std::string>& query, std::string_view name) {
    if (!query || is_blank(*query)) return fail("Missing required argument: {}", name);
    return *query;
}

// Builds everything but the id, which `remember` fills in. For a title "x", kind "skill" and
// memory_type "episodic" without content, the entry has the content "x", the kind Procedural and
// the title "x" in its metadata.
Result<MemoryEntry> new_entry(const Json& arguments) {
    const auto content = either_string(arguments, "content", "title");
    if (!content) return fail("Missing required argument: content");
    // Used only when `kind` is missing or unknown; Semantic stands when neither argument holds a
    // known word.
    const auto legacy_kind =
        map_memory_kind(string_member(arguments, "memory_type")).value_or(MemoryKind::Semantic);
    MemoryEntry entry{.kind = map_memory_kind(string_member(arguments, "kind")).value_or(legacy_kind),
                      .content = *content,
                      .timestamp = unix_seconds(),
                      .score = 1};
    // A title that served as the content is kept here too. `search_with_metadata` looks through
    // these values, and `describe_recent` shows the one under "key".
    for (const auto* key : {"key", "title", "tags"}) {
        if (const auto value = string_member(arguments, key)) entry.metadata[key] = *value;
    }
    return entry;
}

// Awaits a backend task and turns its MemoryError into the plain text error that a tool returns,
// such as "Memory recall error: ...". `command` is a view that must outlive the wait; the callers
// pass literals.
template <class T>
Task<Result<T>> attempt(std::string_view command, Task<MemoryResult<T>> operation) {
    co_return (co_await std::move(operation)).map_error([&](const MemoryError& error) {
        return fmt::format("Memory {} error: {}", command, error);
    });
}

std::string time_of(const MemoryEntry& entry) {
    return format_unix_time(timestamp_seconds(entry.timestamp));
}

// Serves both `recall` and `search`; `way` tells the reader which one matched. The score printed
// is the one paired with the entry, not the entry's own field.
std::string describe_matches(const std::vector<ScoredMemory>& found, std::string_view query,
                             std::string_view way) {
    if (found.empty()) return fmt::format("No memories found matching: {}", query);
    std::string text = fmt::format("Found {} memory(ies) for \"{}\" ({}):\n", found.size(), query, way);
    // `place` starts at 0 and is raised as it is printed, so the list counts from 1.
    for (std::size_t place = 0; const auto& [entry, relevance] : found) {
        text += fmt::format("\n{}. [{}] {}\n   ID:    {}\n   Type:  {}\n   Score: {:.2f}\n", ++place,
                            time_of(entry), entry.content, entry.id, display_name(entry.kind), relevance);
    }
    return text;
}

// The heading counts the entries returned, not the limit: three memories under a limit of 10 read
// "Top 3".
std::string describe_top(const Entries& entries) {
    if (entries.empty()) return nothing_stored;
    std::string text = fmt::format("Top {} memories by score:\n", entries.size());
    for (std::size_t place = 0; const MemoryEntry& entry : entries) {
        text += fmt::format("\n{}. [{:.2f}] {} — {}\n   ID: {}\n", ++place, entry.score,
                            display_name(entry.kind), entry.content, entry.id);
    }
    return text;
}

std::string describe_recent(const Entries& entries) {
    if (entries.empty()) return nothing_stored;
    std::string text = fmt::format("Recent memories (last {}):\n", entries.size());
    for (std::size_t place = 0; const MemoryEntry& entry : entries) {
        // Only entries stored with a "key" argument have this, so the others get no suffix.
        const auto key = entry.metadata.find("key");
        const std::string suffix = key == entry.metadata.end() ? "" : fmt::format(" [key: {}]", key->second);
        text += fmt::format("\n{}. [{}]{} {}\n   {}\n", ++place, time_of(entry), suffix,
                            display_name(entry.kind), entry.content);
    }
    return text;
}

// Calls may overlap wherever one of them awaits, so a member read before a wait may have changed
// after it.
class MemoryTool final : public Tool {
public:
    // Members are initialized in the order of their declaration, so `persistent_` tests the
    // pointer before `backend_` moves it away. If the declarations were swapped, the test would
    // see null.
    explicit MemoryTool(std::shared_ptr<SqliteMemoryBackend> backend)
        : persistent_(backend != nullptr), backend_(std::move(backend)) {}

    ToolDefinition definition() const override;

    // Takes the arguments by value, so they live in this coroutine's frame. The methods below
    // borrow them by reference, which holds because each is awaited here to its end.
    Task<ToolOutput> execute(Json arguments, ToolContext) override {
        const std::string command = either_string(arguments, "command", "action").value_or("");
        const std::size_t limit = u64_member(arguments, "limit").value_or(10);
        if (command.empty()) co_return fail("Missing required argument: command");
        // Happens once the command is known not to be empty. If opening fails, `backend_` stays
        // null and the next call tries again.
        if (!backend_) {
            auto opened = CO_TRY(co_await open_memory_db(":memory:"));
            // A call that overlaps this one may have stored something in its own by now.
            if (!backend_) backend_ = std::move(opened);
        }

        // Two words for one action: both accept all the arguments that `new_entry` reads.
        if (command == "remember" || command == "store") co_return co_await remember(arguments);
        if (command == "recall") co_return co_await recall(arguments, limit);
        if (command == "search") co_return co_await search(arguments, limit);
        if (command == "forget") co_return co_await forget(arguments);
        if (command == "recordHit") co_return co_await record_hit(arguments);
        if (command == "metrics") co_return co_await metrics();
        if (command == "list") co_return co_await list(limit);
        if (command == "top") co_return co_await top(arguments, limit);
        co_return fail(
            "Unknown command: {}. Valid: remember, recall, search, forget, recordHit, metrics, top, store, list",
            command);
    }

private:
    Task<ToolOutput> remember(const Json& arguments) {
        MemoryEntry entry = CO_TRY(new_entry(arguments));
        // With a given store the id is a hash in hex of the content followed by the timestamp.
        // Otherwise a counter gives mem_1, mem_2 and so on; it is raised before the wait below, so
        // overlapping calls cannot draw the same number.
        entry.id = persistent_
                       ? fmt::format("mem_{:x}", token_hash(entry.content + std::to_string(entry.timestamp)))
                       : fmt::format("mem_{}", ++last_volatile_id_);
        // An error leaves the method here, so the replies below are given only for an entry that
        // was stored.
        CO_TRY(co_await attempt("store", backend_->store(entry)));
        if (!persistent_) {
            co_return fmt::format("Stored as {} memory (volatile)\n  ID:      {}\n  Content: {}",
                                  display_name(entry.kind), entry.id, entry.content);
        }
        co_return fmt::format(
            "Stored as {0} memory (persisted in SQLite)\n  ID:      {1}\n  Content: {2}\n  Type:    {0}",
            enum_name(entry.kind), entry.id, entry.content);
    }

    Task<ToolOutput> recall(const Json& arguments, std::size_t limit) {
        const std::string query =
            CO_TRY(required_query(either_string(arguments, "query", "topic"), "query/topic"));
        const auto found =
            CO_TRY(co_await attempt("recall", backend_->recall({.text = query, .limit = limit})));
        co_return describe_matches(found, query, "semantic");
    }

    // A given store searches by itself, while the one made in memory is scanned by
    // `search_with_metadata`. Both yield the same task type, so the error handling and the wording
    // below are shared.
    Task<ToolOutput> search(const Json& arguments, std::size_t limit) {
        const std::string query = CO_TRY(required_query(string_member(arguments, "query"), "query"));
        auto searching = persistent_ ? backend_->search(query, limit) : search_with_metadata(query, limit);
        const Entries entries = CO_TRY(co_await attempt("search", std::move(searching)));
        std::vector<ScoredMemory> found;
        // These searches return plain entries without a relevance, so the stored score takes its
        // place in the answer.
        for (const MemoryEntry& entry : entries) found.push_back({entry, entry.score});
        co_return describe_matches(found, query, "full-text");
    }

    // Keeps the entries that hold the whole query as a substring, ignoring case, in the content or
    // in a metadata value. The query "Par" finds the content "the parser" and also an entry tagged
    // "parallel". Metadata keys are not searched. `query` is taken by value so that the frame owns
    // it during the wait.
    Task<MemoryResult<Entries>> search_with_metadata(std::string query, std::size_t limit) {
        Entries entries = CO_TRY(co_await backend_->list_all());
        const auto matches = [wanted = to_lower(query)](std::string_view text) {
            return contains(to_lower(text), wanted);
        };
        std::erase_if(entries, [&](const MemoryEntry& entry) {
            return !matches(entry.content) && std::ranges::none_of(entry.metadata, [&](const auto& item) {
                return matches(item.second);
            });
        });
        // The cut comes after the filter, so `limit` counts matching entries, not those read.
        keep_best(entries, limit, &MemoryEntry::score);
        co_return entries;
    }

    // An unknown id is an ordinary answer, not an error; only a failure of the store is one.
    Task<ToolOutput> forget(const Json& arguments) {
        const std::string id = CO_TRY(required_string_arg(arguments, "id"));
        const bool found = CO_TRY(co_await attempt("forget", backend_->forget(id)));
        // The brackets are needed: without them the id would be joined to the second text only.
        co_return (found ? "Memory deleted: " : "Memory not found: ") + id;
    }

    // The outcome has two layers: an error when the store fails, and an empty score when it does
    // not know the id.
    Task<ToolOutput> record_hit(const Json& arguments) {
        const std::string id = CO_TRY(required_string_arg(arguments, "id"));
        const auto score = CO_TRY(co_await attempt("recordHit", backend_->record_hit(id)));
        if (!score) co_return "Memory not found: " + id;
        co_return fmt::format("Memory '{}' recorded as useful. New score: {:.2f}", id, *score);
    }

    Task<ToolOutput> list(std::size_t limit) {
        co_return describe_recent(CO_TRY(co_await attempt("list", backend_->recent(limit))));
    }

    // An unknown kind word reaches the store as nullopt, just as a missing one does.
    Task<ToolOutput> top(const Json& arguments, std::size_t limit) {
        const auto kind = map_memory_kind(string_member(arguments, "kind"));
        co_return describe_top(CO_TRY(co_await attempt("top", backend_->top(kind, limit))));
    }

    Task<ToolOutput> metrics() {
        Json figures = CO_TRY(co_await attempt("metrics", backend_->metrics()));
        // Kinds with a count of zero are dropped from the answer of the store in memory, while a
        // given store's figures are shown whole. The "by_kind" member must be an object, or
        // `get_ref` throws.
        if (!persistent_) {
            std::erase_if(figures["by_kind"].get_ref<Json::object_t&>(),
                          [](const auto& count) { return count.second == 0; });
        }
        co_return to_pretty_text(figures);
    }

    // Stays false after `execute` has opened a store in memory, so a test of `backend_` cannot
    // replace it.
    const bool persistent_;
    std::shared_ptr<SqliteMemoryBackend> backend_;  ///< Unless persistent, made in memory at the first call.
    std::uint64_t last_volatile_id_ = 0;
};

// The words listed for "command" must agree with those that `execute` compares, and the argument
// names with those that the methods read. Each `one_of` stands right after the argument whose
// words it lists.
ToolDefinition MemoryTool::definition() const {
    return {
        "memory",
        "🧠 Memoria persistente con embeddings y feedback loop.\n"
        "ACTIONS:\n"
        "  'remember <title> <kind> <content>' — guarda una memoria con embedding "
        "(kind: lesson|decision|insight|pattern|preference|episodic|semantic)\n"
        "  'recall <query>' — búsqueda SEMÁNTICA por coseno (encuentra aunque uses términos diferentes)\n"
        "  'search <query>' — búsqueda full-text (coincidencia exacta de palabras)\n"
        "  'forget <id>' — elimina una memoria\n"
        "  'recordHit <id>' — confirma que una memoria fue útil (sube su score)\n"
        "  'metrics' — estadísticas de la memoria\n"
        "  'top' — memorias de mejor score\n"
        "Legacy: 'store key content [memory_type]', 'list [limit]'.",
        ToolSchema()
            .required("command", "string", "Acción a realizar")
            .one_of(
                {"remember", "recall", "search", "forget", "recordHit", "metrics", "top", "store", "list"})
            .optional(
                "action", "string",
                "Alias de 'command' (compat legacy: remember/recall/search/forget/recordHit/metrics/top)")
            .optional("title", "string", "Título de la memoria (requerido para 'remember')")
            .optional(
                "kind", "string",
                "Tipo: lesson|decision|insight|pattern|preference|episodic|semantic (opcional, default 'lesson')")
            .optional("content", "string", "Contenido textual (requerido para 'remember'/'store')")
            .optional("tags", "string", "Tags separados por coma (opcional)")
            .optional("key", "string", "Clave única (legacy 'store')")
            .optional("memory_type", "string", "Tipo legacy (default 'episodic')")
            .one_of({"episodic", "semantic"})
            .optional("query", "string", "Texto de búsqueda (recall/search)")
            .optional("topic", "string", "Alias de 'query' para recall (compat legacy)")
            .optional("id", "string", "ID de memoria (forget/recordHit)")
            .optional("limit", "integer", "Máximo de resultados (opcional, default 10)")
            .build()};
}

}  // namespace

// Whether `backend` is null settles the mode for the tool's whole life. A given one stays shared
// with the caller.
std::unique_ptr<Tool> make_memory_tool(std::shared_ptr<SqliteMemoryBackend> backend) {
    return std::make_unique<MemoryTool>(std::move(backend));
}

}  // namespace orva
