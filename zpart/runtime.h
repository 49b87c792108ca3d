// The particle runtime: geometry for the renderer, clipped decals, spawning, trails, the per-frame update
// and the classic bursts and weather boxes.
//
//   FxTrace, FxWorld               the collision world as effects see it for one call
//   ParticleVertex, ParticleDraw   the geometry's vertex (the line vertex layout) and one draw batch
//   BrushOffsetLookup, ParticleGeometry   the geometry builder and the brush translations it reads
//   part_pack_color, part_table_index, part_sin / part_cos   colour bytes and the 128-step angle tables
//   part_geom_emit / _emit_one / _beam_segment / _decal / _append   the builder's drawing calls
//   part_surface_triangles(points, effect, normal)    a face cut into weighted emission triangles
//   DecalInfo, part_spawn_decal, part_decal_fragment  decals clipped onto the world's surfaces
//   FxDir, part_spawn_effect       one firing of an effect and its assoc chain
//   part_run_trail                 an effect laid along a segment, continued through a trail handle
//   BrushInstance, FrameInput, part_frame, part_update_particle   one frame of the whole system
//   part_run_particle_effect, part_run_te_effect      the classic burst and the weather box
#pragma once

#include "zpart/file_source.h"
#include "zpart/records.h"

#include "zframe/render_types.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zpart {

// One trace's nearest hit: fraction 1 means none, the end then being the end point; entity 0 is the world.
struct FxTrace {
    float fraction = 1;
    Vec3 end{};
    Vec3 normal{};
    int32_t entity = 0;
};

// Contents bits answered by fx_point_contents.
inline constexpr uint32_t kContentsSolid = 1, kContentsWater = 2, kContentsSlime = 4, kContentsLava = 8,
                          kContentsSky = 16;

using DecalPolygonCallback = std::function<void(std::span<const Vec3>)>;

// The frame's collision world, borrowed for one call.
class FxWorld {
public:
    virtual ~FxWorld() = default;
    virtual bool fx_world_ready() = 0;
    virtual FxTrace fx_trace_line(const Vec3& start, const Vec3& end) = 0;
    virtual uint32_t fx_point_contents(const Vec3& point) = 0;
    virtual std::optional<Vec3> fx_brush_model_origin(int32_t entity) = 0;
    // Calls `polygon` with every surface polygon (3 points or more) of the world (entity 0) or of that
    // brush entity within `radius` of `centre`; with `cull` only those facing against `normal`.
    virtual void decal_project(int32_t entity, const Vec3& centre, float radius, const Vec3& normal,
                               bool cull, const DecalPolygonCallback& polygon) = 0;
};

using ParticleVertex = zframe::LineVertex;

struct ParticleDraw {
    uint64_t texture = 0; // index into EffectLibrary::texture_slots
    uint32_t first_index = 0, index_count = 0;
    uint8_t blend = 0;
    uint8_t line = 0;   // 1: the indices are line pairs
    uint8_t normal = 0; // 1: the effect is a normal (type 0) particle
    bool operator==(const ParticleDraw&) const = default;
};

class BrushOffsetLookup {
public:
    virtual ~BrushOffsetLookup() = default;
    virtual std::optional<Vec3> offset(int32_t model_key) const = 0;
};

// The caller lends its line batch's vertex and index arrays (swap them in and out: no copy).
struct ParticleGeometry {
    std::vector<ParticleVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<ParticleDraw> draws;
    uint32_t cull_horizontal = 0;
    float tan_horizontal = 0;
    uint32_t cull_vertical = 0;
    float tan_vertical = 0;
    const EffectLibrary* library = nullptr;
    const BrushOffsetLookup* brush_offsets = nullptr;
    Vec3 view_origin{}, forward{1, 0, 0}, right{0, -1, 0}, up{0, 0, 1};
    float clock = 0;
    bool culling = false;
};

uint32_t part_pack_color(const Vec4& colour, uint8_t premultiplied);
// The angle tables' index: trunc(angle x 64/pi) taken modulo 128 the Euclidean way (so negative angles
// index inside the tables), NaN as 0.
uint32_t part_table_index(float angle);
float part_sin(uint32_t index);
float part_cos(uint32_t index);

void part_geom_emit(ParticleGeometry& g, EffectId effect, std::span<const Particle> particles);
void part_geom_emit_one(ParticleGeometry& g, EffectId effect, const Particle& particle);
void part_geom_beam_segment(ParticleGeometry& g, EffectId effect, const TrailPoint& a, const TrailPoint& b,
                            const Particle& pa, const Particle& pb);
void part_geom_decal(ParticleGeometry& g, EffectId effect, const Decal& fragment);
void part_geom_append(ParticleGeometry& g, EffectId effect, std::span<const ParticleVertex> vertices,
                      std::span<const uint32_t> pattern);
std::vector<SurfaceTriangle> part_surface_triangles(std::span<const Vec3> points, EffectId effect,
                                                    const Vec3& normal);

struct DecalInfo {
    EffectId effect = 0;
    int32_t entity = 0;
    Vec3 origin{};
    Vec3 normal{};
    Vec3 tangent_s{}, tangent_t{};
    float inv_half_size = 0;
    float s_scale = 0, t_scale = 0;
    float s_centre = 0, t_centre = 0;
};

struct DecalPlane {
    Vec3 normal{};
    float dist = 0;
};

using DecalTriangle = std::array<Vec3, 3>;

void part_spawn_decal(ParticleSystem& system, const EffectLibrary& library, FxWorld& world,
                      const DecalInfo& info, float size);
void part_decal_fragment(std::span<const DecalPlane, 6> planes, const DecalInfo& info, bool cull,
                         std::vector<DecalTriangle>& fragments, std::span<const Vec3> points);

struct FxDir {
    bool present = false;
    Vec3 vector{};
};

bool part_spawn_effect(ParticleSystem& system, const EffectLibrary& library, FxWorld& world,
                       const Vec3& origin, FxDir& dir, float count_scale, EffectId effect,
                       TrailHandle* trail);

bool part_run_trail(ParticleSystem& system, const EffectLibrary& library, FxWorld& world, Vec3& start,
                    const Vec3& end, EffectId effect, float time_step, int32_t key, TrailHandle* trail);

struct BrushInstance {
    uint64_t submodel = 0;
    std::array<Vec3, 3> axes{Vec3{1, 0, 0}, Vec3{0, -1, 0}, Vec3{0, 0, 1}};
    Vec3 origin{};
};

struct FrameInput {
    std::vector<BrushInstance> brushes;
    double time = 0;
    Vec3 view_origin{};
};

void part_frame(ParticleSystem& system, const EffectLibrary& library, FxWorld& world, const FrameInput& frame,
                ParticleGeometry& geometry);
void part_update_particle(ParticleSystem& system, const EffectLibrary& library, FxWorld& world,
                          const ParticleHandle& handle, EffectId effect);

bool part_run_particle_effect(ParticleSystem& system, EffectLibrary& library, FileSource& files,
                              FxWorld& world, const Vec3& origin, const Vec3& dir, int32_t colour,
                              int32_t count);
void part_run_te_effect(ParticleSystem& system, EffectLibrary& library, FileSource& files, FxWorld& world,
                        const Vec3& mins, const Vec3& maxs, const Vec3& velocity, float count, int32_t colour,
                        std::string_view name);

} // namespace zpart
