// The host's side of the frame assembly: the inputs it hands over each frame and the render step of the
// host frame.
#include "src/program/frame_host.h"

#include "src/program/camera.h"
#include "src/program/client_map.h"
#include "src/program/host.h"
#include "src/program/paths.h"
#include "src/program/render_port.h"
#include "src/program/settings.h"
#include "src/program/split.h"

#include "zcore/ascii.h"
#include "zcore/cvar.h"
#include "zcore/lang.h"
#include "zserver/addons.h"
#include "zserver/local_game.h"
#include "zsound/sound.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace zorva::program {

namespace {

// A player's copy of the frame's view settings: with an add-on weapon in hand the classic view weapon is
// put away, so that the add-on's own model, drawn in its place, is not covered by it.
// (The add-on weapons are 0 portal gun .. 7 cable; 255 is none.)
FrameViewSettings hand_settings(const FrameViewSettings& settings, uint8_t addon_in_hand) {
    FrameViewSettings own = settings;
    if (addon_in_hand < 8) own.draw_view_model = 0;
    return own;
}

// The views of the frame: player 1 first, then every extra player whose client reached the game, each
// in its own part of the screen. Only player 1's offsets are computed before this; each extra player's
// are computed here, once per frame, so its damage kick decays once.
std::vector<FrameViewInput> frame_views_of(Host& host, const ViewBlock& main,
                                           const FrameViewSettings& settings, float dt) {
    auto& fa = host.frame_assembly;
    int32_t w = 0, h = 0;
    if (fa.render_port) {
        auto [dw, dh] = fa.render_port->size();
        w = static_cast<int32_t>(std::min<uint32_t>(dw, INT32_MAX));
        h = static_cast<int32_t>(std::min<uint32_t>(dh, INT32_MAX));
    }
    std::vector<std::size_t> active;
    if (fa.client && fa.client->signon >= 4)
        for (std::size_t i = 0; i < host.split_players.size() && active.size() + 1 < kMaxLocalPlayers; ++i)
            if (host.split_players[i].client.signon >= 4) active.push_back(i);
    const bool side_by_side = zcore::cvar_value(host.cvars, "r_splitscreen_layout").value_or(0) != 0;
    const std::vector<SplitViewport> rects = split_viewports(1 + active.size(), w, h, side_by_side);
    auto rect_of = [&](std::size_t i) -> std::array<int32_t, 4> {
        if (i >= rects.size()) return {0, 0, w, h};
        return {rects[i].x, rects[i].y, rects[i].width, rects[i].height};
    };
    const bool first_person = chase_settings_read(host).mode == 0;
    std::vector<FrameViewInput> views;
    FrameViewInput v;
    v.rect = rect_of(0);
    v.camera = main;
    v.client = fa.client;
    v.view_state = &fa.main_view;
    v.first_person = first_person;
    views.push_back(v);
    if (active.empty()) return views;

    fa.split_views.resize(host.split_players.size());
    fa.split_client_flags.resize(host.split_players.size());
    for (std::size_t k = 0; k < active.size(); ++k) {
        const std::size_t i = active[k];
        SplitPlayer& p = host.split_players[i];
        ViewSetup setup;
        view_calc_offsets(setup, fa.split_views[i], p.client, fa.split_client_flags[i],
                          hand_settings(settings, p.toy), fa.model_table, dt);
        Camera cam{setup.view.origin, setup.view.angles};
        view_camera_place(host, true, i, cam, dt);
        FrameViewInput e;
        e.rect = rect_of(k + 1);
        e.camera = setup.view;
        e.camera.origin = cam.origin;
        e.camera.angles = cam.angles;
        const WaterWarp warp = water_warp_mode(host, cam.origin, p.client.time);
        e.camera.warp_mode = static_cast<int32_t>(warp.mode);
        e.camera.warp_time = warp.phase;
        e.player = static_cast<uint32_t>(i + 1);
        e.hide_entity = static_cast<uint32_t>(std::min<uint64_t>(p.client.view_entity, UINT32_MAX));
        e.first_person = first_person;
        e.client = &p.client;
        e.view_state = &fa.split_views[i];
        e.events = &p.client.events;
        e.weapon = setup.weapon;
        views.push_back(e);
    }
    return views;
}

// What the frame's own screens read. The captions are pruned every frame, shown or not, so the list
// cannot grow while they are switched off.
void screen_inputs_fill(Host& host) {
    view::ScreenInputs& s = host.screens;
    s.client = host.frame_assembly.client;
    s.key_dest = host.input.key_destination;
    s.gamepad = host.input.last_input_gamepad;
    s.glyph_style = host.glyph_family;
    s.wheel_open = host.goggles_choice.open;
    s.wheel_selected.reset();
    if (host.goggles_choice.kind) s.wheel_selected = *host.goggles_choice.kind;
    s.goggles = host.goggles;
    s.weapon_wheel = &host.weapon_wheel;
    s.weapon_wheel_key = 219;
    for (uint32_t k = 207; k <= 248 && k < host.input.bindings.size(); ++k)
        if (const auto& b = host.input.bindings[k]; b && zcore::ascii_iequals(b->text, "+weaponwheel")) {
            s.weapon_wheel_key = k;
            break;
        }
    captions_age(host.captions, host.realtime);
    s.captions.clear();
    for (const CaptionEntry& e : host.captions)
        s.captions.push_back(
            {caption_text(e), zcore::lang_translate(zcore::lang_current(), e.text), e.count});
    s.input = &host.input;
    s.speed_text.reset(); // the frame's speed sample sets it
    if (host.frame_assembly.render_port) {
        auto [w, h] = host.frame_assembly.render_port->size();
        demo_bar_frame(host, w, h);
    }
}

FrameInputs frame_inputs_of(Host& host, double dt) {
    auto& fa = host.frame_assembly;
    FrameInputs in;
    in.cvars = &host.cvars;
    in.console = &host.console;
    in.menu = &host.menu;
    in.pic_cache = &host.pic_cache;
    in.search_path = &zserver::sv_search_path(*host.server);
    in.input = &host.input;
    in.client = fa.client;
    in.dt = static_cast<float>(dt);
    in.host_time = host.realtime;
    in.view_weapon.kind = 2;
    in.main_view.warp_mode = -1;
    in.test_lights = host.test_lights;
    in.model_bindings = host.particles.library.model_bindings;
    // One view settings snapshot serves the host's camera and every view of the frame.
    in.view_settings = frame_view_settings_of(view_settings_read(host));
    const FrameViewSettings& settings = *in.view_settings;
    in.chase_mode = chase_settings_read(host).mode;
    if (fa.client && fa.client->signon >= 4) {
        ViewSetup setup;
        FrameViewSettings own = hand_settings(settings, host.weapon_slots.selected_addon);
        // The weapon goes down while the weapon wheel is open, so the wheel is seen over the world alone.
        if (host.weapon_wheel.shown) own.draw_view_model = 0;
        view_calc_offsets(setup, fa.main_view, *fa.client, fa.client_flags, own, fa.model_table, in.dt);
        in.has_view = true;
        in.main_view = setup.view;
        // Away from first person, player 1 looks from where the view step placed the camera this frame.
        if (host.main_view.present && in.chase_mode != 0) {
            in.main_view.origin = host.main_view.camera.origin;
            in.main_view.angles = host.main_view.camera.angles;
        }
        // The warp under water, from what the camera is in (on the local server's hull, currents too).
        const WaterWarp warp = water_warp_mode(host, in.main_view.origin, host.realtime);
        in.main_view.warp_mode = static_cast<int32_t>(warp.mode);
        in.main_view.warp_time = warp.phase;
        in.view_weapon = setup.weapon;
        // The classic status bar's rows, from the layout the HUD placed last frame.
        if (zcore::cvar_value(host.cvars, "viewsize").value_or(100) < 120 && fa.client->intermission == 0 &&
            host.renderer) {
            auto [w, h] = zrender::renderer_drawable_size(*host.renderer);
            (void)w;
            float band = hud_status_band(fa.last_hud, h, host.cvars) * static_cast<float>(ui_scale(h));
            in.main_view.status_band = settings_trunc(band);
        }
    }
    in.views = frame_views_of(host, in.main_view, settings, in.dt);
    const bool running = host.ports.server && host.ports.server->local_game_running();
    in.local_server = running;
    in.server_time = zserver::sv_time(*host.server);
    if (running && zcore::cvar_value(host.cvars, "cl_vwep").value_or(0) != 0)
        in.client_weapon_models = zserver::sv_client_weaponmodels(*host.server);
    if (running)
        for (const zserver::DodgeRecord& d : zserver::sv_dodges(*host.server)) {
            // The kick's two offsets and roll are the body's pitch, roll and height, in that order.
            zserver::ViewKick k = zserver::addon_view_kick(&d, in.server_time);
            in.body_kicks.push_back({k.forward, k.side, k.roll});
            // The same record drives the hit-stop kick of the view: kind, start and its two factors.
            in.hit_stops.push_back({static_cast<int32_t>(d.state), d.time, d.dir_x, d.dir_y});
        }
    // Local single-player play, a demo of one included: no connection to a remote server over either
    // protocol and fewer than two player slots. The debug views ask for it, not for a running local game.
    in.local_single_player =
        !host.client.connection && !host.client.zw && (!fa.client || fa.client->max_clients < 2);
    // The thermal view wins over night vision; the goggles stage turns both off in the intermission.
    in.goggles_mode = host.goggles[1] ? 2 : host.goggles[0] ? 1 : 0;
    in.map_alphas = host.map_assets.liquid_alphas;
    if (const zformats::BspFile* map = host.client_world.map.get())
        in.client_world = ClientWorldTree{map->nodes, map->planes, map->leafs};
    in.overlay.key_dest = host.input.key_destination;
    in.overlay.paused = fa.client && fa.client->paused;
    host.console.view.slide = host.console_shown;
    in.overlay.thumbnail_pending = host.thumbnail_request.has_value();
    in.overlay.bugreport_pending = host.bugreport_screenshot && host.screenshot_request.has_value();
    in.overlay.now = host.realtime;
    in.overlay.hit_expiry = host.hit_marker.marker_until;
    in.overlay.hit_kill = host.hit_marker.kill;
    in.overlay.scores_shown = host.show_scores;
    in.overlay.automap_open = host.automap_open;
    in.overlay.ranking = fa.client && fa.client->game_type == 1;
    overlay_views_fill(host, in.overlay);
    screen_inputs_fill(host);
    host.screens.ranking = in.overlay.ranking;
    in.overlay.screens = &host.screens;
    hud_host_fill(host);
    in.hud_state = &host.hud;
    in.hud_host = &host.hud_host;
    return in;
}

// `play` and `playvol` through the sound system: each name is loaded once, and a name the cache could
// not load plays nothing.
class ZsoundPort final : public SoundPort {
public:
    explicit ZsoundPort(zsound::SoundHandle& handle) : handle_(handle) {}
    bool precache(std::string_view name) override {
        auto it = cache_.find(std::string(name));
        if (it == cache_.end())
            it = cache_.emplace(std::string(name), zsound::sound_precache(handle_, name)).first;
        return it->second.has_value();
    }
    void start(std::string_view name, uint32_t entity, uint32_t channel, Vec3 origin, float volume,
               float attenuation) override {
        auto it = cache_.find(std::string(name));
        if (it == cache_.end() || !it->second) return;
        zsound::mixer_send(handle_, zsound::ChannelOp{zsound::Start(
                                        static_cast<int32_t>(entity), static_cast<int32_t>(channel),
                                        {origin.x, origin.y, origin.z}, volume, attenuation, *it->second)});
    }

private:
    zsound::SoundHandle& handle_;
    std::unordered_map<std::string, std::optional<zsound::SfxRef>> cache_;
};

} // namespace

void frame_sound_connect(Host& host) {
    if (!host.frame_assembly.sound && host.sound)
        host.frame_assembly.sound = std::make_unique<ZsoundPort>(*host.sound);
}

bool Subsystems::render_frame(Host& host, double dt) {
    auto& fa = host.frame_assembly;
    // Player 1's client state is the session's, for the life of the host.
    if (!fa.client) fa.client = &host.client.state;
    if (!frame_render_port(host)) return false;
    if (!fa.model_loader) fa.model_loader = std::make_unique<MapModelLoader>(host);
    if (!fa.shell_env_refresh) fa.shell_env_refresh = [&host] { shell_env_refresh(host); };
    FrameInputs in = frame_inputs_of(host, dt);
    return host_render_frame(fa, in);
}

// Without a sound system nothing is heard, yet every name takes its number, as it would with one.
void play_commands_run(FrameAssemblyState& state, zui::Console& console, std::string_view command,
                       std::span<const std::string> args, bool with_volumes) {
    const std::size_t step = with_volumes ? 2 : 1;
    for (std::size_t i = 0; i < args.size(); i += step) {
        float volume = 1;
        if (with_volumes) volume = i + 1 < args.size() ? zcore::cvar_parse_value(args[i + 1]) : 0.0f;
        if (!play_local_sound(state.local_sounds, state.sound.get(), args[i], volume))
            zui::console_print(console, fmt::format("{}: refused sound name {}\n", command, args[i]));
    }
}

} // namespace zorva::program
