// A running map for the movement tests: a program with every server field and global plus a few
// recording functions, a map from the builders, the world edict as solid brush, and an SvPhysics over it.
//
//   PhysicsFixture f(map, slots, max_edicts)   the map loaded, the program bound, time 1.0
//     f.ph                           the SvPhysics the routines take
//     f.set / set_vec / get / get_vec / set_string   fields by name
//     f.make(origin, mins, maxs, solid, movetype)    a new linked edict
//     f.make_pusher(submodel)        the lift of the map's submodel as a pusher
//     f.fn(name)                     the number of one of the recording functions
//     f.global(name)                 a global of the program as a float
//   Recording functions: "think_count" (counter += 1, seen_time = time, seen_self = self),
//   "touch_record" (seen_self = self, seen_other = other, seen_time = time, touches += 1),
//   "blocked_record" (seen_self = self, seen_other = other, blocks += 1), "free_self" (frees self through
//   a host builtin the fixture answers), "fail" (a call of function 0, a runtime error).
#pragma once

#include "tests/support/map_builder.h"
#include "tests/support/program_builder.h"
#include "tests/support/zvm/recording_host.h"
#include "zformats/bsp.h"
#include "zserver/physics.h"
#include "zserver/server.h"
#include "zvm/edict.h"

#include <bit>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zsupport {

class PhysicsFixture {
public:
    explicit PhysicsFixture(MapBuilder map = box_room_map(), uint64_t slots = 1, uint32_t max_edicts = 2048)
        : sv(zserver::sv_init(zcore::SearchPath{}, zcore::CvarRegistry{}, slots)) {
        ProgramBuilder b;
        b.add_server_defs();
        uint16_t counter = b.global_float("counter"), seen_time = b.global_float("seen_time");
        uint16_t seen_self = b.global_entity("seen_self"), seen_other = b.global_entity("seen_other");
        uint16_t touches = b.global_float("touches"), blocks = b.global_float("blocks");
        uint16_t one = b.constant(1);
        uint16_t time = b.global_index("time"), self = b.global_index("self"),
                 other = b.global_index("other");
        uint32_t remove = b.builtin("remove", 15, 1);
        (void)remove;
        uint16_t remove_fn = b.function_global("remove");

        b.begin_function("think_count");
        b.op(op::add_float, counter, one, counter);
        b.op(op::store_float, time, seen_time);
        b.op(op::store_entity, self, seen_self);
        b.done();
        b.end_function();

        b.begin_function("touch_record");
        b.op(op::store_entity, self, seen_self);
        b.op(op::store_entity, other, seen_other);
        b.op(op::store_float, time, seen_time);
        b.op(op::add_float, touches, one, touches);
        b.done();
        b.end_function();

        b.begin_function("blocked_record");
        b.op(op::store_entity, self, seen_self);
        b.op(op::store_entity, other, seen_other);
        b.op(op::add_float, blocks, one, blocks);
        b.done();
        b.end_function();

        uint16_t null_fn = b.constant_int(0);
        b.begin_function("fail");
        b.call(null_fn, 0);
        b.done();
        b.end_function();

        b.begin_function("free_self");
        b.op(op::store_entity, self, static_cast<uint16_t>(zvm::kOfsParm0));
        b.call(remove_fn, 1);
        b.done();
        b.end_function();

        for (std::string_view name : {"think_count", "touch_record", "blocked_record", "free_self", "fail"})
            functions_.emplace_back(name, b.function_number(name));

        auto progs = zvm::progs_load(b.build(), false);
        if (!progs) throw std::runtime_error("physics fixture program: " + progs.error().message);
        auto fields = zserver::sv_bind_entity_fields(*progs);
        auto globals = zserver::sv_bind_globals(*progs);
        if (!fields || !globals) throw std::runtime_error("physics fixture binding");
        auto made = zvm::vm_new(std::move(*progs), max_edicts, static_cast<uint32_t>(slots));
        if (!made) throw std::runtime_error("physics fixture vm: " + made.error().message);
        auto bsp = zformats::bsp_read(map.build());
        if (!bsp) throw std::runtime_error("physics fixture map does not read");
        hulls = std::make_shared<const zworld::HullModel>(zworld::model_build_hulls(*bsp));

        sv.level.fields = *fields;
        sv.level.globals = *globals;
        sv.level.active = true;
        sv.level.model_precache = {"", "maps/test.bsp"};
        sv.loaded_map.emplace(zserver::LoadedMap{std::move(*made), zworld::world_new(hulls), {}});
        vm().vm_time = 1.0;
        ph = std::make_unique<zserver::SvPhysics>(sv, host);
        set(0, "solid", 4);
        set(0, "modelindex", 1);
        for (uint32_t e = 0; e < vm().edicts.slot_count(); ++e) zserver::sv_edict_leafs_entry(sv, e);

        // The one host builtin the recording functions use.
        host.on_number = [](zvm::Vm& v, uint16_t number, uint32_t) -> zvm::VmResult<void> {
            if (number == 15) zvm::ed_free(v, static_cast<uint32_t>(zvm::vm_parm_int(v, 0)));
            return zvm::vm_ok();
        };
    }

    zserver::Server sv;
    RecordingHost host;
    std::shared_ptr<const zworld::HullModel> hulls;
    std::unique_ptr<zserver::SvPhysics> ph;

    static uint32_t player_edict(uint64_t slot = 0) { return static_cast<uint32_t>(slot + 1); }
    zvm::Vm& vm() { return *sv.loaded_map->vm; }
    zworld::World& world() { return sv.loaded_map->world; }

    uint32_t field(std::string_view name) {
        const zvm::ProgsDef* d = zvm::progs_find_field(vm().progs, name);
        if (!d) throw std::runtime_error("physics fixture: no field " + std::string(name));
        return d->offset;
    }
    void set(uint32_t e, std::string_view name, float v) {
        vm().edicts.word(e, field(name)) = std::bit_cast<uint32_t>(v);
    }
    void set_word(uint32_t e, std::string_view name, uint32_t w) { vm().edicts.word(e, field(name)) = w; }
    void set_vec(uint32_t e, std::string_view name, zcore::Vec3 v) {
        uint32_t f = field(name);
        for (int i = 0; i < 3; ++i)
            vm().edicts.word(e, f + static_cast<uint32_t>(i)) = std::bit_cast<uint32_t>(v[i]);
    }
    void set_string(uint32_t e, std::string_view name, std::string_view text) {
        set_word(e, name, static_cast<uint32_t>(zvm::vm_intern_string(vm().strings, text)));
    }
    float get(uint32_t e, std::string_view name) {
        return std::bit_cast<float>(vm().edicts.word(e, field(name)));
    }
    uint32_t get_word(uint32_t e, std::string_view name) { return vm().edicts.word(e, field(name)); }
    zcore::Vec3 get_vec(uint32_t e, std::string_view name) {
        uint32_t f = field(name);
        return {std::bit_cast<float>(vm().edicts.word(e, f)),
                std::bit_cast<float>(vm().edicts.word(e, f + 1)),
                std::bit_cast<float>(vm().edicts.word(e, f + 2))};
    }
    int32_t flags(uint32_t e) { return zcore::float_to_int(get(e, "flags")); }

    // A fresh edict with a box, a solid kind and a move type, linked into the world.
    uint32_t make(zcore::Vec3 origin, zcore::Vec3 mins, zcore::Vec3 maxs, float solid, float movetype) {
        auto e = zvm::ED_Alloc(vm());
        if (!e) throw std::runtime_error("physics fixture: " + e.error().message);
        setup(*e, origin, mins, maxs, solid, movetype);
        return *e;
    }
    void setup(uint32_t e, zcore::Vec3 origin, zcore::Vec3 mins, zcore::Vec3 maxs, float solid,
               float movetype) {
        set_vec(e, "origin", origin);
        set_vec(e, "mins", mins);
        set_vec(e, "maxs", maxs);
        set_vec(e, "size", {maxs.x - mins.x, maxs.y - mins.y, maxs.z - mins.z});
        set(e, "solid", solid);
        set(e, "movetype", movetype);
        ph->link(e, false);
    }
    // The map's submodel n as a brush-model pusher at origin 0.
    uint32_t make_pusher(uint64_t submodel, zcore::Vec3 mins, zcore::Vec3 maxs) {
        auto index = static_cast<uint64_t>(sv.level.model_precache.size());
        sv.level.model_precache.push_back("*" + std::to_string(submodel));
        zworld::world_set_model_hulls(world(), index, hulls, submodel);
        auto e = zvm::ED_Alloc(vm());
        if (!e) throw std::runtime_error("physics fixture: " + e.error().message);
        set(*e, "modelindex", static_cast<float>(index));
        setup(*e, {}, mins, maxs, 4, zserver::kMoveTypePush);
        return *e;
    }

    uint32_t fn(std::string_view name) const {
        for (const auto& [n, number] : functions_)
            if (n == name) return number;
        throw std::runtime_error("physics fixture: no function " + std::string(name));
    }
    float global(std::string_view name) {
        const zvm::ProgsDef* d = zvm::progs_find_global(vm().progs, name);
        if (!d) throw std::runtime_error("physics fixture: no global " + std::string(name));
        return zvm::vm_gfloat(vm(), d->offset);
    }
    uint32_t global_word(std::string_view name) {
        const zvm::ProgsDef* d = zvm::progs_find_global(vm().progs, name);
        if (!d) throw std::runtime_error("physics fixture: no global " + std::string(name));
        return zvm::vm_gint(vm(), d->offset);
    }
    void set_global_word(std::string_view name, uint32_t w) {
        const zvm::ProgsDef* d = zvm::progs_find_global(vm().progs, name);
        if (!d) throw std::runtime_error("physics fixture: no global " + std::string(name));
        zvm::vm_set_gint(vm(), d->offset, w);
    }

    zserver::PhysicsSettings settings(double frame_time = 0.1) {
        return zserver::sv_physics_settings(sv, frame_time);
    }

private:
    std::vector<std::pair<std::string, uint32_t>> functions_;
};

} // namespace zsupport
