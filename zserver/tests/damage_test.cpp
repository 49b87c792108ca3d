// The damage hooks: modifiers of a custom game, the self-damage push, the fall and drown skips, and the hit
// feedback lines sent to the attacking player.
#include "tests/support/zserver/script_rig.h"
#include "zserver/script_host.h"
#include "zserver/server.h"
#include "zvm/edict.h"
#include "zvm/vm.h"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using zcore::Vec3;
using zsupport::ProgramBuilder;
using zsupport::ScriptRig;
namespace op = zsupport::op;

// Values of an entity's flags field that mark it as a player or as a monster.
constexpr int kPlayerFlags = 8, kMonsterFlags = 32;

// The program's callers whose names the hooks look at, plus a T_Damage that takes the damage off the
// target's health and a caller "Attack" that passes the globals dmg_target .. dmg_amount to it.
void damage_program(ProgramBuilder& b) {
    // Their bodies do nothing. The hooks look at the name of the running function, so it is enough
    // that these exist.
    for (const char* name : {"PlayerPostThink", "WaterMove", "T_RadiusDamage", "W_FireRocket"}) {
        b.begin_function(name);
        b.done();
        b.end_function();
    }
    // Fields are reached through a global that holds their offset, so the offset needs a constant
    // of its own.
    uint16_t health = b.constant_int(b.field_offset("health"));
    auto dmg = b.begin_function("T_Damage", {1, 1, 1, 1}, 2);
    // local(0) takes the target's health and has the damage subtracted from it, then local(1)
    // receives the address of the field and the result is stored there. With health 25 and damage
    // 15 the target is left with 10.
    b.op(op::load_float, dmg.parm(0), health, dmg.local(0));
    b.op(op::subtract_float, dmg.local(0), dmg.parm(3), dmg.local(0));
    b.op(op::address, dmg.parm(0), health, dmg.local(1));
    b.op(op::storep_float, dmg.local(0), dmg.local(1));
    b.done();
    b.end_function();
    uint16_t dmg_fn = b.function_global("T_Damage");
    uint16_t t = b.global_entity("dmg_target"), i = b.global_entity("dmg_inflictor_arg"),
             a = b.global_entity("dmg_attacker"), n = b.global_float("dmg_amount");
    b.begin_function("Attack");
    // Arguments start at global word 4 and take three words each, which puts the four of them at
    // 4, 7, 10 and 13.
    b.op(op::store_entity, t, 4);
    b.op(op::store_entity, i, 7);
    b.op(op::store_entity, a, 10);
    b.op(op::store_float, n, 13);
    b.call(dmg_fn, 4);
    b.done();
    b.end_function();
}

struct Rig {
    explicit Rig(uint64_t slots = 1) : r(options(slots), damage_program) {}
    // Static, because it runs while the rig's one data member is still being built.
    static zsupport::ServerOptions options(uint64_t slots) {
        zsupport::ServerOptions o;
        o.slots = slots;
        return o;
    }

    ScriptRig r;

    // The lookup is not checked, so the name has to be one that the test program or damage_program
    // defines.
    uint32_t fn(std::string_view name) { return *zvm::progs_find_function(r.vm().progs, name); }
    uint32_t monster(float health, Vec3 origin = {100, 0, 24}) {
        uint32_t m = r.f.spawn();
        r.f.set(m, "flags", kMonsterFlags);
        r.f.set(m, "health", health);
        r.f.place(m, origin);
        return m;
    }
    // Connects the slot and returns the number of its entity, which is not the slot's own number.
    uint32_t player(uint64_t slot, float health = 100, bool local = true) {
        r.f.connect(slot, 0, local);
        uint32_t p = zsupport::ServerFixture::player(slot);
        r.f.set(p, "flags", kPlayerFlags);
        r.f.set(p, "health", health);
        return p;
    }
    // The hooks' view of one call: the caller running and the four arguments in their words.
    bool enter(std::string_view caller, uint32_t target, uint32_t inflictor, uint32_t attacker,
               float damage) {
        // Stands in for a running program, so the hook finds this function as the caller without
        // any code being executed.
        r.vm().current_function = fn(caller);
        r.i32(0, static_cast<int32_t>(target)).i32(1, static_cast<int32_t>(inflictor));
        r.i32(2, static_cast<int32_t>(attacker)).f32(3, damage);
        // True means that the damage function is to be skipped. On false, the hook has pushed a
        // record that a later exit() has to take off again.
        return zserver::sv_on_damage_enter(r.host, r.vm());
    }
    // Word 13 is the fourth argument. The hook changes it in place, so this reads the amount the
    // program would go on to use.
    float damage() { return zvm::vm_gfloat(r.vm(), 13); }
    void exit() { zserver::sv_on_damage_exit(r.host, r.vm()); }
    void custom(bool on = true) { r.sv().custom_game = on; }
    void cvar(std::string_view name, std::string_view value) { zcore::cvar_set(r.sv().cvars, name, value); }
};

// The stuff-text lines of a reliable message, read by the message table: byte 9, then a 0-ended string.
std::vector<std::string> stufftext_lines(const zserver::Client& c) {
    std::vector<std::string> out;
    const auto& d = c.message.data;
    size_t i = 0;
    while (i < d.size()) {
        if (d[i] != 9) {
            out.push_back("<other message>");
            break;
        }
        std::string s;
        // Steps over the message number first; the increment after the loop steps over the closing
        // zero.
        for (++i; i < d.size() && d[i] != 0; ++i) s += static_cast<char>(d[i]);
        ++i;
        out.push_back(s);
    }
    return out;
}

TEST(DamageHooks, OutsideACustomGameDamagePassesAndFeedbackFollowsHealth) {
    struct Case {
        float before, after;
        std::vector<std::string> lines;
    } cases[] = {
        {50, 20, {"//zhit 0\n"}},
        {50, 0, {"//zhit 1\n"}}, // exactly 0 health is a kill
        {50, -5, {"//zhit 1\n"}},
        {50, 50, {}}, // armour took it all
        {50, 60, {}},
    };
    for (const Case& c : cases) {
        Rig g;
        uint32_t p = g.player(0);
        uint32_t m = g.monster(c.before);
        // Would triple the damage in a custom game. Here it must have no effect, and the 30 stays
        // 30.
        g.cvar("modifier_damagetaken", "3");
        EXPECT_FALSE(g.enter("W_FireRocket", m, p, p, 30));
        EXPECT_EQ(g.damage(), 30.0f);
        // Plays the part of the damage function: the exit hook compares this health with the value
        // recorded on entry.
        g.r.f.set(m, "health", c.after);
        g.exit();
        EXPECT_EQ(stufftext_lines(g.r.sv().clients[0]), c.lines) << c.before << " -> " << c.after;
        EXPECT_TRUE(g.r.host.hit_stack.empty());
    }
}

// Each case changes one modifier and starts from 10 damage. The factor for damage taken multiplies
// it, while the one for enemy health divides it: a value of 2 gives 10 / 2 = 5, and 0.1 is raised
// to 0.25, which gives 10 / 0.25 = 40.
TEST(DamageHooks, ModifiersScaleDamageInACustomGame) {
    struct Case {
        const char* cvar;
        const char* value;
        bool player_target;
        float deathmatch;
        float expected;
    } cases[] = {
        {"modifier_damagetaken", "10", true, 0, 40},   // clamped to 4
        {"modifier_damagetaken", "-1", true, 0, 0},    // clamped to 0
        {"modifier_damagetaken", "0.5", true, 0, 5},   //
        {"modifier_damagetaken", "0.5", false, 0, 10}, // monsters keep theirs
        {"modifier_enemyhealth", "0.1", false, 0, 40}, // clamped to 0.25: four times the damage
        {"modifier_enemyhealth", "2", false, 0, 5},    //
        {"modifier_enemyhealth", "2", false, 1, 10},   // the program's deathmatch turns modifiers off
        {"modifier_damagetaken", "2", true, 3, 10},
    };
    for (const Case& c : cases) {
        // Two slots, because a case with a player as its target hurts the second player.
        Rig g(2);
        g.custom();
        g.cvar(c.cvar, c.value);
        g.r.f.set_global("deathmatch", c.deathmatch);
        uint32_t p = g.player(0);
        uint32_t target = c.player_target ? g.player(1) : g.monster(100);
        uint32_t attacker = c.player_target ? g.monster(100) : p;
        EXPECT_FALSE(g.enter("W_FireRocket", target, attacker, attacker, 10));
        EXPECT_EQ(g.damage(), c.expected) << c.cvar << " " << c.value << " dm " << c.deathmatch;
    }
}

TEST(DamageHooks, PelletDamageIsScaledEvenInDeathmatch) {
    Rig g;
    g.custom();
    g.r.f.set_global("deathmatch", 1);
    uint32_t p = g.player(0);
    uint32_t m = g.monster(100);
    uint32_t pellet = g.r.f.spawn();
    // The class name of the inflictor selects this scaling, and it does not depend on the settings
    // that deathmatch switches off. 9 comes out as about 4.
    g.r.f.set_string(pellet, "classname", "vem_shotgun_pellet");
    EXPECT_FALSE(g.enter("W_FireRocket", m, pellet, p, 9));
    EXPECT_EQ(g.damage(), 9 * 0.44444445f);
}

TEST(DamageHooks, NoSelfDamagePushesThePlayerAwayAndSkips) {
    Rig g;
    g.custom();
    g.cvar("modifier_noselfdamage", "1");
    uint32_t p = g.player(0);
    g.r.f.set_vec(p, "origin", {0, 0, 24});
    g.r.f.set_vec(p, "velocity", {10, 0, 0});
    uint32_t rocket = g.r.f.spawn();
    g.r.f.set_vec(rocket, "absmin", {-4, -4, 16});
    g.r.f.set_vec(rocket, "absmax", {4, 4, 24}); // centre (0, 0, 20): straight below the player
    EXPECT_TRUE(g.enter("W_FireRocket", p, rocket, p, 50));
    // The push runs from the centre of the inflictor's box to the player, here straight up, with 8
    // units of speed per point of damage: 50 * 8 = 400. It is added to the velocity, so the 10
    // along x remains.
    EXPECT_EQ(g.r.f.get_vec(p, "velocity"), (Vec3{10, 0, 400}));
    EXPECT_TRUE(g.r.host.hit_stack.empty()); // a skipped call gets no exit

    // An inflictor past the last edict pushes from the world's box, as a missing one does.
    g.r.f.set_vec(0, "absmin", {-100, 0, 0});
    g.r.f.set_vec(0, "absmax", {100, 0, 0});
    g.r.f.set_vec(p, "velocity", {0, 0, 0});
    EXPECT_TRUE(g.enter("W_FireRocket", p, 1u << 30, p, 1));
    // The world's box is centred on the origin, below the player at height 24, and one point of
    // damage gives a push of 8.
    EXPECT_EQ(g.r.f.get_vec(p, "velocity"), (Vec3{0, 0, 8}));

    // Off, the player takes it.
    g.cvar("modifier_noselfdamage", "0");
    EXPECT_FALSE(g.enter("W_FireRocket", p, rocket, p, 50));
    EXPECT_EQ(g.damage(), 50.0f);
    // This is the record of the last call alone, since the two skipped calls pushed none.
    EXPECT_EQ(g.r.host.hit_stack.size(), 1u);
}

// The setting, the calling function and the world as attacker all have to match before damage is
// skipped. The other rows each break one of these conditions, or put the player in slime or lava.
TEST(DamageHooks, FallAndDrownSkipOnlyTheWorldsDamage) {
    struct Case {
        const char* cvar;
        const char* caller;
        float watertype;
        bool world_attacker;
        bool skip;
    } cases[] = {
        {"modifier_nofalldamage", "PlayerPostThink", -1, true, true},
        {"modifier_nofalldamage", "PlayerPostThink", -1, false, false},
        {"modifier_nofalldamage", "WaterMove", -3, true, false},
        {"modifier_nodrown", "WaterMove", -3, true, true},
        {"modifier_nodrown", "WaterMove", -4, true, false}, // slime keeps hurting
        {"modifier_nodrown", "WaterMove", -5, true, false}, // and lava
        {"modifier_nodrown", "PlayerPostThink", -3, true, false},
    };
    for (const Case& c : cases) {
        Rig g;
        g.custom();
        g.cvar(c.cvar, "1");
        uint32_t p = g.player(0);
        g.r.f.set(p, "watertype", c.watertype);
        // Entity 0 is the world.
        uint32_t attacker = c.world_attacker ? 0 : g.monster(100);
        EXPECT_EQ(g.enter(c.caller, p, attacker, attacker, 5), c.skip) << c.cvar << " " << c.caller;
    }
}

TEST(DamageHooks, AReusedSlotGetsNoFeedback) {
    Rig g;
    uint32_t p = g.player(0);
    uint32_t m = g.monster(40);
    EXPECT_FALSE(g.enter("W_FireRocket", m, p, p, 100));
    // Freeing the entity and allocating the same number again puts a different entity in the
    // target's place. Its health of -60 would look like a kill of the first one, which had 40, so
    // the record has to notice the change.
    zvm::ed_free(g.r.vm(), m);
    ASSERT_TRUE(zvm::ed_alloc_at(g.r.vm(), m));
    g.r.f.set(m, "health", -60);
    g.exit();
    EXPECT_TRUE(stufftext_lines(g.r.sv().clients[0]).empty());
}

TEST(DamageHooks, FeedbackNeedsAPlayingAttackerAndALivingTarget) {
    struct Case {
        const char* what;
        bool spawned;
        float target_flags;
        float health;
        bool attacker_is_player;
    } cases[] = {
        {"attacker not spawned", false, kMonsterFlags, 40, true},
        {"target neither monster nor player", true, 0, 40, true},
        {"target already dead", true, kMonsterFlags, 0, true},
        {"target health infinite", true, kMonsterFlags, std::numeric_limits<float>::infinity(), true},
        {"attacker not a client", true, kMonsterFlags, 40, false},
    };
    for (const Case& c : cases) {
        Rig g;
        uint32_t p = g.player(0);
        g.r.sv().clients[0].spawned = c.spawned;
        uint32_t m = g.monster(c.health);
        g.r.f.set(m, "flags", c.target_flags);
        uint32_t attacker = c.attacker_is_player ? p : g.monster(10);
        EXPECT_FALSE(g.enter("W_FireRocket", m, attacker, attacker, 10));
        // The record is pushed even when no feedback is due, because the exit hook runs for this
        // call as well and takes one off. Checking the size first keeps back() from being used on
        // an empty stack.
        ASSERT_EQ(g.r.host.hit_stack.size(), 1u);
        EXPECT_FALSE(g.r.host.hit_stack.back().active) << c.what;
        // A drop that would be reported as a kill if the record were active.
        g.r.f.set(m, "health", -10);
        g.exit();
        EXPECT_TRUE(stufftext_lines(g.r.sv().clients[0]).empty()) << c.what;
    }
}

// The plain hit line goes out with either number of slots; the hit-stop line is added when there
// is just one.
TEST(DamageHooks, HitStopLineOnlyWithOneLocalSlot) {
    for (uint64_t slots : {1u, 2u}) {
        Rig g(slots);
        g.custom();
        g.cvar("addon_hitstop", "1");
        uint32_t p = g.player(0);
        // 300 units from the monster at x = 100, too far for a melee hit.
        g.r.f.set_vec(p, "origin", {-200, 0, 24});
        uint32_t m = g.monster(30.5f);
        EXPECT_FALSE(g.enter("W_FireRocket", m, p, p, 50));
        g.r.f.set(m, "health", -4);
        g.exit();
        std::vector<std::string> want{"//zhit 1\n"};
        // Rounded half away from zero: 34.5 to 35, 30.5 to 31; kind 0, a ranged hit.
        if (slots == 1) want.push_back("//vem_hitstop 1 35 0 31\n");
        EXPECT_EQ(stufftext_lines(g.r.sv().clients[0]), want) << slots;
    }
}

TEST(DamageHooks, HitStopKindsMeleeAndRadius) {
    struct Case {
        const char* caller;
        Vec3 attacker_origin;
        float ammo;
        uint8_t kind;
    } cases[] = {
        {"W_FireRocket", {60, 0, 24}, 0, 1},     // close, no ammo in use: the axe
        {"W_FireRocket", {60, 0, 24}, 5, 0},     // close with a gun
        {"T_RadiusDamage", {-300, 0, 24}, 5, 2}, // an explosion
    };
    for (const Case& c : cases) {
        Rig g;
        g.custom();
        g.cvar("addon_hitstop", "1");
        uint32_t p = g.player(0);
        g.r.f.set_vec(p, "origin", c.attacker_origin);
        g.r.f.set(p, "currentammo", c.ammo);
        uint32_t m = g.monster(50);
        EXPECT_FALSE(g.enter(c.caller, m, p, p, 20));
        // The kind is settled on entry, while the caller and the attacker's ammo are still those
        // of the hit, and is kept in the record for the exit.
        EXPECT_EQ(g.r.host.hit_stack.back().kind, c.kind) << c.caller;
        g.r.f.set(m, "health", 30);
        g.exit();
        // The health goes from 50 to 30, so the line reports no kill, 20 damage, the kind and the
        // 50 from before.
        EXPECT_EQ(
            stufftext_lines(g.r.sv().clients[0]),
            (std::vector<std::string>{"//zhit 0\n", fmt::format("//vem_hitstop 0 20 {} 50\n", c.kind)}));
    }
}

TEST(DamageHooks, NestedCallsMeetTheirOwnRecords) {
    Rig g;
    uint32_t p = g.player(0);
    uint32_t a = g.monster(10), b = g.monster(100, {-100, 0, 24});
    EXPECT_FALSE(g.enter("W_FireRocket", a, p, p, 20)); // kills a, whose explosion hurts b
    // The inflictor is the dying monster, but the attacker is still the player, who therefore gets
    // the feedback.
    EXPECT_FALSE(g.enter("T_RadiusDamage", b, a, p, 30));
    g.r.f.set(b, "health", 70);
    // Exits take records off in reverse order. This one belongs to b, whose drop from 100 to 70 is
    // a plain hit; the next belongs to a, which went from 10 to -10 and counts as a kill.
    g.exit();
    g.r.f.set(a, "health", -10);
    g.exit();
    g.exit(); // an exit with nothing on the stack does nothing
    EXPECT_EQ(stufftext_lines(g.r.sv().clients[0]), (std::vector<std::string>{"//zhit 0\n", "//zhit 1\n"}));
}

// Runs the compiled program instead of calling the hooks by hand, which shows that the VM calls
// them around T_Damage and that T_Damage works with the changed argument.
TEST(DamageHooks, TheVmCallsThemAroundTDamage) {
    Rig g;
    g.custom();
    g.cvar("modifier_enemyhealth", "2");
    uint32_t p = g.player(0);
    uint32_t m = g.monster(25);
    zvm::Vm& vm = g.r.vm();
    auto global = [&](std::string_view name) { return zvm::progs_find_global(vm.progs, name)->offset; };
    // Attack copies these globals into the argument words, so they are filled in before it runs.
    zvm::vm_set_gint(vm, global("dmg_target"), m);
    zvm::vm_set_gint(vm, global("dmg_inflictor_arg"), p);
    zvm::vm_set_gint(vm, global("dmg_attacker"), p);
    zvm::vm_set_gfloat(vm, global("dmg_amount"), 30);
    ASSERT_TRUE(zvm::PR_ExecuteProgram(vm, g.r.host, g.fn("Attack")));
    // 30 / 2 = 15, and 25 - 15 leaves 10.
    EXPECT_EQ(g.r.f.get(m, "health"), 10.0f); // 30 halved
    EXPECT_TRUE(g.r.host.hit_stack.empty());
    EXPECT_EQ(stufftext_lines(g.r.sv().clients[0]), (std::vector<std::string>{"//zhit 0\n"}));

    // Skipped: the program's T_Damage never runs.
    g.cvar("modifier_noselfdamage", "1");
    // The attacker, inflictor and amount are still set from the first run, so changing the target
    // alone makes the player hit themselves.
    zvm::vm_set_gint(vm, global("dmg_target"), p);
    ASSERT_TRUE(zvm::PR_ExecuteProgram(vm, g.r.host, g.fn("Attack")));
    EXPECT_EQ(g.r.f.get(p, "health"), 100.0f);
}

} // namespace
