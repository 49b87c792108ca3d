// What the parts of one blood frame share: the settings after the quality table, the frame's pose cache,
// the generator and the steps each file holds.
#pragma once

#include "src/blood/blood.h"
#include "src/debris/math/vec.h"

#include <limits>
#include <unordered_map>

namespace zorva::blood {

// The settings as the quality level shapes them this frame.
struct BloodQuality {
    double lifetime = 120;
    uint64_t mark_limit = 512, drop_limit = 768, sprays = 5, burst = 72;
    float size = 1;
    bool wounds = true, gib_trails = true;
};

BloodQuality blood_quality_apply(const BloodSettings& s);

struct BloodPose {
    std::size_t instance = 0;
    std::vector<Vec3> vertices;
};

// One call of `blood_damage_events`.
struct BloodFrame {
    BloodSystem& system;
    const BloodQuality& q;
    const BloodFrameInput& in;
    const zclient::ClientState& client;
    zpart::FxWorld& world;
    BloodServices& services;
    double now = 0;
    std::unordered_map<int32_t, BloodPose> poses;

    const BloodModel* model_of(uint32_t handle) const;
    // The first instance looked up for an entity number decides its pose this frame.
    const BloodPose& pose(std::size_t instance, const BloodModel& model);
    float entity_radius(const BloodInstance& instance, const BloodModel& model) const;
};

struct BloodHit {
    Vec3 position, direction;
};

// The generator: each draw takes the next state; (state >> 8) / 2^24.
inline float rng_draw(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
}

inline bool entity_present(const zclient::ClientState& cl, uint64_t entity) {
    return entity < cl.entities.size() && cl.entities[entity].msg_time == cl.mtime[0];
}

// Head models: the last path component starts with "h_" or holds "head" (exact case).
bool head_name(std::string_view name);

// hits.cpp
void blood_hits_from_events(BloodFrame& f, std::vector<BloodHit>& hits);
void blood_hits_from_points(BloodFrame& f, std::vector<BloodHit>& hits);
void blood_hits_from_impacts(BloodFrame& f, std::vector<BloodHit>& hits);

// marks.cpp
void blood_decal_spawn(BloodFrame& f, Vec3 start, Vec3 direction, float size, float length);
void blood_wounds_add(BloodFrame& f, uint32_t model, uint32_t entity, std::span<const Vec3> posed, Vec3 hit,
                      Vec3 normal, float size);
void blood_marks_upkeep(BloodFrame& f);

// drops.cpp
void blood_drop_append(BloodSystem& s, std::size_t limit, const BloodDrop& drop);
void blood_burst(BloodFrame& f, Vec3 point);
void blood_sprays(BloodFrame& f, const BloodHit& hit);
void blood_gib_bursts(BloodFrame& f);
void blood_drops_update(BloodFrame& f, float dt);
void blood_gib_trails(BloodFrame& f);

// mesh.cpp
std::vector<uint8_t> blood_wound_atlas_pixels();
void blood_mesh_append(BloodFrame& f, zframe::LineBatch& lines);

} // namespace zorva::blood
