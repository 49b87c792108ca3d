// The effect world: the read-only view of the client's map through which every effect traces lines,
// tests contents, finds a brush entity's origin and gathers the map polygons a decal reaches; and the
// geometry the effects share.
//
//   EffectWorld                        zpart::FxWorld's five operations over a map, its hulls and the
//                                      frame's brush entities (borrowed; it owns nothing)
//   point_hull_contents(hulls, p)      the world's point-hull contents at p, by a walk bounded by the
//                                      node count (none for a bad index or a looping tree)
//   fx_contents_of(contents)           a contents value as the FxContents bits
//   face_polygon(map, face, out)       a face's corners from its edge loop, bad references skipped
//   face_texture(map, face)            the texture record of a face, when there is one
//   fx_surface_at(world, hit)          the texture of the map face under a trace hit
//   DecalVertex, decal_clip_polygon(...)   a polygon clipped into a decal square, with u, v and weights
//   SegmentHit, segment_triangle_hit(...)  segment against triangle
//   entity_pose_vertices(model, pose, packed, time)   every vertex of an entity's model in its pose
//
// Damaged (downloaded) maps: every index is checked before it is followed; walks that could loop are
// bounded by the node count.
#pragma once

#include "src/impacts/brush_entities.h"

#include "zformats/bsp.h"
#include "zformats/mdl.h"
#include "zframe/render_types.h"
#include "zpart/runtime.h"
#include "zworld/hull.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorva::impacts {

class EffectWorld final : public zpart::FxWorld {
public:
    EffectWorld(const zformats::BspFile& map, const zworld::HullModel& hulls,
                std::span<const BrushEntityBox> entities)
        : map_(map), hulls_(hulls), entities_(entities) {}

    bool fx_world_ready() override { return true; }
    // A point-sized line through the world and every brush entity; the nearest hit wins, ties keep the
    // earlier entity. Start-solid is not reported: a start in the world's solid answers at once.
    zpart::FxTrace fx_trace_line(const zpart::Vec3& start, const zpart::Vec3& end) override;
    uint32_t fx_point_contents(const zpart::Vec3& point) override;
    // Rotated brush entities have no origin here: their marks are not placed.
    std::optional<zpart::Vec3> fx_brush_model_origin(int32_t entity) override;
    // For a brush entity the centre and the polygons are in the model's own coordinates.
    void decal_project(int32_t entity, const zpart::Vec3& centre, float radius, const zpart::Vec3& direction,
                       bool front_only, const zpart::DecalPolygonCallback& visitor) override;

    zpart::FxTrace trace(const zcore::Vec3& start, const zcore::Vec3& end);

    const zformats::BspFile& map() const { return map_; }
    const zworld::HullModel& hulls() const { return hulls_; }
    std::span<const BrushEntityBox> entities() const { return entities_; }
    // The first brush entity of that number, of any placement.
    const BrushEntityBox* entity(uint32_t number) const;

private:
    const zformats::BspFile& map_;
    const zworld::HullModel& hulls_;
    std::span<const BrushEntityBox> entities_;
    std::vector<zcore::Vec3> corners_;
    std::vector<zpart::Vec3> polygon_;
};

// A point in a brush entity's own frame and back (rotated entities turn by their basis).
zcore::Vec3 brush_to_local(const BrushEntityBox& e, zcore::Vec3 p);
zcore::Vec3 brush_to_world(const BrushEntityBox& e, zcore::Vec3 p);
zcore::Vec3 brush_direction_to_world(const BrushEntityBox& e, zcore::Vec3 d);

std::optional<int32_t> point_hull_contents(const zworld::HullModel& hulls, zcore::Vec3 p);
uint32_t fx_contents_of(int32_t contents);

// False when the face index lies outside the face list; `out` then is empty.
bool face_polygon(const zformats::BspFile& map, uint64_t face, std::vector<zcore::Vec3>& out);
const zformats::MipTexture* face_texture(const zformats::BspFile& map, const zformats::BspFace& face);

const zformats::MipTexture* fx_surface_at(const EffectWorld& world, const zpart::FxTrace& hit);

struct DecalVertex {
    float u = 0, v = 0;
    zcore::Vec3 position;
    std::array<float, 3> weights{};
};

std::vector<DecalVertex> decal_clip_polygon(std::span<const zcore::Vec3> vertices, zcore::Vec3 centre,
                                            zcore::Vec3 normal, float size, float angle, float aspect);

struct SegmentHit {
    bool hit = false;
    float fraction = 0;
    zcore::Vec3 normal;
};

SegmentHit segment_triangle_hit(zcore::Vec3 start, zcore::Vec3 end,
                                const std::array<zcore::Vec3, 3>& triangle);

// One position per model vertex. `pose.kind` 1 reads pre-posed packed words (bytes x, y, z) from
// `packed` at `pose.vertex_word_offset`; any other kind poses the model's frames at `time`.
std::vector<zcore::Vec3> entity_pose_vertices(const zformats::AliasModel& model,
                                              const zframe::RenderEntity& pose,
                                              std::span<const uint32_t> packed, double time);

} // namespace zorva::impacts
