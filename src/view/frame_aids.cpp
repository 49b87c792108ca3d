/*
 * Adds the player and debug aids to the frame around the wrapped stages. `run` is the entry point:
 * for each stage it calls the inner stages and the matching aid. Each aid gathers its inputs from
 * the frame context and the port, then hands them to free functions along with its part of
 * `state_`, which lasts from frame to frame. Results leave through the instance list, the line
 * batch, the port's speed text and the HUD host. The drawing aids need a client with a view;
 * sampling runs without either.
 */
#include "src/view/frame_aids.h"

#include "src/view/frame_lines.h"
#include "src/view/view_settings.h"

#include "zserver/local_game.h"

#include <cmath>

namespace zorva::view {

namespace {

// Indices into the client's stats. The weapon model stat is itself an index, into
// `model_precache`, so it is range-checked before use.
constexpr std::size_t kStatHealth = 0, kStatWeaponModel = 2;

// The drawing aids dereference `ctx.in.client` without a test of their own and rely on this one.
// `perf_samples` is called without it and tests the client itself.
bool has_view(const FrameContext& ctx) {
    return ctx.in.client && ctx.in.has_view;
}

} // namespace

void FrameAids::run(Stage stage, FrameContext& ctx) {
    // The grenade arc goes before the effects of the stages inside (after the beams, which have a stage of
    // their own).
    if (inner_ && stage != Stage::effects) inner_->run(stage, ctx);
    switch (stage) {
    case Stage::ghost:
        if (has_view(ctx)) ghost(ctx);
        break;
    case Stage::effects:
        if (has_view(ctx)) grenade_arc(ctx);
        // The only call of the inner effects stage, since the call above the switch passes it
        // over. It stays outside the view test so that the inner effects run even when no arc can
        // be drawn.
        if (inner_) inner_->run(stage, ctx);
        break;
    case Stage::debug_overlays:
        if (has_view(ctx)) debug_overlays(ctx);
        break;
    case Stage::perf_samples:
        perf_samples(ctx);
        break;
    default:
        break;
    }
}

void FrameAids::ghost(FrameContext& ctx) {
    const zcore::CvarRegistry& cv = *ctx.in.cvars;
    GhostInputs in;
    // Without the cvar the code stays unset, and then the user folder is not asked for either.
    if (zcore::cvar_get(cv, "cl_demo_ghost")) in.code = ghost_category(cvar_number(cv, "cl_demo_ghost"));
    in.skill = port_->game_skill();
    in.local_single = ctx.in.local_single_player && cvar_number(cv, "deathmatch") == 0;
    in.split = ctx.in.views.size() > 1;
    in.client = ctx.in.client;
    if (in.code) in.user_folder = port_->user_folder();
    in.lerp_models = ctx.in.view_settings && ctx.in.view_settings->lerp_models != 0;
    in.view_origin = ctx.in.main_view.origin;
    // Holds the context by reference, so it is valid only during this call. No loader or a failed
    // load gives no model; any other load state returns the handle as it stands.
    in.model = [&ctx](std::string_view name) -> std::optional<zframe::ModelId> {
        if (!ctx.state.model_loader) return std::nullopt;
        const ModelLoadResult r = model_for_name(ctx.state.model_cache, *ctx.state.model_loader, name);
        if (r.state == kModelFailed) return std::nullopt;
        return r.handle;
    };
    ghost_frame(state_.ghost, in, ctx.instances);
}

// Works in a fixed order: rule out the cases with no arc, let the learner see this frame, choose a
// launch profile, predict the flight, draw it.
void FrameAids::grenade_arc(FrameContext& ctx) {
    const zcore::CvarRegistry& cv = *ctx.in.cvars;
    if (cvar_number(cv, "assist_grenadearc") == 0 || cvar_number(cv, "deathmatch") != 0) return;
    const zserver::Server* sv = port_->local_server();
    const zclient::ClientState& cl = *ctx.in.client;
    // Local play only, as the aim assist: the arc would show what a remote player cannot see.
    if (!sv || !port_->local_players_only() || port_->demo_playing() || cl.map_name.empty() ||
        port_->split_waiting() || cl.signon < 4 || cl.paused || cl.stats[kStatHealth] <= 0)
        return;
    std::optional<std::string> weapon;
    // Index 0, an index past the precache and an empty name all leave `weapon` unset. The sign is
    // tested before the cast to unsigned.
    const int64_t w = cl.stats[kStatWeaponModel];
    if (w > 0 && static_cast<uint64_t>(w) < cl.model_precache.size() &&
        !cl.model_precache[static_cast<std::size_t>(w)].empty())
        weapon = cl.model_precache[static_cast<std::size_t>(w)];
    if (cl.view_entity >= cl.entities.size()) return;
    const zcore::Vec3 origin = cl.entities[cl.view_entity].origin;
    float gravity = cvar_number(cv, "sv_gravity", 800);
    // The negated test catches NaN as well as zero and negative gravity; all of them become 800.
    if (!(gravity > 0)) gravity = 800;
    const host::ArcWorld world{sv, static_cast<uint32_t>(std::min<uint64_t>(cl.view_entity, UINT32_MAX))};
    // Comes before the profile is chosen, so whatever is learned in this frame can be used below.
    // It also runs while an add-on weapon is in hand.
    if (auto st = zserver::sv_local_player_state(*sv, world.player))
        host::arc_learn_update(state_.learner, port_->game_key(), *st,
                               weapon ? std::optional<std::string_view>(*weapon) : std::nullopt, gravity,
                               world);
    const uint8_t addon = port_->addon_in_hand();
    host::ArcProfile profile;
    // An add-on weapon takes precedence over the view model. If it has no fixed profile nothing is
    // drawn, rather than falling back to the model's arc.
    if (addon != 255) {
        std::optional<double> charge;
        // Seconds charged so far on the server's clock: a charge begun at 11.5 and seen at 12.5
        // gives 1, which `arc_fixed_profile` turns into a forward speed of 1000.
        if (auto start = port_->charge_start()) charge = zserver::sv_time(*sv) - *start;
        auto fixed = arc_fixed_profile(addon, charge);
        if (!fixed) return;
        profile = *fixed;
    } else {
        if (!weapon) return;
        profile = arc_profile_for_model(state_.learner.profiles, *weapon);
        if (profile.trace_mode == kNoArcProfile) return;
    }
    const host::ArcPrediction flight =
        host::grenade_arc_predict(world, origin, cl.view_angles, cl.velocity, gravity, profile);
    // Takes the same launch values as the prediction above. `marker_draw` uses the result as
    // offsets from the landing point, to widen the marker.
    const std::vector<zcore::Vec3> spreads =
        host::grenade_arc_path_build(world, origin, cl.view_angles, cl.velocity, gravity, profile);
    const auto c = host::arc_colour(cvar_number(cv, "assist_grenadearc_color", 1),
                                    cvar_number(cv, "assist_grenadearc_alpha", 0.6f));
    const uint32_t colour = pack_colour(c[0], c[1], c[2], c[3]);
    grenade_arc_draw(state_.arc, flight.path, spreads, {flight.hit != 0, flight.impact_normal},
                     ctx.in.main_view.origin, cvar_number(cv, "assist_grenadearc_style", 1) != 0, colour,
                     ctx.state.render_port.get(), ctx.desc.lines);
}

void FrameAids::debug_overlays(FrameContext& ctx) {
    const zclient::ClientState& cl = *ctx.in.client;
    DebugOverlayInputs in;
    in.cvars = ctx.in.cvars;
    in.port = ctx.state.render_port.get();
    in.server = port_->local_server();
    // Gates only the clip hull and trigger overlays; the point trail and the entity boxes do not
    // depend on it.
    in.local_single = ctx.in.local_single_player && !port_->network_client() && cl.max_clients < 2;
    in.viewer = static_cast<uint32_t>(std::min<uint64_t>(cl.view_entity, UINT32_MAX));
    in.map = port_->map();
    in.hulls = port_->hulls();
    in.map_name = cl.map_name;
    in.point_trail = port_->point_trail();
    in.origin = ctx.in.main_view.origin;
    in.angles = ctx.in.main_view.angles;
    debug_overlays_draw(state_.debug, in, ctx.desc.lines);
}

void FrameAids::perf_samples(FrameContext& ctx) {
    // The kinds of element in the HUD layout decide which figures are wanted; with no HUD state
    // the list is empty.
    std::vector<uint8_t> kinds;
    if (ctx.in.hud_state)
        for (const auto& e : ctx.in.hud_state->layout) kinds.push_back(e.kind);
    const double now = ctx.in.host_time;
    perf_stats_sample(state_.perf, perf_wants_of(kinds), ctx.in.dt, now, *port_);
    // The meter is updated in each sampling stage, with zero velocity when there is no client.
    const zcore::Vec3 velocity = ctx.in.client ? ctx.in.client->velocity : zcore::Vec3{};
    const auto [valid, speed] = speed_meter_update(state_.speed, velocity, now);
    const bool intermission = ctx.in.client && ctx.in.client->intermission != 0;
    // The read-out shows over the game's own view only, with keys going to the game.
    const bool game_view =
        has_view(ctx) && ctx.in.main_view.warp_mode != -1 && ctx.in.overlay.key_dest == zinput::KEY_GAME;
    // Set on every call, with none when the text should not show, so an old text cannot stay up.
    port_->speed_text_set(game_view ? speed_text_build(valid, speed, intermission, *ctx.in.cvars)
                                    : std::nullopt);
    if (hud::HudHost* h = ctx.in.hud_host) {
        const PerfStats& s = state_.perf;
        h->has_speed = valid;
        h->speed = speed;
        // Cleared first, so a figure that is not valid now goes back to its default instead of
        // keeping the last frame's value.
        h->perf = {};
        if (s.frames_valid) {
            h->perf.fps = s.fps;
            h->perf.frame_ms_average = s.frame_ms;
            h->perf.frame_ms_slowest = s.worst_ms;
        }
        if (s.cpu_valid) h->perf.cpu_percent = s.cpu_percent;
        if (s.gpu_valid) h->perf.gpu_ms = s.gpu_ms;
        if (s.ram_valid) h->perf.ram_bytes = s.ram_bytes;
        if (s.vram) {
            h->perf.vram_used = s.vram->first;
            h->perf.vram_budget = s.vram->second;
        }
    }
}

} // namespace zorva::view
