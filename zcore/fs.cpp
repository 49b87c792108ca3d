#include "zcore/fs.h"

#include "zcore/path.h"
#include "zcore/platform.h"
#include "zcore/zip.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <unordered_set>

namespace zcore {

namespace fs = std::filesystem;

namespace {

// Folder links can form cycles and can fan out; whatever they do, the listing walk of one folder goes
// no deeper than this and lists no more folders than this.
constexpr size_t kListDepthLimit = 32;
constexpr size_t kListFolderLimit = 1 << 16;

bool is_dir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool is_file(const fs::path& p) {
    std::error_code ec;
    const auto st = fs::status(p, ec);
    return !ec && fs::exists(st) && !fs::is_directory(st);
}

bool is_regular(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

std::string file_name_of(const fs::path& p) {
    return path_text(p.filename());
}

// Resolves a checked game path below `dir` one part at a time, each part matched without regard to
// ASCII case when its exact spelling is missing. A disk that folds case itself would find any spelling
// and hand back the asked one, and would match letters beyond ASCII too: there every part is looked up
// in the listing, so the result is spelled as on disk and the same names match as elsewhere.
std::optional<fs::path> resolve_parts(const fs::path& dir, std::string_view checked) {
    fs::path cur = dir;
    size_t at = 0;
    while (at <= checked.size()) {
        size_t slash = checked.find('/', at);
        if (slash == std::string_view::npos) slash = checked.size();
        const std::string_view part = checked.substr(at, slash - at);
        at = slash + 1;
        if (part.empty()) continue;
        if (!kCaseFoldingDisk) {
            fs::path exact = cur / path_from_text(part);
            if (disk_path_exists(exact)) {
                cur = std::move(exact);
                continue;
            }
        }
        // Names only: the listing says what each item is called without a metadata call per item.
        std::error_code ec;
        fs::directory_iterator it(cur, ec);
        if (ec) return std::nullopt;
        bool found = false;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) return std::nullopt;
            const std::string name = file_name_of(it->path());
            if (name.size() == part.size() && ascii_iequals(name, part) && is_valid_utf8(name)) {
                // A dangling link is listed but is not there.
                std::error_code st_ec;
                if (!fs::exists(it->status(st_ec))) continue;
                cur = it->path();
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
    }
    return cur;
}

bool has_pk3_extension(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    return ascii_iequals(std::string_view(name).substr(dot + 1), "pk3");
}

void add_archive(SearchPath& sp, PackArchive archive, uint64_t g) {
    for (const std::string& note : archive.notes)
        sp.notes.push_back(fmt::format("{}: {}", path_text(archive.path), note));
    archive.notes.clear();
    sp.entries.push_back({std::move(archive), g, std::nullopt});
}

void add_packs(SearchPath& sp, const fs::path& folder, uint64_t g) {
    // The numbers run until the first one that is missing or does not open: a later pack overrides the
    // earlier ones, so one read past a gap would override packs the game never meant it to follow. The
    // note says why the packs from there on are not there.
    for (unsigned n = 0;; ++n) {
        auto file = dir_find_file(folder, fmt::format("pak{}.pak", n));
        if (!file) break;
        auto pack = pack_open(*file);
        if (!pack) {
            sp.notes.push_back(fmt::format(
                "{}: not a readable PACK archive; it and the numbered packs after it are not used",
                path_text(*file)));
            break;
        }
        add_archive(sp, std::move(*pack), g);
    }
    auto items = list_dir(folder);
    if (!items) return;
    std::vector<fs::path> pk3s;
    for (DirItem& item : *items) {
        if (!item.is_dir && has_pk3_extension(file_name_of(item.path))) pk3s.push_back(std::move(item.path));
    }
    std::sort(pk3s.begin(), pk3s.end());
    for (const fs::path& p : pk3s) {
        auto zip = zip_open(p);
        if (zip)
            add_archive(sp, std::move(*zip), g);
        else
            sp.notes.push_back(fmt::format("{}: not a readable ZIP archive; it is not used", path_text(p)));
    }
}

void build_indexes(SearchPath& sp) {
    for (SearchPathEntry& entry : sp.entries) {
        if (const fs::path* folder = entry.folder()) entry.index = folder_index_build(*folder);
    }
}

// Folds a game path into `out` (room for path.size() bytes): '\\' to '/', ASCII lower case, eight
// bytes at a time.
void fold_key(std::string_view path, char* out) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= path.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, path.data() + i, 8);
        const uint64_t x = w ^ (ones * '\\');
        const uint64_t backslash = ~(((x & ~highs) + ~highs) | x) & highs;
        w ^= (backslash >> 7) * ('\\' ^ '/');
        w = ascii_lower8(w);
        std::memcpy(out + i, &w, 8);
    }
    for (; i < path.size(); ++i) out[i] = path[i] == '\\' ? '/' : ascii_lower_char(path[i]);
}

// Whether a lookup in the entry's index sent the folder to be walked again: only when the last look at
// the disk is kFolderRecheck or more ago and a folder the index listed has changed since.
bool index_refreshed(const SearchPathEntry& entry, const fs::path& folder) {
    FolderIndex& index = *entry.index;
    const auto now = std::chrono::steady_clock::now();
    if (now - index.checked < kFolderRecheck) return false;
    if (folder_index_current(index)) {
        index.checked = now;
        return false;
    }
    index = folder_index_build(folder);
    return true;
}

FileError not_found(std::string_view game_path) {
    return file_error(FileFailure::missing, fmt::format("{}: not found", game_path));
}

} // namespace

FileResult<uint64_t> fs_add_game_dir(SearchPath& sp, std::string_view name) {
    if (!game_dir_name_ok(name))
        return file_error(FileFailure::refused_name,
                          fmt::format("\"{}\" is not a game directory name", name));
    for (size_t i = 0; i < sp.game_dirs.size(); ++i) {
        if (ascii_iequals(sp.game_dirs[i], name)) return uint64_t{i};
    }
    std::vector<fs::path> candidates;
    const fs::path main = sp.base_dir / path_from_text(name);
    if (subfolder_exists(sp.base_dir, name)) {
        candidates.push_back(main);
    } else if (ascii_iequals(name, kBaseGameDir)) {
        // The base directory may itself be the base game folder (pak0.pak right inside it).
        auto pak0 = dir_find_file(sp.base_dir, "pak0.pak");
        if (pak0 && is_regular(*pak0)) candidates.push_back(sp.base_dir);
    }
    for (const fs::path& root : sp.mod_roots) {
        fs::path candidate = root / path_from_text(name);
        if (!subfolder_exists(root, name)) continue;
        if (std::find(candidates.begin(), candidates.end(), candidate) != candidates.end()) continue;
        candidates.push_back(std::move(candidate));
    }
    if (candidates.empty())
        return file_error(FileFailure::missing, fmt::format("game directory \"{}\" not found", name));
    sp.game_dirs.emplace_back(name);
    const uint64_t g = sp.game_dirs.size() - 1;
    for (const fs::path& folder : candidates) {
        sp.entries.push_back({folder, g, std::nullopt});
        add_packs(sp, folder, g);
    }
    // The search path changed: every folder is indexed afresh, so files that appeared meanwhile count.
    build_indexes(sp);
    return g;
}

void fs_rescan(SearchPath& sp) {
    build_indexes(sp);
}

void fs_set_mod_list(SearchPath& sp, const std::vector<fs::path>& roots) {
    sp.mod_roots.clear();
    for (const fs::path& root : roots) {
        if (root == sp.base_dir) continue;
        if (std::find(sp.mod_roots.begin(), sp.mod_roots.end(), root) != sp.mod_roots.end()) continue;
        sp.mod_roots.push_back(root);
    }
}

std::optional<FileHit> fs_find(const std::vector<SearchPathEntry>& entries, std::string_view game_path) {
    const GamePathScan scan = game_path_scan(game_path);
    if (!scan.ok) return std::nullopt;
    // The key is made and hashed once, on the stack for ordinary lengths, for every archive and folder
    // index; folder indexes leave out empty and "." parts, so only a path that has them needs a second.
    std::array<char, 256> pack_buf;
    std::string pack_spill;
    std::string_view key;
    if (game_path.size() <= pack_buf.size()) {
        fold_key(game_path, pack_buf.data());
        key = std::string_view(pack_buf.data(), game_path.size());
    } else {
        pack_spill = pack_key(game_path);
        key = pack_spill;
    }
    const PackKeyView hashed = pack_key_view(key);
    std::array<char, 256> folder_buf;
    std::string folder_spill;
    std::optional<PackKeyView> folder_key;
    if (scan.plain_parts) folder_key = hashed;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (const PackArchive* pack = it->pack()) {
            if (!pack->by_name.empty() && pack_find_key(*pack, hashed)) return FileHit{&*it, std::nullopt};
            continue;
        }
        const fs::path& folder = *it->folder();
        if (it->index) {
            if (!folder_key)
                folder_key = pack_key_view(folder_index_key(game_path, folder_buf, folder_spill));
            auto found = it->index->files.find(*folder_key);
            // A hit may name a file taken away since the walk, which would hide an earlier entry's copy:
            // hits look at the disk again as misses do.
            const bool hit = found != it->index->files.end();
            if ((hit || it->index->complete) && index_refreshed(*it, folder))
                found = it->index->files.find(*folder_key);
            if (found != it->index->files.end() && !found->second.ambiguous)
                return FileHit{&*it, folder / path_from_text(found->second.spelled)};
            if (found == it->index->files.end() && it->index->complete) continue;
        }
        if (auto disk = dir_find_file(folder, game_path)) return FileHit{&*it, std::move(*disk)};
    }
    return std::nullopt;
}

bool fs_exists(const SearchPath& sp, std::string_view game_path) {
    return fs_find(sp.entries, game_path).has_value();
}

FileResult<std::vector<uint8_t>> fs_load_file(const SearchPath& sp, std::string_view game_path) {
    if (!game_path_ok(game_path))
        return file_error(
            FileFailure::refused_name,
            fmt::format("{}: refused: the name could leave its folder or is no plain file name", game_path));
    auto hit = fs_find(sp.entries, game_path);
    if (!hit) return not_found(game_path);
    if (!hit->disk_path) return pack_read_entry(*hit->entry->pack(), game_path);
    auto bytes = read_whole_file(*hit->disk_path);
    if (!bytes)
        return file_error(FileFailure::unreadable,
                          fmt::format("{}: {}", path_text(*hit->disk_path), bytes.error()));
    return std::move(*bytes);
}

std::optional<FileLocation> fs_find_not_older(const SearchPath& sp, std::string_view game_path,
                                              std::optional<std::string_view> reference) {
    auto hit = fs_find(sp.entries, game_path);
    if (!hit) return std::nullopt;
    if (reference) {
        auto ref = fs_find(sp.entries, *reference);
        if (!ref || ref->entry->game_dir_index > hit->entry->game_dir_index) return std::nullopt;
    }
    return FileLocation{std::move(hit->disk_path)};
}

FileResult<std::vector<uint8_t>> fs_load_if_not_older(const SearchPath& sp, std::string_view main_path,
                                                      std::string_view companion_path) {
    auto main = fs_find(sp.entries, main_path);
    if (!main) return not_found(main_path);
    auto companion = fs_find(sp.entries, companion_path);
    if (!companion) return fs_load_file(sp, companion_path); // says missing or refused
    if (companion->entry->game_dir_index < main->entry->game_dir_index)
        return file_error(FileFailure::missing,
                          fmt::format("{}: not found beside {} (only a copy from an earlier game directory)",
                                      companion_path, main_path));
    return fs_load_file(sp, companion_path);
}

std::optional<FileGameDir> fs_file_game_dir(const SearchPath& sp, std::string_view game_path) {
    auto hit = fs_find(sp.entries, game_path);
    if (!hit || hit->entry->game_dir_index >= sp.game_dirs.size()) return std::nullopt;
    FileGameDir out{sp.game_dirs[hit->entry->game_dir_index], std::nullopt};
    if (const PackArchive* pack = hit->entry->pack()) out.pack_path = pack->path;
    return out;
}

std::optional<uint64_t> fs_file_source_index(const SearchPath& sp, std::string_view game_path) {
    auto hit = fs_find(sp.entries, game_path);
    if (!hit) return std::nullopt;
    return hit->entry->game_dir_index;
}

std::vector<std::string> fs_list_files(const SearchPath& sp, std::string_view prefix_in,
                                       std::string_view suffix_in) {
    const std::string prefix = pack_key(prefix_in);
    const std::string suffix = ascii_lower(suffix_in);
    const size_t last_slash = prefix.rfind('/');
    const std::string root_rel =
        last_slash == std::string::npos ? std::string() : prefix.substr(0, last_slash);
    // A prefix folder that could leave the entry's folder is not walked at all.
    const bool walk_disk = root_rel.empty() || game_path_check(root_rel).has_value();

    std::vector<std::string> found;            // sorted and made unique at the end
    std::unordered_set<std::string> disk_seen; // lower-case names added by earlier directory entries
    for (const SearchPathEntry& entry : sp.entries) {
        if (const PackArchive* pack = entry.pack()) {
            // Archive names never passed the game-path check; a listed name must be one a lookup finds.
            for (size_t i = 0; i < pack->names.size(); ++i) {
                const std::string& name = pack->names[i];
                if (!name.starts_with(prefix) || !name.ends_with(suffix) || !game_path_ok(name)) continue;
                found.push_back(i < pack->spellings.size() ? pack->spellings[i] : name);
            }
            continue;
        }
        if (!walk_disk) continue;
        const fs::path& folder = *entry.folder();
        auto root = root_rel.empty() ? std::optional<fs::path>(folder) : resolve_parts(folder, root_rel);
        if (!root || !is_dir(*root)) continue;

        std::vector<std::string> added;
        // Every folder reached, with the one it was reached from. A folder whose real path is one of its
        // own ancestors is a link cycle and is not walked again; the same folder reached through two
        // different links is walked under both names, as the links ask.
        struct Walked {
            fs::path canonical;
            size_t parent;
        };
        constexpr size_t kNoParent = SIZE_MAX;
        std::vector<Walked> walked;
        struct Pending {
            fs::path folder;
            std::string rel;
            size_t parent;
            size_t depth;
        };
        std::vector<Pending> stack{{*root, root_rel, kNoParent, 0}};
        while (!stack.empty() && walked.size() < kListFolderLimit) {
            Pending cur = std::move(stack.back());
            stack.pop_back();
            std::error_code ec;
            fs::path canon = fs::canonical(cur.folder, ec);
            if (ec) continue;
            bool cycle = false;
            for (size_t up = cur.parent; up != kNoParent && !cycle; up = walked[up].parent)
                cycle = walked[up].canonical == canon;
            if (cycle) continue;
            const size_t self = walked.size();
            walked.push_back({std::move(canon), cur.parent});
            auto items = list_dir(cur.folder);
            if (!items) continue;
            for (DirItem& item : *items) {
                const std::string name = file_name_of(item.path);
                if (!is_valid_utf8(name)) continue;
                std::string rel = cur.rel.empty() ? name : fmt::format("{}/{}", cur.rel, name);
                std::string lower = ascii_lower(rel);
                if (item.is_dir) {
                    // Only folders whose contents could still match the prefix are worth walking.
                    const std::string as_dir = lower + "/";
                    if (cur.depth + 1 < kListDepthLimit &&
                        (as_dir.starts_with(prefix) || std::string_view(prefix).starts_with(as_dir)))
                        stack.push_back({std::move(item.path), std::move(rel), self, cur.depth + 1});
                    continue;
                }
                if (!lower.starts_with(prefix) || !lower.ends_with(suffix)) continue;
                if (disk_seen.count(lower)) continue;
                found.push_back(std::move(rel));
                added.push_back(std::move(lower));
            }
        }
        disk_seen.insert(added.begin(), added.end());
    }

    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    // One spelling per name: the first in byte order of those that fold to the same name. Sorting the
    // folded names with their positions finds them without a set of strings.
    std::vector<std::string> lowered(found.size());
    bool distinct = true; // folded names in strictly rising order: nothing folds together
    for (size_t i = 0; i < found.size(); ++i) {
        lowered[i] = ascii_lower(found[i]);
        if (i > 0 && !(lowered[i - 1] < lowered[i])) distinct = false;
    }
    if (distinct) return found;
    std::vector<uint32_t> order(found.size());
    for (size_t i = 0; i < found.size(); ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        int c = lowered[a].compare(lowered[b]);
        return c != 0 ? c < 0 : a < b;
    });
    std::vector<uint8_t> keep(found.size(), 0);
    for (size_t i = 0; i < order.size(); ++i)
        if (i == 0 || lowered[order[i]] != lowered[order[i - 1]]) keep[order[i]] = 1;
    std::vector<std::string> out;
    out.reserve(found.size());
    for (size_t i = 0; i < found.size(); ++i)
        if (keep[i]) out.push_back(std::move(found[i]));
    return out;
}

std::optional<fs::path> dir_find_file(const fs::path& dir, std::string_view game_path) {
    const auto checked = game_path_check(game_path);
    if (!checked) return std::nullopt;
    if (!kCaseFoldingDisk) {
        fs::path whole = dir / path_from_text(*checked);
        if (is_file(whole)) return whole;
    }
    auto resolved = resolve_parts(dir, *checked);
    if (!resolved || !is_file(*resolved)) return std::nullopt;
    return resolved;
}

bool subfolder_exists(const fs::path& parent, std::string_view name) {
    if (!is_dir(parent / path_from_text(name))) return false;
    if (!kCaseFoldingDisk) return true;
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        if (path_text(it->path().filename()) == name) return true;
    }
    return false;
}

Result<std::string> read_text_file(const fs::path& path) {
    auto bytes = read_whole_file(path);
    if (!bytes) return Error{bytes.error()};
    return utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

static Result<void> make_parents(const fs::path& path) {
    const fs::path parent = path.parent_path();
    if (parent.empty()) return ok();
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return Error{ec.message()};
    return ok();
}

Result<void> write_file_mkdirs(const fs::path& path, std::span<const uint8_t> bytes) {
    if (auto made = make_parents(path); !made) return made;
    return write_whole_file(path, bytes, false);
}

Result<void> append_file_mkdirs(const fs::path& path, std::span<const uint8_t> bytes) {
    if (auto made = make_parents(path); !made) return made;
    return write_whole_file(path, bytes, true);
}

Result<void> fs_write_file(SearchPath& sp, const fs::path& path, std::span<const uint8_t> bytes) {
    if (auto written = write_file_mkdirs(path, bytes); !written) return written;
    // The new file joins the index of every folder entry it lies under.
    const fs::path file = path.lexically_normal();
    for (SearchPathEntry& entry : sp.entries) {
        const fs::path* folder = entry.folder();
        if (!folder || !entry.index) continue;
        const fs::path rel = file.lexically_relative(folder->lexically_normal());
        if (rel.empty() || *rel.begin() == "..") continue;
        std::string text = path_text(rel);
        std::replace(text.begin(), text.end(), '\\', '/');
        folder_index_add(*entry.index, text);
    }
    return ok();
}

bool disk_path_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

Result<std::vector<DirItem>> list_dir(const fs::path& path) {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) return Error{ec.message()};
    std::vector<DirItem> out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path& p = it->path();
        std::error_code st_ec;
        const auto st = fs::status(p, st_ec);
        if (st_ec || !fs::exists(st)) continue;
        DirItem item{p, 0, fs::is_directory(st)};
        if (fs::is_regular_file(st)) {
            std::error_code size_ec;
            const auto size = fs::file_size(p, size_ec);
            if (!size_ec) item.size = size;
        }
        out.push_back(std::move(item));
    }
    return out;
}

} // namespace zcore
