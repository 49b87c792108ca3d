/*
 * Copies a client state by value and later moves the copy back in. Particles take no part in this:
 * the copy drops them, and a restore keeps the live store, emptied. Clearing the transient lists
 * is a separate step that neither of the other two calls.
 */
#include "zclient/snapshot.h"

#include <utility>

namespace zclient {

ClientSnapshot client_snapshot_take(const ClientState& state) {
    ClientSnapshot snap{state};
    // A snapshot carries no particles and no events: an empty store that keeps only the maximum.
    snap.state.particles = ParticleStore{};
    snap.state.particles.max_size = state.particles.max_size;
    snap.state.events = {};
    return snap;
}

void client_snapshot_restore(ClientState& state, ClientSnapshot snapshot) {
    // Taken out before state is assigned, since the assignment replaces these live values with the
    // snapshot's.
    ParticleStore particles = std::move(state.particles);
    particle_clear(particles);
    bool freeze = state.freeze_lerp;
    std::string name = std::move(state.player_name);
    int32_t color = state.player_color;
    state = std::move(snapshot.state);
    state.events.clear();
    state.particles = std::move(particles);
    state.freeze_lerp = freeze;
    state.player_name = std::move(name);
    state.player_color = color;
    // Makes time minus old_time zero, so the jump itself does not count as elapsed time.
    state.old_time = state.time;
}

void client_clear_transients(ClientState& state) {
    particle_clear(state.particles);
    state.beams.clear();
    state.dlights.clear();
    state.beam_segments.clear();
    state.events.clear();
    state.temp_entity_queue.clear();
    state.impacts.clear();
    state.hits.clear();
    state.temp_entity_points.clear();
    state.blood_points.clear();
    state.effect_requests.clear();
    state.frame_acks.clear();
    state.trail_flags.clear();
}

} // namespace zclient
