/*
 * Looks for the folder that holds the game data, and for the saved-games folders of the
 * re-released edition, by building lists of likely paths and testing them on disk. DiscoveryEnv is
 * the input of both searches, a snapshot passed down by reference, so the functions keep no state
 * between calls. fs_find_base_dir collects candidates in order of preference, partly through
 * steam_library_dirs, and hands them one by one to base_dir_accept. rerelease_save_dirs_for_maker
 * starts from the same Steam candidates but walks them back up to their library folders.
 */
#include "zcore/basedir.h"

#include "zcore/fs.h"
#include "zcore/pack.h"
#include "zcore/path.h"
#include "zcore/platform.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <set>
#include <system_error>

namespace zcore {

namespace fs = std::filesystem;

namespace {

// from_process() copies just these names, so a variable that a search newly asks DiscoveryEnv::get
// for must be added here as well, or it reads as unset.
constexpr const char* kEnvVarNames[] = {"ZORVA_BASEDIR", "HOME", "USERPROFILE", "ProgramFiles(x86)",
                                        "ProgramFiles"};

// With an empty current_dir a relative path stays relative, and the system then resolves it
// against the process's own current folder.
fs::path resolve(const DiscoveryEnv& env, const fs::path& p) {
    return p.is_absolute() || env.current_dir.empty() ? p : env.current_dir / p;
}

// The error code makes a failed status query count as "not a regular file" instead of throwing.
bool regular_pak0_in(const fs::path& folder) {
    auto pak0 = dir_find_file(folder, "pak0.pak");
    std::error_code ec;
    return pak0 && fs::is_regular_file(*pak0, ec);
}

fs::path flatpak_steam_root(const fs::path& home) {
    return home / ".var/app" / kSteamFlatpakAppId / ".local/share/Steam";
}

std::vector<fs::path> steam_roots(const fs::path& home, bool with_mac_root) {
    std::vector<fs::path> roots{home / ".steam/steam", home / ".local/share/Steam", flatpak_steam_root(home)};
    if (with_mac_root) roots.push_back(home / "Library/Application Support/Steam");
    return roots;
}

// The library list escapes each backslash of a Windows path by doubling it.
std::string undouble_backslashes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        out.push_back(s[i]);
        // Skips the second backslash of a pair, so C:\\Games becomes C:\Games, while a single
        // backslash is kept. Pairs are taken from the left: three in a row give two.
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') ++i;
    }
    return out;
}

} // namespace

DiscoveryEnv DiscoveryEnv::from_process() {
    DiscoveryEnv env;
    for (const char* name : kEnvVarNames) {
        if (auto value = env_get(name)) env.vars.emplace(name, std::move(*value));
    }
    std::error_code ec;
    env.current_dir = fs::current_path(ec);
    return env;
}

std::optional<std::string> DiscoveryEnv::get(std::string_view name) const {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
}

// Breadth-first search, so a match near the candidate wins over a deeper one. Paths in the queue
// keep the candidate's own spelling and are resolved just for disk access; the candidate "." can
// therefore come back as "." or "./rerelease" rather than as an absolute path.
std::optional<fs::path> base_dir_accept(const DiscoveryEnv& env, const fs::path& candidate) {
    std::deque<std::pair<fs::path, int>> queue{{candidate, 0}};
    std::set<fs::path> visited;
    while (!queue.empty()) {
        // The pair is moved into the binding's own storage, so folder and depth stay valid after
        // pop_front.
        auto [folder, depth] = std::move(queue.front());
        queue.pop_front();
        const fs::path on_disk = resolve(env, folder);
        std::error_code ec;
        fs::path canon = fs::canonical(on_disk, ec);
        // A folder that does not exist fails in canonical() and is passed over. The canonical path
        // also stops a second visit through a link, which could otherwise repeat work or lead back
        // to a parent.
        if (ec || !visited.insert(std::move(canon)).second) continue;

        // Tested first, so a folder with both editions gives its "rerelease" subfolder.
        if (subfolder_exists(on_disk, "rerelease") && subfolder_exists(on_disk / "rerelease", kBaseGameDir) &&
            regular_pak0_in(on_disk / "rerelease" / kBaseGameDir))
            return folder / "rerelease";
        // Here the folder holds the pack itself. A pak0.pak by name is not enough: it must open
        // and contain the palette.
        if (auto pak0 = dir_find_file(on_disk, "pak0.pak")) {
            auto pack = pack_open(*pak0);
            if (pack && pack_contains(*pack, "gfx/palette.lmp")) return folder;
        }
        // Depth 0 is the candidate. Folders at depth 2 still get the two tests above, but not the
        // game-folder test below, and their subfolders are not listed.
        if (depth >= 2) continue;
        if (subfolder_exists(on_disk, kBaseGameDir) && regular_pak0_in(on_disk / kBaseGameDir)) return folder;

        auto items = list_dir(on_disk);
        if (!items) continue;
        std::vector<fs::path> subfolders;
        for (const DirItem& item : *items) {
            if (item.is_dir) subfolders.push_back(folder / item.path.filename());
        }
        // Directory listings come in no fixed order; sorting makes the same tree give the same
        // answer each time.
        std::sort(subfolders.begin(), subfolders.end());
        for (fs::path& sub : subfolders) queue.emplace_back(std::move(sub), depth + 1);
    }
    return std::nullopt;
}

void steam_library_dirs(const fs::path& steam_root, std::vector<fs::path>& candidates) {
    // The root is itself a library and comes first, so it yields candidates even when the list
    // file cannot be read.
    std::vector<fs::path> libraries{steam_root};
    if (auto text = read_text_file(steam_root / "steamapps/libraryfolders.vdf")) {
        std::string_view rest = *text;
        while (!rest.empty()) {
            const size_t nl = rest.find('\n');
            std::string_view line = rest.substr(0, nl);
            rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            std::vector<std::string_view> pieces;
            size_t at = 0;
            for (;;) {
                const size_t q = line.find('"', at);
                pieces.push_back(
                    line.substr(at, q == std::string_view::npos ? std::string_view::npos : q - at));
                if (q == std::string_view::npos) break;
                at = q + 1;
            }
            // Splitting at the quotes puts quoted strings at odd places: "path" "/mnt/games" gives
            // pieces[1] = path and pieces[3] = /mnt/games, with the white space around them at
            // even places.
            if (pieces.size() > 3 && pieces[1] == "path") {
                libraries.push_back(path_from_text(undouble_backslashes(pieces[3])));
            }
        }
    }
    for (const fs::path& library : libraries) {
        candidates.push_back(library / "steamapps/common/Zorva/rerelease");
        candidates.push_back(library / "steamapps/common/Zorva");
    }
}

FileResult<fs::path> fs_find_base_dir(const DiscoveryEnv& env) {
    // An explicit setting is returned as given, without passing through base_dir_accept, and ends
    // the search.
    if (auto dir = env.get("ZORVA_BASEDIR")) return path_from_text(*dir);
    if (auto here = base_dir_accept(env, ".")) return *here;

    std::vector<fs::path> candidates;
    auto home = env.get("HOME");
    if (!home) home = env.get("USERPROFILE");
    if (home) {
        const fs::path h = path_from_text(*home);
        for (const fs::path& root : steam_roots(h, true)) steam_library_dirs(root, candidates);
        for (const char* sub : {"Zorva", "zorva", "Games/Zorva", "Games/zorva", "games/zorva",
                                "GOG Games/Zorva", "GOG Games/Zorva The Harvest"})
            candidates.push_back(h / sub);
    }
    for (const char* var : {"ProgramFiles(x86)", "ProgramFiles"}) {
        if (auto pf = env.get(var)) {
            const fs::path folder = path_from_text(*pf);
            steam_library_dirs(folder / "Steam", candidates);
            candidates.push_back(folder / "GOG Galaxy/Games/Zorva");
        }
    }
    for (const char* fixed : {"C:/Zorva", "C:/Games/Zorva", "C:/GOG Games/Zorva", "/usr/share/games/zorva",
                              "/usr/local/share/games/zorva", "/opt/zorva"})
        candidates.emplace_back(fixed);

    // The first accepted candidate wins, so the order of the pushes above is the order of
    // preference.
    for (const fs::path& candidate : candidates) {
        if (auto found = base_dir_accept(env, candidate)) return *found;
    }
    return file_error(FileFailure::missing,
                      "game data not found: no kx1 folder with pak0.pak in the current folder or the usual "
                      "install folders (set ZORVA_BASEDIR or -basedir to the folder that holds kx1)");
}

std::vector<fs::path> rerelease_save_dirs(const DiscoveryEnv& env) {
    return rerelease_save_dirs_for_maker(env, kRereleaseMakerFolder);
}

std::vector<fs::path> rerelease_save_dirs_for_maker(const DiscoveryEnv& env, std::string_view maker) {
    std::vector<fs::path> paths;
    if (maker.empty()) return paths;
    if (auto profile = env.get("USERPROFILE"))
        paths.push_back(path_from_text(*profile) / "Saved Games" / path_from_text(maker) / "Zorva");
    if (auto home = env.get("HOME")) {
        std::vector<fs::path> candidates;
        for (const fs::path& root : steam_roots(path_from_text(*home), false))
            steam_library_dirs(root, candidates);
        std::vector<fs::path> libraries;
        for (const fs::path& c : candidates) {
            // Undoes the suffix added by steam_library_dirs: /g/steamapps/common/Zorva/rerelease
            // needs four steps up to reach /g, and /g/steamapps/common/Zorva needs three. A change
            // to those suffixes must change these counts too.
            const int up = c.filename() == "rerelease" ? 4 : 3;
            fs::path lib = c;
            for (int i = 0; i < up; ++i) lib = lib.parent_path();
            libraries.push_back(std::move(lib));
        }
        // Both candidates of a library lead to the same path, and unique() removes neighbours
        // only, so the list is sorted first.
        std::sort(libraries.begin(), libraries.end());
        libraries.erase(std::unique(libraries.begin(), libraries.end()), libraries.end());
        for (const fs::path& lib : libraries) {
            paths.push_back(lib / "steamapps/compatdata" / kSteamGameAppId /
                            "pfx/drive_c/users/steamuser/Saved Games" / path_from_text(maker) / "Zorva");
        }
    }
    std::vector<fs::path> out;
    std::set<fs::path> seen; // one folder reached through two spellings (a linked Steam root) counts once
    for (const fs::path& p : paths) {
        std::error_code ec;
        if (!fs::is_directory(resolve(env, p), ec)) continue;
        fs::path canon = fs::canonical(resolve(env, p), ec);
        // When canonical() fails, the folder is kept without the duplicate check, as it was just
        // seen to exist.
        if (!ec && !seen.insert(canon).second) continue;
        out.push_back(p);
    }
    return out;
}

} // namespace zcore
