// Impact marks and nails: bullet holes and scorches clipped onto map surfaces, and nails that stick in
// wood or in monsters, or ricochet.
//
//   ImpactFlags, impact_flags_read(cvars)         bullets, nails, scorches (each needs the enhanced effects)
//   ImpactSettings, impact_settings_read(cvars)   lifetime, limit, particle budget, rate scale, effect level
//   ImpactMark, impact_mark_trace(marks, world, start, end, kind, now)   kind 0 bullet hole, 2 scorch
//   AliasModelInfo, AliasModelTable               the parsed alias model of each registered model handle
//   PosedEntity, PosedVertexCache                 an entity instance of the frame, and its posed vertices
//   NailImpact, nail_impacts_update(...)          kind 0 stuck in wood, 1 in a model, 2 ricochet
#pragma once

#include "src/impacts/effect_world.h"

#include "zcore/cvar.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

namespace zorva::impacts {

struct ImpactFlags {
    uint8_t bullets = 0, nails = 0, scorches = 0;
};

struct ImpactSettings {
    double lifetime = 120;
    uint64_t limit = 512;
    uint64_t particle_budget = 1024;
    float rate_scale = 0.5f;
    uint8_t effect_level = 0;
};

ImpactFlags impact_flags_read(const zcore::CvarRegistry& cvars);
ImpactSettings impact_settings_read(const zcore::CvarRegistry& cvars);

struct ImpactMark {
    std::vector<DecalVertex> polygon; // in the brush model's own coordinates on a brush entity
    double time = 0;
    uint32_t entity = 0;
    zcore::Vec3 normal, centre;
    float radius = 0;
    uint8_t kind = 0;
};

void impact_mark_trace(std::deque<ImpactMark>& marks, EffectWorld& world, const zcore::Vec3& start,
                       const zcore::Vec3& end, uint8_t kind, double now);

struct AliasModelInfo {
    std::shared_ptr<const zformats::AliasModel> model;
    float radius = 0;
    uint8_t kind = 1; // 1 alias model
};
using AliasModelTable = std::unordered_map<zframe::ModelId, AliasModelInfo>;

struct PosedEntity {
    const zframe::RenderEntity* instance = nullptr;
    uint32_t entity = 0;     // 0: not a client entity
    bool hit_exempt = false; // left out of hit tests and blood
};
using PosedVertexCache = std::unordered_map<uint32_t, std::vector<zcore::Vec3>>;

struct NailImpact {
    double time = 0;
    uint32_t kind = 0;
    uint32_t entity = 0;
    zframe::ModelId model = 0;
    std::array<float, 3> weights{};
    float facing = 1;
    std::array<uint64_t, 3> corners{};
    zcore::Vec3 position, direction, velocity;
    float spin = 0;
    uint8_t stuck = 0; // for a loose nail: it rests
    // A loose nail resting on a moving brush entity rides it at this offset from its origin.
    uint8_t on_mover = 0;
    uint32_t mover = 0;
    zcore::Vec3 offset;
};

struct NailContext {
    EffectWorld& world;
    std::span<const PosedEntity> poses;
    const AliasModelTable& models;
    std::span<const uint32_t> packed;
    PosedVertexCache& posed;
    double time = 0; // the clock the poses are taken at
};

// True when the nail stuck in an entity model.
bool nail_impacts_update(std::deque<NailImpact>& nails, NailContext& context, const zcore::Vec3& start,
                         const zcore::Vec3& end, double now, bool mark_world);

} // namespace zorva::impacts
