// The projectile shotguns and the portal-aware traceline: which traces become pellets, the pellet entity,
// its speed and life, the fall-back to a plain trace when no entity is free, and traces through portals.
#include "tests/support/program_builder.h"
#include "tests/support/zserver/script_rig.h"
#include "zserver/addons.h"
#include "zserver/binding.h"
#include "zserver/server.h"
#include "zvm/edict.h"
#include "zvm/vm.h"
#include "zworld/vec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using zcore::Vec3;
using zsupport::ScriptRig;

constexpr uint16_t kTraceline = 16, kWriteByte = 52;
// Traces stop 1/32 unit short of what they hit.
constexpr float kEps = 0.03125f;

// Empty bodies are enough: the tests only need the names to resolve, FireBullets and W_FireAxe as
// callers of a trace, spike_touch and SUB_Remove as the pellet's touch and think functions.
void shotgun_functions(zsupport::ProgramBuilder& b) {
    for (const char* name : {"FireBullets", "spike_touch", "SUB_Remove", "W_FireAxe"}) {
        b.begin_function(name);
        b.done();
        b.end_function();
    }
}

// Keeps FireBullets so that PelletRig can still set it as the caller; the missing spike_touch
// alone then keeps a trace from becoming a pellet.
void without_spike_touch(zsupport::ProgramBuilder& b) {
    for (const char* name : {"FireBullets", "SUB_Remove"}) {
        b.begin_function(name);
        b.done();
        b.end_function();
    }
}

float global_f(ScriptRig& r, std::string_view name) {
    return zvm::vm_gfloat(r.vm(), zvm::progs_find_global(r.vm().progs, name)->offset);
}
Vec3 global_v(ScriptRig& r, std::string_view name) {
    uint32_t o = zvm::progs_find_global(r.vm().progs, name)->offset;
    return {zvm::vm_gfloat(r.vm(), o), zvm::vm_gfloat(r.vm(), o + 1), zvm::vm_gfloat(r.vm(), o + 2)};
}
uint32_t global_w(ScriptRig& r, std::string_view name) {
    return zvm::vm_gint(r.vm(), zvm::progs_find_global(r.vm().progs, name)->offset);
}

// A custom single-player game with the add-on on, the spike model precached and FireBullets calling.
struct PelletRig {
    // Builds a rig in which every condition for a pellet holds, so a test gets the plain trace by
    // breaking just one. The extras choose the script functions, and max_edicts can be lowered to
    // fill the store.
    explicit PelletRig(const zsupport::ServerFixture::ProgramExtras& extras = shotgun_functions,
                       uint32_t max_edicts = 8192)
        : r(options(max_edicts), extras) {
        r.sv().custom_game = true;
        zcore::cvar_set_or_create(r.sv().cvars, "addon_projectile_shotguns", "1", 0);
        r.f.connect(0, 0, true);
        spike = r.f.precache_model("progs/spike.mdl");
        shooter = r.f.spawn();
        // The shooter stands where the shots start, so they begin inside its own box. trace()
        // passes it as the entity to ignore, and a plain trace gets out to the floor.
        r.f.place(shooter, {0, 0, 150}, {-16, -16, -24}, {16, 16, 32});
        caller("FireBullets");
    }
    static zsupport::ServerOptions options(uint32_t max_edicts) {
        zsupport::ServerOptions o;
        o.max_edicts = max_edicts;
        o.slots = 2; // a second slot for the remote player of some cases
        return o;
    }
    // The current function is how a trace learns who called it. A name the program lacks gives
    // function 0 rather than a failure.
    void caller(std::string_view name) {
        r.vm().current_function = zvm::progs_find_function(r.vm().progs, name).value_or(0);
    }
    void cvar(std::string_view name, std::string_view value) {
        zcore::cvar_set_or_create(r.sv().cvars, name, value, 0);
    }
    // nomonsters is a float so that a value such as 256 reaches the builtin whole. The result
    // tells only whether the call ran; what was hit is read from the trace_ globals.
    zvm::VmResult<void> trace(Vec3 start, Vec3 end, float nomonsters = 0) {
        return r.args(4)
            .vec(0, start)
            .vec(1, end)
            .f32(2, nomonsters)
            .i32(3, static_cast<int32_t>(shooter))
            .call(kTraceline);
    }
    uint32_t in_use() {
        uint32_t n = 0;
        for (uint32_t e = 0; e < r.vm().edicts.slot_count(); ++e) n += r.vm().edicts.in_use(e) ? 1 : 0;
        return n;
    }
    // The newest entity whose class is the pellet's.
    uint32_t pellet() {
        // 0 is the world and stands for no pellet, hence the scan from 1. With several pellets the
        // highest slot wins.
        uint32_t found = 0;
        for (uint32_t e = 1; e < r.vm().edicts.slot_count(); ++e)
            if (r.vm().edicts.in_use(e) && zvm::ed_classname(r.vm(), e) == "vem_shotgun_pellet") found = e;
        return found;
    }
    ScriptRig r;
    int32_t spike = 0;
    uint32_t shooter = 0;
};

// The shot drops from 150 to -150 and so passes the floor at height 0 halfway. A plain trace would
// stop there; fraction 1 and the full end point show that the script is told of a miss, while the
// hit is left to the pellet.
TEST(Pellets, EachFireBulletsTraceMakesOnePelletAndSeesNothingHit) {
    PelletRig p;
    const uint32_t before = p.in_use();
    for (int shot = 1; shot <= 3; ++shot) {
        ASSERT_TRUE(p.trace({0, 0, 150}, {300, 0, -150}));
        EXPECT_EQ(p.in_use(), before + static_cast<uint32_t>(shot));
        EXPECT_EQ(global_f(p.r, "trace_fraction"), 1.0f);
        EXPECT_EQ(global_v(p.r, "trace_endpos"), (Vec3{300, 0, -150}));
        EXPECT_EQ(global_w(p.r, "trace_ent"), 0u);
        EXPECT_EQ(global_v(p.r, "trace_plane_normal"), (Vec3{}));
        EXPECT_EQ(global_f(p.r, "trace_plane_dist"), 0.0f);
        EXPECT_EQ(global_f(p.r, "trace_allsolid"), 0.0f);
        EXPECT_EQ(global_f(p.r, "trace_startsolid"), 0.0f);
        EXPECT_EQ(global_f(p.r, "trace_inopen"), 1.0f);
        EXPECT_EQ(global_f(p.r, "trace_inwater"), 0.0f);
    }

    const uint32_t e = p.pellet();
    ASSERT_NE(e, 0u);
    zsupport::ServerFixture& f = p.r.f;
    auto text = [&](std::string_view field) {
        return std::string(*zvm::ed_get_string(p.r.vm(), e, f.field(field)));
    };
    EXPECT_EQ(text("model"), "progs/spike.mdl");
    EXPECT_EQ(f.get(e, "modelindex"), static_cast<float>(p.spike));
    EXPECT_EQ(f.get(e, "effects"), 128.0f);
    EXPECT_EQ(zserver::edict_word(p.r.vm().edicts, e, f.field("owner")), p.shooter);
    EXPECT_EQ(f.get(e, "movetype"), 5.0f);
    EXPECT_EQ(f.get(e, "solid"), 2.0f);
    EXPECT_EQ(f.get_vec(e, "origin"), (Vec3{0, 0, 150}));
    const Vec3 v = f.get_vec(e, "velocity"); // 10000 along (300, 0, -300) / 424.26
    EXPECT_NEAR(v.x, 7071.07f, 0.05f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_NEAR(v.z, -7071.07f, 0.05f);
    const Vec3 a = f.get_vec(e, "angles");
    EXPECT_NEAR(a.x, -45.0f, 1e-4f);
    EXPECT_EQ(a.y, 0.0f);
    EXPECT_EQ(a.z, 0.0f);
    EXPECT_EQ(zserver::edict_word(p.r.vm().edicts, e, f.field("touch")),
              *zvm::progs_find_function(p.r.vm().progs, "spike_touch"));
    EXPECT_EQ(zserver::edict_word(p.r.vm().edicts, e, f.field("think")),
              *zvm::progs_find_function(p.r.vm().progs, "SUB_Remove"));
    // A life of 2048 units at 10000 units a second is 0.2048 s, after which SUB_Remove runs.
    EXPECT_NEAR(f.get(e, "nextthink"), p.r.vm().vm_time + 0.2048, 1e-6);
    // Linked into the world, which records the leaves it is in.
    ASSERT_LT(e, p.r.sv().level.edict_leafs.size());
    EXPECT_FALSE(p.r.sv().level.edict_leafs[e].leafs.empty());

    // Its impact message shows a gunshot: WriteByte of 0 from the pellet writes 2.
    zvm::vm_set_gint(p.r.vm(), p.r.vm().ofs_self, e);
    p.r.sv().level.datagram.clear();
    ASSERT_TRUE(p.r.args(2).f32(0, 0).f32(1, 0).call(kWriteByte));
    EXPECT_EQ(p.r.sv().level.datagram.data, (std::vector<uint8_t>{2}));
}

// Every case spoils one condition of a rig that would otherwise make a pellet, and gets a rig of
// its own so that no setting carries over. The entity count must stay the same and the trace must
// report what it really met.
TEST(Pellets, AFailedConditionTracesAsUsual) {
    struct Case {
        const char* what;
        void (*setup)(PelletRig&);
        float nomonsters = 0;
        Vec3 end{0, 0, -100};
    } cases[] = {
        {"not a custom game", [](PelletRig& p) { p.r.sv().custom_game = false; }},
        {"add-on off", [](PelletRig& p) { p.cvar("addon_projectile_shotguns", "0"); }},
        {"deathmatch", [](PelletRig& p) { p.cvar("deathmatch", "1"); }},
        {"a remote player", [](PelletRig& p) { p.r.f.connect(1, 0, false); }},
        {"nomonsters 1", [](PelletRig&) {}, 1},
        {"nomonsters 256, whose low byte is 0", [](PelletRig&) {}, 256},
        {"another caller", [](PelletRig& p) { p.caller("W_FireAxe"); }},
        {"no spike model precached",
         [](PelletRig& p) { p.r.sv().level.model_precache[p.spike] = "progs/s.mdl"; }},
        {"a model name with more after it",
         [](PelletRig& p) { p.r.sv().level.model_precache[p.spike] = "progs/spike.mdl2"; }},
        {"a distance below 1", [](PelletRig&) {}, 0, {0, 0, 149.5f}},
    };
    for (const Case& c : cases) {
        PelletRig p;
        c.setup(p);
        const uint32_t before = p.in_use();
        ASSERT_TRUE(p.trace({0, 0, 150}, c.end, c.nomonsters)) << c.what;
        EXPECT_EQ(p.in_use(), before) << c.what;
        if (c.end.z == -100) {
            // The path is 250 long and meets the floor after 150, less the 1/32 gap: 149.96875 /
            // 250 = 0.599875.
            EXPECT_NEAR(global_f(p.r, "trace_fraction"), (150 - kEps) / 250, 1e-6) << c.what;
            EXPECT_EQ(global_v(p.r, "trace_endpos"), (Vec3{0, 0, kEps})) << c.what;
        } else {
            EXPECT_EQ(global_v(p.r, "trace_endpos"), c.end) << c.what;
        }
    }
    // A program without spike_touch keeps its instant hits.
    PelletRig p(without_spike_touch);
    const uint32_t before = p.in_use();
    ASSERT_TRUE(p.trace({0, 0, 150}, {0, 0, -100}));
    EXPECT_EQ(p.in_use(), before);
    EXPECT_LT(global_f(p.r, "trace_fraction"), 1.0f);
}

TEST(Pellets, AFullEntityStoreFallsBackToThePlainTrace) {
    PelletRig p(shotgun_functions, 64);
    // Takes entities until the allocation fails, which leaves no slot for a pellet; the limit of
    // 64 keeps this short.
    while (zvm::ED_Alloc(p.r.vm())) {
    }
    auto res = p.trace({0, 0, 150}, {0, 0, -100});
    ASSERT_TRUE(res) << zsupport::error_text(res);
    EXPECT_EQ(p.pellet(), 0u);
    EXPECT_NEAR(global_f(p.r, "trace_fraction"), (150 - kEps) / 250, 1e-6);
}

// The speed is held between 100 and 30000, and nan ends up at the lower bound. The life follows
// from the clamped speed, not the set one: "50" flies at 100 and lasts 2048 / 100 = 20.48 s.
TEST(Pellets, SpeedIsClampedAndTheLifeIs2048Units) {
    struct Case {
        const char* value; // nullptr: the cvar is missing
        float speed;
    } cases[] = {{"50", 100}, {"100000", 30000}, {"2048", 2048}, {"nan", 100}, {nullptr, 100}};
    for (const Case& c : cases) {
        PelletRig p;
        if (c.value)
            p.cvar("addon_shotgun_speed", c.value);
        else
            zcore::cvar_set(p.r.sv().cvars, "addon_shotgun_speed", "0"); // reads as 0: the lower clamp
        // A time other than 0 shows that nextthink is an absolute time: at speed 2048 it is 10 + 1
        // = 11.
        p.r.vm().vm_time = 10;
        ASSERT_TRUE(p.trace({0, 0, 150}, {0, 100, 150}));
        const uint32_t e = p.pellet();
        ASSERT_NE(e, 0u) << (c.value ? c.value : "missing");
        EXPECT_EQ(p.r.f.get_vec(e, "velocity"), (Vec3{0, c.speed, 0}));
        EXPECT_NEAR(p.r.f.get(e, "nextthink"), 10 + 2048 / c.speed, 1e-5);
        EXPECT_NEAR(p.r.f.get_vec(e, "angles").y, 90.0f, 1e-4f);
    }
    PelletRig p;
    p.cvar("addon_shotgun_speed", "100000");
    ASSERT_TRUE(p.trace({0, 0, 150}, {0, 100, 150}));
    EXPECT_NEAR(p.r.f.get(p.pellet(), "nextthink") - p.r.vm().vm_time, 0.0683, 1e-4);
}

// u is always straight up, so n has to be horizontal for the three axes to be perpendicular. With
// n = (-1, 0, 0) the cross product gives v = (0, -1, 0), the right-hand side of someone facing the
// portal.
zserver::PortalEnd portal_end(Vec3 origin, Vec3 n) {
    zserver::PortalEnd e;
    e.placed = 1;
    e.origin = origin;
    e.n = n;
    e.u = {0, 0, 1};
    e.v = zworld::vcross(e.u, n);
    return e;
}

// Two portal pairs across the box room: the first sends a shot along +x out towards -y, the second sends
// it back along +y, into a box.
struct PortalRig {
    // A shot along +x at y 0 enters the first pair at x 0 and leaves at y 200 towards -y. It meets
    // the second pair at y 100, leaves at y -200 towards +y and hits the box's near face at y
    // -158.
    PortalRig() {
        // A caller other than FireBullets, for which the trace would become a pellet instead of
        // going through the portals.
        p.caller("W_FireAxe");
        zserver::PortalState& s = p.r.sv().loaded_map->addons.portals;
        zserver::portal_place(s, 0, 0, portal_end({0, 0, 100}, {-1, 0, 0}));
        zserver::portal_place(s, 0, 1, portal_end({-100, 200, 100}, {0, -1, 0}));
        zserver::portal_place(s, 1, 0, portal_end({-100, 100, 100}, {0, 1, 0}));
        zserver::portal_place(s, 1, 1, portal_end({100, -200, 100}, {0, 1, 0}));
        // The links are collected from the ends placed so far, so this has to follow all four
        // placements.
        zserver::portal_collect_active(s, p.r.sv());
        box = p.r.f.spawn();
        p.r.f.place(box, {100, -150, 100}, {-8, -8, -8}, {8, 8, 8});
    }
    PelletRig p;
    uint32_t box = 0;
};

TEST(PortalTrace, ATraceThroughTwoPortalsCountsThreeSegments) {
    PortalRig pr;
    ASSERT_TRUE(pr.p.trace({-200, 0, 100}, {200, 0, 100}));
    EXPECT_EQ(global_w(pr.p.r, "trace_ent"), pr.box);
    // Half of the way to the first portal, 99.5 of 200 to the second, 41.5 of 100.5 to the box.
    const float third = (41.5f - kEps) / 100.5f;
    EXPECT_NEAR(global_f(pr.p.r, "trace_fraction"), 0.5f + 0.5f * (0.4975f + 0.5025f * third), 1e-5);
    const Vec3 end = global_v(pr.p.r, "trace_endpos");
    EXPECT_NEAR(end.x, 100, 1e-4);
    EXPECT_NEAR(end.y, -158 - kEps, 1e-3);
    EXPECT_NEAR(end.z, 100, 1e-4);
    EXPECT_EQ(global_v(pr.p.r, "trace_plane_normal"), (Vec3{0, -1, 0}));
}

// Where portals are off, the same trace runs straight on to x 200 through the open room and past
// the box, which lies off its line, so fraction 1 tells the two outcomes apart.
TEST(PortalTrace, OnlyACustomGameOfLocalPlayersTracesThroughPortals) {
    struct Case {
        const char* what;
        void (*setup)(PortalRig&);
        bool through;
    } cases[] = {
        {"custom game", [](PortalRig&) {}, true},
        {"deathmatch", [](PortalRig& r) { r.p.cvar("deathmatch", "1"); }, false},
        {"a remote player", [](PortalRig& r) { r.p.r.f.connect(1, 0, false); }, false},
        {"not a custom game", [](PortalRig& r) { r.p.r.sv().custom_game = false; }, false},
    };
    for (const Case& c : cases) {
        PortalRig pr;
        c.setup(pr);
        ASSERT_TRUE(pr.p.trace({-200, 0, 100}, {200, 0, 100}));
        if (c.through) {
            EXPECT_EQ(global_w(pr.p.r, "trace_ent"), pr.box) << c.what;
        } else {
            EXPECT_EQ(global_f(pr.p.r, "trace_fraction"), 1.0f) << c.what;
            EXPECT_EQ(global_v(pr.p.r, "trace_endpos"), (Vec3{200, 0, 100})) << c.what;
        }
    }
}

TEST(PortalTrace, TheRestLeavesHalfAUnitInFrontOfTheExitWithItsRightPartMirrored) {
    // Each end is given as origin, normal, up and right; the trace enters at the first and leaves
    // from the second.
    std::vector<zserver::PortalLink> links{
        {{{0, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {{0, 500, 0}, {0, -1, 0}, {0, 0, 1}, {1, 0, 0}}}};
    // In at 10 right of the centre and 5 up, going 100 into the face, 40 right and 20 up.
    auto c = zserver::portal_trace_continue(links, {-50, 10, -5}, {50, -30, 15}, {});
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->fraction, 0.5f, 1e-6);
    // The rest (50 in, 20 right, 10 up) leaves along the exit normal, mirrored across, up kept.
    EXPECT_NEAR(c->start.x, -10, 1e-4); // 10 along the entry's right is 10 against the exit's
    // 500 is the exit's face; the half unit lies along its normal, -y, so the next segment does
    // not start in the portal's own plane.
    EXPECT_NEAR(c->start.y, 500 - 0.5f, 1e-4);
    EXPECT_NEAR(c->start.z, 5, 1e-4);
    EXPECT_NEAR(c->delta.x, -20, 1e-4);
    EXPECT_NEAR(c->delta.y, -50, 1e-4);
    EXPECT_NEAR(c->delta.z, 10, 1e-4);
    // Nothing crosses a segment that runs beside the portal.
    EXPECT_FALSE(zserver::portal_trace_continue(links, {-50, 100, 0}, {50, 100, 0}, {}));
}

} // namespace
