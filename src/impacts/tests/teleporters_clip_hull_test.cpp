// Teleporter faces and ripples, and the clip-hull faces of the debug view.
#include "src/impacts/clip_hull.h"
#include "src/impacts/teleporters.h"

#include "tests/support/map_builder.h"
#include "zformats/bsp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva::impacts {
namespace {

using zcore::Vec3;

struct Room {
    zformats::BspFile map;
    zworld::HullModel hulls;
    explicit Room(const zsupport::MapBuilder& b) {
        auto m = zformats::bsp_read(b.build());
        EXPECT_TRUE(m);
        if (m) map = std::move(*m);
        hulls = zworld::model_build_hulls(map);
    }
};

// The box room with a teleporter pad (a thin liquid-textured brush standing in the room) at x 150..152.
zsupport::MapBuilder teleporter_room(const std::string& texture) {
    auto b = zsupport::box_room_map();
    b.add_box({150, -64, 0}, {152, 64, 128}, zsupport::kMapWater, texture);
    b.add_box({40, 80, 0}, {50, 200, 200}); // a wall in front of the pad's far side
    return b;
}

TEST(Teleporters, FacesAreFoundByTheirNameIgnoringCase) {
    Room yes(teleporter_room("*TELEPORT"));
    TeleporterImpacts t;
    EXPECT_TRUE(teleporter_impacts_build(t, yes.map));
    ASSERT_TRUE(t.polygons);
    EXPECT_FALSE((*t.polygons)[0].empty());
    Room no(teleporter_room("*tel"));
    TeleporterImpacts n;
    EXPECT_FALSE(teleporter_impacts_build(n, no.map));
    // Built once: the stored answer stands.
    EXPECT_FALSE(teleporter_impacts_build(n, yes.map));
    // Face references past the lists are skipped.
    zformats::BspFile bad = yes.map;
    for (auto& f : bad.faces) f.texinfo = 1 << 30;
    TeleporterImpacts b;
    EXPECT_FALSE(teleporter_impacts_build(b, bad));
}

struct Pad {
    Room room{teleporter_room("*teleport")};
    HitSources sources;
    TeleporterImpacts state;
    EffectWorld world{room.map, room.hulls, {}};
    Pad() { teleporter_impacts_build(state, room.map); }
    bool hit(Vec3 p, uint8_t cls, bool windows, double now, Vec3 from = {0, 0, 64}) {
        TeleporterContext c{&world, sources, from, state, windows, true, {1, 1, 1}, now};
        return teleporter_impacts_update(c, true, cls, p);
    }
};

TEST(Teleporters, ShotsOnThePadRippleItAndWallsInFrontKeepTheirHoles) {
    Pad pad;
    EXPECT_TRUE(pad.hit({151, 0, 64}, 0, true, 1));
    ASSERT_EQ(pad.state.ripples.size(), 1u);
    EXPECT_NEAR(pad.state.ripples[0].position.x, 150, 0.01f);
    // A second pellet 2 units away in the same 0.025 s makes no second ripple.
    EXPECT_TRUE(pad.hit({151, 2, 64}, 0, true, 1.01));
    EXPECT_EQ(pad.state.ripples.size(), 1u);
    // A wall 10 units in front of the pad: the shot hits the wall, not the pad.
    EXPECT_FALSE(pad.hit({45, 100, 64}, 0, true, 2, {45, 0, 64}));
    // The 13th ripple and the 65th explosion push out the oldest.
    for (int i = 0; i < 13; ++i) EXPECT_TRUE(pad.hit({151, -60 + 9.0f * i, 64}, 2, true, 3 + i));
    EXPECT_EQ(pad.state.ripples.size(), kTeleporterRipples);
    // The shots come from (0, 0, 64): each crosses the face at x = 150, a little short of its own y.
    EXPECT_NEAR(pad.state.ripples.back().position.y, 48 * 150 / 151.0f, 0.01f);
    EXPECT_NEAR(pad.state.ripples.front().position.y, -51 * 150 / 151.0f, 0.01f);
    for (int i = 0; i < 60; ++i) pad.hit({151, 0, 10 + i * 0.5f}, 2, true, 20 + i);
    EXPECT_EQ(pad.state.explosions.size(), kTeleporterExplosions);
    EXPECT_EQ(pad.state.explosions.back().time, 79);
    // Without the windows the event is still swallowed, but nothing ripples.
    Pad plain;
    EXPECT_TRUE(plain.hit({151, 0, 64}, 0, false, 1));
    EXPECT_TRUE(plain.state.ripples.empty());
    // Without a world nothing is swallowed.
    TeleporterContext none{nullptr, plain.sources, {}, plain.state, true, true, {1, 1, 1}, 1};
    EXPECT_FALSE(teleporter_impacts_update(none, true, 0, {151, 0, 64}));
}

TEST(ClipHull, OneNodeGivesOneFaceClippedToTheBox) {
    HullFaceWalk w;
    w.planes = {{{0, 0, 1}, 0}};
    w.clip_nodes = {{{-1, -2}, 0}};
    w.centre = {0, 0, 0};
    w.half_size = 1000;
    const auto box = box_planes_build({-10, -20, -30}, {10, 20, 30});
    std::vector<HullPlane> stack(box.begin(), box.end());
    hull_faces_walk(w, 0, stack);
    ASSERT_EQ(w.faces.size(), 1u);
    for (const Vec3& v : w.faces[0]) {
        EXPECT_NEAR(std::fabs(v.x), 10, 1e-3f);
        EXPECT_NEAR(std::fabs(v.y), 20, 1e-3f);
        EXPECT_NEAR(v.z, 0, 1e-3f);
    }
    // Solid or open on both sides: no face.
    w.faces.clear();
    w.clip_nodes = {{{-2, -2}, 0}};
    hull_faces_walk(w, 0, stack);
    EXPECT_TRUE(w.faces.empty());
}

TEST(ClipHull, APolygonInAChildsPlaneFollowsTheSideThatAgrees) {
    // Node 0: z = 0 (front child node 1, back solid); node 1 is the same plane, its front empty, its back
    // solid: the square of node 0, lying in node 1's plane with the same facing, goes to node 1's front.
    HullFaceWalk w;
    w.planes = {{{0, 0, 1}, 0}};
    w.clip_nodes = {{{1, -2}, 0}, {{-1, -2}, 0}};
    w.half_size = 100;
    const auto box = box_planes_build({-10, -10, -10}, {10, 10, 10});
    std::vector<HullPlane> stack(box.begin(), box.end());
    hull_faces_walk(w, 0, stack);
    // Node 0's square (front -1 after following, back -2) and node 1's own (empty front, solid back).
    EXPECT_EQ(w.faces.size(), 2u);
    // Points within 0.002 of a plane count as on it: no slivers.
    const Polygon sq{{-1, -1, 0.001f}, {1, -1, 0.001f}, {1, 1, -0.001f}, {-1, 1, -0.001f}};
    EXPECT_EQ(polygon_clip_plane(sq, {{0, 0, 1}, 0}).size(), 4u);
    EXPECT_EQ(polygon_clip_plane(sq, {{0, 0, -1}, 0}).size(), 4u);
}

TEST(ClipHull, TheBudgetStopsTheWalkAndKeepsTheFacesFound) {
    Room r(zsupport::box_room_map());
    const ClipHullFaces all = clip_hull_faces_build(r.map, r.hulls, 1);
    EXPECT_EQ(all.hull, 1u);
    EXPECT_GE(all.faces.size(), 6u);
    for (const auto& f : all.faces) EXPECT_GE(f.size(), 3u);
    EXPECT_TRUE(clip_hull_faces_build(r.map, r.hulls, 0).faces.empty());

    HullFaceWalk w;
    for (const auto& p : r.hulls.planes) w.planes.push_back({p.normal, p.dist});
    w.clip_nodes = r.hulls.clip_nodes;
    w.half_size = 2000;
    w.budget = 3;
    const auto box = box_planes_build({-400, -400, -400}, {400, 400, 400});
    std::vector<HullPlane> stack(box.begin(), box.end());
    hull_faces_walk(w, r.hulls.submodels[0].head_nodes[1], stack);
    EXPECT_EQ(w.budget, 0u);
    EXPECT_LT(w.faces.size(), all.faces.size());

    zcore::CvarRegistry c;
    zcore::cvar_register(c, "r_showclip", "3", 0);
    EXPECT_EQ(clip_hull_index(c), 2u);
    zcore::cvar_set(c, "r_showclip", "-1");
    EXPECT_EQ(clip_hull_index(c), 0u);
    zcore::cvar_set(c, "r_showclip", "nan");
    EXPECT_EQ(clip_hull_index(c), 0u);
}

} // namespace
} // namespace zorva::impacts
