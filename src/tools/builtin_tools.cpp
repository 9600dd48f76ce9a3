#include "tools/builtin_tools.h"

#include "tools/analyze_insights.h"
#include "tools/apply_patch.h"
#include "tools/bash.h"
#include "tools/browser.h"
#include "tools/code_rag.h"
#include "tools/code_search.h"
#include "tools/compact_session.h"
#include "tools/delegate.h"
#include "tools/edit.h"
#include "tools/fetch_url.h"
#include "tools/glob.h"
#include "tools/grep.h"
#include "tools/memory.h"
#include "tools/propose.h"
#include "tools/question.h"
#include "tools/read.h"
#include "tools/save_to_memory.h"
#include "tools/search_symbol.h"
#include "tools/skill.h"
#include "tools/todowrite.h"
#include "tools/trace_imports.h"
#include "tools/verify.h"
#include "tools/web_search.h"
#include "tools/write.h"

namespace orva {

void register_builtin_tools(ToolRegistry& registry, const ToolServices& services) {
    registry.register_tool(make_bash_tool());
    registry.register_tool(make_read_tool());
    registry.register_tool(make_write_tool());
    registry.register_tool(make_grep_tool());
    registry.register_tool(make_glob_tool());
    registry.register_tool(make_web_search_tool());
    registry.register_tool(make_fetch_url_tool());
    registry.register_tool(make_code_search_tool());
    registry.register_tool(make_code_rag_tool());
    registry.register_tool(make_verify_tool());
    registry.register_tool(make_search_symbol_tool());
    registry.register_tool(make_trace_imports_tool());
    registry.register_tool(make_propose_tool(services.proposals));
    registry.register_tool(make_memory_tool(services.memory));
    registry.register_tool(make_compact_session_tool(services.runtime.sessions, services.storage));
    registry.register_tool(make_analyze_insights_tool(services.storage));
    registry.register_tool(make_save_to_memory_tool());
    registry.register_tool(make_edit_tool());
    registry.register_tool(make_question_tool());
    registry.register_tool(make_apply_patch_tool());
    registry.register_tool(
        make_todowrite_tool(services.runtime.sessions, services.runtime.todos, services.storage));
    registry.register_tool(make_skill_tool());
    registry.register_tool(make_browser_tool(services.browser));
    registry.register_tool(make_delegate_tool(services.runtime));
}

}  // namespace orva
