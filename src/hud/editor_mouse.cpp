// Moving things in the editor: the panel and elements by pointer drag, the keyboard and stick move mode,
// snapping to margins, centre lines and the other elements, and the finish that makes one undo entry.
#include "src/hud/editor.h"

#include "src/hud/editor_keys.h"
#include "src/hud/place.h"

#include <algorithm>
#include <cmath>

namespace zorva::hud {

namespace {

// Turns pointer, key and stick input into element offsets and keeps them in the hud_layout cvar.
// ed.op holds the running operation: a panel drag, an element drag or the move mode. Pointer and
// move-mode steps parse or receive the layout, compute a rect in HUD units, convert it to an
// anchor offset and store the layout if it changed. Each way of completing an operation takes it
// out of ed.op and hands it to hud_editor_finish_op, which settles the layout and pushes at most
// one undo entry from the snapshot made at the start.
float finite_or(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

// Tries the near edge, centre and far edge of the span against each line and takes the closest
// fit. The extra 0.001 lets a distance of exactly t count: x 11 with a line at 8 and t 3 gives 8.
// On a tie the earlier line wins.
void snap_axis(float x, float w, const std::vector<float>& lines, float t, float& out) {
    float best = t + 0.001f;
    out = x;
    for (const float c : lines) {
        const float cand[3] = {c, c - 0.5f * w, c - w};
        for (const float p : cand) {
            const float d = std::fabs(x - p);
            if (d < best) {
                best = d;
                out = std::round(p);
            }
        }
    }
}

void collect_guides(const std::vector<float>& lines, float p, float w, std::vector<float>& out) {
    for (const float c : lines) {
        // The 0.75 slack covers the rounding in snap_axis: width 25 centred on 160 starts at
        // 147.5, is rounded to 148, and its centre ends up 0.5 off the line.
        const bool near = std::fabs(c - p) <= 0.75f || std::fabs(c - (p + 0.5f * w)) <= 0.75f ||
                          std::fabs(c - (p + w)) <= 0.75f;
        if (!near) continue;
        if (std::any_of(out.begin(), out.end(), [&](float g) { return std::fabs(g - c) < 0.5f; })) continue;
        out.push_back(c);
    }
}

// The flag is raised here but not lowered, so one flag can gather the result of a loop over many
// elements.
void set_offset(HudElement& e, HudVec2 off, bool& changed) {
    if (e.x != off[0] || e.y != off[1]) {
        e.x = off[0];
        e.y = off[1];
        changed = true;
    }
}

// Leaves out the moved element, which would otherwise snap to its own last position.
std::vector<HudRect> others_of(const std::vector<HudRect>& rects, std::size_t index) {
    std::vector<HudRect> out;
    out.reserve(rects.size());
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (i != index) out.push_back(rects[i]);
    return out;
}

} // namespace

HudSnapResult hud_editor_snap(const HudRect& r, std::span<const HudRect> others, float W, float H, float t) {
    // The fixed lines come first and so win ties; a 320 wide HUD gives 8, 160 and 312.
    std::vector<float> vx{8, std::floor(W * 0.5f), std::max(W - 8, 0.0f)};
    std::vector<float> vy{8, std::floor(H * 0.5f), std::max(H - 8, 0.0f)};
    for (const HudRect& o : others) {
        vx.insert(vx.end(), {o.x, std::round(o.x + o.w * 0.5f), o.x + o.w});
        vy.insert(vy.end(), {o.y, std::round(o.y + o.h * 0.5f), o.y + o.h});
    }
    float sx = r.x, sy = r.y;
    if (t > 0) {
        snap_axis(r.x, r.w, vx, t, sx);
        snap_axis(r.y, r.h, vy, t, sy);
    }
    HudSnapResult out;
    // Clamping follows snapping so that no line can pull the rect off the HUD; a rect larger than
    // the HUD lands at 0. The guides are then taken from the final place, even when t is 0.
    out.rect = {std::min(std::max(W - r.w, 0.0f), std::max(sx, 0.0f)),
                std::min(std::max(H - r.h, 0.0f), std::max(sy, 0.0f)), r.w, r.h};
    collect_guides(vx, out.rect.x, r.w, out.guides_x);
    collect_guides(vy, out.rect.y, r.h, out.guides_y);
    return out;
}

HudVec2 hud_editor_offset_of(HudAnchor anchor, HudVec2 p, HudVec2 s, HudVec2 hud_size) {
    const auto [ax, ay] = hud_anchor_point(anchor, hud_size[0], hud_size[1]);
    // Anchors count row by row, three to a row, so column 0, 1 or 2 measures from the left edge,
    // centre or right edge. A 40 wide element at x 272 in column 2, with its anchor point at 312,
    // gets 272 + 40 - 312 = 0.
    const float col = static_cast<float>(anchor % 3), row = static_cast<float>(anchor / 3);
    return {std::round(p[0] + s[0] * col * 0.5f - ax), std::round(p[1] + s[1] * row * 0.5f - ay)};
}

HudEditorOutcome hud_editor_pointer(HudEditor& ed, float x, float y, bool shift, zcore::CvarRegistry& cvars) {
    // A pointer that is no number never becomes a position.
    if (!std::isfinite(x) || !std::isfinite(y)) return {};
    ed.pointer = {x + ed.ui_origin[0], y + ed.ui_origin[1]};
    ed.pointer_valid = true;
    ed.shift_down = shift;
    hud_editor_pointer_move(ed, cvars);
    return {};
}

void hud_editor_pointer_move(HudEditor& ed, zcore::CvarRegistry& cvars) {
    if (auto* pd = std::get_if<op::PanelDrag>(&ed.op)) {
        // Keeps 240 units of width and the top 14 units of height on screen, so the panel can
        // still be grabbed: on a 640 by 360 UI, x ends at 400 and y at 346.
        ed.panel_pos = {std::clamp(ed.pointer[0] - pd->grab[0], 0.0f, std::max(ed.ui_size[0] - 240, 0.0f)),
                        std::clamp(ed.pointer[1] - pd->grab[1], 0.0f, std::max(ed.ui_size[1] - 14, 0.0f))};
        ed.panel_placed = true;
        return;
    }
    auto* d = std::get_if<op::ElementDrag>(&ed.op);
    if (!d) return;
    // Converts UI units to HUD units: with UI scale 2 and HUD scale 4, pointer 100 becomes 50. The
    // floor of 0.001 prevents a division by zero.
    const float f = ed.ui_scale / std::max(ed.hud_scale, 0.001f);
    const HudVec2 q{ed.pointer[0] * f, ed.pointer[1] * f};
    if (!d->started) {
        // Under 2 units of travel the press is still a click. Once started, the drag goes on even
        // if the pointer returns to the press point.
        if (std::hypot(q[0] - d->press[0], q[1] - d->press[1]) < 2) return;
        d->started = true;
    }
    HudLayout layout = hud_layout_parse(hud_editor_read_layout(cvars));
    if (d->index >= layout.size() || d->index >= ed.rects.size()) return;
    const HudRect& cur = ed.rects[d->index];
    // The grab offset keeps the same spot of the element under the pointer, so it does not jump
    // when the drag begins.
    const HudRect want{q[0] - d->grab[0], q[1] - d->grab[1], cur.w, cur.h};
    const std::vector<HudRect> others = others_of(ed.rects, d->index);
    // Shift turns snapping off, while guides still appear where the edges happen to line up.
    HudSnapResult s =
        hud_editor_snap(want, others, ed.hud_size[0], ed.hud_size[1], ed.shift_down ? 0.0f : 3.0f);
    ed.guides_x = std::move(s.guides_x);
    ed.guides_y = std::move(s.guides_y);
    HudElement& e = layout[d->index];
    bool changed = false;
    set_offset(e, hud_editor_offset_of(e.anchor, {s.rect.x, s.rect.y}, {s.rect.w, s.rect.h}, ed.hud_size),
               changed);
    if (changed) hud_layout_store(cvars, layout);
}

// Ends pointer drags; the move mode survives a button release and is ended by keys instead.
void hud_editor_release(HudEditor& ed, zcore::CvarRegistry& cvars) {
    if (!std::holds_alternative<op::PanelDrag>(ed.op) && !std::holds_alternative<op::ElementDrag>(ed.op))
        return;
    HudEditorOp taken = std::move(ed.op);
    // Cleared before the finish runs, so the editor no longer counts as dragging while the layout
    // is settled.
    ed.op = {};
    hud_editor_finish_op(ed, std::move(taken), cvars);
}

void hud_editor_start_move(HudEditor& ed, const HudLayout& layout, const zcore::CvarRegistry& cvars) {
    if (!ed.selected || *ed.selected >= layout.size()) return;
    ed.popup = {};
    ed.entry.reset();
    ed.reset_armed = false;
    op::MoveMode m;
    m.index = *ed.selected;
    const HudElement& e = layout[m.index];
    m.start_offset = {e.x, e.y};
    if (m.index < ed.rects.size()) {
        const HudRect& r = ed.rects[m.index];
        m.pos_valid = true;
        m.pos = m.start_pos = {r.x, r.y};
        m.size = {r.w, r.h};
    }
    // Taken before the first step, because both the cancel keys and the undo entry go back to this
    // state.
    m.snapshot = hud_editor_snapshot(ed, cvars);
    ed.op = std::move(m);
}

void hud_editor_apply_pending(HudEditor& ed, float dx, float dy, HudLayout& layout,
                              zcore::CvarRegistry& cvars) {
    auto* m = std::get_if<op::MoveMode>(&ed.op);
    if (!m || !std::isfinite(dx) || !std::isfinite(dy)) return;
    // The element is gone, so the mode ends without an undo entry.
    if (m->index >= layout.size()) {
        ed.op = {};
        return;
    }
    HudElement& e = layout[m->index];
    // Without a rect there is nothing to clamp or align against, so the step goes straight into
    // the offset.
    if (m->index >= ed.rects.size()) {
        e.x = std::round(finite_or(e.x, 0) + dx);
        e.y = std::round(finite_or(e.y, 0) + dy);
        hud_layout_store(cvars, layout);
        return;
    }
    const HudRect& r = ed.rects[m->index];
    const HudVec2 base = m->pos_valid ? m->pos : HudVec2{r.x, r.y};
    const HudVec2 p{std::clamp(base[0] + dx, 0.0f, std::max(ed.hud_size[0] - r.w, 0.0f)),
                    std::clamp(base[1] + dy, 0.0f, std::max(ed.hud_size[1] - r.h, 0.0f))};
    // The position is kept unrounded so that small stick steps add up: two steps of 0.3 reach 0.6
    // and move the offset by one, whereas rounding each step would lose both.
    m->pos = p;
    m->pos_valid = true;
    const std::vector<HudRect> others = others_of(ed.rects, m->index);
    // With t 0 this call serves just to find the guides; p is already clamped.
    HudSnapResult s = hud_editor_snap({p[0], p[1], r.w, r.h}, others, ed.hud_size[0], ed.hud_size[1], 0);
    ed.guides_x = std::move(s.guides_x);
    ed.guides_y = std::move(s.guides_y);
    bool changed = false;
    set_offset(e, hud_editor_offset_of(e.anchor, p, {r.w, r.h}, ed.hud_size), changed);
    if (changed) hud_layout_store(cvars, layout);
}

void hud_editor_finish_op(HudEditor& ed, HudEditorOp operation, zcore::CvarRegistry& cvars) {
    ed.guides_x.clear();
    ed.guides_y.clear();
    std::size_t index = 0;
    HudVec2 start_pos{}, size{};
    HudEditorSnapshot* snapshot = nullptr;
    if (auto* d = std::get_if<op::ElementDrag>(&operation)) {
        // A press that did not become a drag has changed nothing, so it leaves no undo entry.
        if (!d->started) return;
        index = d->index;
        start_pos = d->start_pos;
        size = d->size;
        snapshot = &d->snapshot;
    } else if (auto* m = std::get_if<op::MoveMode>(&operation)) {
        index = m->index;
        start_pos = m->start_pos;
        size = m->size;
        snapshot = &m->snapshot;
    } else {
        return;
    }
    HudLayout layout = hud_layout_parse(hud_editor_read_layout(cvars));
    // The rects are matched to elements by index, so the settling step needs equal counts and a
    // known HUD size.
    if (index < layout.size() && ed.rects.size() == layout.size() && ed.hud_size[0] > 0 &&
        ed.hud_size[1] > 0) {
        std::vector<HudSize> sizes;
        sizes.reserve(ed.rects.size());
        for (const HudRect& r : ed.rects) sizes.emplace_back(r.w, r.h);
        std::vector<HudRect> placed =
            hud_layout_place_drag(layout, sizes, ed.hud_size[0], ed.hud_size[1], index,
                                  HudRect{start_pos[0], start_pos[1], size[0], size[1]});
        bool changed = false;
        // Every element is rewritten, not just the moved one, since the placement returns a rect
        // for the whole layout.
        for (std::size_t i = 0; i < layout.size() && i < placed.size(); ++i) {
            const HudRect& r = placed[i];
            set_offset(layout[i], hud_editor_offset_of(layout[i].anchor, {r.x, r.y}, {r.w, r.h}, ed.hud_size),
                       changed);
        }
        if (changed) hud_layout_store(cvars, layout);
        ed.rects = std::move(placed);
    }
    // Compares the stored text with the snapshot, so a move that ends where it began adds no
    // entry.
    if (hud_editor_read_layout(cvars) != snapshot->layout) hud_editor_push_undo(ed, std::move(*snapshot));
}

// Must be called in move mode: the cancel branch takes MoveMode out of ed.op with std::get, which
// throws for any other operation.
HudEditorOutcome hud_editor_move_key(HudEditor& ed, int32_t k, HudLayout& layout,
                                     zcore::CvarRegistry& cvars) {
    const float step = ed.shift_down ? 8.0f : 1.0f;
    const auto finish = [&] {
        HudEditorOp taken = std::move(ed.op);
        ed.op = {};
        hud_editor_finish_op(ed, std::move(taken), cvars);
    };
    switch (k) {
    case key::ENTER:
    case key::KP_ENTER:
    case key::ABUTTON:
        finish();
        return {kEdEnter};
    case key::ESCAPE:
    case key::BBUTTON: {
        ed.guides_x.clear();
        ed.guides_y.clear();
        const op::MoveMode m = std::move(std::get<op::MoveMode>(ed.op));
        ed.op = {};
        // Cancelling writes the three snapshot texts back directly and pushes no undo entry. A
        // cvar that is not registered is skipped.
        const auto put = [&](std::string_view name, const std::string& text) {
            if (auto i = zcore::cvar_find(cvars, name)) zcore::cvar_set_index(cvars, *i, text);
        };
        put("hud_layout", m.snapshot.layout);
        put("hud_preset", m.snapshot.preset);
        put("hud_preset_name", m.snapshot.preset_name);
        return {kEdBack};
    }
    case key::UPARROW:
    case key::KP_UPARROW:
    case key::DPAD_UP:
        hud_editor_apply_pending(ed, 0, -step, layout, cvars);
        return {};
    case key::DOWNARROW:
    case key::KP_DOWNARROW:
    case key::DPAD_DOWN:
        hud_editor_apply_pending(ed, 0, step, layout, cvars);
        return {};
    case key::LEFTARROW:
    case key::DPAD_LEFT:
        hud_editor_apply_pending(ed, -step, 0, layout, cvars);
        return {};
    case key::RIGHTARROW:
    case key::DPAD_RIGHT:
        hud_editor_apply_pending(ed, step, 0, layout, cvars);
        return {};
    case key::MOUSE1: {
        finish();
        // Finishing may have rewritten the layout, so the click works on a fresh parse and not on
        // the caller's copy.
        HudLayout now = hud_layout_parse(hud_editor_read_layout(cvars));
        return hud_editor_click(ed, now, cvars);
    }
    case key::START:
        finish();
        return {kEdEnter, true};
    case key::RSHOULDER:
        return hud_editor_fold(ed);
    case key::XBUTTON: {
        finish();
        const HudLayout now = hud_layout_parse(hud_editor_read_layout(cvars));
        return hud_editor_open_options(ed, now);
    }
    // Triggers change the scale without finishing the move; kinds with a message area are
    // excluded.
    case key::LTRIGGER:
    case key::RTRIGGER:
        if (!ed.selected || *ed.selected >= layout.size() || hud_kind_message_area(layout[*ed.selected].kind))
            return {};
        return hud_editor_step_value(ed, ROW_SCALE, 0, k == key::LTRIGGER ? -1 : 1, layout, cvars);
    default:
        return {};
    }
}

void hud_editor_sticks(HudEditor& ed, HudVec2 left, HudVec2 right, float dt, zcore::CvarRegistry& cvars) {
    // The negated test also rejects a NaN dt.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    const auto velocity = [](HudVec2 v) -> HudVec2 {
        if (!std::isfinite(v[0]) || !std::isfinite(v[1])) return {0, 0};
        const float m = std::hypot(v[0], v[1]);
        if (m <= 0.18f) return {0, 0};
        // Past the dead zone of 0.18 the deflection is rescaled to 0..1 and curved for fine
        // control: 0.59 gives 0.5, then about 0.35 of full speed. Dividing by m keeps the
        // direction, and the cap stops diagonals from running faster.
        const float k = std::pow(std::min((m - 0.18f) / 0.82f, 1.0f), 1.5f) / m;
        return {v[0] * k, v[1] * k};
    };
    const HudVec2 r = velocity(right);
    if (r[0] != 0 || r[1] != 0) {
        // A panel not yet placed starts from 8, 8.
        const HudVec2 base = ed.panel_placed ? ed.panel_pos : HudVec2{8, 8};
        ed.panel_pos = {std::clamp(base[0] + r[0] * 260 * dt, 0.0f, std::max(ed.ui_size[0] - 240, 0.0f)),
                        std::clamp(base[1] + r[1] * 260 * dt, 0.0f, std::max(ed.ui_size[1] - 14, 0.0f))};
        ed.panel_placed = true;
    }
    const HudVec2 l = velocity(left);
    if (std::holds_alternative<op::MoveMode>(ed.op) && (l[0] != 0 || l[1] != 0)) {
        HudLayout layout = hud_layout_parse(hud_editor_read_layout(cvars));
        // Full deflection moves 220 HUD units a second, about 3.7 per frame at 60 frames a second.
        hud_editor_apply_pending(ed, l[0] * 220 * dt, l[1] * 220 * dt, layout, cvars);
    }
}

bool hud_editor_holding(const HudEditor& ed) {
    return std::holds_alternative<op::MoveMode>(ed.op);
}

// Unlike hud_editor_holding, this also counts a pointer drag, once it has passed the start
// distance.
bool hud_editor_moving(const HudEditor& ed) {
    if (const auto* d = std::get_if<op::ElementDrag>(&ed.op)) return d->started;
    return std::holds_alternative<op::MoveMode>(ed.op);
}

// Gives the element's index and its rect from before the move, the same start rect that
// hud_editor_finish_op passes to the placement.
std::optional<std::pair<std::size_t, HudRect>> hud_editor_drag_origin(const HudEditor& ed) {
    if (const auto* d = std::get_if<op::ElementDrag>(&ed.op); d && d->started)
        return std::pair{d->index, HudRect{d->start_pos[0], d->start_pos[1], d->size[0], d->size[1]}};
    if (const auto* m = std::get_if<op::MoveMode>(&ed.op))
        return std::pair{m->index, HudRect{m->start_pos[0], m->start_pos[1], m->size[0], m->size[1]}};
    return std::nullopt;
}

} // namespace zorva::hud
