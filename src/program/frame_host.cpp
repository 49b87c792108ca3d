// The host's side of the frame assembly: the inputs it hands over each frame and the render step of the
// host frame.
#include "src/program/frame_assembly.h"
#include "src/program/host.h"

#include "zcore/cvar.h"
#include "zserver/local_game.h"
#include "zsound/sound.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <unordered_map>

namespace zorva::program {

namespace {

// The views of the frame: the main player alone until the split-screen players are connected here.
std::vector<FrameViewInput> frame_views_of(Host& host, const ViewBlock& main) {
    FrameViewInput v;
    if (host.renderer) {
        auto [w, h] = zrender::renderer_drawable_size(*host.renderer);
        v.rect = {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
    }
    v.camera = main;
    v.client = host.frame_assembly.client;
    v.view_state = &host.frame_assembly.main_view;
    return {v};
}

FrameInputs frame_inputs_of(Host& host, double dt) {
    auto& fa = host.frame_assembly;
    FrameInputs in;
    in.cvars = &host.cvars;
    in.console = &host.console;
    in.input = &host.input;
    in.client = fa.client;
    in.dt = static_cast<float>(dt);
    in.host_time = host.realtime;
    in.view_weapon.kind = 2;
    in.main_view.warp_mode = -1;
    if (fa.client && fa.client->signon >= 4) {
        ViewSetup setup;
        FrameViewSettings settings = frame_view_settings_read(host.cvars);
        view_calc_offsets(setup, fa.main_view, *fa.client, fa.client_flags, settings, fa.model_table, in.dt);
        in.has_view = true;
        in.main_view = setup.view;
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
    in.views = frame_views_of(host, in.main_view);
    const bool running = host.ports.server && host.ports.server->local_game_running();
    in.local_server = running;
    in.server_time = zserver::sv_time(*host.server);
    in.local_single_player = running && (!fa.client || fa.client->max_clients < 2);
    in.overlay.key_dest = host.input.key_destination;
    in.overlay.thumbnail_pending = host.thumbnail_request.has_value();
    in.overlay.now = host.realtime;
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
    if (!fa.render_port) {
        if (!host.renderer) return false;
        fa.render_port = std::make_unique<ZrenderFramePort>(host.renderer);
    }
    if (!fa.model_loader)
        fa.model_loader = std::make_unique<ModelLoaderStandIn>(
            [&host](std::string_view text) { zui::console_print(host.console, text); });
    FrameInputs in = frame_inputs_of(host, dt);
    return host_render_frame(fa, in);
}

void play_commands_run(FrameAssemblyState& state, zui::Console& console, std::string_view command,
                       std::span<const std::string> args, bool with_volumes) {
    if (!state.sound) {
        zui::console_print(console, fmt::format("{}: sound is not available yet\n", command));
        return;
    }
    const std::size_t step = with_volumes ? 2 : 1;
    for (std::size_t i = 0; i < args.size(); i += step) {
        float volume = 1;
        if (with_volumes) volume = i + 1 < args.size() ? zcore::cvar_parse_value(args[i + 1]) : 0.0f;
        if (!play_local_sound(state.local_sounds, state.sound.get(), args[i], volume))
            zui::console_print(console, fmt::format("{}: refused sound name {}\n", command, args[i]));
    }
}

} // namespace zorva::program
