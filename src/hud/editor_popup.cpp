// The editor's popups (the element catalogue, the anchor grids, the preset list, the name entry of Save As)
// and the actions behind them.
#include "src/hud/editor.h"

#include "src/hud/editor_keys.h"

#include "zcore/ascii.h"
#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zcore/path.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::hud {

namespace {

constexpr uint8_t kStatus[] = {HUD_HEALTH, HUD_ARMOR, HUD_FACE, HUD_HEALTHBAR, HUD_ARMORBAR};
constexpr uint8_t kAmmo[] = {HUD_AMMO,  HUD_AMMOBAR, HUD_AMMOLIST, HUD_SHELLS,
                             HUD_NAILS, HUD_ROCKETS, HUD_CELLS};
constexpr uint8_t kInventory[] = {HUD_WEAPONS, HUD_ITEMS, HUD_KEYS, HUD_POWERUPS, HUD_SIGILS};
constexpr uint8_t kClassic[] = {HUD_STATUSBAR};
constexpr uint8_t kTimeStats[] = {HUD_CLOCK,   HUD_TIMER, HUD_PB,         HUD_KILLS,
                                  HUD_SECRETS, HUD_SPEED, HUD_DAMAGESKULL};
constexpr uint8_t kPerf[] = {HUD_FPS, HUD_FRAMETIME, HUD_CPU, HUD_RAM, HUD_GPU, HUD_VRAM};
constexpr uint8_t kAutomap[] = {HUD_AUTOMAP};
constexpr uint8_t kMovement[] = {HUD_STRAFE, HUD_INPUTSEQUENCE};

// Indexed by the kind's number, so the order must follow the kind values. Too many names fail to
// compile, but a missing one just leaves an empty name at the end.
constexpr std::array<std::string_view, kHudKindCount> kDisplayNames{"Health",
                                                                    "Armor",
                                                                    "Face",
                                                                    "Health Bar",
                                                                    "Armor Bar",
                                                                    "Current Ammo",
                                                                    "Ammo Bar",
                                                                    "Ammo Counts",
                                                                    "Shells",
                                                                    "Nails",
                                                                    "Rockets",
                                                                    "Cells",
                                                                    "Weapons",
                                                                    "Keys & Powerups",
                                                                    "Keys",
                                                                    "Powerups",
                                                                    "Sigils",
                                                                    "Status Bar",
                                                                    "Clock",
                                                                    "Level Timer",
                                                                    "Personal Best",
                                                                    "Kills",
                                                                    "Secrets",
                                                                    "Speedometer",
                                                                    "FPS",
                                                                    "Frame Time",
                                                                    "CPU Usage",
                                                                    "Memory Usage",
                                                                    "GPU Time",
                                                                    "Video Memory",
                                                                    "Automap",
                                                                    "Strafe & Jump Timing",
                                                                    "Input Sequence",
                                                                    "Center Message",
                                                                    "Notify Messages",
                                                                    "Sound Captions",
                                                                    "Damage Skull"};

// Does nothing if the cvar is not registered.
void cvar_put(zcore::CvarRegistry& cvars, std::string_view name, std::string_view text) {
    if (auto i = zcore::cvar_find(cvars, name)) zcore::cvar_set_index(cvars, *i, text);
}

// A missing cvar reads as empty text.
std::string cvar_text(const zcore::CvarRegistry& cvars, std::string_view name) {
    const zcore::Cvar* v = zcore::cvar_get(cvars, name);
    return v ? v->text : std::string();
}

// Compares without outer white space and ASCII case, so " Race" finds "race"; the first match
// wins.
std::optional<std::size_t> preset_index(const HudEditor& ed, std::string_view name) {
    const std::string_view t = zcore::trim_unicode_white_space(name);
    for (std::size_t i = 0; i < ed.presets.size(); ++i)
        if (zcore::ascii_iequals(zcore::trim_unicode_white_space(ed.presets[i].name), t)) return i;
    return std::nullopt;
}

// The low edges belong to the box and the high edges do not, so a point on a shared border hits
// one box.
bool inside(HudVec2 p, float x0, float y0, float x1, float y1) {
    return p[0] >= x0 && p[0] < x1 && p[1] >= y0 && p[1] < y1;
}

// A write the disk refused: the list in memory keeps the change, the player hears the refusal and reads why.
void file_failed(HudEditorOutcome& out, const HudEditor& ed, std::string_view name,
                 const std::string& error) {
    const std::filesystem::path file =
        ed.user_dir / kHudPresetFolder / zcore::path_from_text(hud_preset_name_clean(name) + ".hud");
    out.sound = kEdBack;
    // The format string is a translation looked up at run time, which is why it goes through
    // fmt::runtime. A translation may use the two arguments given here; asking for a third makes
    // fmt throw.
    out.prints.push_back(
        fmt::format(fmt::runtime(zcore::lang_translate(zcore::lang_current(), "couldn't write {}: {}\n")),
                    zcore::path_text(file), error));
}

// A deletion the disk refused, in the words of the console's own preset command; the error names the file
// that stayed (a preset may be saved under more than one spelling).
void delete_failed(HudEditorOutcome& out, const std::string& error) {
    out.sound = kEdBack;
    out.prints.push_back(fmt::format("couldn't delete HUD preset: {}\n", error));
}

// Cells are numbered row by row like the anchors, and the cursor stops at the border instead of
// wrapping: from 5, right stays at 5 and down gives 8.
uint32_t grid_move(uint32_t cursor, int32_t dx, int32_t dy) {
    const int32_t row = std::clamp(static_cast<int32_t>(cursor / 3) + dy, 0, 2);
    const int32_t col = std::clamp(static_cast<int32_t>(cursor % 3) + dx, 0, 2);
    return static_cast<uint32_t>(row * 3 + col);
}

std::size_t count_code_points(std::string_view s) {
    std::size_t n = 0;
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++n;
    return n;
}

// Returns the group's position in kHudCatalogue; a kind that no group lists falls back to 0.
uint8_t group_of(uint8_t kind) {
    for (uint8_t g = 0; g < kHudCatalogue.size(); ++g)
        for (const uint8_t k : kHudCatalogue[g].kinds)
            if (k == kind) return g;
    return 0;
}

HudEditorOutcome preset_delete_key(HudEditor& ed, popup::Presets& p, uint32_t row,
                                   zcore::CvarRegistry& cvars) {
    // Rows 0 and 1 are the built-in presets and cannot be deleted; row 2 is the first saved one.
    if (row < 2) return {};
    // Deleting takes two presses on the same row. The first arms it, and a press on another row
    // arms that row instead.
    if (p.delete_armed && p.delete_index == row - 2) return hud_editor_delete_preset(ed, row - 2, cvars);
    p.delete_armed = true;
    p.delete_index = row - 2;
    p.cursor = row;
    return {kEdEnter};
}

} // namespace

// The position of a group is used as its number by hud_kind_start_anchor and by the expanded flags
// of the Add popup, so reordering groups means changing the cases there too.
const std::array<HudCatalogueGroup, 8> kHudCatalogue{{{"Status", kStatus},
                                                      {"Ammo", kAmmo},
                                                      {"Inventory", kInventory},
                                                      {"Classic", kClassic},
                                                      {"Time & Stats", kTimeStats},
                                                      {"Performance Metrics", kPerf},
                                                      {"Automap", kAutomap},
                                                      {"Movement & Input", kMovement}}};

// An unknown kind gets an empty name.
std::string_view hud_kind_display_name(uint8_t kind) {
    return kind < kDisplayNames.size() ? kDisplayNames[kind] : std::string_view();
}

// Picks the cell the anchor grid starts on. Anchors are row times 3 plus column from the top left,
// so 1 is top centre, 2 top right, 6 bottom left, 7 bottom centre and 8 bottom right.
HudAnchor hud_kind_start_anchor(uint8_t kind) {
    switch (group_of(kind)) {
    case 0:
        return 6;
    case 1:
    case 2:
        return 8;
    case 3:
        return 7;
    case 4:
        return kind == HUD_DAMAGESKULL ? 1 : 2;
    case 5:
    case 6:
        return 2;
    default:
        return kind == HUD_STRAFE ? 1 : 7;
    }
}

// Headers are always listed, so the result is not empty even with all groups closed. The index of
// a row is a group number for a header and a kind for an element, so check the group flag before
// using it.
std::vector<HudPopupRow> hud_editor_add_rows(const popup::Add& add) {
    std::vector<HudPopupRow> rows;
    for (uint8_t g = 0; g < kHudCatalogue.size(); ++g) {
        rows.push_back({true, g});
        if (add.expanded[g])
            for (const uint8_t k : kHudCatalogue[g].kinds) rows.push_back({false, k});
    }
    return rows;
}

std::optional<HudRect> hud_editor_popup_rect(const HudEditor& ed, const HudPanelGeometry& g) {
    const float uw = ed.ui_size[0], uh = ed.ui_size[1];
    // Puts the popup 4 units right of the 240 wide panel if it fits there, else on the left. With
    // a 640 wide UI, the panel at 300 and width 150, the right side would end at 694, so x becomes
    // 300 - 150 - 4 = 146.
    const auto side = [&](float w) {
        return g.px + 244 + w <= uw ? g.px + 244 : std::max(g.px - w - 4, 0.0f);
    };
    // Moves a popup up when it would pass the bottom; one taller than the screen starts at 0.
    const auto top = [&](float y, float limit) { return std::max(std::min(y, limit), 0.0f); };
    if (const auto* a = std::get_if<popup::Add>(&ed.popup)) {
        // One line of 11 for each row plus one for the title: eight closed groups give 11 * 9 + 6
        // = 105.
        const float h = 11 * static_cast<float>(hud_editor_add_rows(*a).size() + 1) + 6;
        return HudRect{side(150), top(g.M, uh - h), 150, h};
    }
    if (std::holds_alternative<popup::NewElementAnchor>(ed.popup))
        return HudRect{side(116), top(g.M, uh - 79), 116, 75};
    if (std::holds_alternative<popup::Position>(ed.popup))
        return HudRect{std::max(g.px + 148, 0.0f), top(g.O + 66, uh - 66), 86, 62};
    if (std::holds_alternative<popup::Presets>(ed.popup)) {
        const float n = static_cast<float>(ed.presets.size());
        // Two saved presets give 11 * 5 + 11 = 66. The row positions in hud_editor_popup_hit have
        // to agree with this height.
        const float h = ed.presets.empty() ? 41 : 11 * (n + 3) + 11;
        return HudRect{side(196), top(g.M, uh - h - 4), 196, h};
    }
    if (std::holds_alternative<popup::SaveAs>(ed.popup))
        return HudRect{side(176), top(g.M, uh - 60), 176, 56};
    return std::nullopt;
}

// Returns a grid cell for the anchor popups and a row for the lists. The Save As popup has no rows
// and gets nothing here; its buttons are tested in hud_editor_popup_click.
std::optional<uint32_t> hud_editor_popup_hit(const HudEditor& ed, const HudPanelGeometry& g) {
    const auto rect = hud_editor_popup_rect(ed, g);
    if (!rect || !ed.pointer_valid) return std::nullopt;
    const float x = ed.pointer[0], y = ed.pointer[1];
    const auto cell = [&](float cx, float cy) -> std::optional<uint32_t> {
        // Floor, not truncation, so a point just left of or above the grid gives -1 and is
        // rejected. A point 40 right and 15 down from the grid's corner is column 2, row 1, cell
        // 5.
        const float c = std::floor((x - cx) / 18), r = std::floor((y - cy) / 13);
        if (c < 0 || c > 2 || r < 0 || r > 2) return std::nullopt;
        return static_cast<uint32_t>(r * 3 + c);
    };
    if (std::holds_alternative<popup::NewElementAnchor>(ed.popup))
        return cell(std::floor(rect->x + 31), rect->y + 15);
    if (std::holds_alternative<popup::Position>(ed.popup)) return cell(std::floor(rect->x + 16), rect->y + 4);
    if (x < rect->x || x >= rect->x + rect->w) return std::nullopt;
    if (const auto* a = std::get_if<popup::Add>(&ed.popup)) {
        // Rows start 14 below the top and are 11 high: 40 down gives 26 / 11, row 2. The range is
        // checked while k is still a float, because converting a negative float to an unsigned
        // type is undefined.
        const float k = std::floor((y - rect->y - 14) / 11);
        if (k < 0 || k >= static_cast<float>(hud_editor_add_rows(*a).size())) return std::nullopt;
        return static_cast<uint32_t>(k);
    }
    if (std::holds_alternative<popup::Presets>(ed.popup)) {
        if (y >= rect->y + 14 && y < rect->y + 25) return 0;
        if (y >= rect->y + 25 && y < rect->y + 36) return 1;
        for (std::size_t i = 0; i < ed.presets.size(); ++i) {
            // Saved presets start at 39, leaving a gap of 3 units below the two built-in rows
            // where nothing is hit.
            const float t = rect->y + 17 + 11 * static_cast<float>(i + 2);
            if (y >= t && y < t + 11) return static_cast<uint32_t>(i + 2);
        }
    }
    return std::nullopt;
}

// Common keys come first: a click goes to the click handler and a cancel closes whatever is open.
// What is left is handled by the open popup, which also consumes keys it has no use for.
HudEditorOutcome hud_editor_popup_key(HudEditor& ed, int32_t k, HudLayout& layout,
                                      zcore::CvarRegistry& cvars) {
    const bool activate = k == key::ENTER || k == key::KP_ENTER || k == key::ABUTTON;
    const bool up = k == key::UPARROW || k == key::KP_UPARROW || k == key::MWHEELUP || k == key::DPAD_UP;
    const bool down =
        k == key::DOWNARROW || k == key::KP_DOWNARROW || k == key::MWHEELDOWN || k == key::DPAD_DOWN;
    const bool left = k == key::LEFTARROW || k == key::DPAD_LEFT;
    const bool right = k == key::RIGHTARROW || k == key::DPAD_RIGHT;
    const int32_t dy = up ? -1 : down ? 1 : 0, dx = left ? -1 : right ? 1 : 0;
    if (k == key::MOUSE1) return hud_editor_popup_click(ed, layout, cvars);
    if (k == key::ESCAPE || k == key::BBUTTON) {
        ed.popup = {};
        return {kEdBack};
    }
    if (auto* s = std::get_if<popup::SaveAs>(&ed.popup)) {
        // The name is passed as a copy because a successful commit replaces the popup that holds
        // it.
        if (activate)
            return hud_editor_save_as_commit(ed, std::string(s->name), s->overwrite_armed, layout, cvars);
        if (k == key::BACKSPACE || k == key::XBUTTON) {
            // Steps back over continuation bytes and then the lead byte, so a whole code point
            // goes and the name stays valid UTF-8. An empty name stays empty.
            std::size_t cut = s->name.size();
            while (cut > 0 && (static_cast<unsigned char>(s->name[cut - 1]) & 0xc0) == 0x80) --cut;
            if (cut > 0) --cut;
            s->name.resize(cut);
            // A changed name may match a different preset, so the overwrite has to be confirmed
            // again.
            s->overwrite_armed = false;
        }
        return {};
    }
    if (auto* a = std::get_if<popup::NewElementAnchor>(&ed.popup)) {
        if (activate)
            return hud_editor_add_element(ed, a->kind, static_cast<HudAnchor>(a->cursor), layout, cvars);
        // Keys without a direction leave the cursor where it is, since dx and dy are then 0.
        a->cursor = grid_move(a->cursor, dx, dy);
        return {kEdMove};
    }
    if (auto* p = std::get_if<popup::Position>(&ed.popup)) {
        if (activate) return hud_editor_set_anchor(ed, static_cast<HudAnchor>(p->cursor), layout, cvars);
        p->cursor = grid_move(p->cursor, dx, dy);
        return {kEdMove};
    }
    if (auto* p = std::get_if<popup::Presets>(&ed.popup)) {
        const auto rows = static_cast<uint32_t>(ed.presets.size() + 2);
        // The list may have become shorter since the cursor was set. The two built-in rows mean
        // rows is at least 2.
        p->cursor = std::min(p->cursor, rows - 1);
        if (activate) return hud_editor_apply_preset(ed, p->cursor, cvars);
        if (k == key::DEL || k == key::LSHOULDER) return preset_delete_key(ed, *p, p->cursor, cvars);
        if (dy != 0) {
            // Adding rows before the remainder keeps it from going negative, so up from row 0
            // wraps to the last row.
            p->cursor = static_cast<uint32_t>((static_cast<int64_t>(p->cursor) + rows + dy) % rows);
            // Leaving the row cancels a pending delete, so coming back needs two presses again.
            p->delete_armed = false;
            return {kEdMove};
        }
        return {};
    }
    auto* a = std::get_if<popup::Add>(&ed.popup);
    if (!a) return {};
    std::vector<HudPopupRow> rows = hud_editor_add_rows(*a);
    a->cursor = std::min<uint32_t>(a->cursor, static_cast<uint32_t>(rows.size() - 1));
    // Copied, because the row list is rebuilt further down.
    const HudPopupRow row = rows[a->cursor];
    // Choosing an element replaces the Add popup with the anchor grid, which ends the life of *a;
    // hence the immediate return.
    if ((activate || right) && !row.group) {
        ed.popup = popup::NewElementAnchor{row.index, hud_kind_start_anchor(row.index)};
        return {kEdEnter};
    }
    if (row.group) {
        if (activate) a->expanded[row.index] = !a->expanded[row.index];
        if (right) a->expanded[row.index] = true;
        if (left) a->expanded[row.index] = false;
    } else if (left) {
        // Left on an element closes its group and puts the cursor on the group's header, as the
        // element's own row disappears.
        const uint8_t g = group_of(row.index);
        a->expanded[g] = false;
        rows = hud_editor_add_rows(*a);
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].group && rows[i].index == g) a->cursor = static_cast<uint32_t>(i);
    }
    // Opening or closing a group changes the row count, so the rows are built again before the
    // cursor is wrapped.
    rows = hud_editor_add_rows(*a);
    const auto n = static_cast<int64_t>(rows.size());
    // The remainder of a negative number is negative in C++, hence the second step: with 8 rows,
    // up from 0 gives (-1 + 8) % 8 = 7.
    a->cursor = static_cast<uint32_t>(((static_cast<int64_t>(a->cursor) + dy) % n + n) % n);
    return {kEdMove};
}

HudEditorOutcome hud_editor_popup_click(HudEditor& ed, HudLayout& layout, zcore::CvarRegistry& cvars) {
    // The panel geometry depends on how many option rows the selection shows, so it is worked out
    // again for each click.
    const HudPanelGeometry g = hud_editor_panel(ed, hud_editor_selected_option_rows(ed, layout));
    const auto rect = hud_editor_popup_rect(ed, g);
    if (!rect) return {};
    if (auto* s = std::get_if<popup::SaveAs>(&ed.popup)) {
        if (!ed.pointer_valid) return {};
        const HudVec2 p = ed.pointer;
        if (inside(p, rect->x + 6, rect->y + 37, rect->x + 86, rect->y + 51))
            return hud_editor_save_as_commit(ed, std::string(s->name), s->overwrite_armed, layout, cvars);
        // A click on the popup's body is ignored. The second button, at 90 to 170, is left out of
        // that test and so closes the popup like a click outside.
        if (inside(p, rect->x, rect->y, rect->x + rect->w, rect->y + rect->h) &&
            !inside(p, rect->x + 90, rect->y + 37, rect->x + 170, rect->y + 51))
            return {};
        ed.popup = {};
        return {kEdBack};
    }
    const std::optional<uint32_t> hit = hud_editor_popup_hit(ed, g);
    // Here a miss closes the popup, and that includes its title and the gap between rows, not just
    // the area outside.
    if (!hit) {
        ed.popup = {};
        return {kEdBack};
    }
    if (const auto* a = std::get_if<popup::NewElementAnchor>(&ed.popup))
        return hud_editor_add_element(ed, a->kind, static_cast<HudAnchor>(*hit), layout, cvars);
    if (std::holds_alternative<popup::Position>(ed.popup))
        return hud_editor_set_anchor(ed, static_cast<HudAnchor>(*hit), layout, cvars);
    if (auto* p = std::get_if<popup::Presets>(&ed.popup)) {
        const float top = rect->y + 17 + 11 * static_cast<float>(*hit);
        // The delete button sits at the right end of saved rows. It is tested before the row
        // itself, since a click there would otherwise apply the preset.
        if (*hit >= 2 && inside(ed.pointer, rect->x + 147, top + 0.5f, rect->x + 193, top + 10.5f))
            return preset_delete_key(ed, *p, *hit, cvars);
        return hud_editor_apply_preset(ed, *hit, cvars);
    }
    if (auto* a = std::get_if<popup::Add>(&ed.popup)) {
        const std::vector<HudPopupRow> rows = hud_editor_add_rows(*a);
        // The hit test has already checked the number against the same row list, so it is a valid
        // index.
        const HudPopupRow row = rows[*hit];
        if (!row.group) {
            ed.popup = popup::NewElementAnchor{row.index, hud_kind_start_anchor(row.index)};
            return {kEdEnter};
        }
        a->expanded[row.index] = !a->expanded[row.index];
        // The cursor follows the click, so the keyboard carries on from the clicked group.
        a->cursor = *hit;
        return {kEdMove};
    }
    return {};
}

void hud_editor_popup_char(HudEditor& ed, char32_t cp) {
    auto* s = std::get_if<popup::SaveAs>(&ed.popup);
    // Refuses control characters, surrogates and values beyond Unicode, none of which belong in a
    // name.
    if (!s || cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return;
    // The limit is 24 code points, not bytes, and matches the one in hud_editor_suggest_name.
    if (count_code_points(s->name) >= 24) return;
    zcore::utf8_append(s->name, cp);
    s->overwrite_armed = false;
}

// Places the new element clear of those already on the same anchor, then stores and selects it.
// The kind and anchor come by value, so they outlive the popup they were read from.
HudEditorOutcome hud_editor_add_element(HudEditor& ed, uint8_t kind, HudAnchor a, HudLayout& layout,
                                        zcore::CvarRegistry& cvars) {
    hud_editor_push_undo(ed, hud_editor_snapshot(ed, cvars));
    HudElement e = hud_element_defaults(kind, a);
    e.x = 0;
    // A bottom anchor lies 8 above the edge of the HUD; the offset of 8 cancels that margin and
    // sets the status bar flush with the edge.
    e.y = kind == HUD_STATUSBAR && hud_anchor_bottom(a) ? 8.0f : 0.0f;
    std::vector<std::size_t> same;
    for (std::size_t i = 0; i < layout.size(); ++i)
        if (layout[i].anchor == a) same.push_back(i);
    if (!same.empty()) {
        const float H = ed.hud_size[1];
        // Rects match elements by index, so they are of use only when the counts agree and the HUD
        // size is known.
        bool usable = ed.rects.size() == layout.size() && ed.hud_size[0] > 0 && H > 0;
        float low = -INFINITY, high = INFINITY;
        bool any = false;
        if (usable)
            for (const std::size_t i : same) {
                const HudRect& r = ed.rects[i];
                // An element without an area takes up no room and must not push the new one away.
                if (!(r.w > 0 && r.h > 0)) continue;
                any = true;
                low = std::max(low, r.y + r.h);
                high = std::min(high, r.y);
            }
        // If no rect had an area, low and high are still infinite and must not reach the offset.
        if (usable && any) {
            // The top row goes 4 below the lowest neighbour, less the anchor's own 8: a bottom
            // edge at 24 gives offset 20, so the element starts at 28.
            if (a < 3)
                e.y = std::round(low + 4 - 8);
            else if (a < 6)
                e.y = std::round(low + 16 - std::floor(H * 0.5f));
            else
                e.y = std::round(high - 4 - (H - 8));
        } else {
            // With no usable rects the stored offsets stand in, spaced 28 apart: neighbours at 0
            // and 28 put the new element at 56 in the upper two rows.
            float ymax = -INFINITY, ymin = INFINITY;
            for (const std::size_t i : same) {
                ymax = std::max(ymax, layout[i].y);
                ymin = std::min(ymin, layout[i].y);
            }
            e.y = a < 6 ? std::round(ymax) + 28 : std::round(ymin) - 28;
        }
    }
    layout.push_back(e);
    hud_layout_store(cvars, layout);
    ed.popup = {};
    hud_editor_select(ed, layout.size() - 1, layout);
    return {kEdEnter};
}

// Choosing an anchor also clears the offset, so the element returns to the anchor's own place.
// Picking the current anchor for an element already there closes the popup without an undo entry.
HudEditorOutcome hud_editor_set_anchor(HudEditor& ed, HudAnchor a, HudLayout& layout,
                                       zcore::CvarRegistry& cvars) {
    if (!ed.selected || *ed.selected >= layout.size()) {
        ed.popup = {};
        return {kEdBack};
    }
    HudElement& e = layout[*ed.selected];
    const float y0 = e.kind == HUD_STATUSBAR && hud_anchor_bottom(a) ? 8.0f : 0.0f;
    if (a != e.anchor || e.x != 0 || e.y != y0) {
        // The snapshot has to be taken before the store, as it must hold the old layout.
        hud_editor_push_undo(ed, hud_editor_snapshot(ed, cvars));
        e.anchor = a;
        e.x = 0;
        e.y = y0;
        hud_layout_store(cvars, layout);
    }
    ed.popup = {};
    return {kEdEnter};
}

HudEditorOutcome hud_editor_apply_preset(HudEditor& ed, std::size_t row, zcore::CvarRegistry& cvars) {
    hud_editor_push_undo(ed, hud_editor_snapshot(ed, cvars));
    if (row == 0 || row == 1) {
        // The built-in rows store a word in place of a layout text, and hud_preset tells the
        // sources apart: 0 and 1 for the built-in ones, 2 for a saved preset.
        cvar_put(cvars, "hud_layout", row == 0 ? "default" : "classic");
        cvar_put(cvars, "hud_preset", row == 0 ? "0" : "1");
        cvar_put(cvars, "hud_preset_name", "");
        // With no current preset, hud_editor_save refuses and Save As has to be used.
        ed.current_preset.reset();
    } else if (row - 2 < ed.presets.size()) {
        const HudPreset p = ed.presets[row - 2];
        cvar_put(cvars, "hud_layout", p.layout);
        cvar_put(cvars, "hud_preset", "2");
        cvar_put(cvars, "hud_preset_name", p.name);
        ed.current_preset = p.name;
    } else {
        return {kEdBack};
    }
    ed.popup = {};
    // The selection is an index into the old layout and could point at a different element in the
    // new one.
    ed.selected.reset();
    ed.cursor_row = 0;
    return {kEdEnter};
}

// Removes the preset from the list and then its file. The layout in use stays as it is; just the
// references to the deleted name are cleared, and no undo entry is pushed.
HudEditorOutcome hud_editor_delete_preset(HudEditor& ed, std::size_t i, zcore::CvarRegistry& cvars) {
    if (i >= ed.presets.size()) return {kEdBack};
    const std::size_t n = ed.presets.size();
    // A copy, because the name is still needed after the erase.
    const HudPreset gone = ed.presets[i];
    ed.presets.erase(ed.presets.begin() + static_cast<std::ptrdiff_t>(i));
    HudEditorOutcome out{kEdEnter};
    if (auto removed = hud_preset_delete_file(ed.user_dir, gone.name); !removed)
        delete_failed(out, removed.error());
    if (zcore::ascii_iequals(cvar_text(cvars, "hud_preset_name"), gone.name))
        cvar_put(cvars, "hud_preset_name", "");
    if (ed.current_preset && zcore::ascii_iequals(*ed.current_preset, gone.name)) ed.current_preset.reset();
    if (auto* p = std::get_if<popup::Presets>(&ed.popup)) {
        // After the erase the last row is n, counting the two built-in ones. Deleting the last of
        // three presets gives min(4, 3) = 3, the row of the new last preset.
        p->cursor = static_cast<uint32_t>(std::min(i + 2, n));
        p->delete_armed = false;
    }
    return out;
}

// Saves over the current preset without asking, and is refused if there is none or it has left the
// list. If the file cannot be written, the cvars still take the new state.
HudEditorOutcome hud_editor_save(HudEditor& ed, const HudLayout& layout, zcore::CvarRegistry& cvars) {
    if (!ed.current_preset || !preset_index(ed, *ed.current_preset)) return {kEdBack};
    const std::string text = hud_layout_write(layout);
    const auto at = hud_preset_list_upsert(ed.presets, *ed.current_preset, text);
    if (!at) return {kEdBack};
    HudEditorOutcome out{kEdEnter};
    const HudPreset& p = ed.presets[*at];
    if (auto saved = hud_preset_save_file(ed.user_dir, p); !saved)
        file_failed(out, ed, p.name, saved.error());
    cvar_put(cvars, "hud_layout", text);
    cvar_put(cvars, "hud_preset", "2");
    cvar_put(cvars, "hud_preset_name", p.name);
    return out;
}

// Offers a free name: the current preset's name with the next number, or "Preset 1" and up when
// there is no name to build on.
std::string hud_editor_suggest_name(const HudEditor& ed) {
    const auto taken = [&](const std::string& name) {
        return std::any_of(ed.presets.begin(), ed.presets.end(),
                           [&](const HudPreset& p) { return zcore::ascii_iequals(p.name, name); });
    };
    const std::string clean = ed.current_preset ? hud_preset_name_clean(*ed.current_preset) : std::string();
    if (!clean.empty() && !hud_preset_is_builtin(clean)) {
        std::string stem = clean;
        // Drops an old number so that suffixes do not pile up: "Race 12" becomes "Race", and "Race
        // 2" is tried first. A name made of digits alone would vanish and is kept whole.
        while (!stem.empty() && ((stem.back() >= '0' && stem.back() <= '9') ||
                                 zcore::is_unicode_white_space(static_cast<unsigned char>(stem.back()))))
            stem.pop_back();
        if (stem.empty()) stem = clean;
        for (uint32_t n = 2;; ++n) {
            const std::string suffix = fmt::format(" {}", n);
            // Cut on a code-point boundary so the suggestion stays UTF-8.
            std::string cut;
            std::size_t points = 0;
            // Stem and suffix share the limit of 24 code points, so " 2" leaves 22 for the stem.
            // The comparison guards the unsigned subtraction.
            const std::size_t room = suffix.size() < 24 ? 24 - suffix.size() : 0;
            for (std::size_t pos = 0; pos < stem.size() && points < room; ++points) {
                const std::size_t start = pos;
                (void)zcore::utf8_next(stem, pos);
                cut.append(stem, start, pos - start);
            }
            // The list is finite and each number gives a different suffix, so a free name turns up
            // in the end.
            if (!taken(cut + suffix)) return cut + suffix;
        }
    }
    for (uint32_t n = 1;; ++n) {
        std::string name = fmt::format("Preset {}", n);
        if (!taken(name)) return name;
    }
}

// Starts with the overwrite unarmed, so a name already in use needs a confirmation.
HudEditorOutcome hud_editor_save_as_open(HudEditor& ed) {
    ed.popup = popup::SaveAs{false, hud_editor_suggest_name(ed)};
    return {kEdEnter};
}

HudEditorOutcome hud_editor_save_as_commit(HudEditor& ed, std::string_view name, bool overwrite_armed,
                                           const HudLayout& layout, zcore::CvarRegistry& cvars) {
    const std::string clean = hud_preset_name_clean(name);
    // An empty or built-in name is refused with the popup left open, so it can be corrected.
    if (clean.empty() || hud_preset_is_builtin(clean)) return {kEdBack};
    // The first commit on an existing name arms the overwrite and stops; the second goes through,
    // unless an edit to the name has cleared the flag.
    if (preset_index(ed, clean) && !overwrite_armed) {
        if (auto* s = std::get_if<popup::SaveAs>(&ed.popup)) s->overwrite_armed = true;
        return {kEdEnter};
    }
    const std::string text = hud_layout_write(layout);
    const auto at = hud_preset_list_upsert(ed.presets, clean, text);
    if (!at) return {kEdBack};
    HudEditorOutcome out{kEdEnter};
    const HudPreset& p = ed.presets[*at];
    if (auto saved = hud_preset_save_file(ed.user_dir, p); !saved)
        file_failed(out, ed, p.name, saved.error());
    cvar_put(cvars, "hud_layout", text);
    cvar_put(cvars, "hud_preset", "2");
    cvar_put(cvars, "hud_preset_name", p.name);
    // The new preset becomes the current one, so a later plain save writes to it.
    ed.current_preset = p.name;
    ed.popup = {};
    return out;
}

bool hud_editor_preset_modified(const HudEditor& ed, const zcore::CvarRegistry& cvars) {
    if (!ed.current_preset) return false;
    const auto i = preset_index(ed, *ed.current_preset);
    if (!i) return false;
    // Both texts go through parse and write first, so differences in spelling alone do not count
    // as a change.
    return hud_layout_write(hud_layout_parse(cvar_text(cvars, "hud_layout"))) !=
           hud_layout_write(hud_layout_parse(ed.presets[*i].layout));
}

void hud_preset_list_refresh(HudEditor& ed) {
    // Replaces the whole list, so preset indices held from before may no longer fit; the popup's
    // cursor is clamped again on its next key.
    ed.presets = hud_preset_list_load_user(ed.user_dir);
}

} // namespace zorva::hud
