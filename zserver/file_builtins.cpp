/*
 * Keeps the game program's files in memory between open and close, so reads, writes and seeks
 * touch only a byte vector and a position. Opening normalises the name, finds a free slot and
 * fills the vector from disk or packs; closing empties the slot and hands the file to file_flush,
 * which writes it out if it was changed. The slot index is the handle, and open_slot turns it back
 * into a file for the other calls. Destroying or replacing a table goes through the same close
 * path, so pending changes reach the disk then too.
 */
#include "zserver/file_builtins.h"

#include "zcore/path.h"
#include "zcore/platform_fs.h"

#include <algorithm>
#include <system_error>

namespace zserver {

namespace fs = std::filesystem;

namespace {

// Null for a negative handle, one past the table or a slot already closed, so callers can pass on
// whatever number the program gave. The pointer lasts only until the slots vector grows or the
// slot is reset.
OpenFile* open_slot(FileTable& table, int64_t handle) {
    if (handle < 0 || static_cast<uint64_t>(handle) >= table.slots.size()) return nullptr;
    auto& slot = table.slots[static_cast<size_t>(handle)];
    return slot ? &*slot : nullptr;
}

std::optional<std::vector<uint8_t>> read_disk(const fs::path& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    // The size is tested before reading so that a huge file is not loaded at all, and again on the
    // bytes read, since the file may have grown in between.
    if (ec || size > kMaxOpenFileBytes) return std::nullopt;
    auto bytes = zcore::read_whole_file(path);
    if (!bytes || bytes->size() > kMaxOpenFileBytes) return std::nullopt;
    return std::move(*bytes);
}

// Uses the last of the game directories, or the base game when there are none.
fs::path data_folder(const zcore::SearchPath& sp) {
    std::string game = sp.game_dirs.empty() ? std::string(zcore::kBaseGameDir) : sp.game_dirs.back();
    return sp.base_dir / zcore::path_from_text(game) / "data";
}

// A symbolic link anywhere from the game folder down to the file could send the write elsewhere.
bool passes_through_link(const fs::path& folder, const fs::path& path) {
    // symlink_status looks at the link itself instead of following it. A part that does not exist
    // yet is no link, so new files and folders pass. The walk starts at the game folder, the
    // parent of "data", and adds one part of the relative path at a time.
    std::error_code ec;
    fs::path at = folder.parent_path();
    if (fs::is_symlink(fs::symlink_status(at, ec))) return true;
    at = folder;
    if (fs::is_symlink(fs::symlink_status(at, ec))) return true;
    const fs::path rel = path.lexically_relative(folder);
    for (const fs::path& part : rel) {
        at /= part;
        if (fs::is_symlink(fs::symlink_status(at, ec))) return true;
    }
    return false;
}

} // namespace

// Handles keep their numbers in the new table. The source is left empty, so its destructor has
// nothing to write back.
FileTable::FileTable(FileTable&& other) noexcept : slots(std::move(other.slots)) {
    other.slots.clear();
}

// The files held so far are closed first; overwriting the slots directly would drop their unsaved
// changes. The self check keeps a table from closing its own files.
FileTable& FileTable::operator=(FileTable&& other) noexcept {
    if (this != &other) {
        file_close_all(*this);
        slots = std::move(other.slots);
        other.slots.clear();
    }
    return *this;
}

FileTable::~FileTable() {
    file_close_all(*this);
}

// For example, "a\.//b.txt" becomes "a/b.txt". A ".." is refused outright, not resolved, even
// where it would stay inside, as in "a/../b".
std::optional<std::string> file_normalise_name(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (c == '\\') c = '/';
    if (s.empty() || s[0] == '/' || s.find(':') != std::string::npos) return std::nullopt;
    std::string out;
    size_t start = 0;
    // The test is <= so that a trailing slash ends in one empty part, which is skipped: for "a/",
    // start reaches 2, equal to the size, and then 3.
    while (start <= s.size()) {
        size_t slash = s.find('/', start);
        if (slash == std::string::npos) slash = s.size();
        std::string_view part(s.data() + start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        if (!out.empty()) out += '/';
        out += part;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<fs::path> file_data_path(const zcore::SearchPath& sp, std::string_view normalised) {
    std::string_view name = normalised;
    // One leading "data/" is dropped, so "data/x.txt" and "x.txt" name the same file on disk.
    if (name.size() > 4 && name.substr(0, 5) == "data/") name.remove_prefix(5);
    auto joined = zcore::user_path_join(data_folder(sp), name);
    if (!joined) return std::nullopt;
    return std::move(*joined);
}

// Mode 0 reads, 1 appends and 2 starts an empty file. Returns the lowest free slot, or -1 on any
// refusal; the table grows only after the checks have passed, so a failed open leaves it
// unchanged.
int32_t file_open(FileTable& table, const zcore::SearchPath& sp, std::string_view name, int32_t mode) {
    auto norm = file_normalise_name(name);
    if (!norm) return -1;
    size_t slot = 0;
    while (slot < table.slots.size() && table.slots[slot]) ++slot;
    if (slot == table.slots.size() && table.slots.size() >= kMaxOpenFiles) return -1;
    if (mode < 0 || mode > 2) return -1;

    // A name the disk checks refuse (device names, trailing dots) can still be read from the packs.
    auto disk = file_data_path(sp, *norm);
    OpenFile file;
    if (mode == 0) {
        // Three places are tried in order: the data folder on disk, the plain name on the search
        // path, then the name under "data/". An oversized packed file counts as not found and the
        // search goes on.
        std::optional<std::vector<uint8_t>> bytes;
        if (disk) bytes = read_disk(*disk);
        if (!bytes) {
            if (auto packed = zcore::fs_load_file(sp, *norm); packed && packed->size() <= kMaxOpenFileBytes)
                bytes = std::move(*packed);
        }
        if (!bytes) {
            if (auto packed = zcore::fs_load_file(sp, "data/" + *norm);
                packed && packed->size() <= kMaxOpenFileBytes)
                bytes = std::move(*packed);
        }
        if (!bytes) return -1;
        file.data = std::move(*bytes);
    } else {
        if (!disk) return -1;
        if (mode == 1) {
            std::error_code ec;
            // A file too large to hold would be cut short at close: refuse it instead.
            if (fs::exists(*disk, ec) && fs::file_size(*disk, ec) > kMaxOpenFileBytes) return -1;
            if (auto bytes = read_disk(*disk)) file.data = std::move(*bytes);
            file.position = file.data.size();
        } else {
            // Marked changed at once, so closing without a single write still replaces the old
            // contents with an empty file. In append mode an untouched file is not rewritten.
            file.changed = 1;
        }
        file.disk_path = std::move(*disk);
        file.data_folder = data_folder(sp);
        file.writable = 1;
    }
    if (slot == table.slots.size()) table.slots.emplace_back();
    table.slots[slot] = std::move(file);
    return static_cast<int32_t>(slot);
}

// None means the end of the file or a bad handle, while a blank line gives an empty string. With
// "a\r\nb" the first call returns "a" and moves to 3, the second returns "b" and moves to 4, and
// the third returns none.
std::optional<std::string> file_read_line(FileTable& table, int64_t handle) {
    OpenFile* f = open_slot(table, handle);
    if (!f || f->position >= f->data.size()) return std::nullopt;
    const auto begin = f->data.begin() + static_cast<std::ptrdiff_t>(f->position);
    auto lf = std::find(begin, f->data.end(), uint8_t{'\n'});
    std::string line(begin, lf);
    f->position = lf == f->data.end() ? f->data.size() : static_cast<uint64_t>(lf - f->data.begin()) + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Overwrites from the current position and leaves what lies beyond: "XY" at 2 in "abcdef" gives
// "abXYef" and position 4.
void file_write(FileTable& table, int64_t handle, std::string_view bytes) {
    OpenFile* f = open_slot(table, handle);
    if (!f || !f->writable) return;
    // A write that would cross the cap is dropped whole, not cut. Subtracting from the cap avoids
    // an overflowing sum, and the first test keeps that subtraction from wrapping.
    if (f->position > kMaxOpenFileBytes || bytes.size() > kMaxOpenFileBytes - f->position) return;
    uint64_t end = f->position + bytes.size();
    if (end > f->data.size()) f->data.resize(static_cast<size_t>(end));
    std::copy(bytes.begin(), bytes.end(), f->data.begin() + static_cast<std::ptrdiff_t>(f->position));
    f->position = end;
    f->changed = 1;
}

// Without a position it only reports the current one. Targets are clamped to the data, so a seek
// cannot leave a gap: -5 goes to 0, and 100 in a 10-byte file goes to 10.
int32_t file_seek(FileTable& table, int64_t handle, std::optional<int32_t> position) {
    OpenFile* f = open_slot(table, handle);
    if (!f) return -1;
    int32_t old = static_cast<int32_t>(static_cast<uint32_t>(f->position));
    if (position) {
        uint64_t p = *position < 0 ? 0 : static_cast<uint64_t>(*position);
        f->position = std::min<uint64_t>(p, f->data.size());
    }
    return old;
}

// The file leaves its slot before it is flushed, so a second close of the same handle finds
// nothing and does not write again.
void file_close(FileTable& table, int64_t handle) {
    if (!open_slot(table, handle)) return;
    OpenFile file = std::move(*table.slots[static_cast<size_t>(handle)]);
    table.slots[static_cast<size_t>(handle)].reset();
    file_flush(file);
}

// Files opened for reading have no disk path and stop here. The file is const, so its changed mark
// stays set and another flush would write it again.
void file_flush(const OpenFile& file) {
    if (!file.writable || !file.changed || !file.disk_path) return;
    const fs::path& path = *file.disk_path;
    // Checked before the folders are made (so none is made through a link) and again before writing.
    if (passes_through_link(file.data_folder, path)) return;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (passes_through_link(file.data_folder, path)) return;
    (void)zcore::write_whole_file(path, file.data, false);
}

// Empty slots are passed over by file_close. Clearing the vector afterwards makes handles start
// from 0 again.
void file_close_all(FileTable& table) {
    for (size_t i = 0; i < table.slots.size(); ++i) file_close(table, static_cast<int64_t>(i));
    table.slots.clear();
}

} // namespace zserver
