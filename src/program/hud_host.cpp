#include "src/program/hud_host.h"

#include "src/host/player_stats.h"
#include "src/host/user_dir.h"
#include "src/host/weapon_slots.h"

#include "src/program/host.h"
#include "src/program/paths.h"
#include "src/program/settings.h"

#include "zinput/clock.h"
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

} // namespace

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
    const float skill = zcore::cvar_value(host.cvars, "skill").value_or(1);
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
    h.show_scores = host.show_scores;
    h.damage_sides = &host.frame_assembly.main_view.damage_dir;
    h.movement = &host.movement_sample;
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
