/*
 * Takes one release from its address to files in the mods folder and a line in installed.txt.
 * archive_install_thread downloads, checks the digest, unpacks through archive_install_zip and
 * reports each stage in the shared record. archive_install_zip first maps every zip entry to a
 * target and makes its refusals from that plan, and only then writes. What remains is choosing the
 * folder that stands for the release and giving it a modinfo.txt where one is due.
 */
#include "src/mods/vaultrix/install.h"

#include "src/mods/mods_list.h"
#include "src/mods/vaultrix/downloads.h"
#include "zcore/ascii.h"
#include "zcore/lang.h"
#include "zcore/path.h"
#include "zcore/sha256.h"
#include "zcore/zip.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <system_error>

namespace zorva::vaultrix {

namespace fs = std::filesystem;

namespace {

// Folders that belong inside a game folder. A release with one of these at its top gets it placed
// under its own name: "maps/a.bsp" becomes "<stem>/maps/a.bsp".
constexpr std::string_view kDataFolders[] = {"gfx",   "env",   "maps",  "locs",   "lits",    "progs",
                                             "sound", "music", "demos", "models", "sprites", "textures"};
// These names are refused as a release's own folder and recognised both as targets in a zip and as
// the base of a mod.
constexpr std::string_view kPacks[] = {"vorpalix", "vesko", "talvik"};

// An exact comparison; a caller that wants case ignored lowers the text first.
bool one_of(std::string_view s, std::span<const std::string_view> list) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// Without a slash the whole text comes back, so a loose "a.bsp" is its own first component.
std::string first_component(std::string_view t) {
    return std::string(t.substr(0, t.find('/')));
}

// "kx1/maps/a.bsp" gives "maps/a.bsp"; a text without a slash gives an empty string.
std::string after_first(std::string_view t) {
    const size_t slash = t.find('/');
    return slash == std::string_view::npos ? std::string() : std::string(t.substr(slash + 1));
}

// A lookup that fails counts as absent.
bool exists_in(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    return fs::exists(folder / std::string(name), ec);
}

// A name the system cannot look up (too long, say) is no folder: asking must not throw on the install thread.
bool folder_in(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    return fs::is_directory(folder / std::string(name), ec);
}

// No component of the way from the mods folder to a target may be a link: a release could otherwise
// write through one that an earlier release or the user left there.
bool way_is_plain(const fs::path& mods, std::string_view target) {
    // For "foo/maps/a.bsp" it looks at foo, foo/maps and the file itself, each below `mods`; the
    // mods folder itself may be a link.
    fs::path p = mods;
    size_t at = 0;
    while (at < target.size()) {
        size_t end = target.find('/', at);
        if (end == std::string_view::npos) end = target.size();
        p /= std::string(target.substr(at, end - at));
        std::error_code ec;
        // symlink_status reports on the link itself, where status would follow it and hide it.
        // Parts that don't exist yet pass.
        const auto st = fs::symlink_status(p, ec);
        if (!ec && fs::is_symlink(st)) return false;
        at = end + 1;
    }
    return true;
}

// A double quote inside would end the field early, so The "Pit" is written as "The 'Pit'".
std::string quoted_field(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '"', '\'');
    return "\"" + out + "\"";
}

zcore::Result<void> write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The flush brings out a write error, such as a full disk, while it can still be reported; the
    // destructor would swallow it.
    if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush()) {
        std::error_code ec(errno, std::generic_category());
        return zcore::Error{zcore::path_text(path) + ": " + ec.message()};
    }
    return zcore::ok();
}

// Finds the mod that the release builds on from its dependency names: first a pack whose name
// starts one of them, then an installed mod. None means that no dependency matched.
std::optional<std::string> base_from_dependencies(const ArchiveEntry& entry, const fs::path& mods,
                                                  const fs::path& base_dir) {
    std::vector<std::string> deps;
    for (const std::string& d : entry.dependencies) deps.push_back(zcore::ascii_lower(d));
    for (std::string_view pack : kPacks)
        for (const std::string& d : deps)
            if (d.starts_with(pack)) return std::string(pack);
    const fs::path roots[] = {base_dir, mods};
    std::vector<std::string> names;
    // The release itself is left out, or a second install could name it as its own base.
    for (const auto& m : mods::mods_list_build(roots))
        if (!zcore::ascii_iequals(m.name, "kx1") && !zcore::ascii_iequals(m.name, entry.zip_stem))
            names.push_back(m.name);
    // Longer names are tried first. For the dependency "dusk2_1" with both dusk and dusk2
    // installed, "dusk" would also match, since the '2' after it passes as a version.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& m : names) {
        const std::string lower = zcore::ascii_lower(m);
        for (const std::string& d : deps) {
            if (!d.starts_with(lower)) continue;
            if (d.size() == lower.size()) return m;
            // What follows the name must look like a version or a separator: "dusk-1" and "duskv2"
            // belong to dusk, "duskfall" doesn't.
            const char next = d[lower.size()];
            if (next == '-' || next == '_' || next == 'v' || (next >= '0' && next <= '9')) return m;
        }
    }
    return std::nullopt;
}

} // namespace

// Lists the packs that the release itself ships, shown by progs.dat or a pak*.pak directly in the
// pack's folder. "vesko/pak0.pak" counts, "vesko/maps/a.bsp" doesn't. archive_install_zip leaves
// the files of such packs in the pack's own folder.
std::vector<std::string> zip_has_game_content(const ArchiveEntry& entry,
                                              const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (std::string_view pack : kPacks) {
        for (const std::string& name : names) {
            auto t = zip_find_entry(entry.extract_mapping, entry.extract_root, name);
            if (!t || !t->starts_with(std::string(pack) + "/")) continue;
            const std::string rest = t->substr(pack.size() + 1);
            if (rest == "progs.dat" ||
                (rest.starts_with("pak") && rest.ends_with(".pak") && rest.find('/') == std::string::npos)) {
                out.emplace_back(pack);
                // One such file is enough, and stopping here lists each pack once.
                break;
            }
        }
    }
    return out;
}

// Returns the name of the folder to record for the release. The name, size, link and missing-mod
// checks all come before the first write, so those refusals leave the mods folder as it was.
zcore::Result<std::string> archive_install_zip(const ArchiveEntry& entry, const fs::path& zip,
                                               const fs::path& mods, const fs::path& base, uint8_t language) {
    auto archive = zcore::zip_open(zip);
    if (!archive) return zcore::Error{"the download is not a valid zip"};
    const std::string& s = entry.zip_stem;
    // A release never installs over the base game or a mission pack, nor under a name that could stand
    // for anything but one plain folder.
    if (zcore::ascii_iequals(s, "kx1") || one_of(zcore::ascii_lower(s), kPacks) ||
        !mods::mod_folder_name_usable(s) || s.find_first_of("/\\:") != std::string::npos || s == "." ||
        s == "..")
        return zcore::Error{zcore::tr(language, "{} can't be installed under that name", {s})};
    const std::vector<std::string>& names = archive->spellings;
    const std::vector<std::string> own_packs = zip_has_game_content(entry, names);

    struct Item {
        std::string name, target;
        uint32_t size = 0;
    };
    // Targets and sizes for the whole zip are gathered first, because the checks below need all of
    // them.
    std::vector<Item> plan;
    std::optional<std::string> required_pack;
    uint64_t total = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        auto t = zip_find_entry(entry.extract_mapping, entry.extract_root, names[i]);
        // No target means that the extract rules leave this entry out.
        if (!t) continue;
        const std::string c = first_component(*t);
        std::string target;
        // Loose files go into the release's folder, maps one level deeper: "a.bsp" becomes
        // "<stem>/maps/a.bsp" and "readme.txt" becomes "<stem>/readme.txt".
        if (t->find('/') == std::string::npos)
            target = t->ends_with(".bsp") ? s + "/maps/" + *t : s + "/" + *t;
        else if (one_of(c, kDataFolders))
            target = s + "/" + *t;
        else if (c == "kx1")
            target = s + "/" + after_first(*t);
        else if (std::find(own_packs.begin(), own_packs.end(), c) != own_packs.end())
            target = *t;
        else if (one_of(c, kPacks)) {
            // Files for a pack that the release doesn't ship move under its own folder, so
            // "vesko/maps/a.bsp" becomes "<stem>/maps/a.bsp" and an installed pack isn't altered.
            // The pack is remembered as the base, without which the files would lose their tie to
            // it.
            target = s + "/" + after_first(*t);
            required_pack = c;
        } else
            target = *t;
        const zcore::PackEntry* pe = zcore::pack_find_key(*archive, archive->names[i]);
        const uint32_t size = pe ? pe->size : 0;
        total += size;
        plan.push_back({names[i], std::move(target), size});
    }
    if (plan.empty()) return zcore::Error{"nothing to install for this engine"};
    // The sum uses the sizes listed in the zip; the size comparison during unpacking holds each
    // entry to them.
    if (total > kInstallLimit) return zcore::Error{zcore::tr(language, "{} is too large to install", {s})};
    for (const Item& item : plan)
        if (!way_is_plain(mods, item.target))
            return zcore::Error{zcore::tr(language, "a link stands in the way of {}", {item.target})};

    // Top folders, and whether all of a folder's files are maps.
    std::map<std::string, std::pair<size_t, bool>> tops;
    for (const Item& item : plan) {
        const std::string top = first_component(item.target);
        const std::string rest = after_first(item.target);
        // The length test asks for something after "maps/", which is five characters long.
        const bool in_maps = rest.starts_with("maps/") && rest.size() > 5;
        auto [it, fresh] = tops.try_emplace(top, 0, true);
        it->second.first += 1;
        // One file outside maps/ settles it for the folder, whatever comes later.
        it->second.second = it->second.second && in_maps;
    }
    std::vector<std::string> missing;
    // A folder that receives nothing but maps is taken as an addition to a mod of that name. With
    // "dusk/maps/x.bsp" and no dusk in either root, the install stops here. A folder that also
    // gets other files may be new.
    for (const auto& [top, info] : tops)
        if (info.second && top != s && !folder_in(base, top) && !folder_in(mods, top)) missing.push_back(top);
    if (!missing.empty()) {
        std::sort(missing.begin(), missing.end());
        std::string joined;
        for (const std::string& m : missing) joined += (joined.empty() ? "" : ", ") + m;
        return zcore::Error{zcore::tr(language, "needs {} installed first", {joined})};
    }
    // Noted before unpacking, since afterwards every top folder exists and new ones can't be told
    // from old.
    std::set<std::string> existed;
    for (const auto& [top, info] : tops)
        if (exists_in(base, top) || exists_in(mods, top)) existed.insert(top);

    // Also worked out before unpacking, so folders that this release creates can't be picked as
    // its base.
    const std::optional<std::string> dep_base = base_from_dependencies(entry, mods, base);
    // A pack seen in the file paths outranks one guessed from dependency names.
    const std::optional<std::string> effective = required_pack ? required_pack : dep_base;

    for (const Item& item : plan) {
        auto bytes = zcore::pack_read_entry(*archive, item.name);
        // An entry that unpacks to another size than planned ends the install, which also keeps
        // the total under the limit checked above.
        if (!bytes || bytes->size() != item.size)
            return zcore::Error{zcore::tr(language, "couldn't unpack {}", {item.name})};
        // Everything is written below `mods`; `base` is only looked at.
        const fs::path target = mods / zcore::path_from_text(item.target);
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec) return zcore::Error{zcore::path_text(target.parent_path()) + ": " + ec.message()};
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (!out ||
            !out.write(reinterpret_cast<const char*>(bytes->data()),
                       static_cast<std::streamsize>(bytes->size())) ||
            !out.flush())
            return zcore::Error{zcore::path_text(target) + ": " +
                                std::error_code(errno, std::generic_category()).message()};
    }

    // When the release's own folder holds a game, it is the answer, and its modinfo.txt is written
    // anew even if the zip brought one.
    if (mods::is_game_dir(mods / s)) {
        std::string info = "title " + quoted_field(entry.title) + "\n";
        if (effective) info += "base " + *effective + "\n";
        if (!entry.description.empty()) info += "description " + quoted_field(entry.description) + "\n";
        if (auto written = write_text(mods / s / "modinfo.txt", info); !written)
            return zcore::Error{written.error()};
        return s;
    }
    // Otherwise the other top folder with the most files stands for the release. On a tie the
    // first in name order wins, because the map is sorted and the comparison is strict.
    std::string folder = s;
    size_t most = 0;
    for (const auto& [top, info] : tops)
        if (top != s && info.first > most) {
            most = info.first;
            folder = top;
        }
    // A modinfo.txt is added only to a folder that this install created, that holds a game,
    // brought no such file and is neither a pack nor the base itself. A mod that was there before
    // keeps its description.
    if (dep_base && !existed.count(folder) && !one_of(folder, kPacks) &&
        !zcore::ascii_iequals(folder, *dep_base) && mods::is_game_dir(mods / folder) &&
        !exists_in(mods / folder, "modinfo.txt")) {
        const std::string info = "title " + quoted_field(entry.title) + "\nbase " + *dep_base + "\n";
        if (auto written = write_text(mods / folder / "modinfo.txt", info); !written)
            return zcore::Error{written.error()};
    }
    return folder;
}

// Rewrites the whole file from the map, one "digest folder" line per release. A folder that can't
// be created isn't reported here, since opening the file then fails and write_text returns that
// error.
zcore::Result<void> installed_list_write(const fs::path& path,
                                         const std::map<std::string, std::string>& installed) {
    std::string text;
    for (const auto& [sha, folder] : installed) text += sha + " " + folder + "\n";
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    return write_text(path, text);
}

// Each way out either leaves a JobFailed or erases the job, so whoever polls the record sees an
// end.
void archive_install_thread(ArchiveEntry entry, fs::path archive, fs::path mods, fs::path base,
                            ArchiveSharedPtr shared, uint8_t language) {
    // Named by digest, so downloads of different releases running at once don't share a file.
    const fs::path download = archive / (entry.sha256 + ".zip");
    // A plain pointer to this local is enough, as curl_run calls progress only before it returns.
    ArchiveJobProgress progress{shared.get(), entry.sha256};
    std::error_code ec;
    if (auto fetched = curl_run(entry.url, download, entry.bytes, archive_job_progress, &progress);
        !fetched) {
        fs::remove(download, ec);
        archive_job_set(*shared, entry, JobFailed{fetched.error()});
        return;
    }
    // The archive names each release by its digest: a download that does not match it is not installed.
    auto digest = zcore::sha256_file_hex(download);
    // A file that can't be hashed is treated like one with the wrong digest.
    if (!digest || !zcore::ascii_iequals(*digest, entry.sha256)) {
        fs::remove(download, ec);
        archive_job_set(*shared, entry, JobFailed{zcore::lang_translate(language, "checksum mismatch")});
        return;
    }
    archive_job_set(*shared, entry, JobUnpacking{});
    auto installed = archive_install_zip(entry, download, mods, base, language);
    // The zip is no longer needed, whether or not the install worked.
    fs::remove(download, ec);
    if (!installed) {
        archive_job_set(*shared, entry, JobFailed{installed.error()});
        return;
    }
    // Held across both changes, so the main thread never finds the job gone and the folder not yet
    // recorded; archive_console_step reads a missing job as success and then prints that folder.
    std::lock_guard lock(shared->lock);
    shared->jobs.erase(entry.sha256);
    shared->installed[entry.sha256] = *installed;
    (void)installed_list_write(archive / "installed.txt", shared->installed);
}

} // namespace zorva::vaultrix
