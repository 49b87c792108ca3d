#include "zcore/folder_index.h"

#include "zcore/ascii.h"
#include "zcore/game_text.h"
#include "zcore/path.h"

#include <system_error>
#include <vector>

namespace zcore {

namespace fs = std::filesystem;

namespace {

// Folder links can form cycles and fan out; the walk of one game folder goes no deeper, lists no more
// folders and indexes no more files than this. Past any bound the index is marked incomplete and misses
// go to the disk.
constexpr size_t kDepthLimit = 32;
constexpr size_t kFolderLimit = 1 << 16;
constexpr size_t kFileLimit = 1 << 20;
// Folder times are kept in steps of up to two seconds (FAT; others step by a clock tick): a folder
// changed less than this before the walk may change again without its time moving.
constexpr auto kRecentChange = std::chrono::seconds(3);

FolderIndexFolder listed_folder(const fs::path& folder, fs::file_time_type walk_time) {
    std::error_code ec;
    const auto modified = fs::last_write_time(folder, ec);
    // A time that cannot be read cannot be compared later either: such a folder always counts as moved.
    if (ec) return {folder, {}, true};
    return {folder, modified, modified > walk_time - kRecentChange};
}

template <typename Out> void fold_parts(std::string_view path, Out&& out) {
    size_t at = 0;
    bool first = true;
    while (at <= path.size()) {
        size_t end = at;
        while (end < path.size() && path[end] != '/' && path[end] != '\\') ++end;
        const std::string_view part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (!first) out('/');
        first = false;
        for (char c : part) out(ascii_lower_char(c));
    }
}

} // namespace

std::string_view folder_index_key(std::string_view game_path, std::array<char, 256>& buf,
                                  std::string& spill) {
    size_t n = 0;
    bool fits = true;
    fold_parts(game_path, [&](char c) {
        if (n < buf.size())
            buf[n] = c;
        else
            fits = false;
        ++n;
    });
    if (fits) return std::string_view(buf.data(), n);
    spill.clear();
    fold_parts(game_path, [&](char c) { spill.push_back(c); });
    return spill;
}

void folder_index_add(FolderIndex& index, std::string_view relative) {
    std::string key;
    fold_parts(relative, [&](char c) { key.push_back(c); });
    if (key.empty()) return;
    std::string spelled;
    size_t at = 0;
    while (at <= relative.size()) {
        size_t end = at;
        while (end < relative.size() && relative[end] != '/' && relative[end] != '\\') ++end;
        const std::string_view part = relative.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (!spelled.empty()) spelled.push_back('/');
        spelled.append(part);
    }
    auto [it, added] = index.files.try_emplace(std::move(key), FolderIndexItem{spelled, false});
    if (!added && it->second.spelled != spelled) it->second.ambiguous = true;
}

bool folder_index_current(const FolderIndex& index) {
    for (const FolderIndexFolder& f : index.folders) {
        if (f.recent) return false;
        std::error_code ec;
        const auto modified = fs::last_write_time(f.path, ec);
        if (ec || modified != f.modified) return false;
    }
    return true;
}

FolderIndex folder_index_build(const fs::path& folder) {
    FolderIndex index;
    index.checked = std::chrono::steady_clock::now();
    const auto walk_time = fs::file_time_type::clock::now();
    std::error_code ec;
    fs::path root_canon = fs::canonical(folder, ec);
    if (ec) {
        index.complete = false;
        return index;
    }
    // Every folder reached, with the one it was reached from: a linked folder whose real path is one of
    // its own ancestors is a cycle and is not walked again.
    struct Walked {
        fs::path canonical;
        size_t parent;
    };
    constexpr size_t kNoParent = SIZE_MAX;
    std::vector<Walked> walked;
    struct Pending {
        fs::path folder;
        fs::path canonical;
        std::string rel; // spelled, '/' separated
        size_t parent;
        size_t depth;
    };
    std::vector<Pending> stack{{folder, std::move(root_canon), std::string(), kNoParent, 0}};
    while (!stack.empty()) {
        if (walked.size() >= kFolderLimit) {
            index.complete = false;
            break;
        }
        Pending cur = std::move(stack.back());
        stack.pop_back();
        const size_t self = walked.size();
        walked.push_back({cur.canonical, cur.parent});
        // The time is read before the listing, so a name added while it runs moves a time already kept.
        index.folders.push_back(listed_folder(cur.folder, walk_time));
        fs::directory_iterator it(cur.folder, ec);
        if (ec) {
            index.complete = false;
            continue;
        }
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) {
                index.complete = false;
                break;
            }
            const fs::directory_entry& entry = *it;
            const std::string name = path_text(entry.path().filename());
            if (!is_valid_utf8(name)) continue;
            // The entry's own type comes with the listing; only links cost a metadata call.
            std::error_code type_ec;
            const bool link = entry.is_symlink(type_ec);
            const bool dir = entry.is_directory(type_ec);
            if (type_ec) continue; // a dangling link: no file
            std::string rel = cur.rel.empty() ? name : cur.rel + "/" + name;
            if (dir) {
                if (cur.depth + 1 >= kDepthLimit) {
                    index.complete = false;
                    continue;
                }
                fs::path canon;
                if (link) {
                    canon = fs::canonical(entry.path(), type_ec);
                    if (type_ec) continue;
                    bool cycle = false;
                    for (size_t up = self; up != kNoParent && !cycle; up = walked[up].parent)
                        cycle = walked[up].canonical == canon;
                    if (cycle) continue;
                } else {
                    canon = walked[self].canonical / path_from_text(name);
                }
                stack.push_back({entry.path(), std::move(canon), std::move(rel), self, cur.depth + 1});
                continue;
            }
            if (link && !entry.exists(type_ec)) continue;
            if (index.files.size() >= kFileLimit) {
                index.complete = false;
                break;
            }
            folder_index_add(index, rel);
        }
    }
    return index;
}

} // namespace zcore
