#include "tests/support/zworld/world_doubles.h"

#include "zformats/bsp.h"
#include "zworld/hull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace zsupport {

void sv_edict_leafs_resize(EdictLeafs& v, size_t count, const EdictLeafsRecord& tmpl) {
    v.insert(v.end(), count, tmpl);
}

void TouchRecorder::set_edict_leafs(uint32_t e, std::span<const uint32_t> leafs) {
    if (e >= this->leafs.size()) sv_edict_leafs_resize(this->leafs, e - this->leafs.size() + 1, {});
    this->leafs[e].leafs.assign(leafs.begin(), leafs.end());
    ++leaf_sets;
}

void TouchRecorder::run_touch(zworld::World& world, uint32_t self, uint32_t other) {
    if (self >= store_.slot_count() || other >= store_.slot_count()) return;
    touches.push_back({self, other});
    if (on_touch) on_touch(world, self, other);
}

uint32_t WorldProgram::spawn() {
    // Freed entities wait in the queue; a test spawns at time 0, where they are handed out at once.
    auto e = zpool::edict_pool_take(*store, 0);
    if (!e) throw std::runtime_error("world program: no free edicts");
    zpool::edict_pool_size_words(*store);
    auto words = store->fields(*e);
    std::fill(words.begin(), words.end(), 0u);
    return *e;
}

void WorldProgram::set_vec(uint32_t e, uint32_t ofs, zcore::Vec3 v) {
    for (uint32_t i = 0; i < 3; ++i)
        store->word(e, ofs + i) = std::bit_cast<uint32_t>(v[static_cast<int>(i)]);
}

void WorldProgram::set_float(uint32_t e, uint32_t ofs, float v) {
    store->word(e, ofs) = std::bit_cast<uint32_t>(v);
}

void WorldProgram::set_int_word(uint32_t e, uint32_t ofs, uint32_t w) {
    store->word(e, ofs) = w;
}

uint32_t WorldProgram::spawn_box(zcore::Vec3 origin, zcore::Vec3 mins, zcore::Vec3 maxs, float solid) {
    uint32_t e = spawn();
    set_vec(e, fields.origin, origin);
    set_vec(e, fields.mins, mins);
    set_vec(e, fields.maxs, maxs);
    set_vec(e, fields.size, {maxs.x - mins.x, maxs.y - mins.y, maxs.z - mins.z});
    set_float(e, fields.solid, solid);
    return e;
}

WorldProgram world_program(uint32_t max_edicts) {
    WorldProgram w;
    // Offsets as a compiler would place them: vectors take three words, other fields one, with words the
    // world never reads in between.
    w.fields.modelindex = 0;
    w.fields.absmin = 1;
    w.fields.absmax = 4;
    w.fields.origin = 10;
    w.fields.solid = 14;
    w.fields.mins = 16;
    w.fields.maxs = 19;
    w.fields.size = 22;
    w.fields.touch = 27;
    w.fields.flags = 30;
    w.fields.owner = 33;
    w.store = std::make_unique<zpool::EdictStore>();
    w.store->entity_fields = kWorldProgramFields;
    w.store->max_edicts = max_edicts;
    w.store->reserved = 2; // the world and one client slot, as a server with one player has
    for (uint32_t e = 0; e < w.store->reserved; ++e) zpool::edict_pool_claim(*w.store, e);
    zpool::edict_pool_size_words(*w.store);
    return w;
}

void sv_free_edict(zworld::World& world, WorldProgram& prog, TouchRecorder& host, uint32_t e) {
    zworld::world_unlink_edict(world, e);
    if (!prog.store->in_use(e)) return;
    // The fields a server's free clears that the world reads; the rest stay as they were.
    prog.set_float(e, prog.fields.modelindex, 0);
    prog.set_float(e, prog.fields.solid, 0);
    prog.set_vec(e, prog.fields.origin, {});
    zpool::edict_pool_release(*prog.store, e, 0);
    if (e < host.leafs.size()) {
        host.leafs[e].leafs.clear();
        host.leafs[e].send_flag = 0;
    }
}

std::vector<zworld::PhysEnt> pmove_world_of(const MapBuilder& map) {
    auto bsp = zformats::bsp_read(map.build());
    EXPECT_TRUE(bsp.ok());
    if (!bsp.ok()) return {};
    zworld::PhysEnt pe;
    pe.kind = zworld::kPhysEntBrush;
    pe.model = std::make_shared<zworld::HullModel>(zworld::model_build_hulls(*bsp));
    return {pe};
}

} // namespace zsupport
