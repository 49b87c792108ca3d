#include "tests/support/map_builder.h"
#include "tests/support/zserver/game_folder.h"
#include "zserver/client_commands.h"
#include "zserver/local_game.h"
#include "zserver/script_host.h"
#include "zserver/spawn.h"
#include "zvm/edict.h"
#include "zvm/progs.h"

#include <gtest/gtest.h>

#include <bit>

using namespace zserver;
using zsupport::entity_block;
using zsupport::GameFolder;

namespace {

struct Local : zsupport::RunningServer {
    explicit Local(uint64_t slots = 1) : RunningServer(slots) {}
    void set_vec(uint32_t e, uint64_t ofs, zcore::Vec3 v) { edict_set_vec3_at(vm().edicts, e, ofs, v); }
    void set_string(uint32_t e, uint64_t ofs, std::string_view s) {
        edict_set_word(vm().edicts, e, ofs, static_cast<uint32_t>(zvm::vm_intern_string(vm().strings, s)));
    }
    uint32_t spawn() { return *zvm::ED_Alloc(vm()); }
};

} // namespace

TEST(LocalGame, TriggerBoxesForOnePlayerOnly) {
    Local l;
    const EntityFieldOffsets& f = l.sv.level.fields;
    uint32_t secret = l.spawn();
    l.set_string(secret, f.classname, "trigger_secret");
    l.set_vec(secret, f.origin, {10, 0, 0});
    l.set_vec(secret, f.mins, {-8, -8, -8});
    l.set_vec(secret, f.maxs, {8, 8, 8});
    uint32_t flat = l.spawn();
    l.set_string(flat, f.classname, "trigger_once");
    auto boxes = sv_debug_triggers(l.sv);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].secret);
    EXPECT_EQ(boxes[0].mins, (zcore::Vec3{2, -8, -8}));

    Local two(2);
    EXPECT_TRUE(sv_debug_triggers(two.sv).empty());
}

TEST(LocalGame, PlayerStateListsOwnedGrenades) {
    Local l;
    const EntityFieldOffsets& f = l.sv.level.fields;
    uint32_t mine = l.spawn(), backpack = l.spawn(), other = l.spawn();
    edict_set_word(l.vm().edicts, mine, f.owner, 1);
    l.set(mine, f.movetype, 10);
    edict_set_word(l.vm().edicts, backpack, f.owner, 1);
    l.set(backpack, f.movetype, 6);
    l.set(other, f.movetype, 10);
    auto st = sv_local_player_state(l.sv, 1);
    ASSERT_TRUE(st);
    ASSERT_EQ(st->projectiles.size(), 2u);
    EXPECT_EQ(st->projectiles[0].edict, mine);
    EXPECT_TRUE(st->projectiles[0].bounces);
    EXPECT_FALSE(st->projectiles[1].bounces);
    EXPECT_EQ(st->projectiles[0].gravity, 1.0f);
    EXPECT_FALSE(sv_local_player_state(l.sv, 9999));
}

TEST(LocalGame, CountsAndKeyBits) {
    Local l;
    const EntityFieldOffsets& f = l.sv.level.fields;
    l.set(1, f.items, static_cast<float>((1u << 17) | (1u << 18)));
    EXPECT_EQ(sv_local_player_hud_bits(l.sv) & 0x7F, 3u);
    auto text = sv_edict_count(l.sv);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->starts_with("num_edicts:")) << *text;
    EXPECT_NE(text->find("\nstep      :  0\n"), std::string::npos) << *text;
    auto models = sv_client_weaponmodels(l.sv);
    ASSERT_TRUE(models);
    EXPECT_EQ(models->size(), 1u);
    EXPECT_EQ(ed_string_field_by_name(l.vm(), 0, "classname"), "worldspawn");
    EXPECT_EQ(ed_string_field_by_name(l.vm(), 0, "no_such_field"), "");
}

TEST(LocalGame, AimAtTheWallHitsNothingShootable) {
    Local l;
    EXPECT_FALSE(sv_local_aim_trace(l.sv, 1, {0, 0, 0}, {1, 0, 0}));
    auto arc = grenade_arc_trace(l.sv, {0, 0, 0}, {0, 0, -4096}, 1, true);
    ASSERT_TRUE(arc);
    EXPECT_LT(arc->trace.fraction, 1.0f);
    EXPECT_FALSE(arc->aimable);
}

// A spawn function may fill the world entity; once the level runs the program may not write it.
TEST(Spawn, WorldEntityIsReadOnlyOnceTheLevelRuns) {
    GameFolder g;
    g.program([](zsupport::ProgramBuilder& b) {
        namespace op = zsupport::op;
        uint16_t world = b.constant_int(0), health = b.constant_int(b.field_offset("health"));
        uint16_t val = b.constant(7), ptr = b.temp();
        for (const char* name : {"world_painter", "poke_world"}) {
            b.begin_function(name);
            b.op(op::address, world, health, ptr);
            b.op(op::storep_float, val, ptr);
            b.done();
            b.end_function();
        }
    });
    g.map("start", zsupport::box_room_map(),
          entity_block({{"classname", "worldspawn"}}) + entity_block({{"classname", "world_painter"}}));
    Server sv = g.server(1);
    ASSERT_TRUE(sv_spawn_server(sv, "start"));
    zvm::Vm& vm = *sv.loaded_map->vm;
    EXPECT_EQ(edict_float(vm.edicts, 0, sv.level.fields.health), 7.0f);
    EXPECT_TRUE(vm.level_running);

    ServerVmHost host(sv, sv.loaded_map->world);
    auto r = zvm::PR_ExecuteProgram(vm, host, *zvm::progs_find_function(vm.progs, "poke_world"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "assignment to world entity");
}
