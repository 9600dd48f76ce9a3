/*
 * Checks how a request becomes a memory entry: the content is trimmed, the kind is parsed, and an
 * id and a time are added. Bad input yields an error text in place of an entry.
 */
#include "memory/memory_entry.h"

#include <gmock/gmock.h>

#include "support/time.h"

namespace orva {
namespace {

using namespace testing;

TEST(NewMemoryEntry, TrimsTheContentAndStampsAFreshIdAndTheTimeInMilliseconds) {
    // Taken before the call, so that with a second reading afterwards it brackets the timestamp
    // without a fixed clock.
    const std::uint64_t before = unix_milliseconds();
    const auto entry = new_memory_entry({.content = " clave\n", .metadata = {{"a", "1"}}, .owner = "ana"});
    ASSERT_TRUE(entry) << entry.error();
    EXPECT_EQ(entry->content, "clave");
    EXPECT_EQ(entry->kind, MemoryKind::Semantic);
    EXPECT_EQ(entry->metadata, (std::map<std::string, std::string>{{"a", "1"}}));
    EXPECT_EQ(entry->owner, "ana");
    EXPECT_THAT(entry->timestamp, AllOf(Ge(before), Le(unix_milliseconds())));
    EXPECT_FALSE(entry->id.empty());
    // The same content twice must still give two ids, or the second entry would replace the first
    // when stored.
    EXPECT_NE(new_memory_entry({.content = "clave"})->id, entry->id);
}

TEST(NewMemoryEntry, TakesAKindInAnyCaseAndRefusesABlankContentFirst) {
    struct Case {
        std::string content;
        std::optional<std::string> kind;
        Result<MemoryKind> expected;
    };
    const Case cases[] = {
        {"a", "CODE", MemoryKind::Code},
        {"a", "Episodic", MemoryKind::Episodic},
        {"a", "procedural", MemoryKind::Procedural},
        {"a", " code", fail("kind inválido: ' code' (semantic|episodic|procedural|code)")},
        {"a", "", fail("kind inválido: '' (semantic|episodic|procedural|code)")},
        {"", std::nullopt, fail("El campo 'content' no puede estar vacío")},
        {" \n\t", "nada", fail("El campo 'content' no puede estar vacío")},
    };
    for (const Case& test : cases) {
        const auto entry = new_memory_entry({.content = test.content, .kind = test.kind});
        // Reducing the entry to its kind leaves out the fresh id and time, and lets one comparison
        // cover both values and errors.
        EXPECT_EQ(entry.map([](const MemoryEntry& made) { return made.kind; }), test.expected)
            << test.content << " " << test.kind.value_or("(none)");
    }
}

}  // namespace
}  // namespace orva
