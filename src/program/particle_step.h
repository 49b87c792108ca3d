// The particle settings step: the particle cvars copied into the particle system every frame, and the
// effect scripts reloaded when a setting they depend on changed.
//
//   ParticleSignature, ParticleState     what the last reload was made for; the library, system and reload
//   memory particle_settings_read(cvars)        the per-frame settings, each with its rule
//   particle_signature_read(cvars, map)  the load signature of this frame
//   particle_settings_step(...)          write the settings; reload when the signature changed (true then)
//   flagged_names_set(effects, cs)       the client's set of defined effect names, rebuilt
#pragma once

#include "zclient/client_state.h"
#include "zcore/cvar.h"
#include "zpart/effects.h"
#include "zpart/file_source.h"
#include "zpart/records.h"
#include "zpart/resolve.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorva::program {

struct Host;

struct ParticleSignature {
    std::string descriptions, map_name;
    zpart::RenderOptions options;
    uint64_t max_particles = 1, max_decals = 1;
    bool enhanced = false;
    bool operator==(const ParticleSignature&) const = default;
};

struct ParticleState {
    zpart::EffectLibrary library;
    zpart::ParticleSystem system = zpart::part_system_new(zpart::ParticleSettings{});
    zpart::ReloadState reload;
    std::optional<ParticleSignature> signature;
    bool effects_reloaded = false; // for the frame assembly
};

zpart::ParticleSettings particle_settings_read(const zcore::CvarRegistry& cvars);
ParticleSignature particle_signature_read(const zcore::CvarRegistry& cvars, std::string_view map_name);

bool particle_settings_step(ParticleState& state, const zcore::CvarRegistry& cvars, std::string_view map_name,
                            double now, zpart::FileSource& files, zclient::ClientState& cs,
                            const std::function<void(std::string_view)>& print);

void flagged_names_set(std::span<const zpart::EffectDef> effects, zclient::ClientState& cs);

void particle_settings_step(Host& host);

} // namespace zorva::program
