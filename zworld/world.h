// The collision world of the running map: the model table, the area-node tree of linked entities and the
// moves against the map and those entities.
//
//   ServerFieldOffsets            word offsets of the entity fields the world reads and writes
//   WorldHost                     the server's side: per-edict leaf lists and touch functions
//   world_check_fields            the offsets checked against the program's entity size
//   EdictAccess                   an entity store with its field offsets
//   AreaNode, LinkEntry, AreaList (the lists as the walks scan them), area_next_meeting, World
//   world_new / world_set_model_hulls / world_point_contents
//   world_link_edict (with a host, or without leaves and touches) / world_unlink_edict / world_insert_link
//   world_touch_list / world_create_areanodes
//   MoveClip, world_clip_move_to_entity / world_clip_to_links / world_move / world_test_entity_position
#pragma once

#include "zcore/mathlib.h"
#include "zcore/result.h"
#include "zpool/edict_store.h"
#include "zworld/hull.h"

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zworld {

struct ServerFieldOffsets {
    uint32_t modelindex = 0, absmin = 0, absmax = 0, solid = 0, origin = 0, mins = 0, maxs = 0, size = 0,
             touch = 0, flags = 0, owner = 0;
};

inline constexpr int32_t kSolidNot = 0;
inline constexpr int32_t kSolidTrigger = 1;
inline constexpr int32_t kSolidBsp = 4;
inline constexpr int32_t kFlagMonster = 32;
inline constexpr int32_t kFlagItem = 256;

inline constexpr uint8_t kMoveNormal = 0;
inline constexpr uint8_t kMoveNoMonsters = 1;
inline constexpr uint8_t kMoveMissile = 2;

inline constexpr size_t kMaxEdictLeafs = 32;
inline constexpr uint32_t kAreaNodes = 32;
inline constexpr uint32_t kAreaDepth = 4;
inline constexpr uint32_t kUnlinked = 0xFFFFFFFFu;

struct World;

// What the world needs of the server while linking. Both have empty defaults, so a caller that keeps no
// leaf lists or runs no touches overrides only what it uses.
class WorldHost {
public:
    virtual ~WorldHost() = default;
    // Grow the per-edict records to cover e, then replace e's leaf list (leaf numbers are map leaf - 1).
    virtual void set_edict_leafs(uint32_t /*e*/, std::span<const uint32_t> /*leafs*/) {}
    // Run the touch function of self with other; it may link, move or free entities.
    virtual void run_touch(World& /*world*/, uint32_t /*self*/, uint32_t /*other*/) {}
};

// Checks every offset of `fields` (vectors as three words) against the entity size of the program, so
// that a damaged or mismatched program is reported once, before the world reads any entity.
zcore::Result<void> world_check_fields(const ServerFieldOffsets& fields, uint32_t entity_fields);

// Entity fields through the server's offsets. A word outside the store (offsets that were not checked
// with world_check_fields, or an edict past the sized words) reads as 0 and is not written.
struct EdictAccess {
    zpool::EdictStore& store;
    const ServerFieldOffsets& fields;

    uint32_t edict_count() const { return store.slot_count(); }
    // The first of `width` words of field ofs of e, or null when they are not all in the store.
    const uint32_t* at(uint32_t e, uint32_t ofs, uint32_t width) const {
        uint64_t idx = static_cast<uint64_t>(e) * store.entity_fields + ofs;
        if (idx + width > store.field_words.size()) return nullptr;
        return store.field_words.data() + idx;
    }
    uint32_t word(uint32_t e, uint32_t ofs) const {
        const uint32_t* w = at(e, ofs, 1);
        return w ? *w : 0;
    }
    float number(uint32_t e, uint32_t ofs) const { return std::bit_cast<float>(word(e, ofs)); }
    zcore::Vec3 vec(uint32_t e, uint32_t ofs) const {
        const uint32_t* w = at(e, ofs, 3);
        if (!w) return {};
        return {std::bit_cast<float>(w[0]), std::bit_cast<float>(w[1]), std::bit_cast<float>(w[2])};
    }
    int32_t integer(uint32_t e, uint32_t ofs) const { return zcore::float_to_int(number(e, ofs)); }
    void set_vec(uint32_t e, uint32_t ofs, zcore::Vec3 v) {
        if (!at(e, ofs, 3)) return;
        uint32_t* w = store.field_words.data() + (static_cast<size_t>(e) * store.entity_fields + ofs);
        w[0] = std::bit_cast<uint32_t>(v.x);
        w[1] = std::bit_cast<uint32_t>(v.y);
        w[2] = std::bit_cast<uint32_t>(v.z);
    }
};

// An area node, link entry or axis out of range cannot come from the construction; it stops the program.
[[noreturn]] void world_structure_fault();

struct AreaNode {
    int32_t axis = -1; // 0 x, 1 y, -1 leaf
    float dist = 0;
    uint8_t child0 = 0; // above dist
    uint8_t child1 = 0; // below dist
};

struct ModelEntry {
    std::shared_ptr<const HullModel> model;
    uint64_t submodel = 0;
};

struct LinkEntry {
    uint32_t prev = kUnlinked, next = kUnlinked;
};

// The lists again as dense arrays in list order, which is what the walks read, with the bounds each edict
// had when it was linked, one array per bound. Following `next` through the link table costs a dependent
// load per candidate and reading the bounds through the store another, which made a frame of many moving
// entities cost quadratically more; a straight scan of these arrays tests several candidates per compare.
// Every check after the bounds, the solid kind included, reads the entity's own fields, so a program that
// changes `solid` without relinking is still seen at once. A removed edict leaves a hole (edict
// kUnlinked, a box that meets nothing finite) until holes are an eighth of the list and the arrays are
// packed, order kept. Walks never change the lists, so nothing moves under them.
struct AreaList {
    std::vector<uint32_t> edict;
    std::vector<float> min_x, max_x, min_y, max_y, min_z, max_z;
    uint32_t holes = 0;

    size_t size() const { return edict.size(); }
    void push(uint32_t e, zcore::Vec3 mins, zcore::Vec3 maxs) {
        edict.push_back(e);
        min_x.push_back(mins.x);
        max_x.push_back(maxs.x);
        min_y.push_back(mins.y);
        max_y.push_back(maxs.y);
        min_z.push_back(mins.z);
        max_z.push_back(maxs.z);
    }
    void set_box(size_t i, zcore::Vec3 mins, zcore::Vec3 maxs) {
        min_x[i] = mins.x;
        max_x[i] = maxs.x;
        min_y[i] = mins.y;
        max_y[i] = maxs.y;
        min_z[i] = mins.z;
        max_z[i] = maxs.z;
    }
};

// The first entry of `list` at or after `from` whose box meets mins..maxs, or list.size(). Boxes that
// only share a face meet; a NaN bound never rules a candidate out.
size_t area_scan(const AreaList& list, size_t from, zcore::Vec3 mins, zcore::Vec3 maxs);
// Most lists are empty or end soon; those need no call.
inline size_t area_next_meeting(const AreaList& list, size_t from, zcore::Vec3 mins, zcore::Vec3 maxs) {
    return from < list.size() ? area_scan(list, from, mins, maxs) : list.size();
}

struct AreaPosition {
    uint32_t head = kUnlinked, index = 0;
};

struct World {
    std::vector<ModelEntry> models;
    std::vector<LinkEntry> links;        // 0..63 list heads (trigger 2n, solid 2n + 1), then 64 + e per edict
    std::array<AreaList, 64> area_lists; // the same lists by head, as the walks read them
    std::vector<AreaPosition> area_position; // per edict: where it stands in area_lists
    std::vector<uint32_t> touch_scratch;
    std::vector<uint32_t> leaf_scratch;
    std::vector<uint32_t> physics_scratch; // lent to the server's physics step
    std::shared_ptr<const HullModel> map;
    std::array<AreaNode, kAreaNodes> nodes{};
    uint64_t node_count = 0;
};

World world_new(std::shared_ptr<const HullModel> map);
void world_set_model_hulls(World& world, uint64_t model_index, std::shared_ptr<const HullModel> model,
                           uint64_t submodel);
uint32_t world_create_areanodes(World& world, int32_t depth, zcore::Vec3 mins, zcore::Vec3 maxs);
int32_t world_point_contents(const World& world, zcore::Vec3 p);

void world_link_edict(World& world, EdictAccess ents, WorldHost& host, uint32_t e, bool touch_triggers);
// Links without touches and without recording leaves.
void world_link_edict(World& world, EdictAccess ents, uint32_t e);
void world_unlink_edict(World& world, uint32_t e);
void world_insert_link(World& world, uint32_t e, uint32_t head);
void world_touch_list(const World& world, const EdictAccess& ents, uint32_t e, uint32_t node,
                      std::vector<uint32_t>& out);

struct MoveClip {
    Trace trace;
    std::optional<uint32_t> pass;
    zcore::Vec3 boxmins, boxmaxs;
    zcore::Vec3 mins, maxs;
    zcore::Vec3 mins2, maxs2;
    zcore::Vec3 start, end;
    uint8_t type = kMoveNormal;
};

struct EntityPosition {
    bool stuck = false;
    uint32_t blocker = 0;
};

Trace world_clip_move_to_entity(const World& world, const EdictAccess& ents, uint32_t e, zcore::Vec3 start,
                                zcore::Vec3 mins, zcore::Vec3 maxs, zcore::Vec3 end);
void world_clip_to_links(const World& world, const EdictAccess& ents, uint32_t node, MoveClip& clip);
Trace world_move(const World& world, const EdictAccess& ents, zcore::Vec3 start, zcore::Vec3 mins,
                 zcore::Vec3 maxs, zcore::Vec3 end, uint8_t type, std::optional<uint32_t> pass);
EntityPosition world_test_entity_position(const World& world, const EdictAccess& ents, uint32_t e);

} // namespace zworld
