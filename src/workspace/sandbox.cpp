#include "workspace/sandbox.h"

#include "platform/environment.h"
#include "platform/files.h"
#include "support/regex.h"
#include "support/text.h"

namespace orva {
namespace {

using enum WorkspaceError::Kind;

constexpr bool has_windows_names = Path::preferred_separator == '\\';
/// In UTF-16 code units, on every file system that Windows writes.
constexpr std::size_t longest_windows_name = 255;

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

WorkspaceError told(const IoError& error, std::string_view path, Failure failure) {
    if (error.kind == IoError::Kind::LeadsOutside) return outside(path).value();
    if (error.kind == IoError::Kind::InvalidInput) {
        return workspace_failure(Invalid, "INVALID_PATH", "invalid path: {}: {}", path, error).value();
    }
    if (error.nothing_at_path())
        return workspace_failure(NotFound, "FILE_NOT_FOUND", "file not found: {}", path).value();
    return workspace_failure(Failed, failure.code, "cannot {} {}: {}", failure.action, path, error).value();
}

WorkspaceResult<Sandbox> Sandbox::open(Path root) {
    auto folder = ConfinedFolder::open(root);
    if (!folder)
        return workspace_failure(Failed, "SANDBOX_ERROR", "cannot open workspace root: {}", folder.error());
    return Sandbox(std::move(root), *std::move(folder));
}

WorkspaceResult<ConfinedEntry> Sandbox::locate(std::string_view path, Lookup lookup, Failure failure,
                                               MadeFolders* made) const {
    auto entry = folder_.locate(TRY(relative(path)), lookup, made);
    if (!entry) return fail(told(entry.error(), path, failure));
    return *std::move(entry);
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
        // Not every system says so: some answer that nothing has that name.
        if (has_windows_names && name->native().size() > longest_windows_name) {
            return workspace_failure(Invalid, "INVALID_PATH", "invalid path: {}: a name is too long", path);
        }
        inside /= *name;
    }
    return inside;
}

WorkspaceResult<Path> Sandbox::relative_entry(std::string_view path) const {
    Path inside = TRY(relative(path));
    if (inside.empty()) {
        return workspace_failure(Invalid, "WORKSPACE_ROOT", "the workspace root itself cannot be changed");
    }
    return inside;
}

}  // namespace orva
