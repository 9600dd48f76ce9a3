/*
 * Runs pairs of typed name and argument text through read_slash_command and compares a one-line
 * rendering of the result with the expected line. The rendering holds both the variant's
 * alternative and its payload, so one string comparison checks which command was chosen and what
 * it carries.
 */
#include "runtime/slash_command.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

namespace orva {
namespace {

/// One line per command, so that a table can say what each was read as.
std::string described(const SlashCommand& command) {
    using namespace slash_command;
    if (const auto* title = std::get_if<SetTitle>(&command)) return "title " + title->title;
    if (const auto* set = std::get_if<SetTemperature>(&command))
        return fmt::format("temperature {}", set->temperature);
    if (const auto* notice = std::get_if<Notice>(&command))
        return fmt::format("{}: {}", notice->type, notice->content);
    // An alternative of SlashCommand without a branch above would make std::get throw here.
    return "prompt " + std::get<Prompt>(command).text;
}

TEST(SlashCommand, IsReadByItsDecodedNameAndAnyOtherRunsAsAPrompt) {
    // Names are matched after percent-decoding, with case and trailing spaces counting. "%zz"
    // stays as typed beside a decoded "%41", whereas a cut-off "%4" or a byte that is no UTF-8
    // leaves the whole name undecoded.
    const struct {
        std::string_view typed, args, read;
    } cases[] = {
        {"/title", " Viaje ", "title Viaje"},
        {"%2Ftitle", "Viaje", "title Viaje"},
        {"title", " \t", "error: Usage: /title <session title>"},
        {"/temperature", " 0 ", "temperature 0"},
        {"/temperature", "2", "temperature 2"},
        {"/temperature", "2.01", "error: Usage: /temperature <0.0-2.0>"},
        {"/temperature", "-0.1", "error: Usage: /temperature <0.0-2.0>"},
        {"/temperature", "tibia", "error: Usage: /temperature <0.0-2.0>"},
        {"/clear", "todo", "info: Clear not yet implemented. Start a new session instead."},
        {"/Title", "a", "prompt /Title a"},
        {"/title ", " a", "prompt /title   a"},
        {"hola", "", "prompt hola"},
        {"%41%zz", "", "prompt A%zz"},
        {"%41%4", "b", "prompt %41%4 b"},
        {"%41%ff", "", "prompt %41%ff"},
    };
    for (const auto& [typed, args, read] : cases) {
        EXPECT_EQ(described(read_slash_command(typed, args)), read) << typed << " " << args;
    }
}

}  // namespace
}  // namespace orva
