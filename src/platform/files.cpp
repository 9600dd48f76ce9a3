// What is the same on every system; the calls beneath are in each system's folder.

#include "platform/files.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/environment.h"
#include "platform/file_primitives.h"
#include "support/random.h"
#include "support/utf8.h"

namespace orva {
namespace {

bool has_kind(const Path& path, FileKind kind) {
    const auto info = file_info(path);
    return info && info->kind == kind;
}

IoResult<> remove_entry(const Path& path, FileKind kind) {
    if (kind != FileKind::Directory) return remove_file(path);
    for (const auto& entry : TRY(list_folder(path))) {
        const auto removed = remove_entry(path / entry.name, entry.kind);
        if (!removed && !removed.error().not_found()) return removed;
    }
    return detail::remove_empty_folder(path);
}

constexpr std::string_view temporary_extension = ".tmp";

/// Whether `name` is one that `write_file_atomically` chooses for a temporary file: "." and a UUID.
bool is_chosen_temporary_name(std::string_view name) {
    constexpr std::size_t uuid_size = 36;
    if (name.size() != 1 + uuid_size + temporary_extension.size() || !name.starts_with('.') ||
        !name.ends_with(temporary_extension)) {
        return false;
    }
    const std::string_view uuid = name.substr(1, uuid_size);
    for (std::size_t at = 0; at < uuid.size(); ++at) {
        const bool dash = at == 8 || at == 13 || at == 18 || at == 23;
        const char sign = uuid[at];
        if (dash ? sign != '-' : !((sign >= '0' && sign <= '9') || (sign >= 'a' && sign <= 'f')))
            return false;
    }
    return true;
}

/// Replaces `path` with `bytes` through `temporary`, which stays open, and so claimed, until it has its new
/// name; then the folder is flushed, so that the rename outlasts a power cut.
IoResult<> replace_through(const Path& temporary, const Path& path, std::string_view bytes, Access access) {
    const NativeHandle claimed = TRY(detail::write_replacement(temporary, bytes, access, path));
    TRY(rename_replacing(temporary, path));
    return flush_folder(path.parent_path());
}

/// All that `file` holds; `TooLarge` when that is more than `limit` bytes.
IoResult<std::string> read_whole(const FileReader& file, std::size_t limit) {
    return detail::within_limit(TRY(file.read_at(0, detail::past_limit(limit))), limit);
}

}  // namespace

bool path_exists(const Path& path) {
    return file_info(path).has_value();
}

bool is_file(const Path& path) {
    return has_kind(path, FileKind::File);
}

bool is_folder(const Path& path) {
    return has_kind(path, FileKind::Directory);
}

IoResult<std::string> detail::read_up_to(std::size_t count, std::size_t expected, const ReadMore& read_more) {
    std::string bytes;
    std::size_t filled = 0;
    while (filled < count) {
        if (filled == bytes.size()) bytes.resize(std::min(count, std::max(expected, 2 * filled)));
        const auto got = TRY(read_more(filled, std::span(bytes).subspan(filled)));
        if (got == 0) break;
        filled += got;
    }
    bytes.resize(filled);
    return bytes;
}

std::size_t detail::past_limit(std::size_t limit) {
    return limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
}

IoResult<std::string> detail::within_limit(std::string bytes, std::size_t limit) {
    if (bytes.size() > limit) {
        return fail(IoError{IoError::Kind::TooLarge, fmt::format("file is larger than {} bytes", limit)});
    }
    return bytes;
}

IoResult<std::string> FileReader::read_at(std::uint64_t offset, std::size_t count) const {
    // The size is only a hint: files grow, and devices and those of /proc claim to be empty.
    const auto size = TRY(info()).size;
    const std::size_t expected = size > offset ? size - offset + 1 : 4096;
    return detail::read_up_to(count, expected, [&](std::size_t filled, std::span<char> room) {
        return detail::read_some(handle_, offset + filled, room);
    });
}

IoResult<std::string> read_file_start(const Path& path, std::size_t count) {
    return TRY(FileReader::open(path)).read_at(0, count);
}

IoResult<std::string> read_file(const Path& path, std::size_t limit) {
    return read_whole(TRY(FileReader::open(path)), limit);
}

IoResult<std::string> read_own_file(const Path& path, std::size_t limit) {
    return read_whole(TRY(FileReader::open_own(path)), limit);
}

IoError detail::turn_not_given() {
    return IoError{IoError::Kind::Other,
                   fmt::format("another process has held the file for {} s", turn_patience.count())};
}

IoResult<std::string> detail::valid_text(std::string bytes) {
    if (!is_valid_utf8(bytes)) {
        return fail(IoError{IoError::Kind::InvalidData, "stream did not contain valid UTF-8"});
    }
    return bytes;
}

IoResult<std::string> read_text_file(const Path& path, std::size_t limit) {
    return detail::valid_text(TRY(read_file(path, limit)));
}

IoResult<> write_file_atomically(const Path& path, std::string_view bytes, const AtomicWrite& options) {
    if (options.create_folders) TRY(create_folders(path.parent_path()));
    auto temporary = options.temporary;
    if (temporary.empty()) {
        // Not derived from the file's name, which may be as long as a name can be.
        temporary = path.parent_path() / to_path(fmt::format(".{}{}", new_uuid(), temporary_extension));
    } else {
        // Writing into a leftover would keep its permissions, or follow it if it is a link.
        std::ignore = remove_file(temporary);
    }
    auto written = replace_through(temporary, path, bytes, options.access);
    if (!written) std::ignore = remove_file(temporary);
    return written;
}

std::size_t remove_abandoned_temporaries(const Path& folder) {
    std::size_t removed = 0;
    for (const FolderEntry& entry : list_folder(folder).value_or(std::vector<FolderEntry>())) {
        if (entry.kind == FileKind::File && is_chosen_temporary_name(to_utf8(entry.name)) &&
            detail::remove_if_abandoned(folder / entry.name).value_or(false)) {
            ++removed;
        }
    }
    return removed;
}

IoResult<> remove_tree(const Path& path) {
    // With a separator at its end, a link's name stands for the folder that it leads to.
    const auto entry = path.has_filename() ? path : path.parent_path();
    return remove_entry(entry, TRY(link_info(entry)).kind);
}

IoResult<> create_folders(const Path& path, Access access) {
    if (path.empty()) return {};
    auto created = create_new_folder(path, access);
    if (!created && created.error().not_found() && path.has_relative_path()) {
        TRY(create_folders(path.parent_path(), access));
        created = create_new_folder(path, access);
    }
    if (!created && is_folder(path)) return {};
    return created;
}

IoResult<TemporaryFolder> TemporaryFolder::create(std::string_view name_prefix) {
    auto path = system_temporary_folder() / to_path(fmt::format("{}{}", name_prefix, new_uuid()));
    TRY(create_new_folder(path, Access::Private));
    return TemporaryFolder(std::move(path));
}

TemporaryFolder::TemporaryFolder(TemporaryFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TemporaryFolder& TemporaryFolder::operator=(TemporaryFolder&& other) noexcept {
    path_.swap(other.path_);
    return *this;
}

TemporaryFolder::~TemporaryFolder() {
    if (!path_.empty()) std::ignore = remove_tree(path_);
}

}  // namespace orva
