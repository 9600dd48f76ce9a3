#include <future>

#include "async/timeout.h"
#include "storage/database.h"
#include "storage/sqlite_error.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using sqlite::Connection;
using test::must;

class Sqlite : public testing::Test {
protected:
    Sqlite() { must(db.execute_script("CREATE TABLE t (n); INSERT INTO t VALUES (1), (2)")); }

    Connection db = must(Connection::open("test.db"));
};

TEST_F(Sqlite, ValuesComeBackAsTheyWereBound) {
    const std::string with_zero("a\0ñ", 4);
    const std::byte bytes[] = {std::byte{0}, std::byte{255}};
    auto row = must(db.query("SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7",
                             {INT64_MIN, 0.5, std::string(with_zero), std::string_view(), sqlite::Blob(bytes),
                              std::optional<int>(), "\xff"}));
    ASSERT_TRUE(must(row.step()));
    EXPECT_EQ(must(row.column<std::int64_t>(0)), INT64_MIN);
    EXPECT_EQ(must(row.column<double>(1)), 0.5);
    EXPECT_EQ(must(row.column<std::string>(2)), with_zero);
    EXPECT_EQ(must(row.column<std::optional<std::string>>(3)), "");
    EXPECT_TRUE(std::ranges::equal(must(row.column<sqlite::Blob>(4)), bytes));
    EXPECT_EQ(must(row.column<std::optional<std::int64_t>>(5)), std::nullopt);
    EXPECT_EQ(must(row.column<std::string>(6)), "\uFFFD");

    EXPECT_FALSE(row.column<std::string>(0));
    EXPECT_FALSE(row.column<std::int64_t>(5));
    EXPECT_FALSE(row.column<std::optional<std::int64_t>>(7));
    EXPECT_FALSE(db.query("SELECT ?1, ?2", {1}));
}

TEST_F(Sqlite, ACachedStatementStartsAfreshAndCanBeNested) {
    const auto first_of = [](sqlite::Statement& rows) {
        must(rows.step());
        return must(rows.column<std::int64_t>(0));
    };
    for (int round = 0; round < 2; ++round) {
        auto outer = must(db.query("SELECT n FROM t ORDER BY n"));
        EXPECT_EQ(first_of(outer), 1);
        auto inner = must(db.query("SELECT n FROM t ORDER BY n"));
        EXPECT_EQ(first_of(inner), 1);
        EXPECT_EQ(first_of(outer), 2);
    }
}

TEST_F(Sqlite, AWriteToAReadOnlyFileIsNotRecoverable) {
    auto reader = must(Connection::open("test.db", sqlite::Access::ReadOnly));
    EXPECT_EQ(or_report(reader.execute("DELETE FROM t"), "Failed"),
              fail(CoreError{"DB_ERROR", "Failed: attempt to write a readonly database", false}));
}

ASYNC_TEST_F(Sqlite, JobsRunInOrderEvenWhenNobodyWaitsForThem) {
    const Database database(std::move(db));
    std::promise<void> release;
    const auto hold = [released = release.get_future().share()](Connection&) { released.wait(); };
    EXPECT_FALSE(co_await with_timeout(5ms, database.run(hold)));
    for (int n = 3; n <= 5; ++n) {
        const auto insert = [n](Connection& connection) {
            must(connection.execute("INSERT INTO t VALUES (?1)", {n}));
        };
        EXPECT_FALSE(co_await with_timeout(5ms, database.run(insert)));
    }
    release.set_value();

    const auto read_all = [](Connection& connection) {
        auto row = must(connection.query("SELECT group_concat(n) FROM t"));
        must(row.step());
        return must(row.column<std::string>(0));
    };
    EXPECT_EQ(co_await database.run(read_all), "1,2,3,4,5");
}

}  // namespace
}  // namespace orva
