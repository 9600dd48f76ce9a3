/*
 * Checks the tool that runs a list of read, grep, glob and test checks and reports each as ok or
 * fail. Most tests go through check(), which sends one check and strips the numbering and the
 * final tally, leaving the status and its reason. The time conversions behind the read check are
 * tested directly.
 */
#include "tools/verify.h"

#include "support/time.h"
#include "tests/support/sample_files.h"
#include "tests/tools/tool_call.h"
#include "tools/unix_time.h"

namespace orva {
namespace {

using namespace test;
using namespace testing;

/// The report of one check, from its status on.
std::string check(std::string_view tool, Json params) {
    const Json checks = Json::array({{{"tool", tool}, {"params", std::move(params)}}});
    const std::string report = with_slashes(output_of(*make_verify_tool(), {{"checks", checks}}));
    // A report reads "[1] ok: ...", then "Result: 1/1 ...". Both marks are required, so a change
    // of format fails here rather than in a confusing comparison.
    return std::string(must(strip_prefix(must(split_once(report, "\nResult: ")).first, "[1] ")));
}

TEST(VerifyTool, ReportsEveryCheckAndASummary) {
    const auto verify = make_verify_tool();
    // A malformed entry fails by itself and does not stop those after it. The number 3 has no tool
    // name, hence the empty gap in the first line, and parameters that are not an object count as
    // absent.
    EXPECT_EQ(output_of(*verify, must(parse_json(R"({"checks": [
                  3, {"tool": "test", "params": {"path": "."}}, {"tool": "read", "params": 1},
                  {"tool": "grep"}, {"tool": "glob"}, {"tool": "test"}]})"))),
              "[1] fail:  — unknown check tool  (read|grep|glob|test)\n"
              "[2] ok: test — . exists as directory (expected kind: any)\n"
              "[3] fail: read — read check missing param `file`\n"
              "[4] fail: grep — grep check missing param `pattern`\n"
              "[5] fail: glob — glob check missing param `pattern`\n"
              "[6] fail: test — test check missing param `path`\n"
              "Result: 1/6 checks passed");
    EXPECT_EQ(output_of(*verify, {{"checks", Json::array()}}), "\nResult: 0/0 checks passed");
    EXPECT_EQ(error_of(*verify, {{"checks", "all"}}),
              "Missing required argument: checks (array of {tool, params})");
}

TEST(VerifyTool, ChecksAFileBeforeAnEdit) {
    put_files({{"f", "aaa b b"}});
    // The time comes from the file just written, so the expected texts are built around it.
    const std::uint64_t mtime = unix_seconds(must(file_info("f")).modified);
    const std::string time = format_unix_time(mtime);

    // An empty old_string is not counted at all; the reply says nothing of it.
    EXPECT_EQ(check("read", {{"file", "f"}, {"old_string", ""}}),
              fmt::format("ok: read — file exists (7 bytes, mtime {})", time));
    // A time equal to the file's own is not stale. Matches are counted without overlap, so "aa" is
    // found once in "aaa", not twice.
    EXPECT_EQ(
        check("read", {{"file", "f"}, {"mtime_after", time}, {"old_string", "aa"}}),
        fmt::format("ok: read — file exists (7 bytes, mtime {}); old_string appears exactly 1 time", time));
    // The time may also be a number of seconds. Both problems are reported together instead of
    // stopping at the first.
    EXPECT_EQ(check("read", {{"file", "f"}, {"mtime_after", mtime + 1}, {"old_string", "b"}}),
              fmt::format("fail: read — file is STALE: mtime {0} < requested {1}; old_string appears 2 times "
                          "(must be exactly 1 for edit); mtime {0}",
                          time, format_unix_time(mtime + 1)));
    // A null time is invalid rather than absent, and a folder exists but cannot be read as a file.
    EXPECT_THAT(
        check("read", {{"file", "."}, {"mtime_after", nullptr}, {"old_string", "b"}}),
        StartsWith("fail: read — mtime_after is not a valid unix or ISO timestamp; could not read file: "));
    EXPECT_EQ(check("read", {{"file", "absent"}, {"old_string", "b"}}),
              "fail: read — file does not exist; no mtime");
}

TEST(VerifyTool, ReadsAndWritesTimes) {
    // Fractions are dropped, and a time without a zone is UTC. Fields past their range carry over:
    // day 60 of January is 29 February, and 08:65 is 09:05.
    for (const char* text : {"2024-02-29T09:05:07Z", "2024-02-29T09:05:07.25z", "2024-01-60T08:65:07"}) {
        EXPECT_EQ(parse_mtime_after(text), 1'709'197'507) << text;
    }
    // Refused are a space for the T, an offset, a date alone, digits in a string, negative or
    // fractional numbers, and a year too large to convert.
    for (const Json& invalid :
         {Json("2024-02-29 09:05:07"), Json("2024-02-29T09:05:07+01:00"), Json("2024-02-29"),
          Json("1709197507"), Json(-1), Json(1.5), Json("9999999999999999-1-1T0:0:0")}) {
        EXPECT_EQ(parse_mtime_after(invalid), std::nullopt) << invalid;
    }
    // Times before 1970 become 0 instead of failing.
    EXPECT_EQ(parse_mtime_after("1969-12-31T23:59:59Z"), 0);
    EXPECT_EQ(format_unix_time(1'709'197'507), "2024-02-29T09:05:07Z");
    // Years beyond 9999 are written out in full.
    EXPECT_EQ(format_unix_time(1'700'000'000'000), "55840-11-08T22:13:20Z");
}

TEST(VerifyTool, ChecksForLines) {
    // The hidden file and the one under target are passed over in a walk, so one match remains
    // among the .rs files.
    put_files({{"a.rs", " hit \n"}, {"b.ts", "hit"}, {".c.rs", "hit"}, {"target/d.rs", "hit"}});
    EXPECT_EQ(check("grep", {{"pattern", "hit"}, {"include", "*.rs"}, {"expected", false}}),
              "fail: grep — 1 match(es) for /hit/ in . (expected: false)\n    ./a.rs:1: hit");
    // A hidden file is searched when it is named outright.
    EXPECT_EQ(check("grep", {{"pattern", "hit"}, {"path", ".c.rs"}}),
              "ok: grep — 1 match(es) for /hit/ in .c.rs (expected: true)\n    .c.rs:1: hit");
    EXPECT_EQ(check("grep", {{"pattern", "miss"}, {"expected", false}}),
              "ok: grep — 0 match(es) for /miss/ in . (expected: false)");
    // A broken pattern finds nothing, which must not pass for the expected absence of matches.
    EXPECT_THAT(check("grep", {{"pattern", "("}, {"expected", false}}),
                StartsWith("fail: grep — invalid regex (: "));

    // With enough lines the folder is finished, but no other is begun.
    put_files({{"many/a", repeated("x\n", 50)}, {"many/b", repeated("x\n", 50)}, {"many/below/c", "x"}});
    // The two files give 50 + 50 matches; one more would mean that many/below was entered. The
    // report shows its heading and just five of them.
    EXPECT_THAT(lines_of(check("grep", {{"pattern", "x"}, {"path", "many"}})),
                AllOf(SizeIs(6), Contains("ok: grep — 100 match(es) for /x/ in many (expected: true)")));
}

TEST(VerifyTool, ChecksForPathsAndKinds) {
    put_files({{"a.rs", ""}, {"src/b.rs", ""}, {"node_modules/c.rs", ""}});
    EXPECT_EQ(check("glob", {{"pattern", "**/*.rs"}}),
              "ok: glob — glob /**/*.rs/ in . matched 2 file(s)\n    ./a.rs\n    ./src/b.rs");
    // The star does not cross a slash, so the folder src matches but src/b.rs does not.
    EXPECT_EQ(check("glob", {{"pattern", "s*"}}), "ok: glob — glob /s*/ in . matched 1 file(s)\n    ./src");
    // Braces are not expanded as alternatives.
    EXPECT_EQ(check("glob", {{"pattern", "{a,b}.rs"}}),
              "fail: glob — glob /{a,b}.rs/ in . matched 0 file(s)");

    EXPECT_EQ(check("test", {{"path", "a.rs"}, {"kind", "directory"}}),
              "fail: test — a.rs exists as file (expected kind: directory)");
    // Only the full word "directory" is known; the short form matches nothing.
    EXPECT_THAT(check("test", {{"path", "a.rs"}, {"kind", "dir"}}), StartsWith("fail"));
    EXPECT_THAT(check("test", {{"path", "a.rs"}, {"kind", "file"}}), StartsWith("ok"));
    EXPECT_THAT(check("test", {{"path", "src"}, {"kind", "file"}}), StartsWith("fail"));
    EXPECT_EQ(check("test", {{"path", "absent"}}), "fail: test — path absent does not exist");
}

}  // namespace
}  // namespace orva
