// Test doubles of the server services the collision world uses.
//
//   EdictLeafsRecord, EdictLeafs     the per-edict visibility record (leaf numbers are map leaf - 1)
//   sv_edict_leafs_resize(...)       append empty records
//   TouchRecorder                    a WorldHost that records touches and can run an action per touch
//   WorldProgram, world_program()    an entity store laid out as a game program lays out the world's
//                                    fields, and the ServerFieldOffsets of that layout
//   sv_free_edict(...)               unlink, free in the store, empty the leaf list
//   pmove_world_of(map)              a built map as the one brush entity player movement collides with
#pragma once

#include "tests/support/map_builder.h"
#include "zpool/edict_store.h"
#include "zworld/pmove.h"
#include "zworld/world.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zsupport {

struct EdictLeafsRecord {
    std::vector<uint32_t> leafs;
    uint8_t send_flag = 0;
    uint32_t last_check = 0;
};
using EdictLeafs = std::vector<EdictLeafsRecord>;

void sv_edict_leafs_resize(EdictLeafs& v, size_t count, const EdictLeafsRecord& tmpl);

struct TouchEvent {
    uint32_t self = 0, other = 0;
};

class TouchRecorder : public zworld::WorldHost {
public:
    explicit TouchRecorder(zpool::EdictStore& store) : store_(store) {}
    void set_edict_leafs(uint32_t e, std::span<const uint32_t> leafs) override;
    void run_touch(zworld::World& world, uint32_t self, uint32_t other) override;

    EdictLeafs leafs;
    std::vector<TouchEvent> touches;
    size_t leaf_sets = 0;
    // Runs after a touch is recorded; may link, move or free entities.
    std::function<void(zworld::World&, uint32_t self, uint32_t other)> on_touch;

private:
    zpool::EdictStore& store_;
};

struct WorldProgram {
    // Behind a pointer so that accessors and hosts holding the store stay valid when the program moves.
    std::unique_ptr<zpool::EdictStore> store;
    zworld::ServerFieldOffsets fields;

    zworld::EdictAccess access() { return {*store, fields}; }
    // A new edict (in use, all fields 0).
    uint32_t spawn();
    void set_vec(uint32_t e, uint32_t ofs, zcore::Vec3 v);
    void set_float(uint32_t e, uint32_t ofs, float v);
    void set_int_word(uint32_t e, uint32_t ofs, uint32_t w);
    // origin, mins, maxs, size and solid in one go.
    uint32_t spawn_box(zcore::Vec3 origin, zcore::Vec3 mins, zcore::Vec3 maxs, float solid);
};

// Edicts 0 (the world) and 1 (a client) exist and are in use; entities have `kWorldProgramFields` words, the
// world's fields among others the way a compiled program scatters them.
inline constexpr uint32_t kWorldProgramFields = 40;
WorldProgram world_program(uint32_t max_edicts = 2048);

void sv_free_edict(zworld::World& world, WorldProgram& prog, TouchRecorder& host, uint32_t e);

// Fails the running test when the map does not read back.
std::vector<zworld::PhysEnt> pmove_world_of(const MapBuilder& map);

} // namespace zsupport
