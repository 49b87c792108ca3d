// The debris system: gibs thrown by the server and taken over by the client, shards of exploding boxes,
// their reactions to explosions and shots, and the per-entity hide flags with which it stands in for the
// entities it took over. The host keeps one for the whole run; the frame updates it once.
//
//   DebrisPiece, ExplosionMark, HitMark, ConsumedEntity   the records it keeps
//   DebrisModelInfo, EntityTrack, BoxInfo, BoxTrack       what it knows of models, entities and boxes
//   DebrisQualityProfile, debris_quality_profile(level)   steps, caps and lives of a quality level
//   DebrisModelResult, DebrisServices, DebrisFrameInput   what one update reads and asks of the program
//   DebrisSystem                                          the whole state
//   debris_update(system, enabled, input)                 one frame (the order is in update.cpp)
//   debris_reset(system, client, keep_shard_model)        empty it: a new map (the shard model is registered
//                                                         again) or a demo seek (it is kept)
//   debris_piece_angles(piece)                            pitch, yaw, roll of a piece, for drawing
//   debris_entity_hidden(client, entity)                  whether the system stands in for the entity
//
// Lower-level parts: collision.h (queries), motion.h (steps, movers, trails), scan.h (model info and the
// entity scan), caps.h (trims), shrapnel.h (boxes and the shard model), rng.h (the generator),
// gib_bursts.h (ragdolls torn apart by a blast).
#pragma once

#include "src/debris/collision.h"
#include "src/debris/math/rotation.h"
#include "src/debris/ragdoll_records.h"

#include "zclient/client_state.h"
#include "zcore/mathlib.h"
#include "zcore/result.h"
#include "zformats/mdl.h"
#include "zworld/hull.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorva::debris {

using zcore::Vec3;

struct DebrisPiece {
    uint64_t origin_kind = 0; // 0 spawned here, 1 an adopted server entity
    uint64_t entity = 0;      // adopted pieces only
    uint64_t model_row = 0;   // adopted pieces only
    Quat orientation = kQuatIdentity;
    uint32_t model = 0;
    uint32_t frame = 0, skin = 0;
    Vec3 position, velocity, spin; // spin: world-space radians/s
    float radius = 0;
    float rest_timer = 0;
    float life = 0;
    Vec3 last_trail;
    uint8_t at_rest = 0;
    uint8_t bleeds = 0; // gibs, heads and adopted pieces bleed; shards do not
};

struct ExplosionMark {
    Vec3 position;
    double time = 0;
};

struct HitMark {
    Vec3 source, point;
    double time = 0;
};

struct ConsumedEntity {
    uint64_t model_row = 0;
    uint32_t kind = 0; // 0 while it shows a death frame of its model, 1 while it keeps `frame`
    uint32_t frame = 0;
};

struct DebrisModelInfo {
    zformats::AliasModel model;
    std::vector<uint8_t> death;      // per frame: its name marks a death frame
    std::vector<uint8_t> last_death; // per frame: a death frame that ends its sequence
    bool gib = false;                // the model leaves a gib trail
};

struct EntityTrack {
    uint64_t model_row = 0;
    double frame_start = 0;
    int32_t frame = 0;
    uint8_t decision = 2; // 0 wait for the animation's end, 1 start at once, 2 not decided
};

struct BoxInfo {
    bool is_box = false;
    Vec3 mins, maxs; // its first brush model's, in its own coordinates
};

struct BoxTrack {
    uint64_t model_row = 0;
    Vec3 mins, maxs; // absolute
};

struct DebrisQualityProfile {
    uint32_t rig_links = 8, iterations = 4, max_steps = 5;
    uint64_t ragdoll_cap = 32, gib_cap = 64, shard_cap = 48;
    uint32_t shards_per_box = 10, gibs_per_burst = 4;
    float gib_life = 8, gib_spread = 6, shard_life = 6, shard_spread = 3;
    float step = 1.0f / 45;
    float ragdoll_life = 24;
    float adopted_life = 16;
    bool low_quality = false;
    bool movers = true;
};

// `movers` is the input's switch; level 0 never carries.
DebrisQualityProfile debris_quality_profile(uint8_t level, uint64_t max_ragdolls, bool movers);

// A model row's load result as the frame keeps it: kind 0 brush, 1 alias, 2 sprite; replaced 0 classic,
// 1 a replacement, 2 nothing loaded.
struct DebrisModelResult {
    uint32_t handle = 0;
    uint8_t kind = 0;
    uint8_t replaced = 2;
    uint32_t flags = 0;
};

struct GibModelChoice {
    std::string base; // lower-case base name
    uint32_t handle = 0;
};

struct HeadModelEntry {
    uint32_t usable = 0;
    uint32_t model = 0;
};

// What the system asks of the program: files of the game file system, the renderer's registration and
// the hit sources (kept by the impact effects beside the system).
class DebrisServices {
public:
    virtual ~DebrisServices() = default;
    // A file of the game file system; none when missing, unreadable or refused.
    virtual std::optional<std::vector<uint8_t>> load_file(std::string_view name) = 0;
    virtual zcore::Result<uint32_t> register_alias_model(const zformats::AliasModel& model) = 0;
    // Where the shot that hit `point` most likely came from; `fallback` when nothing is known.
    virtual Vec3 hit_source_estimate(const Vec3& fallback, const Vec3& point) = 0;
    virtual void hit_sources_refresh(const zclient::ClientState& client, double now) = 0;
    // A model by name through the frame's model cache (gibs and heads); none when nothing loads.
    virtual std::optional<DebrisModelResult> model_for_name(std::string_view) { return std::nullopt; }
};

struct DebrisFrameInput {
    uint64_t max_ragdolls = 48; // 1..128
    float force = 1.25f;        // 0..6
    uint8_t quality = 1;        // 0, 1, 2
    uint8_t ragdoll_start = 2;  // 0, 1, 2
    uint8_t ragdolls = 0, gibs = 1, shrapnel = 1, movers = 1, kill_lift = 0;
    zclient::ClientState* client = nullptr;
    // The hulls of the client's world model; none without a loaded map.
    std::shared_ptr<const zworld::HullModel> world;
    std::span<const DebrisModelResult> models; // by model row
    // This frame's impacts (the frame has taken them off the client before the debris runs).
    std::span<const zclient::Impact> impacts;
    DebrisServices* services = nullptr;
    Vec3 view_origin;
    float gravity = 800;
};

struct DebrisSystem {
    std::vector<Ragdoll> ragdolls;
    std::vector<DebrisPiece> pieces;
    std::vector<ExplosionMark> explosions;
    std::vector<HitMark> hits;
    std::vector<DebrisMover> movers; // this frame's
    std::vector<Vec3> burst_points;  // emptied by every update
    uint32_t shard_built = 0, shard_model = 0;
    uint32_t rng_seeded = 0, rng_state = 0;
    std::unordered_map<uint64_t, std::shared_ptr<const DebrisModelInfo>> model_info; // null: a miss
    std::unordered_map<RagdollRigKey, std::shared_ptr<const RagdollRig>, RagdollRigKeyHash>
        rigs; // null: failed
    std::unordered_map<uint64_t, EntityTrack> tracks;
    std::unordered_map<uint64_t, ConsumedEntity> consumed;
    std::unordered_map<uint64_t, BoxTrack> box_tracks;
    std::vector<uint64_t> box_track_order; // the keys of `box_tracks` in the order they were made
    std::unordered_map<uint64_t, BoxInfo> box_info;
    std::unordered_map<uint64_t, HeadModelEntry> head_models;      // by model row
    std::shared_ptr<const std::vector<GibModelChoice>> gib_models; // built on the first burst
    std::shared_ptr<const zworld::HullModel> world;
    double last_time = 0;
    float step = 0;
    float accumulator = 0;
    float elapsed = 0; // this frame's client time since the previous update
    uint8_t active = 0;
};

void debris_update(DebrisSystem& system, bool enabled, const DebrisFrameInput& input);
void debris_reset(DebrisSystem& system, zclient::ClientState* client, bool keep_shard_model);

Vec3 debris_piece_angles(const DebrisPiece& piece);

// Hide flags: one byte per entity number in the client state.
bool debris_entity_hidden(const zclient::ClientState& client, uint64_t entity);
void debris_hide(zclient::ClientState& client, uint64_t entity);
void debris_unhide(zclient::ClientState& client, uint64_t entity);

// An entity is present when it came with the latest server message (and, with a row, shows that model).
bool debris_entity_present(const zclient::ClientState& client, uint64_t entity);
bool debris_entity_present(const zclient::ClientState& client, uint64_t entity, uint64_t model_row);

} // namespace zorva::debris
