/*
 * Keeps named HUD layouts as one small text file each and ties them to the console variables that
 * select a layout. Names pass through hud_preset_name_clean before they are listed, stored or
 * looked up for removal, and are matched without regard to ASCII case, so one name stands for one
 * preset. The list functions work in memory and the write and remove functions on disk; a caller
 * that wants both in step calls both. hud_preset_rules_apply compares the variables with what it
 * remembered from its previous call and changes the layout only on a difference.
 */
#include "src/hud/presets.h"

#include "src/host/atomic_file.h"

#include "zcore/ascii.h"
#include "zcore/fs.h"
#include "zcore/game_text.h"
#include "zcore/list_order.h"
#include "zcore/path.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace zorva::hud {

namespace {

bool name_less(const HudPreset& a, const HudPreset& b) {
    return zcore::name_less_ci(a.name, b.name);
}

struct PresetFile {
    std::filesystem::path path;
    std::string stem;
    uint64_t size = 0;
};

// The folder's "<stem>.hud" files (extension in any case) with valid UTF-8 names.
std::optional<std::vector<PresetFile>> preset_files(const std::filesystem::path& folder) {
    auto items = zcore::list_dir(folder);
    if (!items) return std::nullopt;
    std::vector<PresetFile> out;
    for (const zcore::DirItem& item : *items) {
        if (item.is_dir) continue;
        const std::string name = zcore::path_text(item.path.filename());
        if (name == ".." || !zcore::is_valid_utf8(name)) continue;
        // The last full stop splits the name, so "a.b.hud" has the stem "a.b". A bare ".hud" is
        // skipped, which means no stem is ever empty.
        const std::size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0) continue;
        if (!zcore::ascii_iequals(std::string_view(name).substr(dot + 1), "hud")) continue;
        out.push_back({item.path, name.substr(0, dot), item.size});
    }
    return out;
}

std::string_view trim(std::string_view t) {
    return zcore::trim_unicode_white_space(t);
}

// Returns the first line that is neither blank nor a comment starting with # or //; later lines
// are ignored. Nothing is returned when there is no such line.
std::optional<std::string> layout_line(std::string_view text) {
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(pos, end - pos));
        if (!line.empty() && line.front() != '#' && !line.starts_with("//")) return std::string(line);
        pos = end + 1;
    }
    return std::nullopt;
}

zcore::Result<void> remove_file(const std::filesystem::path& path) {
    // std::filesystem::remove reports no error for a file that does not exist, so a file already
    // gone counts as removed.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (ec) return zcore::Error{zcore::path_text(path) + ": " + ec.message()};
    return zcore::ok();
}

// On a file system that ignores letter case the other spelling is the file just written.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

int32_t preset_number(const zcore::CvarRegistry& cvars) {
    const float v = zcore::cvar_value(cvars, "hud_preset").value_or(0);
    // Converting a float outside the integer's range is undefined, so the value is clamped first,
    // and NaN and infinities read as 0. Fractions are cut off: 2.9 reads as 2.
    return std::isfinite(v) ? static_cast<int32_t>(std::clamp(v, -1e9f, 1e9f)) : 0;
}

} // namespace

// Makes a name fit for a file: control characters and the listed punctuation go, then blanks and
// full stops at both ends, then what exceeds 24 code points. " .. a/b. " becomes "ab". The result
// can be empty, which the callers that list or save treat as no name.
std::string hud_preset_name_clean(std::string_view text) {
    std::string kept;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = zcore::utf8_next(text, pos);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
        if (c < 0x80 && std::string_view("\"*/:<>?\\|").find(static_cast<char>(c)) != std::string_view::npos)
            continue;
        zcore::utf8_append(kept, c);
    }
    std::string_view t = kept;
    // Repeated until nothing changes, since removing full stops can expose blanks and the other
    // way round.
    for (;;) {
        const std::string_view before = t;
        t = trim(t);
        while (!t.empty() && t.front() == '.') t.remove_prefix(1);
        while (!t.empty() && t.back() == '.') t.remove_suffix(1);
        if (t == before) break;
    }
    std::string out;
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < t.size() && count < 24; ++count)
        zcore::utf8_append(out, zcore::utf8_next(t, pos));
    // The cut can leave a blank or a full stop at the end, which the file's name would lose on reading:
    // the name is stripped once more, so a saved preset lists under the name it was saved as.
    std::string_view cut = trim(out);
    while (!cut.empty() && cut.back() == '.') cut = trim(cut.substr(0, cut.size() - 1));
    return std::string(cut);
}

// These names are reserved: loading skips files that carry them, and upserting or writing a preset
// under one does nothing. Surrounding blanks and case are ignored, so " Modern " matches.
bool hud_preset_is_builtin(std::string_view text) {
    const std::string_view t = trim(text);
    for (std::string_view n : {"default", "classic", "custom", "modern"})
        if (zcore::ascii_iequals(t, n)) return true;
    return false;
}

std::vector<HudPreset> hud_preset_list_load(const std::filesystem::path& folder) {
    std::vector<HudPreset> list;
    auto files = preset_files(folder);
    if (!files) return list;
    for (const PresetFile& f : *files) {
        const std::string name = hud_preset_name_clean(f.stem);
        if (name.empty() || hud_preset_is_builtin(name) || f.size > kHudPresetMaxBytes) continue;
        auto text = zcore::read_text_file(f.path);
        // The size from the listing spared reading a large file; it is checked again because the
        // file may have grown since.
        if (!text || text->size() > kHudPresetMaxBytes) continue;
        auto layout = layout_line(*text);
        if (!layout) continue;
        // Two stems can come to the same name, such as "Duel" and "duel" on a disk that tells case
        // apart. The one listed later replaces the earlier, so the list holds no duplicates.
        auto same = std::find_if(list.begin(), list.end(),
                                 [&](const HudPreset& p) { return zcore::ascii_iequals(p.name, name); });
        if (same != list.end())
            *same = {name, *layout};
        else
            list.push_back({name, *layout});
    }
    std::stable_sort(list.begin(), list.end(), name_less);
    return list;
}

std::vector<HudPreset> hud_preset_list_load_user(const std::filesystem::path& user_dir) {
    return hud_preset_list_load(user_dir / kHudPresetFolder);
}

// Returns the index of the stored preset, or nothing when the name is empty or reserved or the
// layout is blank. An existing preset is replaced where it stands and takes the new spelling; a
// new one is sorted in, which can shift the indices a caller holds.
std::optional<std::size_t> hud_preset_list_upsert(std::vector<HudPreset>& list, std::string_view name,
                                                  std::string_view layout) {
    const std::string clean = hud_preset_name_clean(name);
    const std::string_view text = trim(layout);
    if (clean.empty() || hud_preset_is_builtin(clean) || text.empty()) return std::nullopt;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (zcore::ascii_iequals(list[i].name, clean)) {
            list[i] = {clean, std::string(text)};
            return i;
        }
    list.push_back({clean, std::string(text)});
    std::stable_sort(list.begin(), list.end(), name_less);
    // Sorting moved the new entry, so it is looked up again. The exact comparison is enough
    // because no other entry matches the name even without case.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == clean) return i;
    return std::nullopt;
}

// An empty or reserved name returns success without writing, so success alone does not prove that
// a file exists. Once the new file is in place, trouble with the other spellings is not reported.
zcore::Result<void> hud_preset_write(const std::filesystem::path& folder, const HudPreset& preset) {
    const std::string name = hud_preset_name_clean(preset.name);
    if (name.empty() || hud_preset_is_builtin(name)) return zcore::ok();
    if (auto made = host::make_dirs(folder); !made) return made;
    // The new file replaces the old one whole; only once it is in place do the files of the same name in
    // another letter case go, so a failed write loses nothing.
    const std::string text = std::string(trim(preset.layout)) + "\n";
    const std::filesystem::path path = folder / zcore::path_from_text(name + ".hud");
    if (auto written = host::write_file_replace(path, host::text_bytes(text)); !written) return written;
    // The folder is listed after the write, so a file that kept its old spelling shows up here.
    // Left alone, another spelling would compete with the new file on the next load.
    if (auto files = preset_files(folder))
        for (const PresetFile& f : *files)
            if (zcore::ascii_iequals(f.stem, name) && f.stem != name) {
                if (!same_file(f.path, path)) {
                    (void)remove_file(f.path);
                } else {
                    // A disk that folds case kept the old spelling for the replaced file: it takes the new
                    // one by way of a passing name (a rename that changes only the case can be a no-op),
                    // and goes back under the old one if the second step fails.
                    std::filesystem::path passing = path;
                    // The added ending also keeps preset_files from listing the file under its
                    // passing name, as its extension is no longer "hud".
                    passing += ".case";
                    std::error_code ec;
                    std::filesystem::rename(f.path, passing, ec);
                    if (!ec) {
                        std::filesystem::rename(passing, path, ec);
                        if (ec) std::filesystem::rename(passing, f.path, ec);
                    }
                }
            }
    return zcore::ok();
}

zcore::Result<void> hud_preset_save_file(const std::filesystem::path& user_dir, const HudPreset& preset) {
    return hud_preset_write(user_dir / kHudPresetFolder, preset);
}

// Removes the files whose stem matches in any case and stops at the first failure, leaving later
// ones in place. A folder that cannot be listed counts as success, and an empty name matches
// nothing.
zcore::Result<void> hud_preset_remove(const std::filesystem::path& folder, std::string_view name) {
    const std::string clean = hud_preset_name_clean(name);
    auto files = preset_files(folder);
    if (!files) return zcore::ok();
    for (const PresetFile& f : *files)
        if (zcore::ascii_iequals(f.stem, clean))
            if (auto removed = remove_file(f.path); !removed) return removed;
    return zcore::ok();
}

zcore::Result<void> hud_preset_delete_file(const std::filesystem::path& user_dir, std::string_view name) {
    return hud_preset_remove(user_dir / kHudPresetFolder, name);
}

// Stores an edited layout as custom: preset 2 with no name. hud_preset_rules_apply leaves the
// layout alone for that pair, as it overwrites it only on a change to 0 or 1, or for a new
// non-empty name.
void hud_layout_store(zcore::CvarRegistry& cvars, const std::vector<HudElement>& elements) {
    const std::string text = hud_layout_write(elements);
    if (auto i = zcore::cvar_find(cvars, "hud_layout")) zcore::cvar_set_index(cvars, *i, text);
    if (auto i = zcore::cvar_find(cvars, "hud_preset")) zcore::cvar_set_index(cvars, *i, "2");
    if (auto i = zcore::cvar_find(cvars, "hud_preset_name")) zcore::cvar_set_index(cvars, *i, "");
}

// The first call only records the values, so a layout already set at that point is kept. After
// that a changed number is handled before a changed name: a name that arrives in the same call as
// a new number is remembered but not looked up, so whoever sets both must also set the layout. A
// name not in the list leaves the layout as it is.
void hud_preset_rules_apply(HudPresetMemory& memory, zcore::CvarRegistry& cvars,
                            const std::vector<HudPreset>& list) {
    const float value = zcore::cvar_value(cvars, "hud_preset").value_or(0);
    const zcore::Cvar* name_var = zcore::cvar_get(cvars, "hud_preset_name");
    const std::string name(trim(name_var ? std::string_view(name_var->text) : std::string_view()));
    // NaN differs from itself, so without the extra test it would count as a change on every call.
    const bool changed =
        memory.seen && !(value == memory.value || (std::isnan(value) && std::isnan(memory.value)));
    if (changed) {
        const int32_t n = preset_number(cvars);
        if (n == 0 || n == 1) {
            zcore::cvar_set(cvars, "hud_layout", n == 0 ? "default" : "classic");
            zcore::cvar_set(cvars, "hud_preset_name", "");
        }
    } else if (memory.seen && preset_number(cvars) == 2 && memory.name && !name.empty() &&
               name != *memory.name) {
        for (const HudPreset& p : list)
            if (zcore::ascii_iequals(p.name, name)) {
                zcore::cvar_set(cvars, "hud_layout", p.layout);
                break;
            }
    }
    memory.seen = true;
    // Read again, because the branches above may have cleared the name; remembering the old one
    // would make the next call compare against a stale value.
    memory.value = zcore::cvar_value(cvars, "hud_preset").value_or(0);
    name_var = zcore::cvar_get(cvars, "hud_preset_name");
    memory.name = std::string(trim(name_var ? std::string_view(name_var->text) : std::string_view()));
}

} // namespace zorva::hud
