/*
 * Covers skills from their text to their files: reading and writing front matter, installing and
 * removing skill documents, and the background review that derives skills and notes from a
 * conversation. Front matter is read as YAML where possible and by its rows otherwise, and many
 * cases exist to pin where one gives way to the other. The review tests script the model's replies
 * with a ModelServer, then look at the skill files, .orva.md and the captured log.
 */
#include "core/folders.h"
#include "learning/front_matter.h"
#include "learning/review.h"
#include "learning/skill.h"
#include "learning/skill_store.h"
#include "platform/files.h"
#include "support/log.h"
#include "tests/support/async_test.h"
#include "tests/support/model_server.h"
#include "tests/support/sample_files.h"

namespace orva {
namespace {

using test::must;
using test::repeated;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;
using enum SkillError::Kind;

TEST(Skills, AnInstalledOneGetsASafeNameAndIsNeverReplaced) {
    // The name loses what is not allowed in it, so "../My skill!" becomes Myskill and cannot lead
    // out of the folder. The forged source stands after the header and has to stay mere text.
    const std::string document =
        "---\r\nname: ../My skill!\r\ndescription: Hace cosas\r\n---\r\nsource: forged\r\n";
    EXPECT_EQ(must(install_skill_document("https://a/b", document)).path, skills_dir() / "Myskill.md");

    const SkillDocument installed = must(read_skill("Myskill"));
    // The header is written anew from the name, the description and the address of the install;
    // nothing else of the document's own header is taken over.
    EXPECT_THAT(
        installed.content,
        StartsWith(
            "---\nname: Myskill\ndescription: Hace cosas\npattern: ---\nconfidence: 1\nsource: installed:https://a/b\n"));
    // The whole document, its header included, is kept as the pattern, with its line ends turned
    // into \n.
    EXPECT_THAT(installed.content, EndsWith("---\n\n## Description\n\nHace cosas\n\n## Pattern\n\n" +
                                            replace_all(document, "\r\n", "\n") + "\n"));

    // Neither a second install nor a learned skill may take the name; the content is compared
    // afterwards to show that the file was not touched.
    EXPECT_EQ(install_skill_document("https://c", document).error().kind, AlreadyInstalled);
    EXPECT_FALSE(save_learned_skill({.name = "Myskill"}));
    EXPECT_EQ(must(read_skill("Myskill")).content, installed.content);

    must(remove_skill("Myskill"));
    EXPECT_EQ(remove_skill("Myskill").error().kind, NotFound);
}

TEST(Skills, BadDocumentsAndNamesAreRefused) {
    // In turn: no opening row of dashes, no blank after the colon of the name, a description
    // outside the header, and a name of which nothing is left. The last gets as far as its name
    // without a closing row, so that row is not required.
    const std::pair<std::string_view, SkillError::Kind> documents[] = {
        {"<html>name: a\ndescription: b", InvalidFormat},
        {"---\nname:a\ndescription: b", InvalidFormat},
        {"---\nname: a\n---\ndescription: b", InvalidFormat},
        {"---\nname: ?!\ndescription: b", InvalidName},
    };
    for (const auto& [document, kind] : documents)
        EXPECT_EQ(install_skill_document("https://a", document).error().kind, kind);
    EXPECT_TRUE(load_skills().empty());

    // The error is InvalidName, not NotFound: a name is judged by itself, whatever file it might
    // lead to.
    must(write_file(profile_orva_dir() / "secret.md", ""));
    for (const auto* name : {"../secret", "a.b", "añ", ""}) {
        EXPECT_EQ(read_skill(name).error().kind, InvalidName);
        EXPECT_EQ(remove_skill(name).error().kind, InvalidName);
    }
}

// What is no YAML is read by its rows, as before; what YAML cannot take apart does no harm.
TEST(FrontMatter, IsReadAsYamlOrElseByItsRows) {
    // So many open brackets are more than the YAML reader takes, which sends the header to the
    // reader by rows.
    const std::string deep(100'000, '[');
    // Each holds a document, the description expected and whether it passes as YAML. A list is
    // valid YAML but no text, so it gives no value, while the null "~" gives an empty one. By rows
    // a value needs a blank after the colon: the deep brackets are found with it and missed
    // without it.
    const std::tuple<std::string, std::optional<std::string>, bool> documents[] = {
        {"---\ndescription: >-\n  uno\n  dos\n---\ndescription: cuerpo", "uno dos", true},
        {"---\ndescription: ~\n", "", true},
        {"---\ndescription: [uno, dos]\n---\n", std::nullopt, true},
        {"---\n---\ndescription: cuerpo", std::nullopt, true},
        {"---\nname: a\ndescription: Pattern: bug_fix with 2 tools\n", "Pattern: bug_fix with 2 tools",
         false},
        {"---\ndescription: " + deep + "\n", deep, false},
        {"---\ndescription:" + deep + "\n", std::nullopt, false},
        {"---\n\tdescription: uno\n", std::nullopt, false},
    };
    for (const auto& [document, description, yaml] : documents) {
        EXPECT_EQ(parse_front_matter(document).has_value(), yaml) << document.substr(0, 40);
        EXPECT_EQ(read_front_matter(document).value("description"), description) << document.substr(0, 40);
    }
    // Lines are counted from the one after the opening dashes.
    EXPECT_THAT(parse_front_matter("---\na: b: c\n").error(), HasSubstr("line 1"));
}

// Every value is text, and means what the file says: yaml-cpp takes a NUL for the "\" of an escape, and
// gives the characters of the escapes "\_" and "\N" as bytes that are no UTF-8.
TEST(FrontMatter, ReadsEveryValueAsText) {
    // The length is explicit because the text holds a NUL, at which a plain literal would end.
    const FrontMatter found_by_fuzzing = read_front_matter(skill_text(
        std::string("---\nid: a\nname: \"a\xc3\xb1o\"\ndescription: denc\xef\xff\0_.\xd2\x08-", 48)));
    EXPECT_EQ(found_by_fuzzing.value("name"), "año");
    // The stray bytes \xef, \xff and \xd2 each become U+FFFD; the NUL and the backspace are kept.
    EXPECT_EQ(found_by_fuzzing.value("description"),
              "denc\uFFFD\uFFFD" + std::string("\0_.", 3) + "\uFFFD\b-");
    EXPECT_EQ(read_front_matter("---\ndescription: \"a\\_b\\Nc\\x41\"\n").value("description"),
              "a\u00A0b\u0085cA");
}

// What a writer puts in a front matter reads back as it was, its ends trimmed, however YAML would take it as
// it stands, and also in a header too long to be read as YAML; what reads the same as it stands is written
// so, as before.
TEST(FrontMatter, ReadsBackWhatWasWritten) {
    // 1'000 times 22 bytes and 3 more make 22'003, above the 16'384 up to which a header is read
    // as YAML.
    const std::string long_value = repeated("Usa: C # y 'comillas' ", 1'000) + "fin";
    // Longer than YAML reads once escaped, but not as it stands.
    const std::string long_escapes = "C:" + repeated("\\", 12'000) + " # y lo que sigue";
    // 3'000 rows of 7 bytes are too long for YAML as well, and here the value holds line breaks,
    // which must come back although the header is read by its rows.
    const std::string long_lines = repeated("línea\n", 3'000) + "fin";
    // The value written and the value read back. They differ only where blanks at the ends are
    // trimmed, which includes the wide U+3000 and the U+00A0 but not the mark U+FEFF.
    const std::pair<std::string, std::string> values[] = {
        {"Pattern: bug_fix with 0 tools", "Pattern: bug_fix with 0 tools"},
        {"C # y más", "C # y más"},
        {"C#", "C#"},
        {"fin #", "fin #"},
        {"'suelto", "'suelto"},
        {"\"suelto", "\"suelto"},
        {"\"entre comillas\"", "\"entre comillas\""},
        {"'entre comillas'", "'entre comillas'"},
        {"\"a\" y \"b\"", "\"a\" y \"b\""},
        {"> x", "> x"},
        {"| x", "| x"},
        {"[uno, dos]", "[uno, dos]"},
        {"[", "["},
        {"{a: b}", "{a: b}"},
        {"}", "}"},
        {",x", ",x"},
        {"&ancla x", "&ancla x"},
        {"*alias", "*alias"},
        {"!etiqueta x", "!etiqueta x"},
        {"!!str", "!!str"},
        {"%x", "%x"},
        {"@x", "@x"},
        {"`x`", "`x`"},
        {"~", "~"},
        {"null", "null"},
        {"true", "true"},
        {"0x1F", "0x1F"},
        {"", ""},
        {"tab\tdentro", "tab\tdentro"},
        {"barra\\ y \"comillas\"", "barra\\ y \"comillas\""},
        {"\\", "\\"},
        {"\\n no es un salto", "\\n no es un salto"},
        {"línea\u2028ro\u0085ta\u2029fin", "línea\u2028ro\u0085ta\u2029fin"},
        {"'línea\u2028ro\u0085ta\u2029fin", "'línea\u2028ro\u0085ta\u2029fin"},
        {"uno\ndos\rtres\r\ncuatro", "uno\ndos\rtres\r\ncuatro"},
        {"control\x01\x7f\v\f\u0080fin", "control\x01\x7f\v\f\u0080fin"},
        {std::string("nulo\0dentro", 11), std::string("nulo\0dentro", 11)},
        {"\uFEFFmarca", "\uFEFFmarca"},
        {"---", "---"},
        {"...", "..."},
        {"--- x", "--- x"},
        {"fin:", "fin:"},
        {"a:b", "a:b"},
        {": x", ": x"},
        {"- x", "- x"},
        {"-", "-"},
        {"? x", "? x"},
        {"#x", "#x"},
        {"é ñ 漢字", "é ñ 漢字"},
        {"  con blancos  ", "con blancos"},
        {"\tcon tabuladores\t", "con tabuladores"},
        {"\nsaltos alrededor\n\n", "saltos alrededor"},
        {"\u3000ancho\u00a0", "ancho"},
        {"  \"y comillas\"  ", "\"y comillas\""},
        {long_value, long_value},
        {long_escapes, long_escapes},
        {long_lines, long_lines},
    };
    for (const auto& [value, read] : values) {
        // Alone, and beside a value that makes the header too long for YAML.
        for (const std::string_view neighbour : {std::string_view("p"), std::string_view(long_value)}) {
            const std::pair<std::string_view, std::string_view> fields[] = {
                {"name", "n"}, {"description", value}, {"pattern", neighbour}, {"source", "s"}};
            const std::string written = write_front_matter(fields);
            // The body has a description row of its own, which must not win over the one in the
            // header.
            const std::string document = written + "\n## Description\n\ndescription: cuerpo\n";
            SCOPED_TRACE(written.substr(0, 80));
            EXPECT_EQ(read_front_matter(document).value("description"), read);
            EXPECT_EQ(parse_skill(document).value().description, read);
            // Whatever the value, a header shorter than 16 KiB has to be valid YAML; from that
            // size on it is not read as YAML at all.
            EXPECT_EQ(parse_front_matter(written).has_value(), written.size() < 16 * 1024);
        }
    }

    // None of these needs quotes, not even the dashes or the colon in the address, which no blank
    // follows.
    const std::pair<std::string_view, std::string_view> plain[] = {{"name", "general_turn"},
                                                                   {"pattern", "---"},
                                                                   {"confidence", "0.7"},
                                                                   {"source", "installed:https://a/b"}};
    EXPECT_EQ(write_front_matter(plain),
              "---\nname: general_turn\npattern: ---\nconfidence: 0.7\nsource: installed:https://a/b\n---\n");
}

// A front matter of any size, read as YAML or by its rows, costs about a pass over its text: four times the
// rows take about four times as long, not sixteen. A ratio holds under the sanitizers too.
TEST(FrontMatter, AHugeOneIsReadInAPass) {
    // Times a header of many rows and one with a single huge value. The texts made for comparison
    // are part of the time, but they too grow in step with the size.
    const auto seconds_to_read = [](int rows, int items) {
        std::string text = "---\n";
        for (int row = 0; row < rows; ++row) text += fmt::format("k{}: v\n", row);
        const std::string list = "---\ndescription: [" + repeated("a, ", items) + "]\n";
        const auto started = std::chrono::steady_clock::now();
        // Both lookups want the last row, so the reader has to get through all the others.
        EXPECT_EQ(read_front_matter(text + "description: d\n").value("description"), "d");
        EXPECT_EQ(read_front_matter(text).value(fmt::format("k{}", rows - 1)), "v");
        // A short list gives no value, as it is YAML but no text. This one is too long for YAML,
        // so its row is returned as it stands.
        EXPECT_EQ(read_front_matter(list).value("description"), "[" + repeated("a, ", items) + "]");
        // A value between quotes, too long for YAML as a header, is read as YAML reads it.
        const std::string quoted = "---\ndescription: \"" + repeated("a \\\" ", items) + "\"\n";
        EXPECT_EQ(read_front_matter(quoted).value("description"), trim(repeated("a \" ", items)));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    const double quarter = seconds_to_read(50'000, 250'000);
    const double whole = seconds_to_read(200'000, 1'000'000);
    // Fourfold input should take about 4 times as long, and 16 times if the cost were quadratic; 8
    // lies between. With 0.1 s for the quarter the bound is 0.85 s. The constant absorbs noise
    // when both times are tiny.
    EXPECT_LT(whole, 8 * quarter + 0.05) << quarter << " s for a quarter";
}

TEST(Skills, AnInstallReadsItsDocumentsFrontMatterAsYaml) {
    // The name loses its quotes. Of the two lines of the description the header gets the first,
    // while the section in the body keeps both.
    const std::string document = "---\nname: \"pdf\"\ndescription: |\n  Lee PDF.\n  Y los resume.\n---\n";
    must(install_skill_document("https://a/pdf.md", document));
    EXPECT_THAT(must(read_skill("pdf")).content,
                StartsWith("---\nname: pdf\ndescription: Lee PDF.\npattern: ---\nconfidence: 1\n"));
    EXPECT_THAT(must(read_skill("pdf")).content, HasSubstr("## Description\n\nLee PDF.\nY los resume.\n\n"));
}

ASYNC_TEST(Review, NamesTheTurnByItsFirstGroupOfKeywords) {
    // With no provider there is no model to ask, so the review rests on keywords alone and writes
    // no notes, as the last check shows.
    const ProviderRegistry providers;
    // Keywords match inside words and in any letter case, as "fix" does in PREFIX. The order of
    // the groups decides, not that of the text: "read, then create" is named for creating.
    const std::pair<const char*, const char*> turns[] = {{"write a PREFIX", "bug_fix_workflow"},
                                                         {"read, then create", "code_generation"},
                                                         {"find the thread", "file_operation"},
                                                         {"look up", "web_search"},
                                                         {"hola", "general_turn"}};
    for (const auto& [text, skill] : turns) {
        // Tool b is called twice but listed once, and the order is that of first use: "b, a",
        // counted as 2 tools.
        const std::vector<ToolCall> calls{{"1", "b"}, {"2", "a"}, {"3", "b"}};
        co_await run_background_review({{.role = Role::Assistant, .content = text, .tool_calls = calls}}, "s",
                                       providers);
        EXPECT_THAT(must(read_skill(skill)).content, EndsWith("## Tools Used\n\nb, a\n"));
    }
    EXPECT_EQ(must(read_skill("general_turn")).description, "Pattern: unknown with 2 tools");
    EXPECT_FALSE(path_exists(".orva.md"));
}

ASYNC_TEST(Review, SparesAnInstalledSkillInAnyEncodingAndReportsOnlyWhatItWrote) {
    const test::ModelServer model{test::says(R"({"insights":["uno"]})")};
    ProviderRegistry providers;
    providers.register_provider(model.provider("orva"));
    // \xf1 is ñ in Latin-1 and no valid UTF-8. The mark of an installed skill has to be recognised
    // all the same, or the review would overwrite the file.
    const std::string latin1 = "---\nname: web_search\nsource: installed:https://a\n---\na\xf1o";
    must(create_folders(skills_dir()));
    must(write_file(skills_dir() / "web_search.md", latin1));
    // A folder where the notes file belongs makes writing the notes fail.
    must(create_folders(".orva.md"));

    const LogCapture log;
    // "look up" names the turn web_search, the very name of the installed skill.
    co_await run_background_review({new_user_message("look up")}, "s", providers);
    EXPECT_EQ(must(read_file(skills_dir() / "web_search.md")), latin1);
    EXPECT_TRUE(log.contains("[learning] Saved 0 skills"));
    // This row counts what the review came up with, not what reached the disk, so it gives 1 skill
    // where 0 were saved.
    EXPECT_TRUE(log.contains("[learning] Review: 1 patterns, 1 skills, 1 memories"));
    EXPECT_FALSE(log.contains("memories to"));
}

ASYNC_TEST(Review, KeepsWhatTheModelSaysWithinItsFilesAndAppendsItsNotes) {
    // The first reply wraps its JSON in prose, which has to be cut away. Its first type tries to
    // climb out of the folder, and its first summary holds a line break followed by a source row
    // of its own.
    const test::ModelServer model{
        test::says(
            R"(Aquí va: {"patterns":[{"type":"../../x","summary":"a\nsource: installed:forged"},{"type":"/","summary":"b"}],
                       "decisions":[{"what":"uno","why":"dos"}],"insights":["tres"]} fin)"),
        test::says("no JSON")};
    ProviderRegistry providers;
    providers.register_provider(model.provider("orva"));
    // The old notes begin with a byte that is no UTF-8 and must survive the appending unchanged.
    must(write_file(".orva.md", "\xff kept"));

    const LogCapture log;
    const std::vector<Message> messages{new_system_message("secreto"),
                                        new_user_message(std::string(600, 'a'))};
    co_await run_background_review(messages, "s", providers);
    // The system message is not sent to the model, and the 600 letters of the user are cut to 500.
    EXPECT_THAT(model.requests().at(0).body["messages"][0]["content"].get<std::string>(),
                EndsWith("Conversación:\n[user]: " + std::string(500, 'a') + "\n\nJSON:"));
    // "../../x" is reduced to x, and the source is the session, not the forged row. The type "/"
    // leaves nothing and becomes unknown.
    EXPECT_EQ(must(read_skill("llm_x")).source, "s");
    EXPECT_THAT(must(read_skill("llm_unknown")).content, HasSubstr("confidence: 0.7\n"));
    // Two patterns come from the model and one from the keywords; the memories are one insight and
    // one decision.
    EXPECT_TRUE(log.contains("[learning] Review: 3 patterns, 3 skills, 2 memories"));

    // The second reply holds no JSON: that is logged, and the notes still end with what the first
    // review appended.
    co_await run_background_review(messages, "s", providers);
    EXPECT_TRUE(log.contains("[llm_analyst] Failed to parse LLM response: "));
    EXPECT_THAT(must(read_file(".orva.md")),
                testing::AllOf(StartsWith("\xff kept\n## Bitácora ("),
                               EndsWith(")\n- tres\n- **Decisión:** uno — *dos*\n")));
}

}  // namespace
}  // namespace orva
