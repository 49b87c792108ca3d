/*
 * Advances the client by one frame. The main client's clock moves first, then prediction runs on
 * the new time, then the split-screen clients advance by a shorter path without prediction. Events
 * still waiting are processed next, and hit feedback and rumble come last, so they read the state
 * those events left. Rumble is found by comparing this frame's weapon, ammo and punch with the
 * remembered ones, and it gathers in one request shared with the damage rumble. The hulls that
 * prediction needs are built on first use and kept with the client's world.
 */
#include "src/program/client_step.h"

#include "src/program/demo_step.h"
#include "src/program/host.h"
#include "src/program/settings.h"

#include "zclient/effects.h"
#include "zclient/move.h"
#include "zclient/relink.h"
#include "zclient/zw_move.h"
#include "zui/console.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zorva::program {

namespace {

constexpr std::size_t kStatAmmo = 3, kStatWeaponFrame = 5, kStatActiveWeapon = 10;

uint16_t motor(float amount, float strength) {
    const double v = static_cast<double>(amount) * strength * 65535.0;
    // Written this way round, the test also catches NaN, and the cap below keeps the cast within
    // 16 bits.
    if (!(v > 0)) return 0;
    return static_cast<uint16_t>(std::min(v, 65535.0));
}

} // namespace

const zworld::HullModel* client_world_hulls(ClientWorld& world) {
    if (!world.map) return nullptr;
    // Hulls are built at the first request and reused. A level load installs a new ClientWorld
    // with null hulls, which makes the next call build them again. The returned pointer is valid
    // only while the world keeps these hulls.
    if (!world.hulls) {
        world.hulls = std::make_shared<const zworld::HullModel>(zworld::model_build_hulls(*world.map));
        world.models.clear();
        // A map that lists no models still gets entry 0. All entries share the same hulls and
        // differ in their index.
        const std::size_t n = std::max<std::size_t>(world.map->models.size(), 1);
        for (std::size_t i = 0; i < n; ++i) world.models.push_back(zworld::ModelEntry{world.hulls, i});
    }
    return world.hulls.get();
}

std::optional<std::size_t> bsp_leaf_at(const zformats::BspFile& map, const zcore::Vec3& p) {
    if (map.nodes.empty()) return map.leafs.size() > 0 ? std::optional<std::size_t>(0) : std::nullopt;
    int64_t node = 0;
    // A path through a proper tree visits a node at most once, so this many steps always reach a
    // leaf. In a damaged tree with a loop the count runs out and the result is empty.
    for (std::size_t steps = 0; steps <= map.nodes.size(); ++steps) {
        if (node < 0) {
            // Negative children name leaves: -1 is leaf 0 and -5 is leaf 4.
            const auto leaf = static_cast<std::size_t>(-node - 1);
            if (leaf < map.leafs.size()) return leaf;
            return std::nullopt;
        }
        if (static_cast<std::size_t>(node) >= map.nodes.size()) return std::nullopt;
        const auto& n = map.nodes[static_cast<std::size_t>(node)];
        if (n.plane >= map.planes.size()) return std::nullopt;
        const auto& pl = map.planes[n.plane];
        const float d = pl.normal.x * p.x + pl.normal.y * p.y + pl.normal.z * p.z - pl.dist;
        // A point exactly on the plane goes to the back child.
        node = d > 0 ? n.children[0] : n.children[1];
    }
    return std::nullopt;
}

ShotRumble shot_rumble_strengths(int32_t weapon) {
    static constexpr std::array<ShotRumble, 7> kByBit = {{{0.35f, 0.2f, 90},
                                                          {0.7f, 0.4f, 140},
                                                          {0.12f, 0.2f, 50},
                                                          {0.2f, 0.3f, 60},
                                                          {0.5f, 0.2f, 120},
                                                          {0.8f, 0.35f, 160},
                                                          {0.15f, 0.4f, 60}}};
    const auto bits = static_cast<uint32_t>(weapon);
    // The weapon is a single flag whose bit position picks the row: 4 is bit 2, so 0.12, 0.2 and
    // 50 ms. Zero, several bits at once or a bit past the table get the default below.
    if (std::has_single_bit(bits)) {
        const auto bit = static_cast<std::size_t>(std::countr_zero(bits));
        if (bit < kByBit.size()) return kByBit[bit];
    }
    return {0.2f, 0.15f, 60};
}

void rumble_merge(RumbleRequest& request, uint16_t low, uint16_t high, uint32_t duration_ms) {
    // With nothing pending the old strengths are stale and are replaced. Otherwise each value
    // keeps its own maximum: 100/50 merged with 40/90 gives 100/90.
    if (!request.pending) {
        request = RumbleRequest{true, low, high, duration_ms};
        return;
    }
    request.low = std::max(request.low, low);
    request.high = std::max(request.high, high);
    request.duration_ms = std::max(request.duration_ms, duration_ms);
}

std::vector<uint32_t> rumble_pads(const Host& host) {
    const bool split_device =
        std::any_of(host.split_players.begin(), host.split_players.end(),
                    [](const SplitPlayer& p) { return p.device != SplitDeviceKind::none; });
    // When a split-screen player has a device of their own, the main player's rumble must stay on
    // the main pad.
    if (host.main_device == 1 && split_device) return {host.main_pad};
    return host.open_pads;
}

void rumble_step(RumbleMemory& memory, RumbleRequest& request, const RumbleFrame& frame, float amount) {
    // Shots are inferred. Ammo counts only while the weapon is unchanged, since switching weapons
    // also changes the number shown; the melee weapon is caught by its frame leaving 0.
    const bool shot = (frame.weapon == memory.weapon && frame.ammo < memory.ammo) ||
                      (memory.weapon_frame == 0 && frame.weapon_frame != 0 && frame.weapon == kMeleeWeapon);
    const bool punch =
        frame.punch != memory.punch && (frame.punch[0] != 0 || frame.punch[1] != 0 || frame.punch[2] != 0);
    // Both tests above read the old memory, so it may be overwritten only now.
    memory = RumbleMemory{frame.weapon, frame.ammo, frame.weapon_frame, frame.punch};
    if (shot) {
        const ShotRumble r = shot_rumble_strengths(frame.weapon);
        rumble_merge(request, motor(amount, r.low), motor(amount, r.high), r.duration_ms);
    }
    if (punch) {
        const float m =
            std::max({std::fabs(frame.punch[0]), std::fabs(frame.punch[1]), std::fabs(frame.punch[2])});
        // Full strength is reached at 6: a punch of 3 gives 0.5, so the low motor gets 0.3 and the
        // high one 0.15 of the amount.
        const float s = std::min(m / 6.0f, 1.0f);
        rumble_merge(request, motor(amount, std::min(s * 0.6f, 1.0f)),
                     motor(amount, std::min(s * 0.3f, 1.0f)), 100);
    }
}

std::optional<uint8_t> hit_feedback_take(HitFeedbackState& state, double now) {
    // The pending kind is cleared whatever follows, so a hit held back below is dropped, not
    // played late. Odd kinds are kills.
    const uint8_t kind = std::exchange(state.pending, kHitFeedbackNone);
    if (kind == kHitFeedbackNone) return std::nullopt;
    if (kind % 2 == 1) {
        state.kill_sound = true;
        state.kill_end = now + 0.35;
    } else {
        // A fresh kill sound is not covered by hit sounds.
        if (state.kill_sound && now < state.kill_end) return std::nullopt;
        state.kill_sound = false;
        if (now < state.next_hit) return std::nullopt;
    }
    state.next_hit = now + 0.045;
    return kind;
}

void split_client_advance(zclient::ClientState& cl, double frame_time, double game_speed) {
    // The old time is stored even when paused, so the step used for the lights below comes out as
    // zero.
    cl.old_time = cl.time;
    if (!cl.paused) cl.time += frame_time * game_speed;
    zclient::cl_relink_entities(cl);
    zclient::cl_update_beams(cl);
    const double d = std::max(0.0, cl.time - cl.old_time);
    auto& lights = cl.dlights;
    for (std::size_t i = 0; i < lights.size();) {
        auto& l = lights[i];
        l.radius -= static_cast<float>(l.decay * d);
        // A dead light is overwritten by the last one, and the index stays put because the light
        // moved in has not been looked at yet.
        if (!(l.radius > 0) || l.die < cl.time) {
            l = lights.back();
            lights.pop_back();
        } else {
            ++i;
        }
    }
    zclient::cl_run_particles(cl);
}

namespace {

double client_time_scale(const Host& host) {
    if (!host.demo.loaded) return host.game_speed;
    // Timing runs and exports play at normal speed whatever demo speed is set. Otherwise a
    // negative factor becomes 0, so the clock never runs backwards here.
    if (host.timedemo.running || host.demo_exporting) return 1.0;
    return std::max(demo_speed_factor(host.demo), 0.0);
}

void standard_prediction(Host& host, bool off) {
    zclient::ClientState& cs = host.client.state;
    // Prediction is skipped without a connection, for a client with a local slot, and during
    // demos.
    if (!host.client.connection || host.client.local_slot || host.demo.loaded || host.demo_playing) return;
    if (!client_world_hulls(host.client_world)) return;
    std::optional<zclient::FrameCommand> partial;
    // Time gathered since the last tick is predicted as a partial command, so motion does not wait
    // for the next tick. An accumulator of 0.0124 gives 12 ms; the clamp keeps the value within a
    // byte.
    if (host.tick_accumulator > 0.001 && !host.freecam.on) {
        zclient::FrameCommand fc;
        fc.cmd = host.pending_move;
        const double ms = std::round(host.tick_accumulator * 1000.0);
        fc.msec = static_cast<uint8_t>(std::clamp(ms, 1.0, 250.0));
        fc.cmd.buttons = static_cast<uint16_t>(host.pending_buttons[0] | (host.pending_buttons[2] << 1));
        partial = fc;
    }
    zclient::cl_predict_player(cs, host.client_world.models, off, partial);
}

void zw_prediction(Host& host, bool off) {
    if (!host.client.zw) return;
    zclient::ZwClientState& zs = host.client.zw->state;
    zclient::ClientState& cs = host.client.state;
    if (client_world_hulls(host.client_world))
        zclient::zw_predict_move(zs, host.client_world.models, host.realtime, off);
    // Pings are copied even when nothing was predicted; scoreboard rows beyond the player list get
    // 0.
    for (std::size_t i = 0; i < cs.scoreboard.size(); ++i)
        cs.scoreboard[i].ping = i < zs.players.size() ? zs.players[i].ping : 0;
    if (!zs.predicted) return;
    const zcore::Vec3 origin = zclient::to_vec3(zs.predicted_origin);
    // The view entity and the predicted origin get the same place, so they cannot disagree.
    if (cs.view_entity < cs.entities.size()) cs.entities[cs.view_entity].origin = origin;
    cs.predicted_origin = origin;
    cs.on_ground = zs.predicted_on_ground;
}

void split_hit_feedback(Host& host) {
    const bool sound_on = cvar_flag(host.cvars, "s_hitfeedback");
    for (std::size_t i = 0; i < host.split_players.size() && i < host.split_hit_feedback.size(); ++i) {
        // The player's own marker, drawn in its own view.
        if (const uint8_t k = host.split_hit_feedback[i].pending; k != kHitFeedbackNone)
            hit_marker_arm(host.split_players[i].hit_marker, k % 2 == 1, host.realtime);
        // This take clears the pending kind, so the marker above has to be armed first. It also
        // runs with sound off, which keeps old hits from sounding later.
        auto kind = hit_feedback_take(host.split_hit_feedback[i], host.realtime);
        if (!kind || !sound_on) continue;
        hit_feedback_sound_play(host, *kind % 2 == 1);
    }
}

void gamepad_rumble(Host& host) {
    const zclient::ClientState& cs = host.client.state;
    // Rumble needs a completed signon and live play, so intermissions and demos give none.
    if (cs.signon != 4 || cs.intermission != 0 || host.demo.loaded || host.demo_playing) return;
    const float amount = std::clamp(cvar_number(host.cvars, "joy_rumble"), 0.0f, 1.0f);
    if (!(amount > 0) || !host.input.pad_connected || !host.input.last_input_gamepad) return;
    RumbleFrame f;
    f.weapon = cs.stats[kStatActiveWeapon];
    f.ammo = cs.stats[kStatAmmo];
    f.weapon_frame = cs.stats[kStatWeaponFrame];
    f.punch = {cs.punch[0].x, cs.punch[0].y, cs.punch[0].z};
    rumble_step(host.rumble_memory, host.rumble, f, amount);
}

} // namespace

void client_step(Host& host, double dt) {
    zclient::ClientState& cs = host.client.state;
    const bool nolerp = cvar_flag(host.cvars, "cl_nolerp");
    cs.no_lerp = nolerp;
    for (auto& p : host.split_players) p.client.no_lerp = nolerp;

    if (cs.signon != 0) {
        zclient::cl_advance_time(cs, client_time_scale(host) * dt);
        const bool off = cvar_flag(host.cvars, "cl_nopred");
        standard_prediction(host, off);
        // This runs second, so where it has a prediction, its origin replaces the one from the
        // standard path.
        zw_prediction(host, off);
    }
    for (auto& p : host.split_players)
        if (p.client.signon != 0) split_client_advance(p.client, dt, host.game_speed);

    // The receive path applies the events of every message it parses; only events left by the steps
    // since (a demo block, the relink) wait here, and an empty list must not run the step twice.
    if (!cs.events.empty()) {
        auto rh = client_receive_host(host);
        zclient::cl_process_events(host.client.receive.events, cs, *rh);
    }
    split_hit_feedback(host);
    gamepad_rumble(host);
}

void Subsystems::client_step(Host& host, double dt) {
    // The qualifier is needed: a bare client_step would find this member and call itself without
    // end.
    program::client_step(host, dt);
}

} // namespace zorva::program
