/*
 * Checks the add-on rules in small pieces: when add-ons may run, what modifiers read as, and the
 * helpers for pellets, the players line, splats, hit stop and portals. The first three tests
 * change one ServerFixture step by step, so an expectation depends on the state left by the lines
 * above it. The hit stop test builds its own program and VM, as its last check needs a function
 * named T_RadiusDamage to be the current one. The others pass plain values and need no server.
 */
#include "zserver/addons.h"

#include "tests/support/program_builder.h"
#include "tests/support/zserver/server_fixture.h"
#include "zvm/edict.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zserver;
using zsupport::ServerFixture;

TEST(Addons, AllowedOnlyInALocalCustomGameOutsideDeathmatch) {
    ServerFixture f(
        {.slots = 2, .protocol = 999, .skip_defs = {}, .optional_fields = true, .max_edicts = 64, .map = {}});
    EXPECT_FALSE(addons_allowed(f.sv));
    f.sv.custom_game = true;
    EXPECT_TRUE(addons_allowed(f.sv)); // no active slots counts as local
    f.connect(0, 0, true);
    EXPECT_TRUE(addons_allowed(f.sv));
    f.connect(1, 0, false);
    EXPECT_FALSE(addons_allowed(f.sv));
    // With the client that is not local gone again, the next refusal can only come from
    // deathmatch.
    f.sv.clients[1].active = false;
    zcore::cvar_set(f.sv.cvars, "deathmatch", "1");
    EXPECT_FALSE(addons_allowed(f.sv));
    zcore::cvar_set(f.sv.cvars, "deathmatch", "0");
    EXPECT_TRUE(addons_allowed(f.sv));
}

TEST(Addons, ModifierValuesAreNeutralOutsideACustomGame) {
    ServerFixture f;
    zcore::cvar_set(f.sv.cvars, "modifier_horde", "3");
    zcore::cvar_set(f.sv.cvars, "modifier_damagetaken", "2");
    // The neutral value belongs to the modifier: 0 for horde but 1 for damagetaken, whatever the
    // cvars hold.
    EXPECT_EQ(modifier_get(f.sv, "modifier_horde"), 0.0f);
    EXPECT_EQ(modifier_get(f.sv, "modifier_damagetaken"), 1.0f);
    EXPECT_EQ(modifier_get(f.sv, "not_a_modifier"), 0.0f);
    f.sv.custom_game = true;
    EXPECT_EQ(modifier_get(f.sv, "modifier_horde"), 3.0f);
    EXPECT_EQ(modifier_get(f.sv, "not_a_modifier"), 0.0f);
    // Deathmatch brings back the neutral values although custom_game is still set. The upper-case
    // name gets the 0 of an unknown name, where a match would give 1.
    zcore::cvar_set(f.sv.cvars, "deathmatch", "2");
    EXPECT_EQ(modifier_get(f.sv, "modifier_horde"), 0.0f);
    EXPECT_EQ(modifier_get(f.sv, "MODIFIER_DAMAGETAKEN"), 0.0f); // the table matches exactly
}

TEST(Addons, ShotgunPelletByteFilter) {
    ServerFixture f;
    zvm::Vm& vm = f.vm();
    uint32_t pellet = f.spawn();
    f.set_string(pellet, "classname", "vem_shotgun_pellet");
    uint32_t other = f.spawn();
    f.set_string(other, "classname", "spike");
    const uint64_t ofs = f.sv.level.fields.classname;
    // The filter takes its entity from the VM's self global, not from an argument, so self is set
    // before each call.
    auto with_self = [&](uint32_t self, int32_t value) {
        zvm::vm_set_gint(vm, vm.ofs_self, self);
        return is_shotgun_pellet(vm, ofs, value);
    };
    // Only a zero from a pellet is changed, to 2. A value that is not zero passes through, as does
    // the value for a self that is no pellet or cannot be looked up.
    EXPECT_EQ(with_self(pellet, 0), 2);
    EXPECT_EQ(with_self(pellet, 7), 7);
    EXPECT_EQ(with_self(other, 0), 0);
    EXPECT_EQ(with_self(0, 0), 0);
    EXPECT_EQ(with_self(100000, 0), 0);
    f.set_word(other, "classname", 0x7fffffff); // no such string
    EXPECT_EQ(with_self(other, 0), 0);
}

TEST(Addons, PlayersLine) {
    auto p = players_line_parse("players 2 1 0 1 0.5\r\n");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->slots, 2u);
    EXPECT_EQ(p->split_count, 1u);
    EXPECT_EQ(p->deathmatch, 1.0f);
    EXPECT_EQ(p->teamplay, 0.5f);
    // The word x does not count towards the five numbers but nan does, leaving -3, nan, 100, 4 and
    // 5. The unsigned slots and split_count turn a negative or nan into 0, and 1e30 below stops at
    // the largest value.
    auto q = players_line_parse("-3 nan 1e2 x 4 5");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->slots, 0u);
    EXPECT_EQ(q->split_count, 0u);
    EXPECT_EQ(q->coop, 100.0f);
    EXPECT_EQ(players_line_parse("1e30 2 3 4 5")->slots, UINT64_MAX);
    EXPECT_FALSE(players_line_parse("1 2 3 4"));
    EXPECT_FALSE(players_line_parse("1 2 3 4 5 6"));
    // The literal is split because a hex escape takes every hex digit that follows: joined, \x83
    // and the 2 would be read as \x832.
    EXPECT_TRUE(players_line_parse("1\xE2\x80\x83"
                                   "2 3 4 5")); // an em space separates too
}

TEST(Addons, BoxTouchesSplat) {
    SplatSurface floor{{0, 0, 0}, {0, 0, 1}, 20};
    // The box is 32 wide and 56 high with its underside at z. Over the centre it touches from 3
    // above the plane down to 6 below it.
    auto box_at = [&](float x, float z) {
        return portal_box_touches(floor, {x - 16, -16, z}, {x + 16, 16, z + 56});
    };
    EXPECT_FALSE(box_at(0, 5));
    EXPECT_TRUE(box_at(0, 3));
    EXPECT_TRUE(box_at(0, -6));
    EXPECT_FALSE(box_at(0, -6.5f));
    EXPECT_TRUE(box_at(32, 0));  // nearest box point 16 away: inside 17
    EXPECT_FALSE(box_at(34, 0)); // 18 away
}

TEST(Addons, HitStopWeaponClass) {
    zsupport::ProgramBuilder b;
    b.add_server_defs();
    auto radius = b.begin_function("T_RadiusDamage");
    (void)radius;
    b.done();
    b.end_function();
    auto progs = zvm::progs_load(b.build(), false);
    ASSERT_TRUE(progs);
    auto fields = sv_bind_entity_fields(*progs);
    ASSERT_TRUE(fields);
    auto made = zvm::vm_new(std::move(*progs), 16, 1);
    ASSERT_TRUE(made);
    zvm::Vm& vm = **made;
    uint32_t target = *zvm::ED_Alloc(vm), attacker = 1;
    auto setf = [&](uint32_t e, uint64_t ofs, float v) { edict_field_set(vm.edicts, ofs, e, v); };
    edict_set_vec3_at(vm.edicts, target, fields->origin, {96, 0, 0});
    setf(attacker, fields->weapon, 4096);
    // The inflictor is read from the second call parameter in the VM. It equals the attacker until
    // it is changed further down.
    zvm::vm_set_gint(vm, zvm::vm_parm_index(1), attacker);
    EXPECT_EQ(hitstop_damage_weapon(vm, fields->origin, target, attacker), 1);
    edict_set_vec3_at(vm.edicts, target, fields->origin, {97, 0, 0});
    EXPECT_EQ(hitstop_damage_weapon(vm, fields->origin, target, attacker), 0);
    edict_set_vec3_at(vm.edicts, target, fields->origin, {10, 0, 0});
    // At 10 units weapon 1 counts only once currentammo is 0; with 5 left the result is 0.
    setf(attacker, fields->weapon, 1);
    setf(attacker, fields->currentammo, 5);
    EXPECT_EQ(hitstop_damage_weapon(vm, fields->origin, target, attacker), 0);
    setf(attacker, fields->currentammo, 0);
    EXPECT_EQ(hitstop_damage_weapon(vm, fields->origin, target, attacker), 1);
    zvm::vm_set_gint(vm, zvm::vm_parm_index(1), target); // the inflictor is not the attacker
    EXPECT_EQ(hitstop_damage_weapon(vm, fields->origin, target, attacker), 0);
    // The inflictor is still the target, which gave 0 just above, so being inside T_RadiusDamage
    // decides before that comparison.
    vm.current_function = *zvm::progs_find_function(vm.progs, "T_RadiusDamage");
    EXPECT_EQ(hitstop_damage_weapon(vm, fields->origin, target, attacker), 2);
}

TEST(Addons, AnEmptyLinkListNeverCrosses) {
    EXPECT_FALSE(portal_sweep_test({}, {}, {1, 0, 0}, PortalTrace{}, std::nullopt));
    EXPECT_FALSE(portal_trace_continue({}, {}, {100, 0, 0}, PortalTrace{}));
}
