#include "platform/environment.h"
#include "support/encoding.h"
#include "tests/support/daemon.h"
#include "tests/support/sample_files.h"

namespace orva::test {
namespace {

TEST(WindowsWorkspaceRoutes, ANameThatWindowsCannotTakeIsRefusedAsSuch) {
    const Daemon daemon;
    for (const auto* name : {"<>", "inside.tx?", "inside.*", "a|b", "a\"b"}) {
        for (const Reply& reply :
             {daemon.get(fmt::format("/api/v1/files/content?path={}", percent_encode(name))),
              daemon.post("/api/v1/files/write", {{"path", name}, {"content", "x"}})}) {
            EXPECT_EQ(reply.status, 400) << name << " " << reply.body;
            EXPECT_EQ(reply.json["error"]["code"], "INVALID_PATH") << name << " " << reply.body;
        }
    }
}

TEST(WindowsWorkspaceRoutes, TheWorkspaceIsNamedInAnyLetterCase) {
    put_files({{"inside.txt", "dentro"}});
    const Daemon daemon;
    const std::string root = to_utf8(must(canonical_path(must(current_folder()))));
    for (const std::string& path : {to_lower(root) + "\\inside.txt", to_upper(root) + "\\INSIDE.TXT"}) {
        const Reply reply = daemon.get(fmt::format("/api/v1/files/content?path={}", percent_encode(path)));
        EXPECT_EQ(reply.json.value("content", ""), "dentro") << path << " " << reply.body;
    }
    EXPECT_EQ(
        daemon.post("/api/v1/files/write", {{"path", to_upper(root) + "\\new.txt"}, {"content", "x"}}).status,
        200);
    EXPECT_EQ(content_of("new.txt"), "x");
}

}  // namespace
}  // namespace orva::test
