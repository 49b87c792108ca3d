/*
 * Makes, resets and edits the client's game record: its particle store, its fresh state for a new
 * level and the sign-on commands sent to the server. A particle is spread over ten parallel
 * columns, so adding, removing and clearing touch all of them together and one index means the
 * same particle in each. Commands are only queued in `reliable` here; sending is left to others.
 */
#include "zclient/client_state.h"

#include "zformats/mdl.h"
#include "znet/protocol.h"

#include <fmt/format.h>

#include <utility>

namespace zclient {

ParticleStore particle_store_new(size_t capacity) {
    ParticleStore s;
    s.max_size = capacity;
    for (auto* col : {&s.ox, &s.oy, &s.oz, &s.vx, &s.vy, &s.vz, &s.die, &s.ramp}) col->reserve(capacity);
    s.color.reserve(capacity);
    s.type.reserve(capacity);
    return s;
}

bool particle_add(ParticleStore& s, const Particle& p) {
    // A full store refuses the new particle and keeps the old ones. A store with max_size 0 takes
    // none.
    if (s.size() >= s.max_size) return false;
    s.ox.push_back(p.origin.x);
    s.oy.push_back(p.origin.y);
    s.oz.push_back(p.origin.z);
    s.vx.push_back(p.velocity.x);
    s.vy.push_back(p.velocity.y);
    s.vz.push_back(p.velocity.z);
    s.color.push_back(p.color);
    s.die.push_back(p.die);
    s.type.push_back(p.type);
    s.ramp.push_back(p.ramp);
    return true;
}

// The index is not checked; i must be below s.size().
Particle particle_at(const ParticleStore& s, size_t i) {
    Particle p;
    p.origin = {s.ox[i], s.oy[i], s.oz[i]};
    p.velocity = {s.vx[i], s.vy[i], s.vz[i]};
    p.color = s.color[i];
    p.die = s.die[i];
    p.type = s.type[i];
    p.ramp = s.ramp[i];
    return p;
}

namespace {
// Constant time, at the cost of order: removing index 1 from a, b, c, d leaves a, d, c. The vector
// must not be empty.
template <typename T> void swap_pop(std::vector<T>& v, size_t i) {
    v[i] = v.back();
    v.pop_back();
}
} // namespace

// A loop that removes while walking forward must look at index i again, because it now holds a
// different particle.
void particle_remove(ParticleStore& s, size_t i) {
    for (auto* col : {&s.ox, &s.oy, &s.oz, &s.vx, &s.vy, &s.vz, &s.die, &s.ramp}) swap_pop(*col, i);
    swap_pop(s.color, i);
    swap_pop(s.type, i);
}

void particle_clear(ParticleStore& s) {
    for (auto* col : {&s.ox, &s.oy, &s.oz, &s.vx, &s.vy, &s.vz, &s.die, &s.ramp}) col->clear();
    s.color.clear();
    s.type.clear();
}

ClientState client_state_new() {
    ClientState s;
    s.beams.reserve(kMaxBeams);
    s.dlights.reserve(kMaxDlights);
    auto normals = zformats::mdl_vertex_normals();
    s.vertex_normals.assign(normals.begin(), normals.end());
    return s;
}

void client_state_reset(ClientState& state) {
    // Fields not carried over below fall back to their defaults, so a new field that must outlive
    // a level change needs its own line here.
    ClientState fresh = client_state_new();
    fresh.events = std::move(state.events);
    fresh.reliable = std::move(state.reliable);
    fresh.player_name = std::move(state.player_name);
    fresh.player_color = state.player_color;
    fresh.signon = state.signon;
    fresh.gravity = state.gravity;
    fresh.effect_names = std::move(state.effect_names);
    fresh.vertex_normals = std::move(state.vertex_normals);
    fresh.standard_weapon_numbers = state.standard_weapon_numbers;
    fresh.defer_temp_entities = state.defer_temp_entities;
    fresh.demo_playback = state.demo_playback;
    fresh.no_lerp = state.no_lerp;
    state = std::move(fresh);
}

bool cl_queue_string_cmd(ClientState& state, std::string_view text) {
    znet::msg_write_byte(state.reliable, znet::proto::clc_stringcmd);
    znet::msg_write_string(state.reliable, text);
    // One test covers both writes, and also reports an overflow left from an earlier command.
    return !state.reliable.overflowed;
}

void cl_signon_reply(ClientState& state) {
    switch (state.signon) {
    case 1:
        cl_queue_string_cmd(state, "prespawn");
        break;
    case 2:
        // Name and colour go out before "spawn". The colour is split by 16, so 77 is sent as
        // "color 4 13".
        cl_queue_string_cmd(state, fmt::format("name \"{}\"\n", state.player_name));
        cl_queue_string_cmd(state,
                            fmt::format("color {} {}\n", state.player_color / 16, state.player_color % 16));
        cl_queue_string_cmd(state, "spawn ");
        break;
    case 3:
        cl_queue_string_cmd(state, "begin");
        break;
    default:
        break;
    }
    // The event is left for every stage, including those that queue no command.
    state.events.push_back(ev::SignonStage{state.signon});
}

// `fill` is used only for added entries; existing texts keep their value, and shortening drops the
// tail.
void text_list_resize(std::vector<std::string>& list, size_t length, std::string_view fill) {
    list.resize(length, std::string(fill));
}

} // namespace zclient
