// Client-side blood: the server only says that something bled (a blood particle message) or that a shot
// struck; the blood system turns that into drops that fly and fall, splash marks on the map and on
// moving brush entities, wounds that stay on the triangles of animated models, trails under flying gibs
// and bursts where a creature is torn apart. The host keeps one for the whole run; the frame runs it once.
//
//   BloodSettings, blood_settings_read(cvars)   the `r_blood` family, clamped (NaN reads as the lower end)
//   BloodModel                                   what blood knows of an alias model (death groups, radius)
//   BloodMark, BloodDrop, BloodEvent, ...        the records the system keeps
//   BloodInstance, BloodPiece, BloodBrushEntity  what the frame hands over of its instances, debris pieces
//                                                and brush entities (plain records)
//   BloodServices                                what blood asks of the program: game files, the shared
//                                                geometry of the impact effects, poses, the atlas texture
//   BloodFrameInput                              one frame's inputs
//   BloodSystem                                  the whole state
//   blood_reset(system)                          empty it; the atlas survives
//   blood_test_queue(system, position, burst)    a test hit (or burst) for the next frame
//   blood_marks_remove_near(system, points, r)   surface marks near cleaned points go
//   blood_damage_events(system, settings, in, lines)   one frame (the order is in system.cpp)
//
// Lower-level parts: hits.cpp (where blood comes out), marks.cpp (marks and wounds), drops.cpp (drops,
// bursts, trails), mesh.cpp (atlas and drawing), internal.h (what they share).
#pragma once

#include "zclient/client_state.h"
#include "zcore/cvar.h"
#include "zcore/mathlib.h"
#include "zcore/result.h"
#include "zformats/mdl.h"
#include "zframe/render_types.h"
#include "zpart/runtime.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zorva::blood {

using zcore::Vec3;

struct BloodSettings {
    uint64_t amount = 5;      // spray drops per hit, 1..12
    double lifetime = 120;    // mark life in seconds, 5..600
    uint64_t max_marks = 512; // 32..2048
    float size = 1;           // 0.25..3
    uint8_t quality = 1;      // 0, 1, 2
    bool enabled = false, wounds = true, gibs = true;
};

BloodSettings blood_settings_read(const zcore::CvarRegistry& cvars);

struct BloodModel {
    std::shared_ptr<const zformats::AliasModel> model;
    std::vector<uint8_t> death_groups; // per frame group: 1 for a death animation
    float radius = 0;
    uint8_t bleeds = 0, has_death_frames = 0, is_head = 0, trails = 0;
};

struct DecalVertex {
    float u = 0, v = 0;
    Vec3 position;
    std::array<float, 3> weights{};
};

struct BloodMarkPolygon {
    std::vector<DecalVertex> vertices;
    std::array<uint64_t, 3> model_vertices{};
    float facing = 1;
};

inline constexpr uint32_t kSurfaceMark = 0, kWound = 1;

struct BloodMark {
    std::vector<BloodMarkPolygon> polygons;
    double time = 0;
    uint32_t kind = kSurfaceMark;
    uint32_t entity = 0, model = 0; // wounds
    uint32_t brush_entity = 0;      // surface marks: the carrier, 0 for the world
    Vec3 normal, centre;
    float radius = 0;
    uint8_t cell = 0;
};

struct BloodDrop {
    Vec3 position, velocity;
    float size = 0, age = 0;
};

struct BloodEvent {
    Vec3 position;
    bool burst = false;
};

struct ExplosionMark {
    Vec3 position;
    double time = 0;
};

struct BleedingEntity {
    int32_t entity = 0;
    uint32_t model = 0;
    Vec3 origin;
};

struct GibSighting {
    int32_t entity = 0;
    uint64_t model_row = 0;
};

// One instance of the frame, as blood reads it.
struct BloodInstance {
    uint32_t kind = 0; // 0 alias-model pose, 1 pre-posed vertices, 2 nothing
    uint32_t model = 0;
    uint32_t entity = 0;
    Vec3 origin;
    float radius = 0;  // pre-posed only; 0 or less: not given
    int32_t frame = 0; // the frame group shown
    float alpha = 1;
    uint8_t skip = 0;      // takes no part in blood
    uint8_t secondary = 0; // a second copy of an entity: it sprays but takes no wounds
};

struct BloodPiece {
    Vec3 position;
    uint8_t bleeds = 0, at_rest = 0;
};

struct BloodBrushEntity {
    uint32_t entity = 0;
    uint8_t rotated = 0; // rotated brush entities carry no marks
    Vec3 origin;
};

struct BloodPlane {
    Vec3 normal;
    float distance = 0;
};

struct SegmentHit {
    bool hit = false;
    float fraction = 0;
    Vec3 normal;
};

class BloodServices {
public:
    virtual ~BloodServices() = default;
    // A file of the game file system only; none when missing, unreadable or refused.
    virtual std::optional<std::vector<uint8_t>> load_file(std::string_view name) = 0;
    // Death groups, radius and flags of a parsed model.
    virtual BloodModel death_frames(std::shared_ptr<const zformats::AliasModel> model, bool is_head) = 0;
    virtual Vec3 hit_source_estimate(const Vec3& fallback, const Vec3& point) = 0;
    // Every vertex of the model in the pose of the frame's instance `index` at `time`.
    virtual std::vector<Vec3> pose_vertices(const zformats::AliasModel& model, std::size_t index,
                                            double time) = 0;
    virtual std::vector<DecalVertex> clip_polygon(std::span<const Vec3> corners, Vec3 centre, Vec3 normal,
                                                  float size, float angle, float aspect) = 0;
    virtual SegmentHit segment_triangle_hit(Vec3 start, Vec3 end, const std::array<Vec3, 3>& triangle) = 0;
    virtual zcore::Result<zframe::TextureId> create_texture(uint32_t width, uint32_t height,
                                                            std::span<const uint8_t> rgba) = 0;
};

struct BloodFrameInput {
    const zclient::ClientState* client = nullptr;
    zpart::FxWorld* world = nullptr; // none: no world model loaded
    // Per model row: the loaded model's handle, absent when nothing loaded.
    std::span<const std::optional<uint32_t>> models;
    std::span<const BloodBrushEntity> brush_entities;
    std::span<const BloodInstance> instances;
    std::span<const zclient::Impact> impacts; // this frame's
    Vec3 view_origin;
    std::span<const BloodPiece> pieces; // the debris system's
    std::span<const Vec3> burst_points; // the debris system's gib bursts of this frame
    std::optional<std::array<BloodPlane, 4>> frustum;
    BloodServices* services = nullptr;
};

struct BloodSystem {
    std::deque<BloodMark> marks;           // oldest first
    std::vector<ExplosionMark> explosions; // in arrival order
    std::deque<BloodDrop> drops;           // oldest first
    std::vector<BloodEvent> queued;
    bool atlas_ready = false;
    zframe::TextureId atlas = 0;
    std::unordered_map<uint32_t, std::optional<BloodModel>> models; // absent: never bleeds
    std::unordered_map<uint64_t, uint32_t> model_rows;              // model row -> handle
    std::unordered_map<int32_t, Vec3> anchors, anchors_spare;
    // Filled in entity order, so that the burst walk is reproducible; the previous frame's is reused.
    std::vector<BleedingEntity> bleeders, bleeders_previous;
    std::vector<GibSighting> gibs, gibs_previous;
    double last_time = 0;
    uint32_t rng = 0;
};

void blood_reset(BloodSystem& system);
void blood_test_queue(BloodSystem& system, Vec3 position, bool burst);
void blood_marks_remove_near(BloodSystem& system, std::span<const Vec3> points, float radius);
void blood_damage_events(BloodSystem& system, const BloodSettings& settings, const BloodFrameInput& in,
                         zframe::LineBatch& lines);

} // namespace zorva::blood
