#include "tests/support/zworld/world_doubles.h"

#include "tests/support/program_builder.h"
#include "zvm/edict.h"
#include "zvm/progs.h"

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
    auto e = zvm::ED_Alloc(*vm);
    if (!e) throw std::runtime_error("world program: no free edicts");
    return *e;
}

void WorldProgram::set_vec(uint32_t e, uint32_t ofs, zcore::Vec3 v) {
    for (uint32_t i = 0; i < 3; ++i)
        vm->edicts.word(e, ofs + i) = std::bit_cast<uint32_t>(v[static_cast<int>(i)]);
}

void WorldProgram::set_float(uint32_t e, uint32_t ofs, float v) {
    vm->edicts.word(e, ofs) = std::bit_cast<uint32_t>(v);
}

void WorldProgram::set_int_word(uint32_t e, uint32_t ofs, uint32_t w) {
    vm->edicts.word(e, ofs) = w;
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
    ProgramBuilder b;
    b.add_system_defs();
    b.field("modelindex", kFloat);
    b.field("absmin", kVector);
    b.field("absmax", kVector);
    b.field("solid", kFloat);
    b.field("mins", kVector);
    b.field("maxs", kVector);
    b.field("size", kVector);
    b.field("touch", kFunction);
    b.field("flags", kFloat);
    b.field("owner", kEntity);
    auto bytes = b.build();
    auto progs = zvm::progs_load(bytes, false);
    if (!progs) throw std::runtime_error("world program: " + progs.error().message);
    auto find = [&](const char* name) -> uint32_t {
        const zvm::ProgsDef* d = zvm::progs_find_field(*progs, name);
        if (!d) throw std::runtime_error(std::string("world program: no field ") + name);
        return d->offset;
    };
    WorldProgram w;
    w.fields.modelindex = find("modelindex");
    w.fields.absmin = find("absmin");
    w.fields.absmax = find("absmax");
    w.fields.solid = find("solid");
    w.fields.origin = find("origin");
    w.fields.mins = find("mins");
    w.fields.maxs = find("maxs");
    w.fields.size = find("size");
    w.fields.touch = find("touch");
    w.fields.flags = find("flags");
    w.fields.owner = find("owner");
    auto vm = zvm::vm_new(std::move(*progs), max_edicts, 1);
    if (!vm) throw std::runtime_error("world program: " + vm.error().message);
    w.vm = std::move(*vm);
    return w;
}

void sv_free_edict(zworld::World& world, WorldProgram& prog, TouchRecorder& host, uint32_t e) {
    zworld::world_unlink_edict(world, e);
    zvm::ed_free(*prog.vm, e);
    if (e < host.leafs.size()) {
        host.leafs[e].leafs.clear();
        host.leafs[e].send_flag = 0;
    }
}

} // namespace zsupport
