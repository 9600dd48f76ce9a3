/*
 * A folder is mounted under /ui and fetched over real HTTP to check which file answers a path and
 * how ranges and conditional headers shape the reply. The fixture writes its files before the
 * server starts, with one secret beside the served folder that no request may reach. Paths that
 * lead to no servable file get the root's index instead of an error. Later tests rewrite or remove
 * files while the server runs, so replies have to follow the disk.
 */
#include "net/static_files.h"

#include "net/http_date.h"
#include "platform/files.h"
#include "support/encoding.h"
#include "tests/support/async_test.h"
#include "tests/support/file_times.h"
#include "tests/support/raw_client.h"
#include "tests/support/test_server.h"

namespace orva {
namespace {

using test::must;

struct StaticFiles : testing::Test {
    // It is static because it runs while the server member is being initialised. Paths are
    // relative, so the files land in the working directory of the test.
    static Router make_router() {
        must(create_folders("site/docs"));
        must(create_folders("site/bare"));
        must(write_file("secret.txt", "secret"));
        must(write_file("site/index.html", "home"));
        must(write_file("site/docs/index.html", "docs"));
        // The name has a non-ASCII letter, a space and an upper-case extension, to test decoding
        // of the URL and a type lookup that ignores case.
        must(write_file(to_path("site/añadir 1.JS"), "code"));
        must(write_file("site/digits", "0123456789"));
        Router router;
        mount_static_files(router, "/ui", "site");
        return router;
    }

    Task<test::RawReply> ask(std::string_view request, const Headers& headers = {}) {
        return test::raw_exchange(server.port(), test::request_bytes(request, headers));
    }

    test::TestServer server{make_router()};
};

ASYNC_TEST_F(StaticFiles, ServesWhatIsBelowTheRootAndElseItsIndex) {
    // Joining an absolute path to a root with std::filesystem drops the root, so the secret's full
    // path is tried as well as the ones that climb with "..".
    const std::string absolute = to_generic_utf8(must(canonical_path("secret.txt")));
    const struct {
        std::string path;
        std::string body = "home";
        std::string type = "text/html; charset=utf-8";
    } cases[] = {
        {"/a%C3%B1adir%201.JS?v=2", "code", "text/javascript; charset=utf-8"},
        {"/digits", "0123456789", "application/octet-stream"},
        {"/docs", "docs"},
        {"/docs/", "docs"},
        {""},
        {"/"},
        {"/bare"},
        {"/missing.png"},
        {"/../secret.txt"},
        {"/docs/../digits"},
        {"/%2e%2E%2Fsecret.txt"},
        {"/..%5Csecret.txt"},
        {"/" + percent_encode(absolute, "/:")},
        {"/digits%00"},
        {"/%FF"},
    };
    for (const auto& each : cases) {
        const auto reply = co_await ask("GET /ui" + each.path);
        EXPECT_EQ(reply.status, 200) << each.path;
        EXPECT_EQ(reply.body, each.body) << each.path;
        EXPECT_EQ(reply.header("content-type"), each.type) << each.path;
    }
    EXPECT_EQ((co_await ask("POST /ui/digits")).status, 405);
    // With the index gone the fallback has nothing to serve, and a missing path becomes a 404.
    must(remove_file("site/index.html"));
    EXPECT_EQ((co_await ask("GET /ui/missing")).status, 404);
}

ASYNC_TEST_F(StaticFiles, HonoursRangesAndConditions) {
    const auto first = co_await ask("GET /ui/digits");
    const std::string modified = first.header("last-modified");
    // The dates are taken from the server's own reply, so the test does not depend on when the
    // file was written.
    const std::string earlier = format_http_date(must(parse_http_date(modified)) - 1s);
    const std::string tag = first.header("etag");
    EXPECT_TRUE(tag.size() > 2 && tag.starts_with('"') && tag.ends_with('"')) << tag;
    const std::string all = "0123456789";
    // With 10 bytes, "bytes=-3" means the last three, 7 to 9, and "-30" is cut to the whole file
    // yet stays a 206. An end past the file is cut to 9, even at the top of 64 bits, but a start
    // of 10 gives 416. Reversed or multiple ranges are ignored and give 200. A weak tag satisfies
    // if-none-match but not if-range, and if-none-match outranks if-modified-since: another tag
    // gives 200 despite a matching date.
    const struct {
        Headers headers;
        int status;
        std::string body = {};
        std::string content_range = {};
    } cases[] = {
        {{{"range", "bytes=2-4"}}, 206, "234", "bytes 2-4/10"},
        {{{"range", "bytes=8-"}}, 206, "89", "bytes 8-9/10"},
        {{{"range", "bytes=9-18446744073709551615"}}, 206, "9", "bytes 9-9/10"},
        {{{"range", "bytes=-3"}}, 206, "789", "bytes 7-9/10"},
        {{{"range", "bytes=-30"}}, 206, all, "bytes 0-9/10"},
        {{{"range", "bytes=10-"}}, 416, "", "bytes */10"},
        {{{"range", "bytes=4-2"}}, 200, all},
        {{{"range", "bytes=0-1,4-5"}}, 200, all},
        {{{"range", "bytes=0-0"}, {"if-range", modified}}, 206, "0", "bytes 0-0/10"},
        {{{"range", "bytes=0-0"}, {"if-range", earlier}}, 200, all},
        {{{"if-modified-since", modified}}, 304},
        {{{"if-modified-since", earlier}}, 200, all},
        {{{"if-modified-since", "Sun, 06 Xxx 9994 08:49:37 GMT"}}, 200, all},
        {{{"if-unmodified-since", modified}}, 200, all},
        {{{"if-unmodified-since", earlier}}, 412},
        {{{"if-none-match", tag}}, 304},
        {{{"if-none-match", "W/" + tag}}, 304},
        {{{"if-none-match", "\"other\", " + tag}}, 304},
        {{{"if-none-match", "*"}}, 304},
        {{{"if-none-match", "\"other\""}, {"if-modified-since", modified}}, 200, all},
        {{{"range", "bytes=0-0"}, {"if-range", tag}}, 206, "0", "bytes 0-0/10"},
        {{{"range", "bytes=0-0"}, {"if-range", "W/" + tag}}, 200, all},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.headers.begin()->name + ": " + each.headers.begin()->value);
        const auto reply = co_await ask("GET /ui/digits", each.headers);
        EXPECT_EQ(reply.status, each.status);
        EXPECT_EQ(reply.body, each.body);
        EXPECT_EQ(reply.header("content-range"), each.content_range);
        if (reply.status == 304) EXPECT_EQ(reply.header("etag"), tag);
    }
}

// A browser revalidates with both the tag and the date; only the tag tells two versions of one second apart.
ASYNC_TEST_F(StaticFiles, AFileRewrittenWithinItsSecondIsServedAgain) {
    // Rounding down to a whole second leaves room for two times, 100 and 200 ms into it, that look
    // the same in an HTTP date. The new content also has the old length, so size cannot tell them
    // apart either.
    const auto second = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    test::set_modified_time("site/digits", second + 100ms);
    const auto before = co_await ask("GET /ui/digits");

    must(write_file("site/digits", "9876543210"));
    // Writing the file changes its time, so the time has to be set after the write.
    test::set_modified_time("site/digits", second + 200ms);
    const auto after = co_await ask(
        "GET /ui/digits",
        {{"if-none-match", before.header("etag")}, {"if-modified-since", before.header("last-modified")}});
    EXPECT_EQ(after.status, 200);
    EXPECT_EQ(after.body, "9876543210");
    EXPECT_NE(after.header("etag"), before.header("etag"));
    EXPECT_EQ(after.header("last-modified"), before.header("last-modified"));
}

ASYNC_TEST_F(StaticFiles, StreamsAFileOfManyChunks) {
    // This yields 488,890 bytes. The range starts at 7, so that the pieces sent do not line up
    // with the start of the file.
    std::string numbers;
    for (int number = 0; number < 100'000; ++number) numbers += std::to_string(number);
    must(write_file("site/numbers.txt", numbers));
    // Comparing inside EXPECT_TRUE keeps a failure from printing both long strings.
    EXPECT_TRUE((co_await ask("GET /ui/numbers.txt", {{"range", "bytes=7-"}})).body == numbers.substr(7));
}

}  // namespace
}  // namespace orva
