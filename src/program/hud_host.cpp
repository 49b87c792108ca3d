#include "src/program/hud_host.h"

#include "src/host/player_stats.h"
#include "src/host/user_dir.h"
#include "src/host/weapon_slots.h"

#include "src/program/host.h"
#include "src/program/menu_commands.h"
#include "src/program/paths.h"
#include "src/program/settings.h"
#include "src/program/split.h"

#include "zcore/mathlib.h"
#include "zinput/bindings.h"
#include "zinput/clock.h"
#include "zserver/local_game.h"
#include "zui/console.h"

#include <algorithm>
#include <cmath>

namespace zorva::program {

namespace {

// The current map's personal bests from the game folder's statistics file (read again whenever the HUD
// asks: it does so when the map changes).
class StatsFileSource final : public hud::HudStatsSource {
public:
    std::optional<hud::HudBestTimes> best_times(std::string_view game_dir, std::string_view map) override {
        auto folder =
            host::user_file_path(host::user_dir(host::user_dir_overrides(), host::process_env()), game_dir);
        if (!folder) return std::nullopt;
        const host::PlayerStats stats = host::stats_load(*folder);
        const host::MapStats* m = host::stats_find_map(stats, map);
        if (!m) return std::nullopt;
        return hud::HudBestTimes{m->pb_any, m->pb_100, m->pb_nohit, m->pb_100_nohit};
    }
};

bool layout_has(const hud::HudState& st, uint8_t first, uint8_t last) {
    return std::any_of(st.layout.begin(), st.layout.end(), [&](const hud::HudElement& e) {
        return e.kind >= first && e.kind <= last && !e.hidden;
    });
}

// A view's aim from its client: the view entity's origin raised to the eye, along the view angles.
view::OverlayView view_aim_of(const zclient::ClientState& cl, const zinput::AutoAimState& assist) {
    view::OverlayView a;
    a.entity = static_cast<uint32_t>(std::min<uint64_t>(cl.view_entity, UINT32_MAX));
    if (cl.view_entity < cl.entities.size()) a.eye = cl.entities[cl.view_entity].origin;
    a.eye.z += cl.view_height;
    a.dir = zcore::angle_vectors(cl.view_angles.x, cl.view_angles.y, 0).forward;
    a.locked = assist.locked;
    a.engaged = assist.engaged;
    a.client = &cl;
    return a;
}

// The key a gameplay input presses, with the glyph style of its device; none for anything else.
std::optional<zinput::KeyNum> sequence_key(const zinput::InputEvent& ev, float trigger_deadzone) {
    using Kind = zinput::InputEventKind;
    switch (ev.kind) {
    case Kind::key:
        if (ev.down && ev.key >= 1 && ev.key <= 255 && ev.key != zinput::K_ESCAPE) return ev.key;
        return std::nullopt;
    case Kind::wheel:
        if (ev.x > 0) return 205;
        if (ev.x < 0) return 206;
        return std::nullopt;
    case Kind::mouse_button:
        if (ev.down && ev.code >= 1 && ev.code <= 5) return 199 + ev.code;
        return std::nullopt;
    case Kind::pad_button:
        if (ev.down && ev.code < zinput::kPadButtonKeys.size()) return zinput::kPadButtonKeys[ev.code];
        return std::nullopt;
    case Kind::pad_axis:
        if ((ev.code == 4 || ev.code == 5) && ev.x > trigger_deadzone) return ev.code == 4 ? 221 : 222;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

void input_sequence_record(Host& host, std::optional<std::size_t> player, const zinput::InputEvent& ev) {
    const bool shown =
        std::any_of(host.hud.layout.begin(), host.hud.layout.end(),
                    [](const hud::HudElement& e) { return e.kind == hud::HUD_INPUTSEQUENCE && !e.hidden; });
    // Gameplay input only: nothing of the menus, the console, the chat line or a playing demo.
    if (!shown || menu_shown(host) || host.console.open || host.console.forced || host.console.chat_active ||
        host.demo_playing)
        return;
    hud::InputSequence* seq = &host.input_sequence;
    zinput::InputState* input = &host.input;
    uint8_t style = host.glyph_family;
    if (player) {
        if (*player >= host.split_players.size()) return;
        SplitPlayer& p = host.split_players[*player];
        if (p.device == SplitDeviceKind::none || p.client.signon < 4 || p.client.stats[0] < 1) return;
        seq = &p.input_sequence;
        input = &p.input;
        style = 0;
        for (const auto& [pad, family] : host.pad_families)
            if (pad == p.pad) style = family;
    }
    if (ev.kind == zinput::InputEventKind::pad_axis && ev.code < 4) {
        hud::input_sequence_stick(*seq, ev.code, ev.x);
        return;
    }
    const float deadzone = zinput::input_cvar(host.cvars, *input, zinput::InputCvar::joy_deadzone_trigger);
    const std::optional<zinput::KeyNum> key = sequence_key(ev, deadzone);
    // A key already held (a repeat, a trigger still past its dead zone) is not pressed again.
    if (!key || *key < 0 || *key >= zinput::kKeyCount || input->key_down[static_cast<std::size_t>(*key)])
        return;
    hud::input_sequence_push_key(*seq, static_cast<uint32_t>(*key), style);
}

void overlay_views_fill(const Host& host, view::OverlayState& overlay) {
    overlay.views.clear();
    overlay.menu_open = host.menu.page != menu::kPageClosed;
    const bool running = host.ports.server && host.ports.server->local_game_running();
    overlay.server = running ? host.server.get() : nullptr;
    const auto& fa = host.frame_assembly;
    const zclient::ClientState* main = fa.client;
    if (!main) return;
    view::OverlayView& v = overlay.views.emplace_back(view_aim_of(*main, host.input.autoaim));
    v.damage = &fa.main_view.damage_dir;
    v.hit_expiry = host.hit_marker.marker_until;
    v.hit_kill = host.hit_marker.kill;
    v.console = &host.console;
    v.wheel = &host.weapon_wheel;
    v.movement = &host.movement_sample;
    v.input_sequence = &host.input_sequence;
    // The extra players in the order of their views: those whose client reached the game, each with its
    // own hit marker and change records.
    if (main->signon < 4) return;
    for (std::size_t i = 0; i < host.split_players.size() && overlay.views.size() < kMaxLocalPlayers; ++i) {
        const SplitPlayer& p = host.split_players[i];
        if (p.client.signon < 4) continue;
        view::OverlayView& e = overlay.views.emplace_back(view_aim_of(p.client, p.input.autoaim));
        if (i < fa.split_views.size()) {
            e.damage = &fa.split_views[i].damage_dir;
            // The face flinches until the time that player's last damage message set, on its clock.
            e.face_pain = p.client.time < fa.split_views[i].face_time;
        }
        e.hit_expiry = p.hit_marker.marker_until;
        e.hit_kill = p.hit_marker.kill;
        e.changes = &p.hud_changes;
        e.console = &p.console;
        e.wheel = &p.weapon_wheel;
        e.movement = &p.movement;
        e.input_sequence = &p.input_sequence;
    }
}

void hud_host_fill(Host& host) {
    hud::HudHost& h = host.hud_host;
    HudNeighbours& n = host.hud_neighbours;
    if (!n.stats) n.stats = std::make_unique<StatsFileSource>();
    h.cvars = &host.cvars;
    automap_frame_fill(host);
    h.automap = &host.automap_state.frame;
    h.commands_pending = !host.command_buffer.empty();
    h.editor = {};
    h.editor.open = host.menu_page == kMenuHudEditorPage;
    if (h.editor.open) {
        // The update's preview numbering: 0 live, 1 sample, 2 alert.
        static constexpr uint8_t kPreview[] = {1, 2, 0};
        const hud::HudEditor& ed = host.menu.hud_editor;
        h.editor.selected = ed.selected;
        h.editor.drag = hud::hud_editor_drag_origin(ed);
        h.editor.preview = kPreview[std::min<uint8_t>(ed.preview, 2)];
    }
    h.mission_kind = static_cast<uint8_t>(mission_pack_hud_kind(host.game_dirs));
    h.client = host.frame_assembly.client;
    // The face flinches until the time the last damage message set, on the client's clock.
    h.face_pain = h.client && h.client->time < host.frame_assembly.main_view.face_time;
    h.presets = &host.hud_presets;
    const zinput::WallClockReading clock = zinput::wall_clock_read();
    h.clock.system_seconds = clock.system_seconds;
    h.clock.local.reset();
    if (clock.local)
        h.clock.local = hud::HudTimeOfDay{(*clock.local)[0], (*clock.local)[1], (*clock.local)[2]};
    const bool running = host.ports.server && host.ports.server->local_game_running();
    h.local_game = running;
    h.map_name = host.map_name;
    h.game_dir = host.game_dirs.empty() ? std::string_view("kx1") : std::string_view(host.game_dirs.back());
    // The best time the running level competes with: the skill it was spawned at, not a `skill` typed since,
    // which only the next level plays at.
    const float skill = running ? static_cast<float>(zserver::sv_level_skill(*host.server))
                                : zcore::cvar_value(host.cvars, "skill").value_or(1);
    h.skill = static_cast<uint8_t>(std::isfinite(skill) ? std::clamp(skill, 0.0f, 255.0f) : 1.0f);
    h.stats = n.stats.get();
    // The add-on weapons the local game enables, in their slots beside the base weapons.
    h.weapon_count = 0;
    h.addon_weapons.clear();
    if (layout_has(host.hud, hud::HUD_WEAPONS, hud::HUD_WEAPONS)) {
        const AddonSwitches addons = addon_switches_read(host);
        for (const host::WeaponSlotEntry& e : host::weapon_slot_order_build(host.cvars, addons.weapons))
            if ((e.weapon & 0xff) == 1) {
                ++h.weapon_count;
                h.addon_weapons.push_back({1, static_cast<uint8_t>(e.weapon >> 8), e.slot});
            }
    }
    h.selected_addon = host.weapon_slots.selected_addon;
    // Each extra player's auto-hiding elements fade by the changes of that player's own values.
    for (SplitPlayer& p : host.split_players)
        if (p.client.signon >= 4)
            hud::hud_entry_cache_update(p.hud_changes, host.hud.layout, p.client, h.addon_weapons,
                                        p.weapon_slots.selected_addon, host.realtime);
    h.show_scores = host.show_scores;
    h.damage_sides = &host.frame_assembly.main_view.damage_dir;
    h.movement = &host.movement_sample;
    h.input_sequence = &host.input_sequence;
    h.bullet_time = {host.bullet_time.fraction, host.bullet_time.active, host.bullet_time.meter.has_value()};
    h.teamplay = zcore::cvar_value(host.cvars, "teamplay").value_or(0);
    // The frame's performance and speed samples fill these in before the HUD's update reads them.
    h.perf = {};
    h.has_speed = false;
}

void hud_presets_refresh(Host& host) {
    host.hud_presets =
        hud::hud_preset_list_load_user(host::user_dir(host::user_dir_overrides(), host::process_env()));
    host.menu.hud_editor.user_dir = host::user_dir(host::user_dir_overrides(), host::process_env());
    hud::hud_preset_list_refresh(host.menu.hud_editor);
}

} // namespace zorva::program
