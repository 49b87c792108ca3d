// The bounce, stain and corner-decal cases again, over a real collision world: the box room of
// tests/support's map builder (inner space x, y in [-256, 256], z in [0, 256]).
#include "runtime_fixtures.h"

#include "tests/support/zpart/world_fx.h"

#include <cmath>

namespace {

using namespace zpart;

// Does the work of Runtime over real collision geometry. The geometry builder points at this
// object's own lib, so frame() sets that pointer again after clearing the builder; this also
// renews it in an object that was copied or moved.
struct RoomRuntime {
    zpart::EffectLibrary lib;
    zpart::ParticleSystem sys;
    zsupport::WorldFx world{zsupport::box_room_map()};
    zpart::ParticleGeometry geom;
    double now = 0;
    RoomRuntime(std::string_view config, ParticleSettings settings = {}) {
        lib = zpart_test::loaded(config);
        MemoryFileSource none;
        part_load_textures(lib, none);
        sys = part_system_new(settings);
        geom.library = &lib;
    }
    // The name must exist in the config, since the optional is dereferenced unchecked.
    EffectId id(std::string_view n) const { return *zpart_test::id_of(lib, "test", n); }
    void frame(double dt) {
        now += dt;
        geom = {};
        geom.library = &lib;
        FrameInput in;
        in.time = now;
        part_frame(sys, lib, world, in, geom);
    }
};

// Runs one particle into the floor within a single frame. At -200 for 0.2 seconds it would fall 40
// units from a height of 20, so it hits halfway through.
RoomRuntime bouncing(float clip_bounce) {
    RoomRuntime rt("r_part s\n{\ntexture vem_glow\ncount 1\ndie 10\nscale 64\nveladd 1\n}\n");
    rt.lib.effects[rt.id("s")].clip_effect = rt.id("s");
    rt.lib.effects[rt.id("s")].clip_bounce = clip_bounce;
    FxDir dir;
    EXPECT_TRUE(part_spawn_effect(rt.sys, rt.lib, rt.world, {0, 0, 20}, dir, 1, rt.id("s"), nullptr));
    Particle& p = rt.sys.buckets[rt.id("s")].particles.at(0);
    // Position and velocity are overwritten so that the spawn's own placement cannot affect the
    // numbers.
    p.org = p.old_org = {0, 0, 20};
    p.vel = {100, 0, -200};
    rt.frame(0.2);
    return rt;
}

TEST(PartRoom, BouncesOffTheFloor) {
    RoomRuntime rt = bouncing(1.5f);
    const Particle& p = rt.sys.buckets[rt.id("s")].particles.at(0);
    // The floor gives back 1.5 times the incoming speed: -200 + 1.5 x 200 = 100. The particle
    // stays at the hit point for this frame, 0.1 seconds along, so x is 100 x 0.1 = 10.
    EXPECT_NEAR(p.vel[2], 100, 1e-2f);
    EXPECT_NEAR(p.org[0], 10, 0.1f);
    EXPECT_NEAR(p.org[2], 0, 0.05f);
    EXPECT_GE(rt.world.traces, 1u);
}

TEST(PartRoom, StainOnTheFloor) {
    // With -2 the particle is ended on impact and leaves decals lying flat on the floor.
    RoomRuntime rt = bouncing(-2);
    EXPECT_EQ(rt.sys.buckets[rt.id("s")].particles.at(0).die, -1);
    ASSERT_FALSE(rt.sys.decals.empty());
    for (const Decal& d : rt.sys.decals)
        for (const Vec3& v : d.verts) EXPECT_NEAR(v[2], 0, 1e-3f);
}

// The wall at x = 256 is 6 units from the centre, well within the decal's reach of 16, unless
// noperp leaves it out.
TEST(PartRoom, CornerDecalWrapsOntoTheWall) {
    for (bool noperp : {false, true}) {
        SCOPED_TRACE(noperp);
        ParticleSettings settings;
        settings.decal_noperpendicular = noperp;
        RoomRuntime rt("r_part d\n{\ntype decal\ntexture vem_glow\nscale 32\ndie 5\n}\n", settings);
        part_spawn_decal(rt.sys, rt.lib, rt.world, zsupport::floor_decal(rt.id("d"), {250, 0, 0}, 32), 32);
        bool floor = false, wall = false;
        for (uint32_t i = rt.sys.buckets[rt.id("d")].decal_head; i != kNone32; i = rt.sys.decals[i].next) {
            const Decal& d = rt.sys.decals[i];
            // All three corners must match, because a wall triangle can have two of them on the
            // floor edge.
            const bool on_floor = d.verts[0][2] == 0 && d.verts[1][2] == 0 && d.verts[2][2] == 0;
            const bool on_wall = d.verts[0][0] == 256 && d.verts[1][0] == 256 && d.verts[2][0] == 256;
            floor = floor || on_floor;
            wall = wall || on_wall;
            for (int k = 0; k < 3; ++k) {
                // Whatever leans away from the floor fades with its distance from the floor's plane.
                const float expected = noperp ? 1.0f : 1.0f - std::abs(d.verts[k][2]) / 16.0f;
                // A corner 8 units up the wall has fade 1 - 8 / 16 = 0.5.
                EXPECT_NEAR(d.fade[k], expected, 1e-4f);
            }
        }
        EXPECT_TRUE(floor);
        EXPECT_EQ(wall, !noperp);
    }
}

} // namespace
