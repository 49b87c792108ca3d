// Client-side effect stores: dynamic lights, beams, classic particles and the classic effects.
//
//   effect_random(state)               the seeded generator every effect draw uses (classic rand sequence)
//   cl_alloc_dlight(state, key)        the light to fill: same key, else an expired one, else a new one
//   cl_decay_lights(state)             shrink and expire lights by the frame's client-time step
//   cl_update_beams(state)             rebuild `beam_segments` from the live beams
//   cl_run_particles(state)            move, recolour and expire classic particles
//   cl_particle_effect / cl_blob_explosion / cl_explosion2 / cl_lava_splash / cl_teleport_splash
//   cl_entity_particles / cl_emit_trail                    the classic particle effects
//   cl_find_effect(state, name)        whether the particle system has a scripted effect of that name
//   cl_parse_beam / cl_te_beam_request / cl_temp_entity_effects   temporary-entity helpers
//   WeatherBox, cl_beam_request_weather(request)   the server's rain or snow box a beam request carries
//
// The order of random draws is part of the behaviour: the same seed gives the same particles.
#pragma once

#include "zclient/client_state.h"
#include "znet/msg.h"

#include <optional>
#include <string_view>

namespace zclient {

int32_t effect_random(ClientState& state);

Dlight& cl_alloc_dlight(ClientState& state, int32_t key);
void cl_decay_lights(ClientState& state);
void cl_update_beams(ClientState& state);
void cl_run_particles(ClientState& state);

void cl_particle_effect(ClientState& state, Vec3 origin, Vec3 direction, uint8_t color, int32_t count);
void cl_blob_explosion(ClientState& state, Vec3 origin);
void cl_explosion2(ClientState& state, Vec3 origin, uint32_t color_start, int32_t color_length);
void cl_lava_splash(ClientState& state, Vec3 origin);
void cl_teleport_splash(ClientState& state, Vec3 origin);
void cl_entity_particles(ClientState& state, Vec3 origin);
void cl_emit_trail(ClientState& state, Vec3 start, Vec3 end, uint32_t kind);

bool cl_find_effect(const ClientState& state, std::string_view name);

void cl_parse_beam(ClientState& state, znet::MsgReader& r, std::string_view model);
void cl_te_beam_request(ClientState& state, znet::MsgReader& r, uint32_t kind);
void cl_temp_entity_effects(ClientState& state, const TempEntity& te);

// Temporary entities 55 and 56 are the game program's rain and snow: a box, the fall velocity, a density
// and a palette colour.
struct WeatherBox {
    Vec3 mins, maxs, velocity;
    int32_t count = 0;
    int32_t colour = 0;
    bool snow = false;
};
std::optional<WeatherBox> cl_beam_request_weather(const fx::BeamRequest& request);

} // namespace zclient
