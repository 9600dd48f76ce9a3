/*
 * Checks how imports are found in a source file and matched to files on disk, for scripts, Rust,
 * Python and Go. Each test lays out a small tree with decoys and compares the whole listing. Its
 * order goes by the kind of import, not purely by place in the file, so expected lines can differ
 * from the source order.
 */
#include "tools/trace_imports.h"

#include "tests/support/sample_files.h"
#include "tests/tools/tool_call.h"

namespace orva {
namespace {

using namespace test;
using namespace testing;

std::string trace(std::string_view path) {
    return with_slashes(output_of(*make_trace_imports_tool(), {{"path", path}}));
}

TEST(TraceImportsTool, Scripts) {
    // The upper-case ending must still be taken for a script, and the second import runs over two
    // lines. src/app.ts is a decoy for a lookup that drops ".component" as if it were an ending.
    put_files({{"src/APP.TSX", "const fs = require('fs');\n"
                               "import type {\n A, B } from './app.component'\n"
                               "export * from \"./parts\"\n"
                               "import '../top.js'\n"
                               "import './kit.v2'\n"
                               "import x from './absent'\n"},
               {"src/app.ts", ""},
               {"src/app.component.ts", ""},
               {"src/parts/index.ts", ""},
               {"top.ts", ""},
               {"src/kit/index.js", ""},
               {"src/kit.jsx", ""}});
    // An ending is first added to the name as written, which finds app.component.ts. Failing that,
    // the last part is replaced: top.js leads to top.ts, and kit.v2 to kit.jsx, ahead of
    // kit/index.js. A folder with an index file is shown as the folder, and ".." stays in the
    // path. The require comes last although it opens the file.
    EXPECT_EQ(trace(" src/APP.TSX "), "Imports of src/APP.TSX (6):\n"
                                      "import ./app.component -> src/app.component.ts (exists)\n"
                                      "import ./parts -> src/parts (exists)\n"
                                      "import ../top.js -> src/../top.ts (exists)\n"
                                      "import ./kit.v2 -> src/kit.jsx (exists)\n"
                                      "import ./absent -> unresolved (external)\n"
                                      "require fs -> unresolved (external)");
}

TEST(TraceImportsTool, Rust) {
    put_files({{"src/a/main.rs", "mod own;\nuse std::fmt;\nuse crate::a::b::Item as Other;\n"
                                 "use crate::a::{b, c};\nuse super::top::f;\nuse self::own::g;\n"},
               {"Cargo.toml", ""},
               {"src/a/Cargo.toml", ""},
               {"src/a/mod.rs", ""},
               {"src/a/b.rs", ""},
               {"src/a/own/mod.rs", ""},
               {"src/top.rs", ""}});
    // The last part of a path may be an item inside a module, so crate::a::b::Item leads to b.rs,
    // and a braced list leads to the module before it. The "as" name is dropped. crate:: starts at
    // the top src, even though src/a has a Cargo.toml of its own. The mod line is listed after the
    // uses.
    EXPECT_EQ(trace("src/a/main.rs"), "Imports of src/a/main.rs (6):\n"
                                      "use std::fmt -> unresolved (external)\n"
                                      "use crate::a::b::Item -> src/a/b.rs (exists)\n"
                                      "use crate::a::{b, c} -> src/a/mod.rs (exists)\n"
                                      "use super::top::f -> src/top.rs (exists)\n"
                                      "use self::own::g -> src/a/own/mod.rs (exists)\n"
                                      "mod own -> src/a/own/mod.rs (exists)");
}

TEST(TraceImportsTool, PythonAndGo) {
    put_files({{"main.py", "import one\n  from pkg import x\nfrom . import y\nimport os.path\n"},
               {"one.py", ""},
               {"pkg/__init__.py", ""},
               {"main.go", "import \"fmt\"\nimport (\n\t\"./pkg\"\n)\n"}});
    // An indented import counts, as Python allows them inside blocks. A "from" line is listed by
    // its module, so a lone dot means the folder itself.
    EXPECT_EQ(trace("main.py"), "Imports of main.py (4):\n"
                                "import one -> one.py (exists)\n"
                                "import pkg -> pkg/__init__.py (exists)\n"
                                "import . -> . (exists)\n"
                                "import os.path -> unresolved (external)");
    // Imports in a parenthesised block come before single ones, though the file has them the other
    // way round.
    EXPECT_EQ(trace("main.go"),
              "Imports of main.go (2):\nimport ./pkg -> pkg (exists)\nimport fmt -> unresolved (external)");
}

TEST(TraceImportsTool, NothingToTrace) {
    put_files({{"README.MD", "import 'x'"}});
    // Text that looks like an import is ignored under an ending the tool does not trace; that is
    // an ordinary reply, not an error.
    EXPECT_EQ(trace("README.MD"), "No imports found in README.MD (ext: md)");
    const auto tool = make_trace_imports_tool();
    EXPECT_EQ(error_of(*tool, {{"path", " "}}), "Missing required argument: path");
    EXPECT_THAT(error_of(*tool, {{"path", "a.ts"}}), StartsWith("trace_imports error: cannot read a.ts: "));
}

}  // namespace
}  // namespace orva
