/*
 * Finds the installed mods and works out what each one needs to run. mods_list_build() scans the
 * roots for game directories, merges folders of the same name, and fills in title, description and
 * base from the folder name, modinfo.txt and a readme. Bases are settled after the scan, because
 * they may name any folder found in it: first those that are not installed are cleared, then mods
 * without a program are matched through the requirement in their text files. mod_required_packs()
 * turns a finished entry into launch arguments.
 */
#include "src/mods/mods_list.h"

#include "zcore/ascii.h"
#include "zcore/fs.h"
#include "zcore/game_text.h"

#include <algorithm>
#include <optional>
#include <system_error>

namespace zorva::mods {

namespace fs = std::filesystem;

namespace {

// Text files larger than this are not read (a modinfo.txt or readme is a few kilobytes).
constexpr uint64_t kTextFileLimit = 64ull << 20;
// Counts lines kept by readme_lines(), not lines read.
constexpr size_t kReadmeLines = 6;

struct KnownTitle {
    std::string_view folder, title;
};
// The releases' own titles, as the engine names them elsewhere (the soundtrack list).
constexpr KnownTitle kTitles[] = {
    {"kx1", "Zorva"},    {"uv", "Umbral Vaults"}, {"vorpalix", "Vorpalix"},    {"vesko", "Vesko"},
    {"hx1", "HX1"},      {"hx3", "HX3"},          {"ctf", "Capture the Flag"}, {"lirn", "Lirn"},
    {"z64", "Zorva 64"},
};

// Works on plain char without the locale, so bytes above 127 are never blanks.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Returns the spelling of kMissionPacks, not the caller's, so later uses do not depend on how the
// folder or file wrote it.
std::optional<std::string> pack_of(std::string_view name) {
    for (std::string_view p : kMissionPacks)
        if (zcore::ascii_iequals(name, p)) return std::string(p);
    return std::nullopt;
}

ModBase base_of_name(std::string_view name) {
    if (auto p = pack_of(name)) return {ModBase::Kind::pack, *p};
    return {};
}

// A missing file fails at file_size() and gives nothing, so callers need not test for it first.
// The size is checked before any text is loaded.
std::optional<std::string> text_read(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size > kTextFileLimit) return std::nullopt;
    auto text = zcore::read_text_file(path);
    if (!text) return std::nullopt;
    return std::move(*text);
}

// The views point into `text`, which must outlive them. "a\nb\n" gives three lines, the last one
// empty, and an empty text gives one empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        at = end + 1;
    }
    return out;
}

// The first word is the key in any case, the rest its value: a line with title "Aardvark" gives
// the title Aardvark without the quotes. A later title or base replaces an earlier one, while
// description lines add up.
void modinfo_apply(ModEntry& e, std::string_view text) {
    for (std::string_view raw : lines_of(text)) {
        std::string_view line = trimmed(raw);
        size_t cut = 0;
        while (cut < line.size() && !is_blank(line[cut])) ++cut;
        const std::string key = zcore::ascii_lower(line.substr(0, cut));
        std::string_view value = trimmed(line.substr(cut));
        while (!value.empty() && value.front() == '"') value.remove_prefix(1);
        while (!value.empty() && value.back() == '"') value.remove_suffix(1);
        // Trimmed again for blanks that stood inside the quotes.
        value = trimmed(value);
        if (key == "title") {
            if (!value.empty()) e.title = std::string(value);
        } else if (key == "description") {
            if (!value.empty()) e.description.emplace_back(value);
        } else if (key == "base") {
            // The value must be a plain folder name, so separators and ".." clear the base, as do
            // "kx1" and an empty value. This also removes a pack base that the folder's own name
            // gave. Whether a named folder is installed is checked later, in mods_list_build().
            if (value.empty() || zcore::ascii_iequals(value, "kx1") ||
                value.find_first_of("/\\") != std::string_view::npos ||
                value.find("..") != std::string_view::npos)
                e.base = {};
            else if (auto p = pack_of(value))
                e.base = {ModBase::Kind::pack, *p};
            else
                e.base = {ModBase::Kind::dir, std::string(value)};
        }
    }
}

bool ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::vector<std::string> readme_lines(std::string_view text) {
    std::vector<std::string> out;
    // Characters that readmes draw rules and frames with. They are stripped from both ends of a
    // line but kept inside it: "*** Title ***" becomes "Title".
    constexpr std::string_view kFrame = "#*=-_~|";
    for (std::string_view raw : lines_of(text)) {
        if (out.size() >= kReadmeLines) break;
        std::string line;
        for (char c : raw) {
            // Tabs become blanks so that words stay apart; other bytes outside printable ASCII are
            // dropped.
            if (c == '\t') c = ' ';
            if (c >= ' ' && c <= '~') line += c;
        }
        size_t a = 0, b = line.size();
        while (a < b && (is_blank(line[a]) || kFrame.find(line[a]) != std::string_view::npos)) ++a;
        while (b > a && (is_blank(line[b - 1]) || kFrame.find(line[b - 1]) != std::string_view::npos)) --b;
        line = line.substr(a, b - a);
        // Drops what remains of rules and empty lines: "=====" is trimmed to nothing and has no
        // letters or digits. Skipped lines do not count towards the limit.
        if (std::count_if(line.begin(), line.end(), ascii_alnum) >= 3) out.push_back(std::move(line));
    }
    return out;
}

struct FileName {
    std::string name; // as on disk
    fs::path path;
};

// The plain files of a folder whose lowered names pass `keep`, in byte order of their names.
std::vector<FileName> files_of(const fs::path& folder) {
    std::vector<FileName> out;
    auto items = zcore::list_dir(folder);
    if (!items) return out;
    for (const auto& item : *items) {
        if (item.is_dir) continue;
        std::string name = item.path.filename().string();
        out.push_back({std::move(name), item.path});
    }
    // Sorted so that the choice of a readme does not depend on the order in which the folder lists
    // its files.
    std::sort(out.begin(), out.end(), [](const FileName& x, const FileName& y) { return x.name < y.name; });
    return out;
}

// Prefers a text file with "readme" in its name over one that starts with the mod's folder name;
// within a group the first by name is taken. If the chosen file cannot be read, no other is tried.
std::optional<std::vector<std::string>> readme_description(const fs::path& folder, std::string_view name) {
    const std::string lowered_name = zcore::ascii_lower(name);
    std::vector<FileName> first, second;
    for (FileName& f : files_of(folder)) {
        const std::string lower = zcore::ascii_lower(f.name);
        if (!lower.ends_with(".txt") && !lower.ends_with(".md")) continue;
        if (lower.find("readme") != std::string::npos)
            first.push_back(std::move(f));
        else if (lower.starts_with(lowered_name))
            second.push_back(std::move(f));
    }
    const FileName* pick = !first.empty() ? &first.front() : !second.empty() ? &second.front() : nullptr;
    if (!pick) return std::nullopt;
    auto text = text_read(pick->path);
    if (!text) return std::nullopt;
    return readme_lines(*text);
}

// Reduces a name to lower-case letters and digits for loose comparison, so "Umbral Vaults" and
// "umbral-vaults" both give "umbralvaults". The result can be empty.
std::string slug(std::string_view s) {
    std::string out;
    for (char c : s)
        if (ascii_alnum(c)) out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

// A program in one of the mod's locations is enough; a location that cannot be added as a game
// directory is passed over.
bool carries_program(const ModEntry& e) {
    for (const fs::path& location : e.locations) {
        zcore::SearchPath sp(location.parent_path());
        if (!zcore::fs_add_game_dir(sp, location.filename().string())) continue;
        for (std::string_view program : {"progs.dat", "qwprogs.dat", "csprogs.dat"})
            if (zcore::fs_find(sp.entries, program)) return true;
    }
    return false;
}

std::optional<std::string> requirement_of(const ModEntry& e) {
    static constexpr std::string_view kKeys[] = {"needs",      "requires",     "base mod",
                                                 "mod needed", "mod required", "requires mod"};
    for (const fs::path& location : e.locations) {
        std::vector<FileName> readmes, rest;
        for (FileName& f : files_of(location)) {
            const std::string lower = zcore::ascii_lower(f.name);
            if (!lower.ends_with(".txt")) continue;
            (lower.find("readme") != std::string::npos ? readmes : rest).push_back(std::move(f));
        }
        // Readmes come first, then the other .txt files, each group in name order; the first
        // usable line found ends the search.
        readmes.insert(readmes.end(), std::make_move_iterator(rest.begin()),
                       std::make_move_iterator(rest.end()));
        for (const FileName& f : readmes) {
            auto text = text_read(f.path);
            if (!text) continue;
            for (std::string_view line : lines_of(*text)) {
                const size_t colon = line.find(':');
                if (colon == std::string_view::npos) continue;
                const std::string key = zcore::ascii_lower(trimmed(line.substr(0, colon)));
                // The whole text before the colon must be one of the keys, so a sentence that
                // merely contains "requires" does not count.
                if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys)) continue;
                const std::string_view value = trimmed(line.substr(colon + 1));
                const bool letter = std::any_of(value.begin(), value.end(), [](char c) {
                    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                });
                // A value without letters, such as a bare version number, or "none" names no mod;
                // the search goes on with the next line.
                if (!letter || zcore::ascii_iequals(value, "none")) continue;
                return std::string(value);
            }
        }
    }
    return std::nullopt;
}

// Finds the installed mod that a free-text requirement means. The first match in `entries` wins,
// so their order matters when several fit.
std::optional<ModBase> requirement_match(const std::vector<ModEntry>& entries, const ModEntry& self,
                                         std::string_view requirement) {
    const size_t stop = requirement.find_first_of("0123456789(,");
    // `a` is the text before a digit, bracket or comma, and `b` further down is the first word.
    // "Umbral Vaults 2" gives "umbralvaults" and "umbral"; the folder name may equal either.
    const std::string a = slug(requirement.substr(0, stop));
    size_t word_end = 0;
    while (word_end < requirement.size() && !is_blank(requirement[word_end])) ++word_end;
    const std::string b = slug(requirement.substr(0, word_end));
    if (a.size() < 2) return std::nullopt;
    for (const ModEntry& e : entries) {
        if (zcore::ascii_iequals(e.name, self.name) || zcore::ascii_iequals(e.name, "kx1")) continue;
        const std::string name = slug(e.name), title = slug(e.title);
        // A title may also match when one text begins with the other. Both need six characters, or
        // a short title would match many unrelated names.
        const bool prefix =
            a.size() >= 6 && title.size() >= 6 && (a.starts_with(title) || title.starts_with(a));
        if (name == b || name == a || prefix) {
            if (auto p = pack_of(e.name)) return ModBase{ModBase::Kind::pack, *p};
            return ModBase{ModBase::Kind::dir, e.name};
        }
    }
    return std::nullopt;
}

} // namespace

// The name later becomes a launch argument in mod_required_packs(), where a leading '-' or '+'
// could be taken for an option or command. Bytes above 127 pass here; mods_list_build() tests for
// valid UTF-8 itself.
bool mod_folder_name_usable(std::string_view name) {
    if (name.empty() || name.front() == '-' || name.front() == '+') return false;
    for (char c : name)
        if (c == '"' || c == ';' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

bool is_game_dir(const fs::path& folder) {
    auto items = zcore::list_dir(folder);
    if (!items) return false;
    for (const auto& item : *items) {
        const std::string name = zcore::ascii_lower(item.path.filename().string());
        // The kind of item matters: "maps" must be a folder, while packs and programs must be
        // files. One sign is enough.
        if (item.is_dir) {
            if (name == "maps") return true;
        } else if (name.ends_with(".pak") || name.ends_with(".pk3") || name == "progs.dat" ||
                   name == "csprogs.dat") {
            return true;
        }
    }
    return false;
}

std::vector<ModEntry> mods_list_build(std::span<const fs::path> roots) {
    std::vector<ModEntry> entries;
    for (const fs::path& root : roots) {
        auto items = zcore::list_dir(root);
        if (!items) continue;
        for (const auto& item : *items) {
            std::error_code ec;
            // symlink_status() does not follow links, so a linked folder is left out even if it
            // points to a directory.
            if (!item.is_dir || !fs::is_directory(fs::symlink_status(item.path, ec))) continue;
            const std::string name = item.path.filename().string();
            if (!zcore::is_valid_utf8(name) || !mod_folder_name_usable(name) || !is_game_dir(item.path))
                continue;
            auto same = std::find_if(entries.begin(), entries.end(),
                                     [&](const ModEntry& e) { return zcore::ascii_iequals(e.name, name); });
            // A folder of the same name, in any case, under a further root adds a location and
            // nothing else: name, title, description and base stay those of the first one found.
            if (same != entries.end()) {
                same->locations.push_back(item.path);
                continue;
            }
            ModEntry e;
            e.name = name;
            // The title is set in rising order of preference: folder name, then the known title,
            // then modinfo.txt.
            e.title = name;
            for (const KnownTitle& t : kTitles)
                if (zcore::ascii_iequals(t.folder, name)) e.title = std::string(t.title);
            e.base = base_of_name(name);
            e.locations.push_back(item.path);
            if (auto info = text_read(item.path / "modinfo.txt")) modinfo_apply(e, *info);
            // The readme is a fallback for when modinfo.txt gave no description line.
            if (e.description.empty())
                if (auto lines = readme_description(item.path, name)) e.description = std::move(*lines);
            entries.push_back(std::move(e));
        }
    }
    // A base that names no installed directory is no base.
    for (ModEntry& e : entries) {
        if (e.base.kind != ModBase::Kind::dir) continue;
        // An entry that names itself as base passes this test; mod_required_packs() leaves such a
        // base out.
        const bool installed = std::any_of(entries.begin(), entries.end(), [&](const ModEntry& other) {
            return zcore::ascii_iequals(other.name, e.base.name);
        });
        if (!installed) e.base = {};
    }
    // A mod without a game program of its own says in its text files what it runs on.
    for (ModEntry& e : entries) {
        // Runs after uninstalled bases were cleared, so a mod that lost its base there gets a
        // second chance through its text files.
        if (e.base.kind != ModBase::Kind::none || carries_program(e)) continue;
        if (auto requirement = requirement_of(e))
            if (auto base = requirement_match(entries, e, *requirement)) e.base = std::move(*base);
    }
    // "kx1" comes first, the others by title in any case; equal titles keep the order in which
    // they were found.
    std::stable_sort(entries.begin(), entries.end(), [](const ModEntry& x, const ModEntry& y) {
        const bool xk = zcore::ascii_iequals(x.name, "kx1"), yk = zcore::ascii_iequals(y.name, "kx1");
        if (xk != yk) return xk;
        return zcore::ascii_lower(x.title) < zcore::ascii_lower(y.title);
    });
    return entries;
}

std::vector<std::string> mod_required_packs(const ModEntry& entry) {
    std::vector<std::string> args;
    // A base equal to the entry's own name adds nothing. That is the case for a mission pack's own
    // folder, whose name gave it that pack as base.
    if (entry.base.kind != ModBase::Kind::none && !zcore::ascii_iequals(entry.base.name, entry.name)) {
        if (entry.base.kind == ModBase::Kind::pack) {
            // A pack has an option of its own, while a directory base takes "-game". The base
            // precedes the mod: "aard" on the folder "talvik" gives -game talvik -game aard.
            args.push_back("-" + entry.base.name);
        } else {
            args.push_back("-game");
            args.push_back(entry.base.name);
        }
    }
    // "kx1" adds no "-game" for itself, so without a base its list is empty.
    if (!zcore::ascii_iequals(entry.name, "kx1")) {
        args.push_back("-game");
        args.push_back(entry.name);
    }
    return args;
}

} // namespace zorva::mods
