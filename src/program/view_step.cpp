#include "src/program/view_step.h"

#include "src/hud/editor.h"
#include "src/menu/menu_pointer.h"
#include "src/menu/text_fields.h"

#include "src/program/camera.h"
#include "src/program/host.h"
#include "src/program/settings.h"
#include "src/view/frame_view.h"

#include "zserver/local_game.h"
#include "zsound/sound.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <variant>

namespace zorva::program {

namespace {

constexpr uint32_t kHudEditor = kMenuHudEditorPage;

// Player 1's eye as the frame shows it: with bob, kicks, idle sway and stair smoothing, and at an
// intermission the level's camera spot with its sway. The frame assembly advances the view state when it
// builds the frame's views from the same snapshot and frame time, so the offsets are worked out here on a
// copy of the state; its per-entity records, which the offsets never read, are lent out around the copy.
Camera offset_view(Host& host, float dt) {
    auto& fa = host.frame_assembly;
    view::ViewState& vs = fa.main_view;
    view::ViewState lent;
    const auto lend = [&] {
        std::swap(lent.entity_lerps, vs.entity_lerps);
        std::swap(lent.static_lerps, vs.static_lerps);
        std::swap(lent.model_suppressed, vs.model_suppressed);
    };
    lend();
    view::ViewState probe = vs;
    lend();
    view::ViewClientFlags flags = fa.client_flags;
    view::ViewSetup setup;
    view::view_calc_offsets(setup, probe, host.client.state, flags,
                            view::frame_view_settings_of(view_settings_read(host)), fa.model_table, dt);
    return Camera{setup.view.origin, setup.view.angles};
}

} // namespace

ZoomState zoom_advance(ZoomState z, float speed, float dt) {
    if (z.direction == 0) return z;
    const float s = speed > 0 ? speed : 1000000.0f;
    z.fraction += dt * z.direction * s;
    // NaN ends the animation at rest rather than keeping it.
    if (!(z.fraction < 1)) {
        z.fraction = std::isnan(z.fraction) ? 0.0f : 1.0f;
        z.direction = 0;
    } else if (z.fraction <= 0) {
        z.fraction = 0;
        z.direction = 0;
    }
    return z;
}

uint32_t status_inset(uint32_t height, std::span<const std::pair<float, float>> elements) {
    const uint32_t k = std::clamp<uint32_t>(height / 240, 1, 8);
    const float v = static_cast<float>(height) / static_cast<float>(k);
    float covered = 0;
    for (const auto& [top, h] : elements)
        if (top + h >= v - 0.5f) covered = std::max(covered, v - top);
    const float inset = static_cast<float>(k) * covered;
    if (!(inset > 0)) return 0;
    return inset >= 4294967296.0f ? UINT32_MAX : static_cast<uint32_t>(inset);
}

void view_step(Host& host, double dt_d) {
    const auto dt = static_cast<float>(dt_d);
    const ZoomState z =
        zoom_advance({host.zoom_fraction, host.zoom_direction}, cvar_number(host.cvars, "zoom_speed"), dt);
    host.zoom_fraction = z.fraction;
    host.zoom_direction = z.direction;
    const float target = (host.console.open || host.console.forced) ? 1.0f : 0.0f;
    const float step = 4 * dt;
    if (host.console_shown < target)
        host.console_shown = std::isfinite(step) ? std::min(host.console_shown + step, target) : target;
    else if (host.console_shown > target)
        host.console_shown = std::isfinite(step) ? std::max(host.console_shown - step, target) : target;
    if (host.client.state.signon != 4 || host.client.state.map_name.empty()) {
        host.main_view.present = false;
        return;
    }
    Camera cam = offset_view(host, dt);
    view_camera_place(host, false, 0, cam, dt);
    host.main_view.present = true;
    host.main_view.camera = cam;
    // The classic status bar elements the HUD placed at the bottom cover that much of the 3D view.
    host.main_view.bottom_inset = 0;
    if (cvar_number(host.cvars, "viewsize") < 120 && host.client.state.intermission == 0 && host.renderer) {
        std::vector<std::pair<float, float>> bars;
        const std::size_t n = std::min(host.hud.layout.size(), host.hud.rects.size());
        for (std::size_t i = 0; i < n; ++i)
            if (host.hud.layout[i].kind == hud::HUD_STATUSBAR && !host.hud.layout[i].hidden)
                bars.emplace_back(host.hud.rects[i].y, host.hud.rects[i].h);
        host.main_view.bottom_inset =
            status_inset(zrender::renderer_drawable_size(*host.renderer).second, bars);
    }
}

int32_t menu_repeat_step(Host& host) {
    auto& r = host.menu_repeat;
    // Typed text and popups take their keys themselves: a held arrow must not also step the page.
    const bool entry_or_popup = menu::menu_cursor_on_text_field(host.menu) || menu::osk_is_open(host.menu) ||
                                !std::holds_alternative<std::monostate>(host.menu.popup);
    if (!menu_shown(host) || entry_or_popup || !host.input.last_input_gamepad) {
        r.active = false;
        return -1;
    }
    static constexpr std::array<int32_t, 8> kKeys = {213, 214, 215, 216, 128, 129, 130, 131};
    const std::size_t count = host.menu_page == kHudEditor && host.hud_editor_holding ? 4 : kKeys.size();
    for (std::size_t i = 0; i < count; ++i) {
        const int32_t key = kKeys[i];
        if (!host.input.key_down[static_cast<std::size_t>(key)]) continue;
        if (!r.active || r.key != static_cast<uint32_t>(key)) {
            r = {true, static_cast<uint32_t>(key), host.realtime + kMenuRepeatDelay};
            return -1;
        }
        if (host.realtime >= r.next) {
            // After a stall the next repeat starts at most a tenth of a second back, not in a burst.
            r.next = std::max(r.next, host.realtime - 0.1) + kMenuRepeatInterval;
            return key;
        }
        return -1;
    }
    r.active = false;
    return -1;
}

void menu_music_step(Host& host) {
    if (!host.sound) return; // no music player without the sound system
    const bool allowed =
        !zserver::sv_map_running(*host.server) && (host.client.state.signon == 0 || host.demo_playing);
    const bool on = cvar_int(host.cvars, "menu_music") != 0;
    if (!host.menu_music_playing && allowed && on && menu_shown(host) && host.menu_page == kMenuMainPage) {
        host.menu_music_playing = true;
        const zcore::Cvar* soundtrack = zcore::cvar_get(host.cvars, "s_soundtrack");
        host::music_play_track(host.cd_audio, host.music, 2, true,
                               soundtrack ? std::string_view(soundtrack->text) : std::string_view(),
                               zserver::sv_search_path(*host.server), host.sound.get());
    } else if (host.menu_music_playing && !(allowed && on)) {
        host.menu_music_playing = false;
        host.cd_audio.loop = host::kMusicNone;
        host.music.loop = host::kMusicNone;
        zsound::mixer_send(*host.sound, zsound::Music{});
    }
}

namespace {

// The HUD editor's frame: what the last HUD update measured, the gamepad mode and the sticks.
void hud_editor_upkeep(Host& host) {
    const double last = std::exchange(host.hud_editor_upkeep_time, host.realtime);
    hud::HudEditor& ed = host.menu.hud_editor;
    if (host.menu_page != kHudEditor || !menu_shown(host)) {
        host.hud_editor_holding = false;
        return;
    }
    hud::hud_editor_frame(ed, host.hud.editor, host.hud.rects);
    ed.gamepad_mode = host.input.pad_connected && host.input.last_input_gamepad;
    const float dt = last >= 0 ? static_cast<float>(host.realtime - last) : 0.0f;
    if (host.input.pad_connected && cvar_int(host.cvars, "joy_enable") != 0 && dt > 0) {
        const float* a = host.input.pad_axes;
        hud::hud_editor_sticks(ed, {a[0], a[1]}, {a[2], a[3]}, dt, host.cvars);
    }
    host.hud_editor_holding = hud::hud_editor_holding(ed);
}

} // namespace

void menu_upkeep(Host& host) {
    menu_undrawn_close(host);
    // Menu facts for the menus to draw from.
    const int32_t glyphs = cvar_int(host.cvars, "joy_glyphs");
    host.menu_glyph_family =
        (glyphs >= 1 && glyphs <= 3) ? static_cast<uint8_t>(glyphs - 1) : host.glyph_family;
    menu_facts_sync(host);
    menu_music_step(host);
    hud_editor_upkeep(host);
    // An element held in the HUD editor moves with the left stick itself: the stick must not also press
    // arrow keys, which would nudge it once more at every half-way crossing.
    if (host.hud_editor_holding) host.input.left_stick_taken = true;
    if (const int32_t key = menu_repeat_step(host); key >= 0) menu_key(host, key);
}

} // namespace zorva::program
