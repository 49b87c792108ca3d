/*
 * Maps option rows to values and back: for each kind of row it lists the choices, finds the one in
 * force and writes another when the player steps or picks. The position in the list from
 * option_row_choices is the common index, so option_row_choice_index, option_row_step and
 * option_row_pick must keep to the same order. Display mode and resolution are only held as
 * pending in MenuState until the apply row sends them as one command. The scroll thumb, the
 * drop-down and its hit test are all placed from the first visible row that option_first_row_clamp
 * settles.
 */
#include "src/menu/option_rows.h"

#include "src/menu/menu_bindings.h"
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_input.h"
#include "src/menu/menu_rules.h"
#include "src/menu/menu_tables.h"

#include "zcore/ascii.h"
#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zcore/mathlib.h"
#include "zcore/semicolon_list.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::menu {

namespace {

constexpr std::string_view kDisplayModes[3] = {"windowed", "fullscreen", "borderless"};
// One more than the language table, for the "System" entry at index 0.
constexpr uint32_t kLanguageChoices = zcore::kLangCount + 1;

// A float as an unsigned count: NaN and negatives give 0, values past the range the largest.
uint32_t to_u32(float v) {
    // Written as a negated comparison so that NaN is caught as well. Both range tests must precede
    // the cast, since converting a float outside the target range is undefined.
    if (!(v > 0)) return 0;
    if (v >= 4294967296.0f) return UINT32_MAX;
    return static_cast<uint32_t>(v);
}

// The % operator keeps the sign of the left side, so m is added before the second remainder: -1
// with 5 entries gives (-1 + 5) % 5 = 4. An empty list gives 0 instead of a division by zero, and
// callers must not index with that.
uint32_t wrap_u(int64_t a, std::size_t n) {
    if (n == 0) return 0;
    const auto m = static_cast<int64_t>(n);
    return static_cast<uint32_t>(((a % m) + m) % m);
}

void set(zcore::CvarRegistry& reg, std::string_view name, std::string_view text) {
    zcore::cvar_set(reg, name, text); // writing a variable that does not exist does nothing
}

// The extension is removed as often as it occurs, so "crt.slangp" and "crt" name the same preset.
// The result is a view into the argument, whose text must outlive it.
std::string_view trimmed_preset(std::string_view t) {
    t = trim_blanks(t);
    while (t.ends_with(".slangp")) t.remove_suffix(7);
    return t;
}

// Index 0 is "off", and listed presets start at 1. A name that is not in the list also gives 0;
// the comparison is case-sensitive.
uint32_t shader_preset_index(const MenuState& s, const zcore::CvarRegistry& reg) {
    const std::string text = cvar_text(reg, "r_shader_preset");
    const std::string_view name = trimmed_preset(text);
    if (name.empty()) return 0;
    for (std::size_t i = 0; i < s.shader_presets.size(); ++i)
        if (s.shader_presets[i] == name) return static_cast<uint32_t>(i + 1);
    return 0;
}

uint32_t language_index(const zcore::CvarRegistry& reg) {
    const uint8_t n = zcore::lang_parse(cvar_text(reg, "language"));
    // The parser's result is a table index; one outside the table means no specific language and
    // shows as "System".
    return n < zcore::kLangCount ? n + 1u : 0u;
}

// Falls back in steps: the stored name, then the first map starting with "dm", then the first map.
// Only an empty list gives no result, so stepping works even when the stored map is not there.
std::optional<std::size_t> current_map(const MenuState& s, const zcore::CvarRegistry& reg) {
    if (s.host_maps.empty()) return std::nullopt;
    if (auto i = map_list_find(s.host_maps, cvar_text(reg, "_mp_map"))) return i;
    for (std::size_t i = 0; i < s.host_maps.size(); ++i)
        if (s.host_maps[i].starts_with("dm")) return i;
    return 0;
}

// Needs an exact match. The callers differ on a miss: the displayed index becomes 0, while a step
// selects entry 0 outright.
std::optional<std::size_t> resolution_index(const MenuState& s) {
    auto it = std::find(s.resolutions.begin(), s.resolutions.end(), s.pending_resolution);
    if (it == s.resolutions.end()) return std::nullopt;
    return static_cast<std::size_t>(it - s.resolutions.begin());
}

// The first entry nearest to v among the first n; NaN and infinities give entry 0.
uint32_t nearest_choice(std::span<const MenuChoice> choices, std::size_t n, float v) {
    if (!std::isfinite(v)) return 0;
    uint32_t best = 0;
    float best_d = INFINITY;
    for (std::size_t i = 0; i < std::min(n, choices.size()); ++i) {
        const float d = std::fabs(choices[i].value - v);
        // The strict comparison lets the earlier entry win a tie: for choices 1, 2 and 4, a value
        // of 3 gives index 1.
        if (d < best_d) {
            best_d = d;
            best = static_cast<uint32_t>(i);
        }
    }
    return best;
}

// Counts characters, not bytes, so a multi-byte character in a map title is not split.
std::string cut_chars(std::string_view text, std::size_t n) {
    std::size_t pos = 0, count = 0;
    while (pos < text.size() && count < n) {
        zcore::utf8_next(text, pos);
        ++count;
    }
    return std::string(text.substr(0, pos));
}

// The two parts are packed as top * 16 + bottom, and item.flag selects the top one. From 77, which
// is 4 and 13, a step up of the top gives 5 * 16 + 13 = 93, while a step up of the bottom wraps to
// 0 and gives 64. Stored parts of 14 or 15 come back into 0 to 13 on the first step.
bool player_colour_step(const MenuItem& item, int32_t direction, zcore::CvarRegistry& reg) {
    const int32_t c = std::clamp(cvar_int(reg, "_cl_color"), 0, 255);
    int32_t top = c / 16, bottom = c % 16;
    int32_t& part = item.flag ? top : bottom;
    part = static_cast<int32_t>(wrap_u(int64_t{part} + direction, 14));
    set(reg, "_cl_color", fmt::format("{}", top * 16 + bottom));
    return true;
}

} // namespace

// Rounding to thousandths keeps float noise from repeated steps out of the stored text. A value
// that is not finite is written as 0.
std::string menu_value_text(float v) {
    if (!std::isfinite(v)) v = 0;
    return zcore::cvar_format_value(std::round(v * 1000.0f) / 1000.0f);
}

// A stored value that is not finite counts as the minimum, so the next step starts from a usable
// number.
float slider_value(const MenuItem& item, const zcore::CvarRegistry& reg) {
    const float v = cvar_num(reg, item.setting);
    return std::isfinite(v) ? v : item.minimum;
}

// For r_msaa only the choices within the limit count: with 0, 2, 4, 8 and a limit of 4 the result
// is 3. Callers then use the first that many entries, so those choices must be listed in ascending
// order.
std::size_t choice_count(const MenuState& s, const MenuItem& item) {
    if (item.setting != "r_msaa") return item.choices.size();
    const auto limit = static_cast<uint32_t>(std::max(s.msaa_limit, 1));
    std::size_t c = 0;
    for (const auto& e : item.choices)
        if (to_u32(e.value) <= limit) ++c;
    return std::max<std::size_t>(c, 1);
}

// An empty result means the row has nothing to drop down, as with a slider; option_popup_key
// closes the list in that case.
std::vector<std::string> option_row_choices(const MenuState& s, const MenuItem& item) {
    std::vector<std::string> out;
    switch (item.kind) {
    case MenuItemKind::Toggle:
        for (const auto& c : toggle_choices()) out.emplace_back(c.label);
        break;
    case MenuItemKind::Choice:
        for (std::size_t i = 0; i < choice_count(s, item); ++i) out.emplace_back(item.choices[i].label);
        break;
    case MenuItemKind::DisplayMode:
        for (auto m : kDisplayModes) out.emplace_back(m);
        break;
    case MenuItemKind::Resolution:
        // Mode 2 is borderless, which takes no size of its own, so there are no resolutions to
        // offer.
        if (s.pending_display_mode != 2)
            for (const auto& r : s.resolutions) out.push_back(fmt::format("{}x{}", r.width, r.height));
        break;
    case MenuItemKind::MapChoice:
        for (std::size_t i = 0; i < s.host_maps.size(); ++i) {
            // The titles may be fewer than the maps; a map without one is listed by name alone.
            // Names are padded to eight characters and a blank follows, so short names leave 27 of
            // the 36 characters for the title.
            const std::string title = i < s.host_map_titles.size() ? s.host_map_titles[i] : std::string();
            out.push_back(cut_chars(fmt::format("{:<8} {}", s.host_maps[i], title), 36));
        }
        break;
    case MenuItemKind::ShaderPreset:
        out.emplace_back("off");
        for (const auto& p : s.shader_presets) out.push_back(p);
        break;
    case MenuItemKind::Language:
        out.emplace_back("System");
        for (const auto& l : zcore::lang_table()) out.emplace_back(l.native_name);
        break;
    case MenuItemKind::Soundtrack:
        out.emplace_back("Default");
        for (const auto& t : s.soundtracks) out.push_back(t.title);
        break;
    case MenuItemKind::HudPreset:
        out.emplace_back("modern");
        out.emplace_back("classic");
        for (const auto& p : s.hud_user_presets) out.push_back(p.name);
        // "custom" has to stay last: hud_preset_choose and hud_preset_current_index both count
        // user presets from 2 and place it right after them.
        out.emplace_back("custom");
        break;
    default:
        break;
    }
    return out;
}

// Only fixed words are translated. Names that come from data, such as maps, soundtracks and user
// presets, are shown as they are. With two user presets n is 5, so entries 0, 1 and 4 are
// translated.
bool option_choice_translated(const MenuItem& item, std::size_t i, std::size_t n) {
    switch (item.kind) {
    case MenuItemKind::MapChoice:
    case MenuItemKind::Resolution:
        return false;
    case MenuItemKind::ShaderPreset:
    case MenuItemKind::Language:
    case MenuItemKind::Soundtrack:
        return i == 0;
    case MenuItemKind::HudPreset:
        return i < 2 || i + 1 == n;
    default:
        return true;
    }
}

// Values that match nothing fall back to an entry that exists in the row's list, so the row can
// still show something.
uint32_t option_row_choice_index(const MenuState& s, const MenuItem& item, const zcore::CvarRegistry& reg) {
    switch (item.kind) {
    case MenuItemKind::Toggle:
        return cvar_on(reg, item.setting) ? 1 : 0;
    case MenuItemKind::Choice:
        return nearest_choice(item.choices, choice_count(s, item), cvar_num(reg, item.setting));
    case MenuItemKind::DisplayMode:
        return static_cast<uint32_t>(std::min<uint64_t>(s.pending_display_mode, 2));
    case MenuItemKind::Resolution:
        return static_cast<uint32_t>(resolution_index(s).value_or(0));
    case MenuItemKind::MapChoice:
        return static_cast<uint32_t>(current_map(s, reg).value_or(0));
    case MenuItemKind::ShaderPreset:
        return shader_preset_index(s, reg);
    case MenuItemKind::Language:
        return language_index(reg);
    case MenuItemKind::Soundtrack:
        return soundtrack_current_index(s, reg);
    case MenuItemKind::HudPreset:
        return hud_preset_current_index(s, reg);
    default:
        return 0;
    }
}

// Returns true when the row accepted the step, even if the value was already at its limit. The
// argument activate matters only to the apply row; the other kinds react to direction alone.
bool option_row_step(MenuState& s, const MenuItem& item, int32_t direction, bool activate,
                     zcore::CvarRegistry& reg, MenuActions& out) {
    if (option_row_disabled(s, item, reg)) return false;
    switch (item.kind) {
    case MenuItemKind::Slider: {
        // item.flag reverses the slider, so that a step to the right lowers the stored value.
        const float d = item.flag ? static_cast<float>(-direction) : static_cast<float>(direction);
        float v = slider_value(item, reg) + item.step * d;
        v = std::min(item.maximum, std::max(item.minimum, v));
        set(reg, item.setting, menu_value_text(v));
        return true;
    }
    case MenuItemKind::Toggle: {
        // Read before the write, because both auto-aim follow-ups depend on which way the switch
        // went.
        const bool was_on = cvar_on(reg, item.setting);
        set(reg, item.setting, was_on ? "0" : "1");
        // Turning auto-aim off forgets the keys the lock-on dialog offered.
        if (item.setting == "assist_autoaim" && was_on) s.lockon_keys.clear();
        if (item.setting == "assist_autoaim" && !was_on) lockon_binding_check(s, out);
        return true;
    }
    case MenuItemKind::Choice: {
        // The same count limits both the search and the wrap, so stepping cannot reach an r_msaa
        // value above the limit. A stored value between two choices is first taken as the nearest
        // one and then moved.
        const std::size_t n = choice_count(s, item);
        if (n == 0) return false;
        const uint32_t cur = nearest_choice(item.choices, n, cvar_num(reg, item.setting));
        const uint32_t next = wrap_u(int64_t{cur} + direction, n);
        set(reg, item.setting, menu_value_text(item.choices[next].value));
        return true;
    }
    // Only the pending mode changes here. Modes wrap, so one step on from borderless is windowed.
    case MenuItemKind::DisplayMode:
        s.pending_display_mode =
            wrap_u(static_cast<int64_t>(std::min<uint64_t>(s.pending_display_mode, 2)) + direction, 3);
        return true;
    case MenuItemKind::Resolution: {
        if (s.resolutions.empty()) return false;
        const auto i = resolution_index(s);
        // The direction is subtracted, so a step to the right goes to an earlier entry, and from
        // the first it wraps to the last. A pending size that is not in the list becomes entry 0.
        s.pending_resolution =
            s.resolutions[i ? wrap_u(static_cast<int64_t>(*i) - direction, s.resolutions.size()) : 0];
        return true;
    }
    case MenuItemKind::ApplyDisplay: {
        // Stepping sideways onto this row must not change the video mode, so it needs both an
        // activation and a real difference.
        if (!activate || !display_changes_pending(s, reg)) return false;
        std::string text = fmt::format("vid_fullscreen {}\n", s.pending_display_mode);
        // Borderless leaves the width and height variables untouched.
        if (s.pending_display_mode != 2)
            text += fmt::format("vid_width {}\nvid_height {}\n", s.pending_resolution.width,
                                s.pending_resolution.height);
        // The apply command follows the variables in the same text, so that they are already set
        // when it runs.
        text += "vid_apply\n";
        out.push_back(MenuAction::command(std::move(text)));
        return true;
    }
    case MenuItemKind::PlayerColor:
        return player_colour_step(item, direction, reg);
    case MenuItemKind::MapChoice: {
        const auto cur = current_map(s, reg);
        if (!cur) return false;
        set(reg, "_mp_map", s.host_maps[wrap_u(static_cast<int64_t>(*cur) + direction, s.host_maps.size())]);
        return true;
    }
    case MenuItemKind::ShaderPreset: {
        // "off" is counted as well. The parameter list is emptied along with the change, since its
        // entries are tied to the previous preset's parameter names.
        const std::size_t n = s.shader_presets.size() + 1;
        const uint32_t next = wrap_u(int64_t{shader_preset_index(s, reg)} + direction, n);
        set(reg, "r_shader_preset", next == 0 ? std::string() : s.shader_presets[next - 1]);
        set(reg, "r_shader_params", "");
        return true;
    }
    case MenuItemKind::ShaderParam: {
        const auto pv = menu_shader_param_value(s, item.number, reg);
        if (!pv) return false;
        const auto& [p, value] = *pv;
        // Without a step of its own the parameter moves by a twentieth of its range: from 0 to 2
        // that is 0.1. shader_param_set does the limiting.
        const float step = p.step > 0 ? p.step : (p.maximum - p.minimum) / 20;
        shader_param_set(s, item.number, value + static_cast<float>(direction) * step, reg);
        return true;
    }
    case MenuItemKind::Language: {
        // Entry 0 is stored as "auto", and the others are shifted by one against the language
        // table.
        const uint32_t next = wrap_u(int64_t{language_index(reg)} + direction, kLanguageChoices);
        set(reg, "language", next == 0 ? std::string_view("auto") : zcore::lang_table()[next - 1].key);
        return true;
    }
    case MenuItemKind::Soundtrack: {
        const uint32_t next =
            wrap_u(int64_t{soundtrack_current_index(s, reg)} + direction, s.soundtracks.size() + 1);
        set(reg, "s_soundtrack", next == 0 ? std::string() : s.soundtracks[next - 1].key);
        return true;
    }
    case MenuItemKind::HudPreset: {
        // Three fixed entries surround the user presets: modern, classic and custom.
        const std::size_t n = s.hud_user_presets.size() + 3;
        hud_preset_choose(s, wrap_u(int64_t{hud_preset_current_index(s, reg)} + direction, n), reg);
        return true;
    }
    default:
        return false;
    }
}

// k is a position in the list built by option_row_choices. One past the end is ignored for
// choices, resolutions and maps, limited to 2 for the display mode, and taken as the default entry
// for shader preset, language and soundtrack.
void option_row_pick(MenuState& s, const MenuItem& item, uint32_t k, zcore::CvarRegistry& reg) {
    switch (item.kind) {
    case MenuItemKind::Toggle:
        set(reg, item.setting, k == 0 ? "0" : "1");
        break;
    case MenuItemKind::Choice:
        if (k < choice_count(s, item)) set(reg, item.setting, menu_value_text(item.choices[k].value));
        break;
    case MenuItemKind::DisplayMode:
        s.pending_display_mode = std::min<uint32_t>(k, 2);
        break;
    case MenuItemKind::Resolution:
        if (k < s.resolutions.size()) s.pending_resolution = s.resolutions[k];
        break;
    case MenuItemKind::MapChoice:
        if (k < s.host_maps.size()) set(reg, "_mp_map", s.host_maps[k]);
        break;
    // Picking the preset already in force also empties its parameter list, which returns them to
    // their initial values.
    case MenuItemKind::ShaderPreset:
        set(reg, "r_shader_preset",
            k == 0 || k > s.shader_presets.size() ? std::string() : s.shader_presets[k - 1]);
        set(reg, "r_shader_params", "");
        break;
    case MenuItemKind::Language:
        set(reg, "language",
            k >= 1 && k <= zcore::kLangCount ? zcore::lang_table()[k - 1].key : std::string_view("auto"));
        break;
    case MenuItemKind::Soundtrack:
        set(reg, "s_soundtrack",
            k >= 1 && k <= s.soundtracks.size() ? s.soundtracks[k - 1].key : std::string());
        break;
    case MenuItemKind::HudPreset:
        hud_preset_choose(s, k, reg);
        break;
    default:
        break;
    }
}

// A missing vid_fullscreen variable counts as windowed. With borderless pending the size is not
// compared, because applying it would not send one.
bool display_changes_pending(const MenuState& s, const zcore::CvarRegistry& reg) {
    const auto fs = zcore::cvar_value(reg, "vid_fullscreen");
    if (fs ? to_u32(*fs) != s.pending_display_mode : s.pending_display_mode != 0) return true;
    if (s.pending_display_mode == 2) return false;
    return to_u32(cvar_num(reg, "vid_width")) != s.pending_resolution.width ||
           to_u32(cvar_num(reg, "vid_height")) != s.pending_resolution.height;
}

void hud_preset_choose(const MenuState& s, uint32_t k, zcore::CvarRegistry& reg) {
    if (k <= 1) {
        set(reg, "hud_preset", k == 0 ? "0" : "1");
        set(reg, "hud_preset_name", "");
        return;
    }
    // k is at least 2 here, so the subtraction cannot wrap. With three user presets, k = 3 selects
    // the second one and k = 5 falls through to "custom".
    if (k - 2 < s.hud_user_presets.size()) {
        const auto& p = s.hud_user_presets[k - 2];
        set(reg, "hud_layout", p.layout);
        set(reg, "hud_preset", "2");
        set(reg, "hud_preset_name", p.name);
        return;
    }
    // "custom": the layout in force stays.
    set(reg, "hud_preset", "2");
    set(reg, "hud_preset_name", "");
}

// The inverse of hud_preset_choose. For a value other than 0 or 1 the stored name decides,
// compared without regard to case or surrounding blanks; an empty or unknown name gives the
// "custom" index.
uint32_t hud_preset_current_index(const MenuState& s, const zcore::CvarRegistry& reg) {
    const int32_t v = cvar_int(reg, "hud_preset");
    if (v == 0 || v == 1) return static_cast<uint32_t>(v);
    const std::string text = cvar_text(reg, "hud_preset_name");
    const std::string_view name = trim_blanks(text);
    const auto custom = static_cast<uint32_t>(s.hud_user_presets.size() + 2);
    if (name.empty()) return custom;
    for (std::size_t i = 0; i < s.hud_user_presets.size(); ++i)
        if (zcore::ascii_iequals(s.hud_user_presets[i].name, name)) return static_cast<uint32_t>(i + 2);
    return custom;
}

// A stored key that no longer matches a soundtrack gives 0, the same as "Default".
uint32_t soundtrack_current_index(const MenuState& s, const zcore::CvarRegistry& reg) {
    const std::string text = cvar_text(reg, "s_soundtrack");
    const std::string_view name = trim_blanks(text);
    if (name.empty()) return 0;
    for (std::size_t i = 0; i < s.soundtracks.size(); ++i)
        if (zcore::ascii_iequals(s.soundtracks[i].key, name)) return static_cast<uint32_t>(i + 1);
    return 0;
}

std::optional<std::pair<ShaderParamInfo, float>> menu_shader_param_value(const MenuState& s, uint64_t index,
                                                                         const zcore::CvarRegistry& reg) {
    if (index >= s.shader_params.size()) return std::nullopt;
    const ShaderParamInfo& p = s.shader_params[index];
    const auto entries = zcore::split_semicolon(cvar_text(reg, "r_shader_params"));
    // Searched from the back, so the last entry wins if a name occurs more than once. A parameter
    // without an entry has its initial value.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->name == p.name) return std::pair{p, it->value};
    return std::pair{p, p.initial};
}

void shader_param_set(const MenuState& s, uint64_t index, float x, zcore::CvarRegistry& reg) {
    if (index >= s.shader_params.size()) return;
    const ShaderParamInfo& p = s.shader_params[index];
    if (!std::isfinite(x)) x = p.initial;
    // Snaps to a grid that starts at the minimum, not at zero: with minimum 0.5 and step 0.25, 1.1
    // is 2.4 steps up, rounds to 2 and becomes 1.0.
    if (p.step > 0) x = std::round((x - p.minimum) / p.step) * p.step + p.minimum;
    // Limited after snapping, because the nearest grid point can lie beyond the maximum.
    x = std::min(p.maximum, std::max(p.minimum, x));
    // Rounded before the comparison with the initial value below, so that float noise does not
    // make an unchanged parameter look changed.
    x = std::round(x * 10000.0f) / 10000.0f;
    set(reg, "r_shader_params",
        zcore::list_remove_semicolon(cvar_text(reg, "r_shader_params"), p.name, x != p.initial, x));
}

std::optional<std::size_t> map_list_find(const std::vector<std::string>& maps, std::string_view name) {
    for (std::size_t i = 0; i < maps.size(); ++i)
        if (maps[i] == name) return i;
    return std::nullopt;
}

// Moves the window only as far as needed to hold the cursor. With 30 rows, a first row of 0 and
// the cursor at 25, it becomes 6 and rows 6 to 25 show. The result is stored, so drawing, the
// thumb and the drop-down agree on it.
uint32_t option_first_row_clamp(MenuState& s) {
    const uint32_t n = option_page_rows(s, s.page);
    const uint32_t w = std::min<uint32_t>(n, 20);
    const uint32_t c = n == 0 ? 0 : std::min(s.option_cursor, n - 1);
    uint32_t f = std::min(s.option_first_row, n - w);
    if (c < f)
        f = c;
    else if (c >= f + w && w > 0)
        f = c - w + 1;
    s.option_first_row = f;
    return f;
}

std::optional<ScrollThumb> option_scroll_thumb(MenuState& s) {
    ScrollThumb t;
    t.rows = option_page_rows(s, s.page);
    t.visible = std::min<uint32_t>(t.rows, 20);
    // Leaving here when all rows fit also keeps the division for the top below from having a zero
    // divisor.
    if (t.rows <= t.visible) return std::nullopt;
    const uint32_t first = option_first_row_clamp(s);
    t.track = static_cast<float>(t.visible) * 12;
    // For 30 rows the track is 240 and the thumb 160 long. At the last first row, 10, its top is
    // 72 + 80 = 152, so it ends exactly with the track at 312. The minimum of 8 keeps it from
    // shrinking away on long pages.
    t.length = std::max(8.0f, t.track * static_cast<float>(t.visible) / static_cast<float>(t.rows));
    t.top = 72 + (t.track - t.length) * static_cast<float>(first) / static_cast<float>(t.rows - t.visible);
    return t;
}

DropdownGeometry dropdown_geometry(MenuState& s, uint32_t row, const std::vector<std::string>& choices) {
    DropdownGeometry g;
    // The width goes by bytes, so a label with multi-byte characters gets a wider box than its
    // character count suggests.
    for (const auto& c : choices) g.width = std::max(g.width, static_cast<float>(c.size()) * 8 + 20);
    g.visible = static_cast<uint32_t>(std::min<std::size_t>(choices.size(), 10));
    const uint32_t first = option_first_row_clamp(s);
    // Both numbers are converted before subtracting, so a row above the window gives a negative
    // offset instead of a wrapped one.
    const float f = 72 + 12 * (static_cast<float>(row) - static_cast<float>(first));
    const float h = static_cast<float>(g.visible) * 10 + 2;
    // The list opens below its row unless it would pass y 356. Row 19 at f = 300 with ten entries
    // has h = 102, and 414 is too low, so the list starts at 199 above the row.
    g.y = f + 12 + h > 356 ? f + 1 - h : f + 11;
    return g;
}

std::optional<uint32_t> option_popup_hit_test(MenuState& s, float x, float y, uint32_t row,
                                              uint32_t first_visible) {
    const auto item = menu_row_item(s, s.page, row);
    if (!item) return std::nullopt;
    const auto g = dropdown_geometry(s, row, option_row_choices(s, *item));
    // Rounded down rather than truncated, so a point just above the first entry gives -1 and not
    // 0. With g.y at 83, a y of 105 is entry 2, and first_visible 4 makes that choice 6.
    const float e = std::floor((y - g.y - 1) / 10);
    if (!(x >= g.x && x < g.x + g.width && e >= 0 && e < static_cast<float>(g.visible))) return std::nullopt;
    return static_cast<uint32_t>(e) + first_visible;
}

// Handles one key for the open drop-down. Closing without a pick leaves the value as it was.
void option_popup_key(MenuState& s, int32_t key, const MenuItem& item, zcore::CvarRegistry& reg,
                      MenuActions& out) {
    auto& d = s.dropdown;
    const auto count = static_cast<uint32_t>(option_row_choices(s, item).size());
    if (count == 0) {
        d.open = false;
        return;
    }
    // The choices are rebuilt for each key and may be fewer than when the list was opened.
    d.highlighted = std::min(d.highlighted, count - 1);
    auto pick = [&](uint32_t k) {
        option_row_pick(s, item, k, reg);
        d.open = false;
        out.push_back(MenuAction::sound(kSoundBack));
    };
    auto hit = [&]() -> std::optional<uint32_t> {
        if (!s.pointer_known) return std::nullopt;
        auto k = option_popup_hit_test(s, s.pointer_x, s.pointer_y, d.row, d.first_visible);
        // The scroll offset has been added to this index, so it is checked against the full count
        // before it can be picked.
        if (k && *k >= count) return std::nullopt;
        return k;
    };
    switch (key) {
    case keys::ENTER:
    case keys::KP_ENTER:
    case keys::ABUTTON:
        return pick(d.highlighted);
    case keys::ESCAPE:
    case keys::MOUSE2:
    case keys::BBUTTON:
        d.open = false;
        return;
    case keys::UPARROW:
    case keys::DPAD_UP:
    case keys::DOWNARROW:
    case keys::DPAD_DOWN: {
        const bool up = key == keys::UPARROW || key == keys::DPAD_UP;
        // The highlight stops at both ends, unlike a step on the closed row, which wraps.
        d.highlighted =
            up ? (d.highlighted == 0 ? 0 : d.highlighted - 1) : std::min(d.highlighted + 1, count - 1);
        if (d.highlighted < d.first_visible) d.first_visible = d.highlighted;
        // Ten entries show at once, so a highlight of 12 needs a first entry of 3 at the least.
        if (d.highlighted >= d.first_visible + 10) d.first_visible = d.highlighted - 9;
        out.push_back(MenuAction::sound(kSoundMove));
        return;
    }
    case keys::MOUSE1:
        // A click outside the entries only closes the list.
        if (auto k = hit()) return pick(*k);
        d.open = false;
        return;
    case keys::MWHEELUP:
    case keys::MWHEELDOWN:
        if (key == keys::MWHEELUP)
            d.first_visible = d.first_visible == 0 ? 0 : d.first_visible - 1;
        else
            d.first_visible = std::min(d.first_visible + 1, count > 10 ? count - 10 : 0);
        // Scrolling puts another entry under a pointer that has not moved, so the highlight is
        // taken again from its position.
        if (auto k = hit()) d.highlighted = *k;
        return;
    default:
        return;
    }
}

} // namespace zorva::menu
