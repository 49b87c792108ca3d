/*
 * Checks what is handed to the renderer, and the sorting of models by name. The wound atlas is
 * built as raw pixels and examined cell by cell. Marks and drops are placed directly in a scene,
 * and one frame writes them as coloured, textured triangles whose positions, alpha and ranges are
 * compared. The name tests need no scene, since the class comes from the string alone.
 */
#include "src/blood/gore_class.h"
#include "src/blood/internal.h"

#include "tests/support/zorva_blood/blood_scene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva::blood {
namespace {

using testing::Scene;

TEST(BloodAtlas, CellsStartWhereTheirSeedsSayAndHaveClearBorders) {
    uint32_t s0 = 0 * 7919u + 2477478641u, s15 = 15 * 7919u + 2477478641u;
    EXPECT_EQ(s0, 2477478641u);
    // Cell 15 adds 15 x 7919 = 118785 to the seed of cell 0, which still fits in 32 bits.
    EXPECT_EQ(s15, 2477597426u);
    const std::vector<uint8_t> px = blood_wound_atlas_pixels();
    // 256 x 256 pixels of 4 bytes, with alpha as the last byte of each.
    ASSERT_EQ(px.size(), 262144u);
    std::size_t covered = 0;
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            const uint8_t a = px[(y * 256 + x) * 4 + 3];
            // The first and last row and column of each 64 pixel cell. Clear borders keep a
            // neighbouring cell from showing when the texture is filtered.
            if (x % 64 == 0 || x % 64 == 63 || y % 64 == 0 || y % 64 == 63) {
                EXPECT_EQ(a, 0) << x << "," << y;
            }
            covered += a > 128;
        }
    // Every cell's middle is solid blood: the drops' texture square.
    for (uint32_t c = 0; c < 16; ++c) {
        // Four cells to a row: cell 5 is in column 1, row 1, so its middle is at 96, 96.
        const uint32_t x = (c % 4) * 64 + 32, y = (c / 4) * 64 + 32;
        EXPECT_GT(px[(y * 256 + x) * 4 + 3], 200) << c;
    }
    EXPECT_GT(covered, 16u * 500u);
    // The first pixel of cell 0 draws after its blobs: grey from the generator, alpha 0 on the border.
    EXPECT_GE(px[0], 175);
#ifndef _WIN32
    // Pinned where the C library's sqrt, sin and cos are exact to the last bit (glibc).
    uint64_t h = 1469598103934665603ull;
    // Xor then multiply, wrapping at 64 bits, so that both the value and the place of a byte
    // affect the result.
    for (uint8_t b : px) h = (h ^ b) * 1099511628211ull;
    EXPECT_EQ(h, 0x305f07a04f797c11u) << std::hex << h;
#endif
}

// One upward triangle at z = 0, already cut, so a frame can draw it without projecting anything.
BloodMark floor_mark(double time) {
    BloodMark m;
    m.time = time;
    m.normal = {0, 0, 1};
    m.radius = 10;
    BloodMarkPolygon p;
    p.vertices = {{0, 0, {-5, -5, 0}, {}}, {1, 0, {5, -5, 0}, {}}, {1, 1, {5, 5, 0}, {}}};
    m.polygons.push_back(p);
    return m;
}

TEST(BloodMesh, MarksFadeOverTheirLastWindow) {
    struct Case {
        double lifetime, age;
        // Full alpha is 220. With a lifetime of 600 the fade takes the last 5 s, so 2.5 s left
        // gives 110; with 20 it takes the last 3 s, so 1.5 s left gives 110.
        uint8_t alpha;
    } cases[] = {{600, 595, 220}, {600, 597.5, 110}, {20, 17, 220}, {20, 18.5, 110}, {600, 100, 220}};
    for (const Case& c : cases) {
        Scene s;
        s.settings.lifetime = c.lifetime;
        s.system.marks.push_back(floor_mark(1000 - c.age));
        // Matches the time of the frame below, so no time passes and the ages stay as given.
        s.system.last_time = 1000;
        s.frame(1000);
        ASSERT_EQ(s.lines.vertices.size(), 3u) << c.lifetime << " " << c.age;
        EXPECT_EQ(s.lines.vertices[0].colour >> 24, c.alpha) << c.lifetime << " " << c.age;
        EXPECT_EQ(s.lines.vertices[0].colour & 0xFFFFFF, 0x010226u);
        EXPECT_NEAR(s.lines.vertices[0].position[2], 0.12f, 1e-5);
    }
}

TEST(BloodMesh, DropsAreDrawnAlongTheirMotionAcrossTheView) {
    // Length is speed times 0.016 within limits: 100 gives 1.6, 20 would give 0.32 and is raised
    // to 1, and 1000 would give 16 and is held at 7.
    struct Case {
        Vec3 velocity;
        float length; // 0: not drawn
    } cases[] = {{{100, 0, 0}, 1.6f}, {{1000, 0, 0}, 7}, {{20, 0, 0}, 1}, {{0, 0, 0}, 0}, {{0, 0, -100}, 0}};
    for (const Case& c : cases) {
        Scene s;
        // The eye is straight above the drop, so motion along z runs along the line of sight and
        // has no direction across the view.
        s.view_origin = {0, 0, 200};
        s.frame(1.0);
        s.system.drops.push_back({{0, 0, 100}, c.velocity, 5, 0});
        s.lines = {};
        s.frame(1.0);
        if (c.length == 0) {
            EXPECT_TRUE(s.lines.vertices.empty()) << c.velocity.x << " " << c.velocity.z;
            EXPECT_TRUE(s.lines.ranges.empty());
            continue;
        }
        ASSERT_EQ(s.lines.vertices.size(), 4u);
        // Vertices 0 and 3 are the two ends of one long side of the quad.
        const auto& a = s.lines.vertices[0].position;
        const auto& d = s.lines.vertices[3].position;
        EXPECT_NEAR(std::hypot(d[0] - a[0], d[1] - a[1], d[2] - a[2]), c.length, 1e-4);
        EXPECT_EQ(s.lines.vertices[0].colour, 0xEB020446u);
        ASSERT_EQ(s.lines.ranges.size(), 1u);
        const zframe::LineRange& r = s.lines.ranges[0];
        EXPECT_EQ(r.texture, s.system.atlas);
        EXPECT_EQ(r.first_index, 0u);
        EXPECT_EQ(r.index_count, 6u);
        // The or of the four fields is 0 only when each of them is 0.
        EXPECT_EQ(r.blend | r.topology | r.soft | r.gel, 0);
        for (uint32_t i : s.lines.indices) EXPECT_LT(i, s.lines.vertices.size());
    }
}

TEST(GoreClass, ComesFromTheModelNameAlone) {
    // Near misses show how exact the match is: flame2 and flamethrower give 3 but flam gives 0,
    // and spike gives 1 but s_spike gives 0. A bare name without folder or extension is classed
    // too.
    struct Case {
        const char* name;
        uint8_t gore;
    } cases[] = {
        {"progs/Player.mdl", 2},
        {"progs/h_player.mdl", 1},
        {"progs/gib1.mdl", 1},
        {"progs/flame2.mdl", 3},
        {"progs/flamethrower.mdl", 3},
        {"progs/s_explod.spr", 3},
        {"maps/b_bh25.bsp", 0},
        {"progs/spike.mdl", 1},
        {"progs/s_spike.mdl", 0},
        {"progs/m_x.mdl", 2},
        {"progs/fire.mdl", 3},
        {"soldier", 2},
        {"progs/missile.mdl", 1},
        {"progs/mon_bob.mdl", 2},
        {"progs/bolt.mdl", 3},
        {"progs/flam.mdl", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(gib_model_class(c.name), c.gore) << c.name;
}

} // namespace
} // namespace zorva::blood
