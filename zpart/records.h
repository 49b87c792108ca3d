// The particle system's records: effect definitions and their library, the live particle state.
//
//   EffectId                      index into EffectLibrary::effects; definitions are never removed
//   EffectType, BlendMode, RampMode, SpawnMode, DefinitionState, EffectFlag   the small enumerations
//   RampEntry, SoundSpec          one colour step, one sound of an effect
//   EffectDef                     one effect definition (all fields zero for a placeholder)
//   EffectRedirect, ModelEffectBinding, ModelEffects   r_partredirect, r_effect / r_trail, their answer
//   TextureSlot                   a procedural texture kind or an image path with its two flags
//   RenderOptions                 the load options a reload fixes (sparks, beams)
//   EffectLibrary                 every definition, redirect, binding, slot, message and the palette
//   Particle, ParticleBucket, TrailPoint, Decal                 live matter
//   TrailSlot, TrailHandle, ParticleHandle                      trail slots and handles
//   ParticleLightRequest, ParticleSoundRequest, PendingSpawn, PendingTrail, PendingStain   queues
//   SurfaceTriangle               one emission triangle of a surface emitter
//   ParticleSettings, ParticleSystem   the live state and its per-frame settings
//
// Everything here is plain data; the operations are in effects.h, particles.h and the loaders.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace zpart {

using EffectId = uint64_t;
using Vec2 = std::array<float, 2>;
using Vec3 = std::array<float, 3>;
using Vec4 = std::array<float, 4>;

enum EffectType : uint8_t {
    kTypeNormal = 0,
    kTypeSpark = 1,
    kTypeSparkfan = 2,
    kTypeTexturedSpark = 3,
    kTypeBeam = 4,
    kTypeDecal = 5,
    kTypeUnclippedDecal = 6,
    kTypeHidden = 7,
};

enum BlendMode : uint8_t {
    kBlendAlpha = 0,
    kBlendColour = 1,
    kBlendAdd = 2,
    kBlendAddColour = 3,
    kBlendSubtract = 4,
    kBlendInvMod = 5,
    kBlendInvModColour = 6,
    kBlendPremultiplied = 7,
};

enum RampMode : uint8_t { kRampNone = 0, kRampDelta = 1, kRampNearest = 2, kRampLerp = 3 };

enum SpawnMode : uint8_t {
    kSpawnBox = 0,
    kSpawnCircle = 1,
    kSpawnBall = 2,
    kSpawnSpiral = 3,
    kSpawnTracer = 4,
    kSpawnTelebox = 5,
    kSpawnLavaSplash = 6,
    kSpawnUniformCircle = 7,
    kSpawnSyncField = 8,
    kSpawnDistBall = 9,
};

enum DefinitionState : uint8_t { kUndefined = 0, kDefined = 1, kProtected = 2 };

enum EffectFlag : uint32_t {
    kFlagMoves = 0x01,
    kFlagFriction = 0x02,
    kFlagCiTracer = 0x08,
    kFlagPerFrame = 0x10,
    kFlagAverageOut = 0x20,
    kFlagNoState = 0x40,
    kFlagNoSpreadFirst = 0x80,
    kFlagNoSpreadLast = 0x100,
    kFlagNotUnderwater = 0x200,
    kFlagUnderwater = 0x400,
    kFlagNoShadows = 0x800,
    kFlagRandomVectors = 0x1000,
};

// World point contents bits: solid 1, water 2, slime 4, lava 8, sky 16.
inline constexpr uint32_t kAnyLiquidOrSky = 30;

struct RampEntry {
    float r = 0, g = 0, b = 0, alpha = 0, scale = 0;
};

struct SoundSpec {
    std::string name;
    float volume = 0, attenuation = 0, weight = 0;
};

// Every field is zero or empty, as a placeholder made by a reference is; part_effect_reset gives the
// defaults a script block starts from.
struct EffectDef {
    std::optional<EffectId> assoc, clip_effect, inwater_effect, emit_effect;
    std::optional<uint64_t> texture_slot;
    std::string name;
    std::string namespace_;
    std::string texture;
    std::vector<SoundSpec> sounds;
    std::vector<RampEntry> ramp;
    float light_radius = 0, light_radius_rand = 0, light_radius_fade = 0;
    float scale_factor = 0, scale_falloff = 0;
    Vec2 stretch_factor{};
    uint8_t premultiplied = 0; // 0 none, 1 blend, 2 add
    uint8_t type = 0;
    uint8_t blend = 0;
    bool nearest_filter = false;
    Vec3 rgb{};
    float alpha = 0;
    Vec3 rgb_delta{};
    float alpha_delta = 0;
    Vec3 rgb_rand{};
    float alpha_rand = 0;
    int32_t color_index = 0, color_index_rand = 0;
    float rgb_delta_time = 0;
    Vec3 rgb_rand_sync{};
    float scale = 0, scale_rand = 0;
    float die = 0, die_rand = 0;
    float vel_add = 0, vel_add_rand = 0;
    float org_add = 0, org_add_rand = 0;
    Vec2 spawn_vel{};
    Vec3 org_bias{}, vel_bias{}, org_wrand{}, vel_wrand{};
    float flurry = 0;
    Vec4 texcoords{};
    float atlas_step = 0;
    int32_t atlas_frames = 0;
    float spawn_time = 0, spawn_chance = 0;
    float rotation_start = 0, rotation_start_rand = 0, rotation_speed = 0, rotation_speed_rand = 0;
    float scale_delta = 0;
    float count_extra = 0, count = 0, count_rand = 0, step = 0;
    float rain_frequency = 0, clip_count = 0;
    float emit_interval = 0, emit_interval_rand = 0, emit_start = 0;
    Vec2 spawn_org{}, spawn_param{};
    float gravity = 0;
    Vec3 friction{};
    float clip_bounce = 0, stains = 0;
    Vec3 light_rgb{};
    float light_time = 0;
    uint32_t flags = 0;
    uint32_t water_contents = 0;
    uint8_t state = kUndefined;
    uint8_t ramp_mode = 0;
    uint8_t spawn_mode = 0;
};

struct EffectRedirect {
    std::string from, to;
};

inline constexpr uint32_t kBindReplace = 0x01, kBindForward = 0x02;

struct ModelEffectBinding {
    std::string model, effect;
    uint32_t flags = 0;
    uint8_t kind = 0; // 1 effect, 0 trail
};

struct ModelEffects {
    std::optional<EffectId> trail, effect;
    uint32_t flags = 0;
};

struct ProceduralSlot {
    uint8_t kind = 0;
    bool operator==(const ProceduralSlot&) const = default;
};
struct ImageSlot {
    std::string path; // game path with its extension
    bool premultiply = false, nearest = false;
    bool operator==(const ImageSlot&) const = default;
};
using TextureSlot = std::variant<ProceduralSlot, ImageSlot>;

struct RenderOptions {
    float sparks = 0;
    bool sparks_textured = false;
    bool sparks_trifan = false;
    float beams = 0;
    bool operator==(const RenderOptions&) const = default;
};

// Names to definitions, ASCII case folded, built on demand over the definitions created so far (names
// never change once made, so entries never go stale). The answers are those of a scan in creation order.
struct EffectNameIndex {
    std::unordered_map<std::string, EffectId> by_qualified;         // first of each namespace and name
    std::unordered_map<std::string, std::vector<EffectId>> by_name; // all of a name, in creation order
    std::size_t indexed = 0;
};

struct EffectLibrary {
    std::vector<EffectDef> effects;
    std::vector<EffectRedirect> redirects;          // newest first
    std::vector<ModelEffectBinding> model_bindings; // newest first
    std::vector<std::string> loaded_configs;
    std::vector<std::string> sound_names;
    std::vector<TextureSlot> texture_slots;
    std::vector<std::string> messages;
    std::optional<std::array<uint8_t, 768>> palette;
    RenderOptions render_options;
    bool changed = false;
    // Remote names must not grow the library without end: explosion clones are counted for the life of
    // the library, names loaded on demand per reload.
    uint32_t clone_count = 0;
    uint32_t on_demand_count = 0;
    EffectNameIndex name_index;
};

inline constexpr uint32_t kNone32 = 0xFFFFFFFFu;

struct TrailHandle {
    bool valid = false;
    uint32_t generation = 0;
    uint16_t slot = 0;
};

struct Particle {
    TrailHandle trail;
    uint32_t next = kNone32;
    float die = 0;
    Vec3 org{};
    Vec3 rgb{};
    float alpha = 0;
    float scale = 0;
    Vec4 st{};
    Vec3 old_org{};
    Vec3 vel{};
    float angle = 0;
    float angle_speed = 0;
    float next_emit = 0;
};

struct ParticleBucket {
    std::vector<Particle> particles;
    int32_t global_head = -1;
    int32_t trail_head = -1;
    uint32_t decal_head = kNone32;
    float count_carry = 0;
    bool active = false;
};

inline constexpr uint8_t kPointOpenEnd = 0x01, kPointDead = 0x02, kPointStripEnd = 0x04;

struct TrailPoint {
    uint32_t next = kNone32;
    uint32_t particle = kNone32;
    Vec3 dir{};
    float s = 0;
    uint8_t flags = 0;
};

struct Decal {
    Vec4 rgba{};
    std::array<Vec2, 3> st{};
    uint32_t next = kNone32;
    float die = 0;
    int32_t entity = 0;
    std::array<Vec3, 3> verts{};
    Vec3 fade{};
};

inline constexpr uint32_t kTrailSlotCount = 1024;

struct TrailSlot {
    uint32_t link_flags = 0; // bit 0: another slot follows
    uint32_t next_generation = 0;
    uint16_t next_slot = 0;
    uint32_t generation = 0;
    uint32_t target = kNone32; // index into trail_points
    uint32_t progress_a = 0, progress_b = 0;
};

struct ParticleHandle {
    bool global = true;
    uint64_t bucket = 0; // bucketed: the bucket
    uint64_t index = 0;  // global: index into particles; bucketed: into the bucket's array
};

struct ParticleLightRequest {
    double die_time = 0;
    int32_t key = 0;
    Vec3 origin{};
    float radius = 0, decay = 0;
    Vec3 colour{};
};

struct ParticleSoundRequest {
    std::string name;
    Vec3 origin{};
    float volume = 0, attenuation = 0;
};

struct PendingSpawn {
    Vec3 origin{}, direction{};
    float count = 0;
    EffectId effect = 0;
};

struct PendingTrail {
    std::optional<ParticleHandle> emitter;
    EffectId effect = 0;
    Vec3 start{}, end{};
};

struct PendingStain {
    EffectId effect = 0;
    int32_t entity = 0;
    Vec3 position{}, normal{};
    float size = 0;
};

struct SurfaceTriangle {
    double next_emit = 0;
    EffectId effect = 0;
    Vec3 origin{}, edge1{}, edge2{};
    float weight = 0;
    Vec3 normal{};
};

struct SurfaceEmitter {
    std::vector<SurfaceTriangle> triangles;
    double time = 0;
};

struct ParticleSettings {
    uint64_t max_particles = 65536;
    uint64_t max_decals = 8192;
    float density = 1.0f;
    uint32_t trace_limit = 16777216;
    float rain_quantity = 1.0f;
    bool content_switch = true;
    bool bouncy_sparks = true;
    bool rain = true;
    bool decal_noperpendicular = true;
    bool light_flicker = true;
};

inline constexpr uint32_t kRngSeed = 0x12345679u;
inline constexpr uint32_t kRng2Seed = 0x9e3779b9u;

struct ParticleSystem {
    std::array<std::optional<EffectId>, 4> default_effects; // PE_DEFAULT, PE_SIZE2, PE_SIZE3, PE_DEFAULTTRAIL
    std::vector<Particle> particles;
    std::vector<uint32_t> free_particles;
    std::vector<TrailPoint> trail_points;
    std::vector<uint32_t> free_trail_points;
    std::vector<Decal> decals;
    std::vector<uint32_t> free_decals;
    std::vector<TrailSlot> trail_slots;
    std::vector<ParticleBucket> buckets;
    std::vector<EffectId> active_effects, processing_effects;
    std::vector<Vec2> syncfield_table;
    std::vector<uint32_t> freed_particles;
    std::vector<PendingSpawn> pending_spawns;
    std::vector<PendingTrail> pending_trails;
    std::vector<PendingStain> pending_stains;
    std::vector<ParticleLightRequest> light_requests;
    std::vector<ParticleSoundRequest> sound_requests;
    ParticleSettings settings;
    std::unordered_map<uint64_t, SurfaceEmitter> surface_emitters;
    uint64_t live_particles = 0;
    uint64_t slot_cursor = 0;
    double prev_time = 0, time = 0;
    uint64_t particle_kill_cursor = 0, decal_kill_cursor = 0;
    int64_t flicker_tick = -1;
    int32_t flicker_value = 0;
    float clock = 0, frametime = 0, flurry_timer = 0;
    uint32_t rng = kRngSeed;
    uint32_t rng2 = kRng2Seed;
    uint32_t traces_this_frame = 0;
    bool flurry_tick = false;
    // What the report and the frame profile read (counters.h): the effects asked for since the system
    // was made, and the last frame's brush submodels and particle geometry.
    uint64_t effect_requests = 0;
    std::vector<uint64_t> frame_submodels;
    uint64_t frame_vertices = 0, frame_indices = 0;
};

} // namespace zpart
