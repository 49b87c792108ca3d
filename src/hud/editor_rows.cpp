// The editor's row list and how each option of the selected element steps.
#include "src/hud/editor.h"

#include <algorithm>
#include <cmath>

namespace zorva::hud {

namespace {

using R = HudEditorRow;
// A row is a row id plus a param, and the param matters for ROW_OPTION alone: it is the index
// handed to hud_editor_option_desc. So o2 means the third option of the selected kind.
constexpr R f{ROW_FONT, 0}, sz{ROW_SIZE, 0}, sc{ROW_SCALE, 0}, op{ROW_OPACITY, 0}, vis{ROW_VISIBILITY, 0},
    bg{ROW_BACKGROUND, 0}, tc{ROW_TEXT_COLOR, 0}, lc{ROW_LABEL_COLOR, 0}, pos{ROW_POSITION, 0}, rx{ROW_X, 0},
    ry{ROW_Y, 0}, o0{ROW_OPTION, 0}, o1{ROW_OPTION, 1}, o2{ROW_OPTION, 2}, o3{ROW_OPTION, 3},
    o4{ROW_OPTION, 4};

// The tables below fix which rows a kind shows and in what order. The count of o entries must
// agree with the indices hud_editor_option_desc answers for that kind; a surplus row would get a
// null descriptor and stepping it would do nothing.
constexpr std::array kRowsValue{f, sz, sc, op, vis, tc, pos, rx, ry, o0};
constexpr std::array kRowsBar{f, sz, sc, op, vis, bg, tc, pos, rx, ry, o0, o1};
constexpr std::array kRowsAmmoList{f, sz, sc, op, vis, bg, tc, pos, rx, ry};
constexpr std::array kRowsPicture{sc, op, vis, pos, rx, ry};
constexpr std::array kRowsWeapons{sc, op, vis, pos, rx, ry, o0};
constexpr std::array kRowsStatusBar{sc, op, vis, pos, rx, ry, o0, o1};
constexpr std::array kRowsClock{f, sz, sc, op, vis, bg, tc, pos, rx, ry, o0};
// There is no text color row here because the color is option 1, which lives in the hud_pb_color
// cvar rather than in the element.
constexpr std::array kRowsPb{f, sz, sc, op, vis, bg, pos, rx, ry, o0, o1, o2};
constexpr std::array kRowsStat{f, sz, sc, op, vis, bg, tc, lc, pos, rx, ry, o0};
constexpr std::array kRowsPerf{f, sz, sc, op, vis, bg, tc, lc, pos, rx, ry};
constexpr std::array kRowsAutomap{sc, op, vis, bg, pos, rx, ry, o0, o1, o2, o3, o4};
constexpr std::array kRowsMovement{sc, op, vis, bg, pos, rx, ry};
constexpr std::array kRowsMessage{sz, vis, bg, tc, pos, rx, ry, o0};
constexpr std::array kRowsCaptions{sz, tc, pos, rx, ry, o0};

using C = HudOptionChoice;
constexpr std::array<C, 2> kOffOn{{{"off", 0}, {"on", 1}}};
constexpr std::array<C, 2> kSections{{{"status only", 0}, {"status + inventory", 1}}};
// The second member is the stored value, not a list position: this list starts at 1, so the value
// 0 is not among its choices.
constexpr std::array<C, 4> kClockFormat{
    {{"24-hour", 1}, {"24-hour + seconds", 2}, {"12-hour", 3}, {"12-hour + seconds", 4}}};
constexpr std::array<C, 3> kPrecision{{{"1:23", 0}, {"1:23.4", 1}, {"1:23.45", 2}}};
// Stepping follows the list order, not the numbers. One step up from any% (0) stores 2, the next
// stores 1, then 3, and then it wraps to 0.
constexpr std::array<C, 4> kPbType{{{"any%", 0}, {"no-hit", 2}, {"100%", 1}, {"100% no-hit", 3}}};
constexpr std::array<C, 7> kPbColour{
    {{"grey", 6}, {"white", 0}, {"yellow", 1}, {"green", 2}, {"cyan", 3}, {"magenta", 4}, {"red", 5}}};
constexpr std::array<C, 2> kShowAs{{{"count", 0}, {"percent", 1}}};
constexpr std::array<C, 2> kViewMode{{{"3D wireframe", 0}, {"Top-down", 1}}};
constexpr std::array<C, 2> kReveal{{{"Explored only", 0}, {"Full map", 1}}};

using T = HudOptionDesc::Target;
// A descriptor names where the value lives, the cvar if there is one, the label, and then either a
// choice list or a minimum, maximum and step. An empty choice list selects the numeric path, which
// divides by the step, so such a descriptor needs a step other than zero.
const HudOptionDesc kShowFace{T::kind_option, {}, "Show Face", kOffOn};
const HudOptionDesc kShowIcon{T::kind_option, {}, "Show Icon", kOffOn};
// Numeric steps are counted from zero, so both limits are kept as multiples of the step: 24 is 3 *
// 8 and 320 is 40 * 8.
const HudOptionDesc kLength{T::bar_length, {}, "Length", {}, 24, 320, 8};
const HudOptionDesc kShowValue{T::kind_option, {}, "Show Value", kOffOn};
const HudOptionDesc kColumns{T::kind_option, {}, "Columns", {}, 1, 10, 1};
const HudOptionDesc kSectionsDesc{T::kind_option, {}, "Sections", kSections};
const HudOptionDesc kFillWidth{T::kind_option2, {}, "Fill Width", kOffOn};
const HudOptionDesc kFormat{T::kind_option, {}, "Format", kClockFormat};
const HudOptionDesc kPrecisionDesc{T::kind_option, {}, "Precision", kPrecision};
const HudOptionDesc kPbTypeDesc{T::cvar, "hud_pb_100", "Personal Best Type", kPbType};
const HudOptionDesc kPbColourDesc{T::cvar, "hud_pb_color", "Personal Best Color", kPbColour};
const HudOptionDesc kShowAsDesc{T::kind_option, {}, "Show As", kShowAs};
const HudOptionDesc kShowLabel{T::kind_option, {}, "Show Label", kOffOn};
const HudOptionDesc kViewModeDesc{T::cvar, "cl_automap_view", "View Mode", kViewMode};
const HudOptionDesc kRotate{T::cvar, "cl_automap_rotate", "Rotate with Player", kOffOn};
const HudOptionDesc kRevealDesc{T::cvar, "cl_automap_reveal", "Reveal", kReveal};
const HudOptionDesc kZoom{T::cvar, "cl_automap_zoom", "Zoom", {}, 0.5f, 3, 0.25f};
const HudOptionDesc kMarkers{T::cvar, "cl_automap_markers", "Show Markers", kOffOn};
const HudOptionDesc kCentreTime{T::cvar, "scr_centertime", "Center Message Time", {}, 1, 10, 1};
const HudOptionDesc kNotifyTime{T::cvar, "con_notifytime", "Notify Message Time", {}, 1, 10, 1};
const HudOptionDesc kCaptions{T::cvar, "cl_captions", "Sound Captions", kOffOn};

// The range test relies on the kinds from HUD_SHELLS to HUD_CELLS being consecutive; a kind
// inserted between them would become a value kind too.
bool value_kind(uint8_t k) {
    return k == HUD_HEALTH || k == HUD_ARMOR || k == HUD_AMMO || (k >= HUD_SHELLS && k <= HUD_CELLS);
}
bool bar_kind(uint8_t k) {
    return k == HUD_HEALTHBAR || k == HUD_ARMORBAR || k == HUD_AMMOBAR;
}

// Font 0 is offered to the value kinds and not to the others. ROW_FONT picks between these two
// lists by the same value_kind test.
constexpr std::array<float, 3> kFontsValue{0, 1, 2};
constexpr std::array<float, 2> kFontsOther{1, 2};
constexpr std::array<float, 6> kSizesValue{8, 12, 16, 20, 24, 32};
constexpr std::array<float, 6> kSizesBar{4, 6, 8, 10, 12, 16};
constexpr std::array<float, 3> kSizesMessage{8, 16, 24};
constexpr std::array<float, 6> kSizesOther{8, 10, 12, 16, 20, 24};

// The lists ascend, so a positive step means larger text until it wraps. The spans point at
// namespace-scope arrays and stay valid after the return.
std::span<const float> size_list(uint8_t k) {
    if (value_kind(k)) return kSizesValue;
    if (bar_kind(k)) return kSizesBar;
    if (hud_kind_message_area(k)) return kSizesMessage;
    return kSizesOther;
}

// Drops the labels so that choice lists can go through the same nearest-value stepping as sizes.
// The caller must keep the vector alive while a span refers to it.
std::vector<float> choice_values(std::span<const HudOptionChoice> choices) {
    std::vector<float> v;
    for (const HudOptionChoice& c : choices) v.push_back(c.value);
    return v;
}

// Needed before rounding and clamping, since std::clamp lets a NaN through and the NaN would then
// be stored in the layout.
float finite_or_zero(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

} // namespace

// Stepping goes by list position, so 255 sits next to 6 and 5: one step up from normal gives grey,
// one step down wraps to red.
const std::array<HudOptionChoice, 8> kHudEditorColours{{{"normal", 255},
                                                        {"grey", 6},
                                                        {"white", 0},
                                                        {"yellow", 1},
                                                        {"green", 2},
                                                        {"cyan", 3},
                                                        {"magenta", 4},
                                                        {"red", 5}}};

// The value and bar groups are tested before the switch, so their kinds need no case. A kind known
// to neither gets an empty span, and the row list then ends after the action rows.
std::span<const HudEditorRow> hud_editor_option_rows(uint8_t k) {
    if (value_kind(k)) return kRowsValue;
    if (bar_kind(k)) return kRowsBar;
    switch (k) {
    case HUD_AMMOLIST:
        return kRowsAmmoList;
    case HUD_FACE:
    case HUD_ITEMS:
    case HUD_KEYS:
    case HUD_POWERUPS:
    case HUD_SIGILS:
    case HUD_DAMAGESKULL:
        return kRowsPicture;
    case HUD_WEAPONS:
        return kRowsWeapons;
    case HUD_STATUSBAR:
        return kRowsStatusBar;
    case HUD_CLOCK:
    case HUD_TIMER:
        return kRowsClock;
    case HUD_PB:
        return kRowsPb;
    case HUD_KILLS:
    case HUD_SECRETS:
    case HUD_SPEED:
        return kRowsStat;
    case HUD_FPS:
    case HUD_FRAMETIME:
    case HUD_CPU:
    case HUD_RAM:
    case HUD_GPU:
    case HUD_VRAM:
        return kRowsPerf;
    case HUD_AUTOMAP:
        return kRowsAutomap;
    case HUD_STRAFE:
    case HUD_INPUTSEQUENCE:
        return kRowsMovement;
    case HUD_CENTER:
    case HUD_NOTIFY:
        return kRowsMessage;
    case HUD_CAPTIONS:
        return kRowsCaptions;
    default:
        return {};
    }
}

// Maps the param of a ROW_OPTION row to its descriptor, or null when the kind has no such option.
// HUD_HEALTH must be tested first because value_kind accepts it as well and would give it the icon
// option.
const HudOptionDesc* hud_editor_option_desc(uint8_t k, std::size_t n) {
    if (k == HUD_HEALTH) return n == 0 ? &kShowFace : nullptr;
    if (value_kind(k)) return n == 0 ? &kShowIcon : nullptr;
    if (bar_kind(k)) return n == 0 ? &kLength : n == 1 ? &kShowValue : nullptr;
    // The order in these arrays is the option numbering, so it must follow the row tables. The
    // bounds in the switch (2, 3 and 5) have to change along with the array lengths.
    static const HudOptionDesc* const kStatusBar[] = {&kSectionsDesc, &kFillWidth};
    static const HudOptionDesc* const kPb[] = {&kPbTypeDesc, &kPbColourDesc, &kPrecisionDesc};
    static const HudOptionDesc* const kAutomap[] = {&kViewModeDesc, &kRotate, &kRevealDesc, &kZoom,
                                                    &kMarkers};
    switch (k) {
    case HUD_WEAPONS:
        return n == 0 ? &kColumns : nullptr;
    case HUD_STATUSBAR:
        return n < 2 ? kStatusBar[n] : nullptr;
    case HUD_CLOCK:
        return n == 0 ? &kFormat : nullptr;
    case HUD_TIMER:
        return n == 0 ? &kPrecisionDesc : nullptr;
    case HUD_PB:
        return n < 3 ? kPb[n] : nullptr;
    case HUD_KILLS:
    case HUD_SECRETS:
        return n == 0 ? &kShowAsDesc : nullptr;
    case HUD_SPEED:
        return n == 0 ? &kShowLabel : nullptr;
    case HUD_AUTOMAP:
        return n < 5 ? kAutomap[n] : nullptr;
    case HUD_CENTER:
        return n == 0 ? &kCentreTime : nullptr;
    case HUD_NOTIFY:
        return n == 0 ? &kNotifyTime : nullptr;
    case HUD_CAPTIONS:
        return n == 0 ? &kCaptions : nullptr;
    default:
        return nullptr;
    }
}

// Elements come first, so a row index below layout.size() is also the element's index. With two
// elements and an FPS counter selected, the list is 2 + 3 + 11 = 16 rows.
std::vector<HudEditorRow> hud_editor_rows_build(std::optional<std::size_t> selection,
                                                const HudLayout& layout) {
    std::vector<HudEditorRow> rows;
    // 3 is the number of action rows and 12 the length of the longest option table, so the vector
    // is filled without growing again.
    rows.reserve(layout.size() + 3 + 12);
    for (std::size_t i = 0; i < layout.size(); ++i) rows.push_back({ROW_ELEMENT, i});
    for (std::size_t a = 0; a < 3; ++a) rows.push_back({ROW_ACTION, a});
    // The layout can shrink while a selection is held, so a stale index adds no option rows
    // instead of reading past the end.
    if (selection && *selection < layout.size()) {
        const auto opts = hud_editor_option_rows(layout[*selection].kind);
        rows.insert(rows.end(), opts.begin(), opts.end());
    }
    return rows;
}

// A tie goes to the earlier entry because the comparison is strict: 14 between 12 and 16 gives 12.
// A NaN or infinite current value never compares closer, so the result is 0, as it is for an empty
// list; callers must check for empty before indexing.
std::size_t hud_editor_nearest_index(std::span<const float> values, float current) {
    std::size_t best = 0;
    float best_d = INFINITY;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float d = std::fabs(values[i] - current);
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

// Snaps to the nearest listed value first and then moves, wrapping at both ends. With the sizes 8,
// 12, 16, 20, 24, 32, a current 14 snaps to 12 and one step up gives 16; one step up from 32 gives
// 8.
float hud_editor_nearest_step(std::span<const float> values, float current, int32_t step) {
    if (values.empty()) return current;
    const auto n = static_cast<int64_t>(values.size());
    int64_t i = (static_cast<int64_t>(hud_editor_nearest_index(values, current)) + step) % n;
    // The remainder keeps the sign of the dividend: index 0 with step -1 leaves -1, which becomes
    // the last index here.
    if (i < 0) i += n;
    return values[static_cast<std::size_t>(i)];
}

// Reads the value from the element or from the cvar, whichever the descriptor names. A cvar
// without a readable value, or with one that is not finite, counts as 0.
float hud_editor_option_value(const HudOptionDesc& d, const HudElement& e, const zcore::CvarRegistry& cvars) {
    switch (d.target) {
    case T::kind_option:
        return e.kind_option;
    case T::kind_option2:
        return e.kind_option2;
    case T::bar_length:
        return e.bar_length;
    default:
        return finite_or_zero(zcore::cvar_value(cvars, d.cvar).value_or(0));
    }
}

// Changes one row of the selected element by d steps. Cases that edit the element break out to the
// shared end, where the undo entry is pushed and the layout stored; cases that return early skip
// both.
HudEditorOutcome hud_editor_step_value(HudEditor& ed, uint8_t row, std::size_t param, int32_t d,
                                       HudLayout& layout, zcore::CvarRegistry& cvars) {
    if (!ed.selected || *ed.selected >= layout.size()) return {};
    // Taken before the element is touched, because this is the state that undo has to bring back.
    HudEditorSnapshot before = hud_editor_snapshot(ed, cvars);
    HudElement& e = layout[*ed.selected];
    const auto fd = static_cast<float>(d);
    switch (row) {
    case ROW_FONT: {
        const std::span<const float> fonts =
            value_kind(e.kind) ? std::span<const float>(kFontsValue) : std::span<const float>(kFontsOther);
        // Fonts are matched exactly rather than by nearness; a font missing from the list is
        // treated as its first entry.
        std::size_t at = 0;
        for (std::size_t i = 0; i < fonts.size(); ++i)
            if (fonts[i] == static_cast<float>(e.font)) at = i;
        const auto n = static_cast<int64_t>(fonts.size());
        // The second remainder makes a negative result wrap: at 0 of 3 with d = -1 gives (-1 + 3)
        // % 3 = 2.
        const int64_t next = ((static_cast<int64_t>(at) + d) % n + n) % n;
        e.font = static_cast<uint8_t>(fonts[static_cast<std::size_t>(next)]);
        break;
    }
    case ROW_SIZE:
        e.text_size = hud_editor_nearest_step(size_list(e.kind), finite_or_zero(e.text_size), d);
        break;
    case ROW_SCALE:
        // Rounds to a quarter before stepping, so 1.1 becomes 1 and one step up gives 1.25. It
        // stops at the limits instead of wrapping; a scale of 8 stepped either way lands on 4.
        e.scale = std::clamp(std::round(finite_or_zero(e.scale) * 4) / 4 + 0.25f * fd, 0.25f, 4.0f);
        break;
    case ROW_OPACITY:
        // The same in tenths: 0.52 rounds to 0.5 and steps up to 0.6. The lower limit of 0.1 keeps
        // stepping from making an element fully transparent.
        e.opacity = std::clamp(std::round(finite_or_zero(e.opacity) / 0.1f) * 0.1f + 0.1f * fd, 0.1f, 1.0f);
        break;
    case ROW_VISIBILITY:
        if (e.kind <= HUD_SIGILS) { // only the kinds that watch one value
            // State 0 is shown, 1 is shown on change and 2 is hidden. Hidden wins if both flags
            // are set, and writing both flags below leaves at most one of them on.
            const int32_t state = e.hidden ? 2 : e.on_change ? 1 : 0;
            const int32_t next = ((state + d) % 3 + 3) % 3;
            e.on_change = next == 1;
            e.hidden = next == 2;
        } else {
            // With two states the direction of d makes no difference.
            e.hidden = !e.hidden;
            e.on_change = false;
        }
        break;
    case ROW_BACKGROUND:
        e.background = !e.background;
        break;
    case ROW_TEXT_COLOR:
    case ROW_LABEL_COLOR: {
        const std::vector<float> values = choice_values(kHudEditorColours);
        uint8_t& c = row == ROW_TEXT_COLOR ? e.text_color : e.label_color;
        c = static_cast<uint8_t>(hud_editor_nearest_step(values, c, d));
        break;
    }
    case ROW_POSITION:
        // Nothing is stepped for this row, so it leaves before the undo push.
        return {kEdBack};
    case ROW_X:
        e.x = finite_or_zero(e.x) + fd;
        break;
    case ROW_Y:
        e.y = finite_or_zero(e.y) + fd;
        break;
    case ROW_OPTION: {
        const HudOptionDesc* desc = hud_editor_option_desc(e.kind, param);
        if (!desc) return {};
        const float current = hud_editor_option_value(*desc, e, cvars);
        float v;
        if (desc->choices.empty()) {
            // Numeric options snap to a multiple of the step and stop at the limits: a zoom of 1.1
            // becomes 1.0, and one step up gives 1.25.
            v = std::clamp(std::round(current / desc->step) * desc->step + fd * desc->step, desc->minimum,
                           desc->maximum);
        } else {
            v = hud_editor_nearest_step(choice_values(desc->choices), current, d);
        }
        switch (desc->target) {
        case T::kind_option:
            // Converting a float outside the range of uint8_t is undefined, hence the clamp before
            // the cast.
            e.kind_option = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
            break;
        case T::kind_option2:
            e.kind_option2 = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
            break;
        case T::bar_length:
            e.bar_length = v;
            break;
        case T::cvar:
            // The value belongs to a cvar and not to the layout, so this branch returns without an
            // undo entry or a layout store. If the cvar is not registered, nothing is written.
            if (auto i = zcore::cvar_find(cvars, desc->cvar))
                zcore::cvar_set_index(cvars, *i, zcore::cvar_format_value(v));
            return {kEdBack};
        }
        break;
    }
    default:
        return {};
    }
    // Reached by the cases that edited the element; the snapshot is moved because it is not needed
    // again.
    hud_editor_push_undo(ed, std::move(before));
    hud_layout_store(cvars, layout);
    return {kEdBack};
}

} // namespace zorva::hud
