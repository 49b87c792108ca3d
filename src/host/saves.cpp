/*
 * Names, writes, rotates, deletes and checks the save files of one game folder. Text is UTF-8 in
 * memory and Latin-1 on disk, so it is converted on each write and again when a save is prepared
 * for loading. A save has one of two extensions, and after a write the file of the other kind
 * under the same name is removed, so that one name stands for one save. Both writers put the new
 * file safely down before they remove what it replaces. Names are checked or repaired by code
 * point before they become part of a path.
 */
#include "src/host/saves.h"

#include "src/host/atomic_file.h"
#include "src/host/config_files.h"
#include "src/host/path_text.h"
#include "src/host/user_dir.h"
#include "zcore/ascii.h"
#include "zcore/fs.h"
#include "zcore/game_text.h"
#include "zcore/path.h"
#include "zcore/platform_fs.h"
#include "zserver/save_game.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>

namespace zorva::host {

namespace fs = std::filesystem;

namespace {

// level_damage_marker writes these lines and level_damage_read compares them whole, so a changed
// wording would make existing saves lose their mark.
constexpr std::string_view kDamageHurt = "// vem_level_damage 1";
constexpr std::string_view kDamageUnhurt = "// vem_level_damage 0";
constexpr std::array<std::string_view, 2> kSaveExtensions = {"sav", "zsa"};

// Expects a decoded code point, not a byte. In UTF-8 "ß" is C3 9F, and testing bytes would refuse
// it because 9F lies in the control range.
bool forbidden_in_save_name(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == '"' || c == '/' || c == ':' || c == ';' || c == '\\';
}

zcore::Error path_error(const fs::path& path, const std::error_code& ec) {
    return zcore::Error{fmt::format("{}: {}", path_text(path), ec.message())};
}

// Deleting a file that is not there is not a failure for any caller here.
zcore::Result<void> remove_if_present(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return path_error(path, ec);
    return zcore::ok();
}

// For leftovers and pictures, whose removal must not make the save operation itself fail.
void remove_ignoring_errors(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Drops the flag that rename_replace returns on success. autosave_write looks at that flag itself
// for its temporary file, where a missing source does matter.
zcore::Result<void> rename_if_present(const fs::path& from, const fs::path& to) {
    // A missing source is not a failure here: that slot was empty.
    if (auto moved = zcore::rename_replace(from, to); !moved) return zcore::Error{moved.error()};
    return zcore::ok();
}

// Slot 0 is the newest autosave and higher numbers are older.
fs::path slot_file(const fs::path& folder, int slot, std::string_view extension) {
    return folder / fmt::format("autosave{}.{}", slot, extension);
}

// Empties a slot of both save kinds and its picture. Only a save that cannot be removed is
// reported; a stale picture is put up with.
zcore::Result<void> clear_slot(const fs::path& folder, int slot) {
    if (auto removed = save_files_remove(folder, fmt::format("autosave{}", slot), std::nullopt); !removed)
        return removed;
    remove_ignoring_errors(slot_file(folder, slot, "thumb"));
    return zcore::ok();
}

// Looks for the folder in each root without regard to case. A root that cannot be listed is passed
// over, so a missing one does not fail the search.
bool game_folder_exists(std::string_view game, const std::vector<fs::path>& roots) {
    for (const fs::path& root : roots) {
        auto items = zcore::list_dir(root);
        if (!items) continue;
        for (const zcore::DirItem& item : *items) {
            if (item.is_dir && zcore::ascii_iequals(path_text(item.path.filename()), game)) return true;
        }
        // The base directory may itself be the base game's folder.
        if (zcore::ascii_iequals(game, zcore::kBaseGameDir) && zcore::dir_find_file(root, "pak0.pak"))
            return true;
    }
    return false;
}

bool is_reserved_device_name(std::string_view stem) {
    static constexpr std::array<std::string_view, 4> plain = {"con", "prn", "aux", "nul"};
    // Only the part before the first dot counts, so "CON.old" is reserved as well. "com1" to
    // "com9" and "lpt1" to "lpt9" match, while "com0" and "com10" do not.
    const std::string lower = zcore::ascii_lower(stem.substr(0, stem.find('.')));
    if (std::find(plain.begin(), plain.end(), lower) != plain.end()) return true;
    return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '1' &&
           lower[3] <= '9';
}

} // namespace

// A name that passes is one path component: it has no separator or drive colon and is not "." or
// "..". Blanks and dots inside are allowed.
bool save_name_valid(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    size_t pos = 0;
    while (pos < name.size()) {
        char32_t c = 0;
        const size_t len = zcore::utf8_decode(name.substr(pos), c);
        // A length of 0 means bytes that are not valid UTF-8; returning here also keeps the loop
        // from standing still.
        if (len == 0 || forbidden_in_save_name(c)) return false;
        pos += len;
    }
    return true;
}

// Turns any text into a name that save_name_valid accepts, for instance "e1/m1: start" into
// "e1_m1_ start".
std::string save_name_from_text(std::string_view text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = 0;
        const size_t len = zcore::utf8_decode(text.substr(pos), c);
        if (len == 0) {
            // One bad byte becomes one underscore, and decoding goes on at the next byte, so good
            // characters after it survive.
            out += '_';
            ++pos;
            continue;
        }
        if (forbidden_in_save_name(c))
            out += '_';
        else
            out.append(text.substr(pos, len));
        pos += len;
    }
    // Windows drops trailing dots and blanks and keeps device names for itself.
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
    if (out.empty()) return "_";
    // Tested after the trimming, because "con. " only becomes the reserved "con" through it. The
    // result is then "_con".
    if (is_reserved_device_name(out)) out.insert(out.begin(), '_');
    return out;
}

// A custom game, or two or more local players, gives "zsa"; all else gives "sav".
std::string_view save_extension(const SaveKind& kind) {
    return kind.custom_game || kind.local_player_slots >= 2 ? "zsa" : "sav";
}

zcore::Result<fs::path> save_folder(const fs::path& user_dir, const std::vector<std::string>& game_dirs) {
    return user_file_path(user_dir, current_game_folder(game_dirs));
}

zcore::Result<fs::path> save_file_path(const fs::path& folder, std::string_view name,
                                       std::string_view extension) {
    std::string_view stem = name;
    // A typed extension is replaced by the one asked for: "foo.sav" with "zsa" gives "foo.zsa".
    // Only the two save extensions in lower case are cut, so "foo.bar" becomes "foo.bar.zsa".
    if (stem.size() >= 4 && (stem.ends_with(".sav") || stem.ends_with(".zsa"))) stem.remove_suffix(4);
    return zcore::user_path_join(folder, fmt::format("{}.{}", stem, extension));
}

// Removes both kinds of a save, or all but `keep`. The name must come without an extension, since
// none is cut here, and the picture stays for the caller to handle. The first failure ends the
// loop, so the second kind may then still be there.
zcore::Result<void> save_files_remove(const fs::path& folder, std::string_view name,
                                      std::optional<std::string_view> keep) {
    for (std::string_view ext : kSaveExtensions) {
        if (keep && *keep == ext) continue;
        auto path = zcore::user_path_join(folder, fmt::format("{}.{}", name, ext));
        if (!path) return zcore::Error{path.error()};
        if (auto removed = remove_if_present(*path); !removed) return removed;
    }
    return zcore::ok();
}

zcore::Result<void> save_delete(const fs::path& folder, std::string_view name) {
    // Checked before any path is built, so a bad name deletes nothing.
    if (!save_name_valid(name)) return zcore::Error{fmt::format("bad save name: {}", name)};
    if (auto removed = save_files_remove(folder, name, std::nullopt); !removed) return removed;
    if (auto thumb = zcore::user_path_join(folder, fmt::format("{}.thumb", name)))
        remove_ignoring_errors(*thumb);
    return zcore::ok();
}

// Damage taken is recorded even when no-hit runs are not tracked. Without damage and without
// tracking there is no line, which level_damage_read reports as none and not as unhurt.
std::string level_damage_marker(bool damage_taken, bool no_hit_tracking) {
    if (damage_taken) return std::string(kDamageHurt) + "\n";
    if (no_hit_tracking) return std::string(kDamageUnhurt) + "\n";
    return {};
}

std::optional<LevelDamage> level_damage_read(std::string_view text) {
    // Takes off one line ending at most, so the marker has to be the very last line; a blank line
    // after it gives none.
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1); // a CR LF file
    const size_t start = text.rfind('\n');
    const std::string_view last = start == std::string_view::npos ? text : text.substr(start + 1);
    if (last == kDamageHurt) return LevelDamage::hurt;
    if (last == kDamageUnhurt) return LevelDamage::unhurt;
    return std::nullopt;
}

// The marker is appended as it is, so the game text must end in a line break for it to stand on a
// line of its own.
std::string save_text_build(std::string_view save_game_text, bool damage_taken, bool no_hit_tracking) {
    return std::string(save_game_text) + level_damage_marker(damage_taken, no_hit_tracking);
}

// Blanks become underscores to keep the comment one word: "gold key" gives "AUTOSAVE_gold_key".
// save_summary_read looks for this prefix to show the trigger again.
std::string autosave_comment(std::string_view trigger) {
    std::string out = "AUTOSAVE_";
    for (char c : trigger) out += c == ' ' ? '_' : c;
    return out;
}

// Writes the text to a temporary file, moves each slot up by one, puts the new file in slot 0 and
// clears the slots beyond `keep`. An error ends the work at that step, with the slots moved so far
// left as they are.
zcore::Result<void> autosave_write(const fs::path& folder, int keep, std::string_view text,
                                   std::string_view extension) {
    if (auto made = make_dirs(folder); !made) return made;
    // A `keep` of 0 or less still writes one autosave, so a caller that wants none must not call
    // this.
    const int n = std::clamp(keep, 1, kMaxAutosaves);

    // Nothing older is touched until the new text is safely on the device.
    const fs::path temp = folder / "autosave.tmp";
    const std::string bytes = zcore::utf8_to_latin1(text);
    if (auto written = write_file_synced(temp, text_bytes(bytes)); !written) return written;

    if (keep >= 2) {
        // Runs from the oldest slot down, so that each target is free before its neighbour moves
        // in. With keep 3, slot 2 is cleared and takes slot 1, then slot 1 takes slot 0. Going
        // upwards would carry the newest save through all slots and lose the others.
        for (int k = n - 1; k >= 1; --k) {
            // Renaming alone would not do: an old "autosave2.sav" would stay beside a
            // "autosave2.zsa" moved in from slot 1.
            if (auto cleared = clear_slot(folder, k); !cleared) return cleared;
            for (std::string_view ext :
                 {std::string_view("sav"), std::string_view("zsa"), std::string_view("thumb")}) {
                if (auto moved = rename_if_present(slot_file(folder, k - 1, ext), slot_file(folder, k, ext));
                    !moved)
                    return moved;
            }
        }
    }

    // With one slot nothing was shifted, and this removes the previous autosave. Its picture goes
    // too, so it cannot appear beside the new save.
    if (auto cleared = clear_slot(folder, 0); !cleared) return cleared;
    // Success with a false value means that the temporary file was no longer there. That has to be
    // an error, as slot 0 is empty by now.
    if (auto moved = zcore::rename_replace(temp, slot_file(folder, 0, extension)); !moved || !*moved)
        return moved ? zcore::Error{fmt::format("{}: the written file is gone", path_text(temp))}
                     : zcore::Error{moved.error()};
    // The rename changes the folder and not the file, so the folder is synced as well to make the
    // new name last.
    sync_parent_dir(temp);

    if (keep <= kMaxAutosaves - 1) {
        // Removes what a larger setting left behind: after going from 4 to 2, slots 2 and 3 are
        // cleared here.
        for (int i = n; i <= kMaxAutosaves - 1; ++i) {
            if (auto cleared = clear_slot(folder, i); !cleared) return cleared;
        }
    }
    return zcore::ok();
}

void autosave_register_cvars(zcore::CvarRegistry& cvars) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kSettings = {{
        {"sv_autosave", "1"},
        {"sv_autosave_keep", "5"},
        {"sv_autosave_entry", "1"},
        {"sv_autosave_secret", "0"},
        {"sv_autosave_key", "0"},
        {"sv_autosave_monsters", "0"},
        {"sv_autosave_secrets", "0"},
        {"sv_autosave_interval", "0"},
    }};
    for (const auto& [name, value] : kSettings) zcore::cvar_register(cvars, name, value, zcore::CVAR_ARCHIVE);
}

// Gives the number of autosaves to keep, with 0 for none. An unknown setting counts as 0. The
// value is clamped before the cast, and a fraction is cut, so 2.9 keeps 2.
int autosave_keep(const zcore::CvarRegistry& cvars) {
    if (zcore::cvar_value(cvars, "sv_autosave").value_or(0) == 0) return 0;
    const float keep = zcore::cvar_value(cvars, "sv_autosave_keep").value_or(0);
    // A typed "nan" must not reach the integer conversion.
    if (std::isnan(keep)) return 0;
    return static_cast<int>(std::clamp(keep, 0.0f, static_cast<float>(kMaxAutosaves)));
}

zcore::Result<fs::path> save_game_file_write(const fs::path& folder, std::string_view name,
                                             std::string_view extension, std::string_view text) {
    // The command checks the name too; a name that could leave the folder never gets this far.
    if (!save_name_valid(name)) return zcore::Error{fmt::format("bad save name: {}", name)};
    auto path = save_file_path(folder, name, extension);
    if (!path) return zcore::Error{path.error()};
    if (auto made = make_dirs(folder); !made) return zcore::Error{made.error()};
    const std::string bytes = zcore::utf8_to_latin1(text);
    // The new file is written before the other kind is removed; the other way round, a failed
    // write could cost the player both.
    if (auto written = write_file_replace(*path, text_bytes(bytes)); !written)
        return zcore::Error{written.error()};
    // The save is written: a leftover of the other kind that cannot be removed does not undo that.
    const std::string stem = path_text(path->stem());
    (void)save_files_remove(folder, stem, extension);
    return *path;
}

// The server's own check of a save's front, so that every form its writer puts out (the add-on block of a
// customized or split-screen game included) passes here exactly when the load takes it.
bool save_text_loadable(std::string_view game_text, std::string_view current_game) {
    return zserver::save_text_check(zcore::latin1_to_utf8_string(game_text), current_game).ok();
}

// A file that cannot be read counts as not loadable, without saying why; save_load_prepare gives
// the reason.
bool save_file_loadable(const fs::path& path, std::string_view current_game) {
    auto bytes = zcore::read_whole_file(path);
    if (!bytes) return false;
    return save_text_loadable(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                              current_game);
}

// Does all the checks that can refuse a load and changes nothing, so a caller can still keep the
// running game when it fails. The plan carries the text already read, so the file need not be
// opened again.
zcore::Result<SaveLoadPlan> save_load_prepare(const fs::path& path, std::string_view current_game,
                                              const std::vector<fs::path>& game_roots) {
    auto bytes = zcore::read_whole_file(path);
    if (!bytes) return zcore::Error{bytes.error()};
    const std::string_view game_text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::string text = zcore::latin1_to_utf8_string(game_text);
    if (auto checked = zserver::save_text_check(text, current_game); !checked)
        return zcore::Error{fmt::format("{}: {}", path_text(path), checked.error())};
    if (!game_folder_exists(current_game, game_roots))
        return zcore::Error{fmt::format("{}: game folder {} not found", path_text(path), current_game)};
    SaveLoadPlan plan;
    plan.path = path;
    plan.text = std::move(text);
    // Reads from plan.text because `text` was moved from in the step before and no longer holds
    // the save.
    plan.damage = level_damage_read(plan.text);
    return plan;
}

} // namespace zorva::host
