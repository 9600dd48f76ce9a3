// What the agent is given and told as it works on files, pages and its rules, through the daemon.

#include <filesystem>

#include "tests/daemon/session_fixture.h"

namespace orva::test {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

class AgentWork : public SessionsApi {
protected:
    /// Sends each prompt to a session of its own, all at once, and gives the sessions once all have answered.
    std::vector<std::string> prompt_at_once(const std::vector<std::string>& prompts) {
        std::vector<std::string> made;
        for (std::size_t session = 0; session < prompts.size(); ++session)
            made.push_back(daemon.create_session());
        std::vector<EventReader> turns;
        for (std::size_t session = 0; session < prompts.size(); ++session) {
            turns.push_back(daemon.post_events(fmt::format("{}/{}/prompt", sessions, made[session]),
                                               {{"prompt", prompts[session]}}));
        }
        for (EventReader& turn : turns) turn.rest();
        return made;
    }

    /// What the session's tools told the model, in order.
    std::vector<std::string> results_in(const std::string& session) {
        std::vector<std::string> told;
        for (const Json& message : daemon.get(fmt::format("{}/{}/messages", sessions, session)).json) {
            if (message["role"] == "tool") told.push_back(message["content"]);
        }
        return told;
    }

    /// Each editor's first line, edited from "A" to "D" in three edits.
    static ModelReply edits_of_line(std::string_view file, std::string_view editor) {
        constexpr std::string_view letters = "ABCD";
        ModelReply reply;
        for (std::size_t step = 0; step + 1 < letters.size(); ++step) {
            reply.call("edit", {{"file_path", file},
                                {"old_string", fmt::format("{}{}\n", letters[step], editor)},
                                {"new_string", fmt::format("{}{}\n", letters[step + 1], editor)}});
        }
        return reply;
    }

    /// A line "A{editor}" for each editor, then 8 MiB.
    static std::string lines_of_editors(int editors) {
        std::string text;
        for (int editor = 0; editor < editors; ++editor) text += fmt::format("A{}\n", editor);
        return text + std::string(8 << 20, 'x');
    }
};

TEST_F(AgentWork, FileToolsFindOnlyWhatIsThere) {
    const struct {
        std::string_view why, file, content, tool;
        Json arguments;
        std::string_view told;
    } cases[] = {
        {"an insertion whose context is not found changes nothing",
         "a.txt",
         "alpha\nbeta\ngamma\n",
         "apply_patch",
         {{"patch_text", "*** Begin Patch\n*** Update File: a.txt\n@@\n delta\n+after-delta\n*** End Patch"}},
         "Applied patch sequentially:\n! a.txt (hunk not found: )"},
        {"an insertion goes after its context",
         "b.txt",
         "alpha\ndelta\ngamma\n",
         "apply_patch",
         {{"patch_text", "*** Begin Patch\n*** Update File: b.txt\n@@\n delta\n+after-delta\n*** End Patch"}},
         "Applied patch sequentially:\nM b.txt (1 replacements)"},
        {"a removed line is a whole line, not text within another",
         "p.txt",
         "abc\nb\n",
         "apply_patch",
         {{"patch_text", "*** Begin Patch\n*** Update File: p.txt\n@@\n-b\n+B\n*** End Patch"}},
         "Applied patch sequentially:\nM p.txt (1 replacements)"},
        {"verify looks below folders",
         "src/lib.rs",
         "hit\n",
         "verify",
         {{"checks",
           {{{"tool", "grep"},
             {"params", {{"pattern", "hit"}, {"include", "**/*.rs"}, {"expected", false}}}}}}},
         "[1] fail: grep — 1 match(es) for /hit/ in . (expected: false)\n    ./src/lib.rs:1: hit\n"
         "Result: 0/1 checks passed"},
        {"verify knows alternatives",
         "src/lib.rs",
         "hit\n",
         "verify",
         {{"checks",
           {{{"tool", "grep"},
             {"params", {{"pattern", "hit"}, {"include", "*.{ts,rs}"}, {"path", "src"}}}}}}},
         "[1] ok: grep — 1 match(es) for /hit/ in src (expected: true)\n    src/lib.rs:1: hit\n"
         "Result: 1/1 checks passed"},
    };
    for (const auto& [why, file, content, tool, arguments, told] : cases) {
        put_files({{file, content}});
        EXPECT_EQ(with_slashes(result_of(std::string(tool), arguments)), told) << why;
    }
    EXPECT_EQ(content_of("a.txt"), "alpha\nbeta\ngamma\n");
    EXPECT_EQ(content_of("b.txt"), "alpha\ndelta\nafter-delta\ngamma\n");
    EXPECT_EQ(content_of("p.txt"), "abc\nB\n");
}

// Sub-agents and sessions in one workspace work on the same files at once. Each editor changes its own line
// over and over, and readers read meanwhile: no edit may be lost, and no read may find the file half written.
TEST_F(AgentWork, ManySessionsAtOnceOnOneFileLoseNothing) {
    constexpr int editors = 8;
    constexpr int readers = 4;
    const std::string text = lines_of_editors(editors);
    put_files({{"shared.txt", text}});
    const std::string too_large =
        fmt::format("File too large ({} bytes). Maximum allowed: 1048576 bytes (1MB).", text.size());

    // A prompt names the editor, or none for a reader.
    model.otherwise([&](const ModelRequest& request) {
        const Json& last = request.body["messages"].back();
        if (last["role"] == "tool") return says("Hecho");
        const std::string prompt = last["content"];
        if (prompt != "lee") return edits_of_line("shared.txt", prompt);
        ModelReply reply;
        for (int read = 0; read < 15; ++read) reply.call("read", {{"file_path", "shared.txt"}});
        return reply;
    });
    std::vector<std::string> prompts;
    for (int editor = 0; editor < editors; ++editor) prompts.push_back(std::to_string(editor));
    prompts.resize(editors + readers, "lee");
    const auto made = prompt_at_once(prompts);

    const std::string edited = content_of("shared.txt");
    ASSERT_EQ(edited.size(), text.size());
    for (std::size_t session = 0; session < made.size(); ++session) {
        for (const std::string& told : results_in(made[session])) {
            if (prompts[session] == "lee") {
                EXPECT_EQ(told, too_large) << "a read found the file half written";
            } else {
                EXPECT_TRUE(told.starts_with("Edited shared.txt (1 replacement)"))
                    << prompts[session] << ": " << told;
            }
        }
    }
    for (int editor = 0; editor < editors; ++editor)
        EXPECT_EQ(edited.substr(editor * 3, 3), fmt::format("D{}\n", editor)) << editor;
}

// A file with two hard links is one file, whichever of its names an edit goes by.
TEST_F(AgentWork, EditsOfOneFileByItsTwoNamesLoseNothing) {
    constexpr int editors = 8;
    put_files({{"shared.txt", lines_of_editors(editors)}});
    std::filesystem::create_hard_link("shared.txt", "linked.txt");

    // Every other editor goes by the second name.
    const auto name_of = [](const std::string& editor) {
        return std::stoi(editor) % 2 ? "linked.txt" : "shared.txt";
    };
    model.otherwise([&](const ModelRequest& request) {
        const Json& last = request.body["messages"].back();
        if (last["role"] == "tool") return says("Hecho");
        const std::string editor = last["content"];
        return edits_of_line(name_of(editor), editor);
    });
    std::vector<std::string> prompts;
    for (int editor = 0; editor < editors; ++editor) prompts.push_back(std::to_string(editor));
    const auto made = prompt_at_once(prompts);

    const std::string edited = content_of("linked.txt");
    for (std::size_t session = 0; session < made.size(); ++session) {
        for (const std::string& told : results_in(made[session])) {
            EXPECT_TRUE(told.starts_with(fmt::format("Edited {} (1 replacement)", name_of(prompts[session]))))
                << prompts[session] << ": " << told;
        }
    }
    for (int editor = 0; editor < editors; ++editor)
        EXPECT_EQ(edited.substr(editor * 3, 3), fmt::format("D{}\n", editor)) << editor;
}

TEST_F(AgentWork, PagesAreReadInTheirOwnCharacterSet) {
    const struct {
        std::string_view type, body;
    } pages[] = {
        {"text/html; charset=iso-8859-1", "<p>Espa\xF1"
                                          "a: ni\xF1o</p>"},
        {"text/html", "<head><meta charset=\"windows-1252\"></head><p>Espa\xF1"
                      "a: ni\xF1o</p>"},
        {"text/html", "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=ISO-8859-1\">"
                      "<p>Espa\xF1"
                      "a: ni\xF1o</p>"},
        {"text/html", "<p>España: niño</p>"},
        {"text/plain", "España: niño"},
    };
    for (const auto& [type, body] : pages) {
        model.script({calls("fetch_url", {{"url", model.base_url() + "/page"}}),
                      ModelReply().type(std::string(type)).raw(std::string(body)), says("Hecho")});
        prompt();
        EXPECT_EQ(last_sent(), "España: niño") << type << " " << body;
    }
}

TEST_F(AgentWork, AFolderIndexedAgainForgetsItsDeletedFiles) {
    put_files({{"src/kept.rs", "fn kept_function() { let kept = 1; }\n"},
               {"src/gone.rs", "fn gone_function() { let gone = 2; }\n"}});
    EXPECT_THAT(result_of("code_rag", {{"action", "index"}, {"path", "src"}}),
                HasSubstr("the index now holds 2."));
    must(remove_file("src/gone.rs"));

    EXPECT_EQ(result_of("code_rag", {{"action", "index"}, {"path", "src"}}),
              "Indexed 1 file(s) into 1 chunk(s); the index now holds 1.");
    EXPECT_THAT(result_of("code_rag", {{"action", "search"}, {"query", "gone_function gone"}}),
                AllOf(HasSubstr("kept.rs"), Not(HasSubstr("gone.rs"))));
}

TEST_F(AgentWork, LongRulesAreCutAtAWholeCharacter) {
    const std::string filler(8191, 'x');
    put_files({{"project/AGENTS.md", filler + "ñ and more"}});
    daemon.post("/api/v1/agents/a", {{"systemPrompt", "Hola"}});
    daemon.post("/api/v1/workspaces", {{"name", "w"}, {"path", "project"}});
    id = daemon.create_session({{"agent", "a"}, {"workspace_id", "w"}});
    model.script({says("Hecho")});
    daemon.post(route("/command"), {{"command", "hola"}});
    const std::string sent = messages()[0]["content"];
    EXPECT_TRUE(contains(sent, filler + "\n\n[AVISO: AGENTS.md truncado a 8KB — el archivo es más largo]"));
    EXPECT_FALSE(contains(sent, "\uFFFD"));
}

}  // namespace
}  // namespace orva::test
