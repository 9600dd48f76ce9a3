// What is the same on every system; holding and naming what was opened is in each system's folder.

#include "platform/confined_folder.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "platform/file_primitives.h"

namespace orva {
namespace {

auto leads_outside() {
    return fail(IoError{IoError::Kind::LeadsOutside, "the path leads out of its folder"});
}

/// Where `where` lies below `root`, or nothing when it lies elsewhere.
std::optional<Path> below(const Path& where, const Path& root) {
    if (!is_within(where, root)) return std::nullopt;
    Path relative;
    for (auto name = std::next(where.begin(), std::distance(root.begin(), root.end())); name != where.end();
         ++name) {
        relative /= *name;
    }
    return relative;
}

bool is_plain_name(const Path& name) {
    return !name.has_root_path() && name != "." && name != "..";
}

}  // namespace

IoResult<ConfinedFolder> ConfinedFolder::open(const Path& root) {
    auto held = std::make_shared<const Held>(TRY(hold(root, true)));
    if (TRY(info_of(*held)).kind != FileKind::Directory) {
        return fail(IoError{IoError::Kind::NotADirectory, "not a folder"});
    }
    auto bound = std::make_shared<const Path>(held->where);
    return ConfinedFolder(std::move(bound), {}, std::move(held));
}

IoResult<ConfinedEntry> ConfinedFolder::locate(const Path& relative, Lookup lookup, MadeFolders* made) const {
    MadeFolders made_here;  // Declared first, so that all that the lookup holds is let go of before.
    auto entry = find(relative, lookup, made_here);
    if (entry && made != nullptr) std::ranges::move(made_here.made_, std::back_inserter(made->made_));
    if (entry) made_here.keep();
    return entry;
}

IoResult<ConfinedEntry> ConfinedFolder::find(const Path& relative, Lookup lookup, MadeFolders& made) const {
    ConfinedFolder folder = *this;
    for (auto step = relative.begin(); step != relative.end();) {
        const Path& name = *step++;
        const bool last = step == relative.end();
        if (name.empty()) continue;
        if (!is_plain_name(name)) {
            return fail(IoError{IoError::Kind::InvalidInput, "the path holds more than names"});
        }
        if (last && !lookup.follow_last) return ConfinedEntry{std::move(folder), name};

        auto info = folder.info(name);
        if (!last && lookup.create_folders && !info && info.error().not_found()) {
            // Another may have made it meanwhile, which is as good.
            const auto created = folder.create_folder(name);
            if (created) {
                made.made_.push_back({folder, name});
            } else if (created.error().kind != IoError::Kind::AlreadyExists) {
                return fail(created.error());
            }
            info = folder.info(name);
        }
        if (last && !info && info.error().not_found()) return ConfinedEntry{std::move(folder), name};
        if (TRY(std::move(info)).kind == FileKind::Link) {
            ConfinedEntry target = TRY(folder.follow(name));
            if (last) return target;
            folder = TRY(target.folder.folder(target.name));
        } else if (last) {
            return ConfinedEntry{std::move(folder), name};
        } else {
            folder = TRY(folder.folder(name));
        }
    }
    return ConfinedEntry{std::move(folder), {}};
}

IoResult<ConfinedFolder> ConfinedFolder::folder(const Path& name) const {
    if (name.empty()) return *this;
    Held entry = TRY(open_entry(name, false));
    const FileKind kind = TRY(info_of(entry)).kind;
    if (kind == FileKind::Link) return leads_outside();
    if (kind != FileKind::Directory) return fail(IoError{IoError::Kind::NotADirectory, "not a folder"});
    return reached(std::move(entry));
}

IoResult<FileInfo> ConfinedFolder::info(const Path& name) const {
    if (name.empty()) return info_of(*held_);
    // Nothing need be held for one look at the entry itself: its folder is.
    return entry_info(TRY(entry_path(name)));
}

IoResult<std::vector<FolderEntry>> ConfinedFolder::list() const {
    return list_folder(TRY(name_of(*held_)));
}

IoResult<std::string> ConfinedFolder::read_text(const Path& name, std::size_t limit) const {
    const Held file = TRY(open_entry(name, false));
    const FileKind kind = TRY(info_of(file)).kind;
    if (kind == FileKind::Link) return leads_outside();
    if (kind != FileKind::File) return fail(IoError{IoError::Kind::InvalidInput, "the path names no file"});
    return read_text_file(TRY(name_of(file)), limit);
}

IoResult<> ConfinedFolder::replace_file(const Path& name, std::string_view bytes) const {
    return write_file_atomically(TRY(path_of(name)), bytes);
}

IoResult<> ConfinedFolder::create_file(const Path& name) const {
    return create_new_file(TRY(path_of(name)));
}

IoResult<> ConfinedFolder::create_folder(const Path& name) const {
    return create_new_folder(TRY(path_of(name)));
}

IoResult<> ConfinedFolder::rename(const Path& name, const ConfinedFolder& to, const Path& to_name) const {
    const Path from = TRY(path_of(name));
    TRY(movable(from));
    return rename_without_replacing(from, TRY(to.path_of(to_name)));
}

IoResult<ConfinedFolder::Held> ConfinedFolder::open_entry(const Path& name, bool follow) const {
    Held entry = TRY(hold(TRY(entry_path(name)), follow));
    entry.above = held_;
    return entry;
}

IoResult<Path> ConfinedFolder::entry_path(const Path& name) const {
    if (!is_plain_name(name) || name.has_parent_path()) {
        return fail(IoError{IoError::Kind::InvalidInput, "the entry's name is more than a name"});
    }
    return path_of(name);
}

IoResult<ConfinedEntry> ConfinedFolder::follow(const Path& name) const {
    // A link that leads nowhere is refused like one that leads out: telling them apart would reveal what is
    // there.
    const auto target = open_entry(name, true);
    if (!target) return leads_outside();
    const auto relative = below(target->where, *root_);
    if (!relative) return leads_outside();

    // Where the system went may have changed meanwhile: what is used is reached again through folders
    // alone, and must be what the link led to.
    ConfinedEntry entry{TRY(folder_below_root(relative->parent_path())), relative->filename()};
    if (TRY(entry.folder.info(entry.name)).id != TRY(info_of(*target)).id) return leads_outside();
    return entry;
}

IoResult<ConfinedFolder> ConfinedFolder::folder_below_root(const Path& relative) const {
    std::shared_ptr<const Held> root = held_;
    while (root->above) root = root->above;

    ConfinedFolder folder(root_, {}, std::move(root));
    for (const Path& name : relative) folder = TRY(folder.folder(name));
    return folder;
}

IoResult<ConfinedFolder> ConfinedFolder::reached(Held held) const {
    // Only a folder that was moved out while it was opened lies elsewhere.
    auto relative = below(held.where, *root_);
    if (!relative) return leads_outside();
    return ConfinedFolder(root_, *std::move(relative), std::make_shared<const Held>(std::move(held)));
}

IoResult<Path> ConfinedFolder::path_of(const Path& name) const {
    return TRY(name_of(*held_)) / name;
}

MadeFolders::~MadeFolders() {
    for (; !made_.empty(); made_.pop_back()) {
        // What somebody put into one meanwhile keeps it, and those above it.
        const ConfinedEntry& folder = made_.back();
        if (const auto path = folder.folder.path_of(folder.name))
            std::ignore = detail::remove_empty_folder(*path);
    }
}

}  // namespace orva
