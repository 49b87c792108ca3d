// The effect world over maps built in code: traces, contents, brush entities, decal polygons, surfaces,
// decal clipping, segment tests and posed vertices.
#include "src/impacts/effect_world.h"

#include "tests/support/map_builder.h"
#include "zformats/bsp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva::impacts {
namespace {

using zcore::Vec3;

// Holds a parsed map and the hulls built from it, the two inputs of an EffectWorld. A constructor
// cannot use the ASSERT macros, so a failed read is reported and the test carries on with an empty
// map.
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

// Submodel 1 of the effects room (the door) placed at `origin` as entity `number`.
BrushEntityBox door_at(const Room& r, uint32_t number, Vec3 origin, float yaw = 0) {
    BrushEntityBox e;
    e.model = 1;
    e.entity = number;
    e.origin = origin;
    // at() throws when the map has no submodel 1, so a wrong room fails here and not through a bad
    // index.
    const auto& sub = r.hulls.submodels.at(1);
    if (yaw != 0) {
        e.rotated = 1;
        const auto v = zcore::angle_vectors(0, yaw, 0);
        e.basis = {v.forward, v.right, v.up};
        // The turned bounds are not computed; a box of 200 units each way holds the door's x range
        // of 100 to 116 after a yaw about the origin.
        e.absmin = {origin.x - 200, origin.y - 200, origin.z - 200};
        e.absmax = {origin.x + 200, origin.y + 200, origin.z + 200};
    } else {
        e.absmin = {origin.x + sub.mins.x, origin.y + sub.mins.y, origin.z + sub.mins.z};
        e.absmax = {origin.x + sub.maxs.x, origin.y + sub.maxs.y, origin.z + sub.maxs.z};
    }
    return e;
}

// Traces take and return zpart's vector, which is read by index, while the maps and boxes here use
// zcore's x, y and z.
zpart::Vec3 fx(Vec3 v) {
    return {v.x, v.y, v.z};
}

TEST(EffectWorld, ATraceThatMeetsNothingAnswersTheEndUpAndTheWorld) {
    Room r(zsupport::effects_room_map());
    EffectWorld w(r.map, r.hulls, {});
    EXPECT_TRUE(w.fx_world_ready());
    const zpart::FxTrace t = w.fx_trace_line({-50, 0, 50}, {50, 10, 60});
    EXPECT_EQ(t.fraction, 1);
    EXPECT_EQ(t.end, (zpart::Vec3{50, 10, 60}));
    // On a miss the normal is straight up and the entity is 0, the number of the world, so callers
    // must look at the fraction to tell a miss from a floor hit.
    EXPECT_EQ(t.normal, (zpart::Vec3{0, 0, 1}));
    EXPECT_EQ(t.entity, 0);
    const zpart::FxTrace floor = w.fx_trace_line({-50, 0, 50}, {-50, 0, -50});
    // The floor is at z = 0, halfway between 50 and -50.
    EXPECT_NEAR(floor.fraction, 0.5f, 0.01f);
    EXPECT_NEAR(floor.end[2], 0, 0.05f);
    EXPECT_EQ(floor.normal, (zpart::Vec3{0, 0, 1}));
}

TEST(EffectWorld, BrushEntitiesAreHitWhereTheyStandAndTiesKeepTheEarlierOne) {
    Room r(zsupport::effects_room_map());
    // The door's brush is at x 100..116 in its own frame; placed 50 further along x it stands at 150..166.
    const std::vector<BrushEntityBox> doors{door_at(r, 7, {50, 0, 0}), door_at(r, 9, {50, 0, 0})};
    EffectWorld w(r.map, r.hulls, doors);
    const zpart::FxTrace t = w.fx_trace_line({0, 0, 40}, {250, 0, 40});
    // Both doors stand at the same place, so each is met at 150 / 250 = 0.6 of the line. Entity 7
    // comes first in the list, and a later hit has to be strictly nearer to replace it.
    EXPECT_EQ(t.entity, 7) << "equal fractions keep the earlier entity";
    EXPECT_NEAR(t.end[0], 150, 0.1f);
    EXPECT_EQ(t.normal, (zpart::Vec3{-1, 0, 0}));
    // The origin is looked up by entity number, so door 9 is found although it lost the trace; 8
    // is not in the list.
    EXPECT_EQ(w.fx_brush_model_origin(9), (std::optional<zpart::Vec3>{{50, 0, 0}}));
    EXPECT_EQ(w.fx_brush_model_origin(8), std::nullopt);

    // A start inside the world's solid answers the world at once, however near a door stands.
    const std::vector<BrushEntityBox> in_wall{door_at(r, 3, {-370, 0, 0})};
    EffectWorld w2(r.map, r.hulls, in_wall);
    const zpart::FxTrace s = w2.fx_trace_line({-260, 0, 40}, {0, 0, 40});
    EXPECT_EQ(s.fraction, 0);
    EXPECT_EQ(s.entity, 0);
}

TEST(EffectWorld, ARotatedCopyTurnsItsHitBackIntoTheWorldAndHasNoOrigin) {
    Room r(zsupport::effects_room_map());
    // Turned 90 degrees about its origin, the door's x 100..116 becomes y 100..116.
    const std::vector<BrushEntityBox> doors{door_at(r, 4, {0, 0, 0}, 90)};
    EffectWorld w(r.map, r.hulls, doors);
    const zpart::FxTrace t = w.fx_trace_line({0, 0, 40}, {0, 200, 40});
    EXPECT_EQ(t.entity, 4);
    EXPECT_NEAR(t.end[1], 100, 0.1f);
    // The door's near face has the normal (-1, 0, 0) in its own frame; a yaw of 90 degrees turns
    // that into (0, -1, 0).
    EXPECT_NEAR(t.normal[1], -1, 1e-4f);
    EXPECT_EQ(w.fx_brush_model_origin(4), std::nullopt);
    bool visited = false;
    // The centre lies right on the turned door's face, so only the rotation can keep the visitor
    // from being called.
    w.decal_project(4, {0, 100, 40}, 8, {0, -1, 0}, false,
                    [&](std::span<const zpart::Vec3>) { visited = true; });
    EXPECT_FALSE(visited) << "rotated brush entities carry no decals";
}

TEST(EffectWorld, ContentsFollowTheHullAndCurrentsReadAsWater) {
    Room r(zsupport::effects_room_map());
    EffectWorld w(r.map, r.hulls, {});
    EXPECT_EQ(w.fx_point_contents({0, 0, 50}), 0u);
    EXPECT_EQ(w.fx_point_contents({-200, -200, 20}), zpart::kContentsWater);
    EXPECT_EQ(w.fx_point_contents({0, 0, 260}), zpart::kContentsSky);
    EXPECT_EQ(w.fx_point_contents({0, 0, -8}), zpart::kContentsSolid);

    // One plane (z = 0): currents below, empty above.
    zworld::HullModel h;
    h.planes.push_back({{0, 0, 1}, 0, 2});
    // The first child is the side in front of the plane and the second the side behind: z = 5
    // reaches -1, empty, and z = -5 reaches -9, a current. The contents come from the hull alone,
    // so the map can stay empty.
    h.hull0_nodes.push_back({{-1, -9}, 0});
    zformats::BspFile none;
    EffectWorld c(none, h, {});
    EXPECT_EQ(c.fx_point_contents({0, 0, -5}), zpart::kContentsWater);
    EXPECT_EQ(c.fx_point_contents({0, 0, 5}), 0u);
}

// The point at z = 10 is in front of the plane, so the walk takes the first child each time: 0 to
// 0 in the first case, 0 to 1 to 0 in the second. A walk without a limit would hang here instead
// of failing. point_hull_contents reports the damage as nullopt, and fx_point_contents turns that
// into solid.
TEST(EffectWorld, ALoopingOrDamagedTreeAnswersSolidAndEnds) {
    struct Case {
        std::vector<zworld::ClipNode> nodes;
        const char* what;
    };
    const Case cases[] = {
        {{{{0, 0}, 0}}, "a child pointing back at its node"},
        {{{{1, -1}, 0}, {{0, 0}, 0}}, "two nodes pointing at each other"},
        {{{{5, -1}, 0}}, "a child past the node list"},
        {{{{-1, -1}, 9}}, "a plane past the plane list"},
        {{}, "no nodes at all"},
    };
    for (const Case& c : cases) {
        zworld::HullModel h;
        h.planes.push_back({{0, 0, 1}, 0, 2});
        h.hull0_nodes = c.nodes;
        zformats::BspFile none;
        EffectWorld w(none, h, {});
        EXPECT_EQ(w.fx_point_contents({0, 0, 10}), zpart::kContentsSolid) << c.what;
        EXPECT_EQ(point_hull_contents(h, {0, 0, 10}), std::nullopt) << c.what;
    }
}

TEST(EffectWorld, DecalPolygonsComeFromTheFacesTheSphereReaches) {
    Room r(zsupport::effects_room_map());
    EffectWorld w(r.map, r.hulls, {});
    std::vector<std::vector<zpart::Vec3>> seen;
    // The span is only a view, so the corners are copied out for the checks that follow.
    auto keep = [&](std::span<const zpart::Vec3> p) { seen.emplace_back(p.begin(), p.end()); };
    w.decal_project(0, {-60, 20, 0}, 8, {0, 0, -1}, true, keep);
    ASSERT_FALSE(seen.empty());
    bool floor = false;
    for (const auto& p : seen) {
        EXPECT_GE(p.size(), 3u);
        // Polygons of other planes may be handed over too; the floor counts as seen when at least
        // one polygon has every corner at exactly z = 0.
        bool flat = true;
        for (const auto& v : p) flat = flat && v[2] == 0;
        floor = floor || flat;
    }
    EXPECT_TRUE(floor);
    // Faces of the same plane out of the sphere's reach (the plank half of the floor) are not handed on.
    for (const auto& p : seen)
        for (const auto& v : p) EXPECT_LE(v[0], 0.5f) << "a polygon of the far half of the floor";
    // The sky ceiling and the water's surface never take decals; a sphere in open air meets no plane.
    seen.clear();
    w.decal_project(0, {0, 0, 256}, 4, {0, 0, 1}, false, keep);
    // The ceiling is recognised by the mean of its corners: one within 200 units of the middle in
    // both x and y fails the test, while polygons centred farther out, towards the walls, are
    // allowed.
    for (const auto& p : seen) {
        float x = 0, y = 0;
        for (const auto& v : p) {
            x += v[0] / static_cast<float>(p.size());
            y += v[1] / static_cast<float>(p.size());
        }
        EXPECT_FALSE(std::fabs(x) < 200 && std::fabs(y) < 200) << "the sky ceiling was handed over";
    }
    seen.clear();
    w.decal_project(0, {0, 0, 128}, 4, {0, 0, 1}, false, keep);
    EXPECT_TRUE(seen.empty());

    // A looping node tree ends.
    zformats::BspFile loop = r.map;
    // Every node now leads back to node 0, and a radius of 1e6 straddles the planes of the room,
    // so both children are followed. There is no expectation after the call; returning at all is
    // the check.
    for (auto& n : loop.nodes) n.children = {0, 0};
    EffectWorld l(loop, r.hulls, {});
    l.decal_project(0, {0, 0, 0}, 1e6f, {0, 0, 1}, false, keep);
}

TEST(EffectWorld, TheSurfaceUnderAHitNamesItsTexture) {
    Room r(zsupport::effects_room_map());
    const std::vector<BrushEntityBox> doors{door_at(r, 5, {0, 0, 0})};
    EffectWorld w(r.map, r.hulls, doors);
    // Traces from a to b and looks up the texture at the hit; the "(none)" text makes a failed
    // lookup show up as a plain mismatch.
    auto name_at = [&](Vec3 a, Vec3 b) -> std::string {
        const zpart::FxTrace t = w.fx_trace_line(fx(a), fx(b));
        const zformats::MipTexture* tex = fx_surface_at(w, t);
        return tex ? tex->name : "(none)";
    };
    EXPECT_EQ(name_at({-50, 0, 50}, {-50, 0, -50}), "city4_6");
    EXPECT_EQ(name_at({50, 0, 50}, {50, 0, -50}), "plank_floor");
    // The door is placed at the origin, so the line meets it at x = 100, before the wall behind
    // it.
    EXPECT_EQ(name_at({0, 0, 50}, {150, 0, 50}), "door02_1");

    // Face ranges past the lists are skipped, never read.
    zformats::BspFile bad = r.map;
    // The face count runs far past the face list and each surface edge names an edge that does not
    // exist, so no polygon can be formed and the lookup has to end in a null pointer.
    bad.models[0].num_faces = 1 << 30;
    for (auto& s : bad.surf_edges) s = 1 << 30;
    EffectWorld b(bad, r.hulls, {});
    EXPECT_EQ(fx_surface_at(b, b.fx_trace_line({-50, 0, 50}, {-50, 0, -50})), nullptr);
}

TEST(DecalClip, InsideKeepsTheCornersOutsideGivesNothing) {
    const std::vector<Vec3> tri{{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
    const auto in = decal_clip_polygon(tri, {0, 0, 0}, {0, 0, 1}, 4, 0, 1);
    ASSERT_EQ(in.size(), 3u);
    // An uncut corner keeps full weight on itself: corner 0 is (1, 0, 0), corner 1 is (0, 1, 0)
    // and corner 2 is (0, 0, 1).
    const std::array<std::array<float, 3>, 3> weights{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_GE(in[i].u, 0);
        EXPECT_LE(in[i].u, 1);
        EXPECT_GE(in[i].v, 0);
        EXPECT_LE(in[i].v, 1);
        EXPECT_EQ(in[i].weights, weights[i]);
        EXPECT_EQ(in[i].position, tri[i]);
    }
    const std::vector<Vec3> far{{100, 100, 0}, {101, 100, 0}, {100, 101, 0}};
    EXPECT_TRUE(decal_clip_polygon(far, {0, 0, 0}, {0, 0, 1}, 4, 0, 1).empty());

    // A square twice the decal's size is cut to the decal square; the weights of later corners are 0.
    const std::vector<Vec3> big{{-8, -8, 0}, {8, -8, 0}, {8, 8, 0}, {-8, 8, 0}};
    // The size 4 is half the decal's width, and its corners lie 4 * sqrt(2), about 5.66, from the
    // centre. That is within the 8 units of the big square, so the decal fits however it is
    // turned.
    const auto cut = decal_clip_polygon(big, {0, 0, 0}, {0, 0, 1}, 4, 0.3f, 1);
    ASSERT_GE(cut.size(), 4u);
    for (const auto& v : cut) {
        // Cut corners are computed by interpolation and may miss the edge by rounding, hence the
        // small tolerance that the uncut triangle above does without.
        EXPECT_GE(v.u, -1e-5f);
        EXPECT_LE(v.u, 1 + 1e-5f);
        EXPECT_GE(v.v, -1e-5f);
        EXPECT_LE(v.v, 1 + 1e-5f);
    }
}

TEST(DecalClip, ANormalOfZPointNineTakesXAsItsUpAxis) {
    // With (1, 0, 0) as up, the tangent of n = (0, s, 0.9) is n x up = (0, 0.9, -s) normalised: a point
    // along it moves u and leaves v; with (0, 0, 1) it would be along x.
    const float s = std::sqrt(1 - 0.81f);
    const Vec3 n{0, s, 0.9f};
    // The case sits exactly on the threshold, so the test is only meaningful if n.z is 0.9f to the
    // last bit.
    ASSERT_EQ(std::fabs(n.z), 0.9f);
    const Vec3 t{0, 0.9f, -s};
    // The triangle has no area, as two of its corners coincide; only the middle corner, one unit
    // along the tangent, carries the check.
    const std::vector<Vec3> tri{{0, 0, 0}, t, {0, 0, 0}};
    const auto out = decal_clip_polygon(tri, {0, 0, 0}, n, 4, 0, 1);
    ASSERT_EQ(out.size(), 3u);
    // One unit along the tangent of a decal 8 units wide moves u by 1 / 8 from the centre value
    // 0.5.
    EXPECT_NEAR(out[1].u, 0.5f + 1.0f / 8, 1e-4f);
    EXPECT_NEAR(out[1].v, 0.5f, 1e-4f);
}

TEST(SegmentTriangle, HitsMissesAndParallelSegments) {
    const std::array<Vec3, 3> tri{{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}};
    const SegmentHit h = segment_triangle_hit({2, 2, 5}, {2, 2, -5}, tri);
    EXPECT_TRUE(h.hit);
    EXPECT_FLOAT_EQ(h.fraction, 0.5f);
    EXPECT_EQ(h.normal, (Vec3{0, 0, 1}));
    EXPECT_FALSE(segment_triangle_hit({2, 2, 5}, {8, 8, 5}, tri).hit) << "parallel";
    // The plane is crossed at (9, 9), where x + y = 18 lies beyond the slanted edge x + y = 10.
    EXPECT_FALSE(segment_triangle_hit({9, 9, 5}, {9, 9, -5}, tri).hit);
    EXPECT_FALSE(segment_triangle_hit({2, 2, 5}, {2, 2, 1}, tri).hit) << "short of the plane";
}

TEST(PoseVertices, BlendZeroIsFrameAAndPrePosedIndicesPastTheArrayGiveTheOffset) {
    zformats::AliasModel m;
    m.num_verts = 2;
    m.scale = {1, 2, 1};
    m.translate = {10, 0, 0};
    auto frame = [](uint8_t x) {
        zformats::AliasFrameGroup g;
        zformats::AliasFrame f;
        f.verts = {{x, 1, 2, 0}, {x, 3, 4, 0}};
        g.frames.push_back(f);
        return g;
    };
    m.frames = {frame(0), frame(100)};
    zframe::RenderEntity pose;
    pose.frame = 1;
    pose.previous_frame = 0;
    pose.frame_blend = 0;
    pose.origin = {1, 1, 1};
    // Blend 0 takes previous_frame, here group 0 with x = 0, and not frame. Vertex 0 is scaled,
    // translated and then moved by the origin: (0 * 1 + 10, 1 * 2, 2 * 1) + (1, 1, 1) = (11, 3,
    // 3). Group 1 would have given x = 111.
    auto v = entity_pose_vertices(m, pose, {}, 0);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], (Vec3{11, 3, 3}));
    EXPECT_EQ(v[1], (Vec3{11, 7, 5}));
    pose.frame_blend = 1;
    pose.previous_frame = 99; // clamped to the last group
    EXPECT_EQ(entity_pose_vertices(m, pose, {}, 0)[0], (Vec3{111, 3, 3}));

    zframe::RenderEntity packed;
    packed.kind = 1;
    packed.vertex_word_offset = 1;
    packed.vertex_translation = {5, 6, 7};
    packed.vertex_scale = {2, 2, 2};
    // Vertices start at word 1, and each word holds x, y and z from the lowest byte up: 0x030201
    // is (1, 2, 3), which doubled and added to (5, 6, 7) gives (7, 10, 13). Vertex 1 would be word
    // 2, past the end, and counts as zero.
    const std::vector<uint32_t> words{0, 0x030201};
    v = entity_pose_vertices(m, packed, words, 0);
    EXPECT_EQ(v[0], (Vec3{7, 10, 13}));
    EXPECT_EQ(v[1], (Vec3{5, 6, 7})) << "an index past the array reads the offset";

    // A frame group without frames and frames shorter than the vertex count never read past their lists.
    m.frames = {zformats::AliasFrameGroup{}};
    m.num_verts = 5;
    // The result keeps one entry per model vertex even without frame data, so callers can index it
    // by vertex number.
    EXPECT_EQ(entity_pose_vertices(m, pose, {}, 0).size(), 5u);
}

} // namespace
} // namespace zorva::impacts
