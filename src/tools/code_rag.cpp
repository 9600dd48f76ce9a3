#include "tools/code_rag.h"

#include <functional>

#include "core/folders.h"
#include "core/tool_schema.h"
#include "memory/code_index.h"

namespace orva {
namespace {

Task<ToolOutput> index_sources(CodeIndex& index, const Json& arguments) {
    const Path path = CO_TRY(required_path_arg(arguments, "path"));
    const IndexReport report = CO_TRY(co_await index.index(path));
    co_return fmt::format("Indexed {} file(s) into {} chunk(s); the index now holds {}.", report.files,
                          report.chunks, report.total_chunks);
}

Task<ToolOutput> search_sources(CodeIndex& index, const Json& arguments) {
    const std::string query = CO_TRY(required_trimmed_arg(arguments, "query"));
    const auto hits = CO_TRY(co_await index.search(query, u64_member(arguments, "limit").value_or(5)));
    std::string text = fmt::format("Found {} chunk(s) for \"{}\":\n", hits.size(), query);
    for (std::size_t place = 0; const auto& [chunk, score] : hits) {
        text += fmt::format("\n{}. {}:{}-{} (score {:.2f})\n{}\n", ++place, chunk.file_path.value_or("?"),
                            chunk.start_line, chunk.end_line, score, chunk.content);
    }
    co_return text;
}

Task<ToolOutput> code_rag(std::shared_ptr<CodeIndex> index, Json arguments, ToolContext) {
    const std::string action = CO_TRY(required_string_arg(arguments, "action"));
    if (action == "index") co_return co_await index_sources(*index, arguments);
    if (action == "search") co_return co_await search_sources(*index, arguments);
    co_return fail("Unknown action: {}. Valid: index, search", action);
}

}  // namespace

std::unique_ptr<Tool> make_code_rag_tool() {
    return make_async_tool(
        {"code_rag",
         "Indexa código fuente y busca en él por similitud. Usa 'index' con un archivo o una carpeta, y "
         "después 'search' para obtener los fragmentos más parecidos a una consulta.",
         ToolSchema()
             .required("action", "string", "Acción a realizar")
             .one_of({"index", "search"})
             .optional("path", "string", "Archivo o carpeta a indexar (requerido para 'index')")
             .optional("query", "string", "Texto a buscar (requerido para 'search')")
             .optional("limit", "integer", "Máximo de resultados (opcional, default 5)")
             .build()},
        std::bind_front(code_rag, std::make_shared<CodeIndex>(code_index_dir())));
}

}  // namespace orva
