/*
 * Builds the frame's 2D draw list by calling the service layers in a fixed order, each appending
 * to the same list. The gathered HudInputs feed the build, which picks an intermission screen, the
 * single-view HUD pass or the split-screen pass when there is a 3D view, and then adds the layers
 * common to the whole frame. Both HUD passes walk the placed elements and ask one function whether
 * each is drawn and how faded it is. Nothing here keeps state between frames: the fade times, hit
 * markers and previous layout all come in from the caller.
 */
#include "src/view/frame_overlay.h"

#include "zcore/ascii.h"

#include <algorithm>
#include <cmath>

namespace zorva::view {

namespace {

// The fallback applies only when the cvar yields no value; a NaN setting is returned as it is, so
// callers' comparisons decide what it means.
float cvar_or(const zcore::CvarRegistry& cvars, std::string_view name, float fallback) {
    auto v = zcore::cvar_value(cvars, name);
    return v ? *v : fallback;
}

void push(OverlayServices& s, Layer l, std::vector<zframe::DrawCmd>& draw, const LayerArgs& args = {}) {
    s.draw(l, draw, args);
}

// Split views leave these kinds out; the single view keeps them even for a dead player. Kinds 31
// and 32 are not in the set.
bool global_kind(uint8_t k) {
    return (k >= 18 && k <= 30) || (k >= 33 && k <= 36);
}
// This range lies wholly inside the global one, so split views draw none of these kinds, while the
// single view keeps them under the scores.
bool perf_kind(uint8_t k) {
    return k >= 24 && k <= 29;
}

constexpr uint8_t kStatusBar = 17;

// The crosshair layer's arguments of a view: its colour and what its aim assist holds.
LayerArgs crosshair_args(const OverlayState& st, LayerArgs a, uint32_t view, std::array<float, 4> colour) {
    // A view without an entry in st.views keeps the lock flags that came in with the arguments.
    a.colour = colour;
    if (view < st.views.size()) {
        a.locked = st.views[view].locked;
        a.engaged = st.views[view].engaged;
    }
    return a;
}

// The element walk of one view: returns whether a status bar element was considered.
bool element_walk(OverlayServices& services, const HudUpdateResult& hud, bool split, bool scores,
                  int32_t health, double now, std::vector<zframe::DrawCmd>& draw, const LayerArgs& base) {
    bool status_shown = false;
    // Elements and rectangles are parallel lists; the shorter one bounds the walk, so an element
    // without a rectangle is skipped.
    std::size_t n = std::min(hud.elements.size(), hud.rects.size());
    for (std::size_t i = 0; i < n; ++i) {
        const HudElement& e = hud.elements[i];
        std::optional<double> changed = i < hud.last_change.size() ? hud.last_change[i] : std::nullopt;
        ElementPick pick = hud_element_alpha(e, split, scores, health, changed, now);
        // A hidden status bar does not count, which lets the caller draw the score bar in its
        // place.
        if (e.kind == kStatusBar && pick.drawn) status_shown = true;
        if (!pick.drawn) continue;
        LayerArgs a = base;
        a.alpha = pick.alpha;
        a.element_kind = e.kind;
        a.element_index = i;
        // Only split views pass a rectangle, since each has its own layout; in the single view it
        // stays empty.
        if (split) a.rect = hud.rects[i];
        push(services, Layer::hud_element, draw, a);
    }
    return status_shown;
}

void single_view_pass(const OverlayState& st, OverlayServices& services, const HudInputs& in,
                      const zcore::CvarRegistry& cvars, std::vector<zframe::DrawCmd>& draw) {
    // The height in virtual units, with a scale of 0 treated as 1. A 1080 pixel frame at scale 4
    // gives 270, and a status band of 24 leaves 246 available.
    const float vh = static_cast<float>(st.height) / static_cast<float>(std::max(st.scale, 1u));
    LayerArgs base;
    base.avail_height = vh - in.status_band;
    push(services, Layer::hud_damage, draw, base);
    const float viewsize = cvar_or(cvars, "viewsize", 100);
    if (st.draw_crosshair && viewsize < 130) {
        bool aiming = !in.aiming.empty() && in.aiming[0];
        LayerArgs c = crosshair_args(
            st, base, 0, crosshair_colour_pick(cvars, st.hit_expiry, st.hit_kill, st.now, aiming));
        push(services, Layer::hud_crosshair, draw, c);
        auto hm = zcore::cvar_value(cvars, "hud_hitmarkers");
        // A NaN setting counts as on, which a plain comparison with zero already gives and the
        // second test spells out.
        if (hm && (*hm != 0 || std::isnan(*hm))) {
            c.alpha = hit_marker_fade(st.hit_expiry, st.hit_kill, st.now);
            push(services, Layer::hud_hitmarker, draw, c);
        }
    }
    // Taken after the damage and crosshair layers and before the elements, so the lift below moves
    // only the commands added from here on.
    const std::size_t lift_mark = draw.size();
    const bool reduced = st.scores_shown || st.health < 1;
    if (viewsize < 120 && st.draw_hud && !in.hud.editor_open) {
        bool status = element_walk(services, in.hud, false, st.scores_shown, st.health, st.now, draw, {});
        // With the scores up or the player dead, the score bar stands in when the walk drew no
        // status bar.
        if (reduced && !status) push(services, Layer::scorebar, draw, base);
    }
    if (services.demobar_visible()) {
        // The HUD clears the demo bar; the crosshair and the damage indicator stay where they are.
        float lift = (in.gamepad_in_use ? 65.0f : 54.0f) * static_cast<float>(st.scale);
        // Must run before the ranking, wheels and captions are added, because those are not
        // lifted. Without a gamepad at scale 2 the shift is 108 pixels upwards.
        draw_commands_translate(draw, lift_mark, 0, -lift);
    }
    if (st.scores_shown && st.ranking) push(services, Layer::ranking, draw, base);
    push(services, Layer::bullet_time, draw, base);
    push(services, Layer::inventory_wheel, draw, base);
    push(services, Layer::equip_wheel, draw, base);
    push(services, Layer::captions, draw, base);
    auto dm = zcore::cvar_value(cvars, "deathmatch");
    if (st.scores_shown && !in.hud.editor_open && st.key_dest == zinput::KEY_GAME && (!dm || *dm == 0) &&
        !st.ranking && !st.automap_open)
        push(services, Layer::automap_overlay, draw, base);
}

void split_view_pass(const OverlayState& st, OverlayServices& services, const HudInputs& in,
                     const zcore::CvarRegistry& cvars, std::vector<zframe::DrawCmd>& draw) {
    for (std::size_t v = 0; v < st.viewports.size(); ++v) {
        const auto& vp = st.viewports[v];
        // A view whose player left between the view list and this pass is not drawn.
        if (v > 0 && (v >= st.views.size() || !st.views[v].client)) continue;
        // The main view may lack an entry, in which case the frame's own health, intermission and
        // hit marker are used below. For later views the check above guarantees an entry with a
        // client.
        const OverlayView* source = v < st.views.size() ? &st.views[v] : nullptr;
        const zclient::ClientState* client = source ? source->client : nullptr;
        // Each view draws into its own list as if its corner were at 0, 0, so the shift at the end
        // touches no other view's commands.
        std::vector<zframe::DrawCmd> local;
        LayerArgs a;
        a.view = static_cast<uint32_t>(v);
        a.source = source;
        a.view_width = static_cast<uint32_t>(std::max(vp[2], 0));
        a.view_height = static_cast<uint32_t>(std::max(vp[3], 0));
        // Integer division, then a clamp to 1 to 8: a view 540 pixels high gets scale 2, and one
        // of 200 gets 1 rather than 0. The clamp also keeps the division below from dividing by
        // zero.
        a.view_scale = std::clamp(a.view_height / 240u, 1u, 8u);
        // Each view measures and places the layout for its own size, and clears its own status band.
        const HudUpdateResult layout = services.view_layout(a.view_width, a.view_height, a.view_scale);
        a.avail_height = static_cast<float>(a.view_height) / static_cast<float>(a.view_scale) -
                         hud_status_band(layout, a.view_height, cvars);
        push(services, Layer::hud_damage, local, a);
        const int32_t health = client ? client->stats[0] : st.health;
        const bool view_intermission = client ? client->intermission != 0 : st.intermission != 0;
        // Intermission is judged per view, so one view can lose its crosshair and hit marker while
        // another keeps them.
        if (!view_intermission) {
            const bool aiming = v < in.aiming.size() && in.aiming[v];
            const double expiry = source ? source->hit_expiry : st.hit_expiry;
            const bool kill = source ? source->hit_kill : st.hit_kill;
            LayerArgs c =
                crosshair_args(st, a, a.view, crosshair_colour_pick(cvars, expiry, kill, st.now, aiming));
            push(services, Layer::hud_crosshair, local, c);
            auto hm = zcore::cvar_value(cvars, "hud_hitmarkers");
            if (hm && (*hm != 0 || std::isnan(*hm))) {
                c.alpha = hit_marker_fade(expiry, kill, st.now);
                push(services, Layer::hud_hitmarker, local, c);
            }
        }
        if (!in.hud.editor_open) {
            HudUpdateResult walked = layout;
            // The main view fades by the frame's change times and the others by their own records,
            // sized to this layout's element count. A later view without records keeps the times
            // the layout came with.
            if (v == 0)
                walked.last_change = in.hud.last_change;
            else if (source->changes)
                walked.last_change = hud::hud_change_times(*source->changes, walked.elements.size());
            bool status = element_walk(services, walked, true, st.scores_shown, health, st.now, local, a);
            if ((st.scores_shown || health < 1) && !status) push(services, Layer::scorebar, local, a);
            const bool ranking = client ? client->game_type == 1 : st.ranking;
            if (st.scores_shown && ranking) push(services, Layer::ranking, local, a);
        }
        // The view's own centre print, where the view's layout places its first centre element.
        if (!st.menu_open) {
            // If the layout has no centre element the rectangle stays empty and the index stays 0,
            // and the layer is still called.
            LayerArgs c = a;
            const std::size_t n = std::min(layout.elements.size(), layout.rects.size());
            for (std::size_t i = 0; i < n; ++i)
                if (layout.elements[i].kind == hud::HUD_CENTER) {
                    c.element_index = i;
                    c.rect = layout.rects[i];
                    break;
                }
            push(services, Layer::split_view, local, c);
        }
        push(services, Layer::bullet_time, local, a);
        push(services, Layer::inventory_wheel, local, a);
        // Moves the view's commands from its own corner to the viewport's place in the window,
        // before they join the frame's list.
        draw_commands_translate(local, 0, static_cast<float>(vp[0]), static_cast<float>(vp[1]));
        draw.insert(draw.end(), local.begin(), local.end());
    }
}

} // namespace

// The table is indexed by the enum's value, so its entries must stay in the order of Layer; a
// layer added to one has to be added at the same place in the other.
std::string_view layer_name(Layer l) {
    static constexpr std::string_view kNames[] = {
        "demobar_model", "ranking",         "intermission",  "finale",          "centre_print",
        "hud_damage",    "hud_crosshair",   "hud_hitmarker", "hud_element",     "scorebar",
        "bullet_time",   "inventory_wheel", "equip_wheel",   "captions",        "automap_overlay",
        "split_view",    "press_continue",  "conback",       "automap_full",    "console",
        "pause",         "touch",           "demobar",       "archive_refresh", "hud_editor_preview",
        "menu",          "perf_elements",   "speed_text",
    };
    return kNames[static_cast<std::size_t>(l)];
}

// Decides first whether the element's kind belongs to the current mode, then how far it has faded.
// In a single view the scores keep kinds 17 and 24 to 29, and a dead player keeps 17 to 30 and 33
// to 36; the scores win when both hold. A split view in either condition keeps only kind 17.
ElementPick hud_element_alpha(const HudElement& e, bool split, bool scores, int32_t health,
                              std::optional<double> last_change, double now) {
    const uint8_t k = e.kind;
    bool considered;
    if (!split) {
        if (scores)
            considered = k == kStatusBar || perf_kind(k);
        else if (health < 1)
            considered = k == kStatusBar || global_kind(k);
        else
            considered = true;
    } else {
        considered = (scores || health < 1) ? k == kStatusBar : !global_kind(k);
    }
    if (!considered || e.hidden) return {};
    float alpha = 1;
    // These three kinds stay at full strength while health is 25 or less, whatever their change
    // time.
    bool low_health_keep = (k == 0 || k == 2 || k == 3) && health < 26;
    if (e.on_change && k < 17 && !low_health_keep) {
        // No recorded change counts as a change right now, so the element shows in full. Otherwise
        // it holds for 3 seconds and fades over the next half second: 3.25 seconds after a change
        // alpha is 0.5, and at 3.5 it is gone.
        double t = now - last_change.value_or(now);
        alpha = t < 3 ? 1.0f : static_cast<float>(1 - 2 * (t - 3));
        // The limit is half the smallest positive float, so every positive alpha passes. The
        // negated comparison also drops a NaN along with zero and negative values.
        if (!(static_cast<double>(alpha) > 0x1p-150)) return {};
    }
    return {true, alpha};
}

// Finds how much of the bottom a visible status bar covers. At height 480 the scale is 2 and the
// virtual height 240; a bar at y 216 and 24 high reaches the bottom edge and gives a band of 24.
// At viewsize 120 or more the band is 0.
float hud_status_band(const HudUpdateResult& layout, uint32_t height, const zcore::CvarRegistry& cvars) {
    if (cvar_or(cvars, "viewsize", 100) >= 120) return 0;
    float hs = static_cast<float>(std::clamp(height / 240u, 1u, 8u));
    float vh = static_cast<float>(height) / hs;
    float band = 0;
    std::size_t n = std::min(layout.elements.size(), layout.rects.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto& e = layout.elements[i];
        const auto& r = layout.rects[i];
        // A bar must reach the bottom edge to within half a unit; one placed higher up reserves no
        // space.
        if (e.kind == kStatusBar && !e.hidden && e.kind_option2 != 0 && r.y + r.h >= vh - 0.5f)
            band = std::max(band, vh - r.y);
    }
    return band;
}

HudInputs hud_inputs_gather(const OverlayState& state, OverlayServices& services,
                            const zcore::CvarRegistry& cvars, const zinput::InputState& input,
                            uint8_t detected_glyphs, const HudUpdateResult& previous, uint32_t views) {
    HudInputs in;
    in.glyph_style = detected_glyphs;
    // Settings 1 to 3 force styles 0 to 2. Zero, NaN and anything outside that range leave the
    // detected style in place.
    if (auto g = zcore::cvar_value(cvars, "joy_glyphs"); g && !std::isnan(*g)) {
        int32_t v = zcore::float_to_int(*g);
        if (v >= 1 && v <= 3) in.glyph_style = static_cast<uint8_t>(v - 1);
    }
    in.gamepad_in_use = input.pad_connected && input.last_input_gamepad;
    // Returns the lowest key from 207 to 248 whose binding matches, ignoring case. A binding on
    // any other key does not count and gives the fallback.
    auto wheel_key = [&](std::string_view binding, uint32_t fallback) {
        for (uint32_t k = 0; k < input.bindings.size(); ++k) {
            const auto& b = input.bindings[k];
            if (b && zcore::ascii_iequals(b->text, binding) && k >= 207 && k <= 248) return k;
        }
        return fallback;
    };
    in.weapon_wheel_key = wheel_key("+weaponwheel", 219);
    in.equip_wheel_key = wheel_key("+equipwheel", 220);
    in.bullet_time_meter = cvar_or(cvars, "addon_bullet_time_meter", 0) != 0;
    // Measured on the layout passed in as previous, because hud_update runs only further down.
    in.status_band = hud_status_band(previous, state.height, cvars);
    // One entry per view, pushed in order, because the passes index this list by view number.
    for (uint32_t v = 0; v < views; ++v) in.aiming.push_back(services.aim_trace(state, v) ? 1 : 0);
    in.hud = services.hud_update();
    in.teamplay = cvar_or(cvars, "teamplay", 0);
    return in;
}

bool frame_overlay_build(const OverlayState& st, OverlayServices& services, const HudInputs& in,
                         const zcore::CvarRegistry& cvars, std::vector<zframe::DrawCmd>& draw) {
    bool hud_ran = false;
    push(services, Layer::demobar_model, draw);
    if (st.has_3d) {
        // Values 1 to 3 replace the HUD with a screen of their own; 0 and any value above 3 take
        // the HUD path.
        switch (st.intermission) {
        case 1:
            push(services, st.ranking ? Layer::ranking : Layer::intermission, draw);
            break;
        case 2:
            push(services, Layer::finale, draw);
            break;
        case 3:
            push(services, Layer::centre_print, draw);
            break;
        default:
            if (st.split_views > 0) {
                split_view_pass(st, services, in, cvars, draw);
            } else {
                single_view_pass(st, services, in, cvars, draw);
                hud_ran = true;
            }
            break;
        }
        if (st.intermission == 1) push(services, Layer::press_continue, draw);
    }
    push(services, Layer::conback, draw);
    const bool game_keys = st.key_dest == zinput::KEY_GAME;
    auto dm = zcore::cvar_value(cvars, "deathmatch");
    if (st.has_3d && st.intermission == 0 && st.automap_open && game_keys && !st.ranking && (!dm || *dm == 0))
        push(services, Layer::automap_full, draw);
    // Save thumbnails and bug-report screenshots never show the console.
    if (!st.thumbnail_pending && !st.bugreport_pending) {
        LayerArgs a;
        // Notify lines and the centre print need plain play. With split views the console's centre
        // print is off, because each view draws its own through the split_view layer.
        bool plain = st.has_3d && st.intermission == 0 && game_keys && !st.automap_open;
        a.notify = plain && !st.demo_export;
        a.centre = plain && st.split_views == 0;
        push(services, Layer::console, draw, a);
    }
    if (st.paused && st.has_3d) push(services, Layer::pause, draw);
    if (st.intermission == 0) push(services, Layer::touch, draw);
    push(services, Layer::demobar, draw);
    push(services, Layer::archive_refresh, draw);
    if (in.hud.editor_open) push(services, Layer::hud_editor_preview, draw);
    push(services, Layer::menu, draw);
    // The single-view pass handles these kinds in its element walk, so the separate layer is
    // called only when that pass did not run.
    if (!hud_ran && !in.hud.editor_open) push(services, Layer::perf_elements, draw);
    push(services, Layer::speed_text, draw);
    return hud_ran;
}

} // namespace zorva::view
