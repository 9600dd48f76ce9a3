#include "workspace/sandbox.h"

#include <algorithm>

#include "platform/environment.h"
#include "platform/files.h"
#include "support/regex.h"
#include "support/text.h"

namespace orva {
namespace {

using enum WorkspaceError::Kind;

constexpr bool has_windows_names = Path::preferred_separator == '\\';

auto outside(std::string_view path) {
    return workspace_failure(Invalid, "PATH_OUTSIDE_WORKSPACE", "path is outside the workspace: {}", path);
}

}  // namespace

WorkspaceResult<Path> workspace_root() {
    auto root = current_folder().and_then(canonical_path);
    if (root) return *std::move(root);
    return workspace_failure(Failed, "SANDBOX_ERROR", "cannot resolve workspace root: {}", root.error());
}

bool is_special_on_windows(std::string_view name) {
    static const Regex special(
        R"((?i)^(con|prn|aux|nul|conin\$|conout\$|(com|lpt)[0-9¹²³]) *(\.|$)|:|[. ]$)");
    return special.is_match(name);
}

bool is_within(const Path& path, const Path& folder) {
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

WorkspaceResult<Path> Sandbox::relative(std::string_view path) const {
    if (contains(path, '\0')) return outside(path);
    const Path given = to_path(path);
    if (given.has_root_name() && !given.is_absolute()) return outside(path);

    const Path absolute = (root_ / given).lexically_normal();
    if (!is_within(absolute, root_)) return outside(path);

    Path inside;
    auto name = std::next(absolute.begin(), std::distance(root_.begin(), root_.end()));
    for (; name != absolute.end() && !name->empty(); ++name) {
        if (has_windows_names && is_special_on_windows(to_utf8(*name))) return outside(path);
        inside /= *name;
    }
    return inside;
}

WorkspaceResult<Path> Sandbox::resolve(std::string_view path) const {
    return follow_links(TRY(relative(path)), path);
}

WorkspaceResult<Path> Sandbox::resolve_entry(std::string_view path) const {
    const Path inside = TRY(relative(path));
    if (inside.empty()) {
        return workspace_failure(Invalid, "WORKSPACE_ROOT", "the workspace root itself cannot be changed");
    }
    return TRY(follow_links(inside.parent_path(), path)) / inside.filename();
}

// Name by name, because the path's end may not exist yet.
WorkspaceResult<Path> Sandbox::follow_links(const Path& relative, std::string_view asked) const {
    Path resolved = root_;
    for (const Path& name : relative) {
        resolved /= name;
        const auto info = link_info(resolved);
        if (!info || info->kind != FileKind::Link) continue;

        // A dangling link is refused like one that leads out: telling them apart would reveal what is there.
        auto target = canonical_path(resolved);
        if (!target || !is_within(*target, root_)) return outside(asked);
        resolved = *std::move(target);
    }
    return resolved;
}

}  // namespace orva
