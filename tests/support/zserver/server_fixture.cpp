/*
 * Assembles a running level in memory, without a game folder or the normal spawn: it builds a
 * program, binds its fields and globals, makes a VM, reads a map and fills the server's level
 * record by hand. The helpers then work on that VM by field name, turning each name into a word
 * offset. An entity gets its fields first and is linked into the collision world last, through a
 * host that records the leafs it touches in the server.
 */
#include "tests/support/zserver/server_fixture.h"

#include "tests/support/program_builder.h"
#include "zformats/bsp.h"
#include "zserver/addons.h"
#include "zvm/edict.h"

#include <bit>
#include <stdexcept>

namespace zsupport {

// The new list replaces the old one, so an entity that moved keeps no leafs from its former place,
// and an empty span clears the record.
void LevelLinkHost::set_edict_leafs(uint32_t e, std::span<const uint32_t> leafs) {
    auto& rec = zserver::sv_edict_leafs_entry(sv_, e);
    rec.leafs.assign(leafs.begin(), leafs.end());
}

ServerFixture::ServerFixture(ServerOptions options, const ProgramExtras& extras)
    : sv(zserver::sv_init(zcore::SearchPath{}, zcore::CvarRegistry{}, options.slots)) {
    ProgramBuilder b;
    b.add_server_defs(options.skip_defs, options.optional_fields);
    // The test's own definitions come after the server's, so they can refer to those.
    if (extras) extras(b);
    auto progs = zvm::progs_load(b.build(), false);
    if (!progs) throw std::runtime_error("server fixture program: " + progs.error().message);
    auto fields = zserver::sv_bind_entity_fields(*progs);
    auto globals = zserver::sv_bind_globals(*progs);
    if (!fields) throw std::runtime_error("server fixture fields: " + fields.error().message);
    if (!globals) throw std::runtime_error("server fixture globals: " + globals.error().message);
    // The program is moved into the VM here, so both bindings have to be taken from it before this
    // line.
    auto made = zvm::vm_new(std::move(*progs), options.max_edicts, static_cast<uint32_t>(options.slots));
    if (!made) throw std::runtime_error("server fixture vm: " + made.error().message);

    // The box room compiles the same every time; fuzz runs build thousands of fixtures.
    static const std::vector<uint8_t> box_room = box_room_map().build();
    auto bsp = zformats::bsp_read(options.map ? options.map->build() : box_room);
    if (!bsp) throw std::runtime_error("server fixture map does not read");
    // One hull model is shared between the visibility data and the collision world.
    auto hulls = std::make_shared<const zworld::HullModel>(zworld::model_build_hulls(*bsp));

    sv.level.fields = *fields;
    sv.level.globals = *globals;
    sv.level.protocol = options.protocol;
    sv.level.protocol_flags = options.protocol == 999 ? 0x82 : 0;
    sv.level.vis = zserver::vis_data_build(hulls, *bsp);
    // Index 0 is the empty name and index 1 the map, so the first new name given to precache_model
    // gets index 2.
    sv.level.model_precache = {"", "maps/test.bsp"};
    sv.level.active = true;
    // The add-on area gets the map's surface materials, as a spawned map's does.
    zserver::AddonStates addons;
    addons.materials = zserver::surface_materials_build(*bsp);
    // vm() and world() dereference loaded_map, so neither may be used before this point.
    sv.loaded_map.emplace(zserver::LoadedMap{std::move(*made), zworld::world_new(hulls), std::move(addons)});
    world_fields_ = zserver::sv_world_fields(sv.level.fields);
    host_ = std::make_unique<LevelLinkHost>(sv);
    vm().vm_time = 1.0;
    // Covers the slots that exist now; entities made later by spawn() reach their record when they
    // are linked.
    for (uint32_t e = 0; e < vm().edicts.slot_count(); ++e) zserver::sv_edict_leafs_entry(sv, e);
}

uint32_t ServerFixture::spawn() {
    auto e = zvm::ED_Alloc(vm());
    if (!e) throw std::runtime_error("server fixture: " + e.error().message);
    return *e;
}

uint32_t ServerFixture::field(std::string_view name) const {
    const zvm::ProgsDef* d = zvm::progs_find_field(sv.loaded_map->vm->progs, name);
    if (!d) throw std::runtime_error("server fixture: no field " + std::string(name));
    return d->offset;
}

void ServerFixture::set(uint32_t e, std::string_view name, float v) {
    set_word(e, name, std::bit_cast<uint32_t>(v));
}

void ServerFixture::set_word(uint32_t e, std::string_view name, uint32_t w) {
    vm().edicts.word(e, field(name)) = w;
}

// The field's offset names its first word; y and z lie in the two words after it.
void ServerFixture::set_vec(uint32_t e, std::string_view name, zcore::Vec3 v) {
    uint32_t f = field(name);
    vm().edicts.word(e, f) = std::bit_cast<uint32_t>(v.x);
    vm().edicts.word(e, f + 1) = std::bit_cast<uint32_t>(v.y);
    vm().edicts.word(e, f + 2) = std::bit_cast<uint32_t>(v.z);
}

void ServerFixture::set_string(uint32_t e, std::string_view name, std::string_view text) {
    int32_t handle = zvm::vm_intern_string(vm().strings, text);
    set_word(e, name, static_cast<uint32_t>(handle));
}

// The word is reinterpreted, not converted, so this suits float fields only: a string handle of 1
// would read as about 1.4e-45.
float ServerFixture::get(uint32_t e, std::string_view name) const {
    return std::bit_cast<float>(sv.loaded_map->vm->edicts.word(e, field(name)));
}

zcore::Vec3 ServerFixture::get_vec(uint32_t e, std::string_view name) const {
    const auto& s = sv.loaded_map->vm->edicts;
    uint32_t f = field(name);
    return {std::bit_cast<float>(s.word(e, f)), std::bit_cast<float>(s.word(e, f + 1)),
            std::bit_cast<float>(s.word(e, f + 2))};
}

// A name already in the list keeps its index, so repeated calls do not grow the list.
int32_t ServerFixture::precache_model(std::string_view name) {
    auto& list = sv.level.model_precache;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == name) return static_cast<int32_t>(i);
    list.emplace_back(name);
    return static_cast<int32_t>(list.size() - 1);
}

// The size and absolute bounds are derived here because linking works from the stored fields. With
// the default box at origin (0, 0, 24), size is (32, 32, 56), absmin (-16, -16, 0) and absmax (16,
// 16, 56).
void ServerFixture::place(uint32_t e, zcore::Vec3 origin, zcore::Vec3 mins, zcore::Vec3 maxs) {
    set_vec(e, "origin", origin);
    set_vec(e, "mins", mins);
    set_vec(e, "maxs", maxs);
    set_vec(e, "size", {maxs.x - mins.x, maxs.y - mins.y, maxs.z - mins.z});
    set_vec(e, "absmin", {origin.x + mins.x, origin.y + mins.y, origin.z + mins.z});
    set_vec(e, "absmax", {origin.x + maxs.x, origin.y + maxs.y, origin.z + maxs.z});
    // Only a zero solid is replaced, so a test that wants another kind must set it before calling
    // place(). This has to come before the link, which files the entity by its fields.
    if (get(e, "solid") == 0.0f) set(e, "solid", 2);
    zworld::world_link_edict(world(), zworld::EdictAccess{vm().edicts, world_fields_}, *host_, e, false);
}

// Sets the slot's flags directly, with no sign-on exchange and no connect function of the program
// run. A slot number past the end throws from at().
zserver::Client& ServerFixture::connect(uint64_t slot, uint32_t pext2, bool local) {
    zserver::Client& c = sv.clients.at(slot);
    c.active = true;
    c.spawned = true;
    c.local = local;
    c.pext2 = pext2;
    // Delta state is made only when bit 0x08 is among the extensions: 0x28 contains it, 0x20 does
    // not.
    if (pext2 & 0x08) c.delta = std::make_unique<zserver::ClientDelta>(zserver::sv_delta_new());
    return c;
}

// The lookup goes through the VM's copy of the program, since the one built in the constructor was
// moved there.
void ServerFixture::set_global(std::string_view name, float v) {
    const zvm::ProgsDef* d = zvm::progs_find_global(vm().progs, name);
    if (!d) throw std::runtime_error("server fixture: no global " + std::string(name));
    zvm::vm_set_gfloat(vm(), d->offset, v);
}

} // namespace zsupport
