// The railgun: piercing, where the beam ends, cells and clicks, damage clamps.
#include "zserver/addons.h"
#include "zserver/addons_internal.h"

#include "tests/support/map_builder.h"
#include "tests/support/zserver/addon_rig.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace zserver;
using zcore::Vec3;
using zsupport::AddonRig;

namespace {

// Only the name is cut off, not the blank after it, since reading skips blanks. In the result n[1]
// tells a shot (1) from a click (0), n[5] and n[8] are the x of the beam's end and of its normal,
// and from n[11] on come three numbers for each pierced entity.
std::vector<float> numbers(const std::string& line) {
    std::istringstream in(line.substr(std::string("//vem_rail").size()));
    std::vector<float> out;
    float v = 0;
    while (in >> v) out.push_back(v);
    return out;
}

// Attack is held from the start but no frame is run, so a test can place targets and change
// settings before its first step fires.
struct Rail {
    explicit Rail(std::optional<zsupport::MapBuilder> map = std::nullopt) : r(zsupport::rig_options(1, map)) {
        r.cvar("addon_railgun", "1");
        p = r.player(0, {-200, 0, 24});
        r.f.set(p, "ammo_cells", 50);
        r.f.set(p, "currentammo", 50);
        r.hold(0, kHeldRailgun, kButtonAttack);
    }
    uint32_t target(float x) {
        // Height 46 is the shooter's eye height, 24 + 22, so the level beam passes through the
        // middle of the box; it enters at x - 8.
        uint32_t m = r.monster({x, 0, 46}, 32, {-8, -8, -8}, {8, 8, 8});
        r.f.set(m, "takedamage", 2);
        return m;
    }
    AddonRig r;
    uint32_t p = 0;
};

TEST(Railgun, ThroughThreeMonstersIntoTheWall) {
    Rail g;
    uint32_t a = g.target(-100), b = g.target(0), c = g.target(100);
    g.r.step();
    std::vector<std::string> lines = g.r.lines(0, "//vem_rail ");
    ASSERT_EQ(lines.size(), 1u);
    std::vector<float> n = numbers(lines[0]);
    ASSERT_EQ(n.size(), 2u + 9u + 9u);
    EXPECT_EQ(n[1], 1);
    EXPECT_NEAR(n[5], 256, 0.1);   // the beam ends on the +x wall
    EXPECT_EQ(n[8], -1);           // with the wall's normal
    EXPECT_NEAR(n[11], -108, 0.1); // the first entry point
    EXPECT_NEAR(n[14], -8, 0.1);
    EXPECT_NEAR(n[17], 92, 0.1);
    for (uint32_t m : {a, b, c}) EXPECT_EQ(g.r.f.get(m, "health"), 0.0f);
    EXPECT_EQ(g.r.damage_calls(), 3.0f);
    // A shot costs two cells however many it pierces, and both ammo fields follow.
    EXPECT_EQ(g.r.f.get(g.p, "ammo_cells"), 48.0f);
    EXPECT_EQ(g.r.f.get(g.p, "currentammo"), 48.0f);
}

TEST(Railgun, NothingWithinReachEndsWithAZeroNormal) {
    zsupport::MapBuilder big;
    big.add_room({-9000, -64, 0}, {9000, 64, 128});
    Rail g(big);
    g.r.f.place(g.p, {-8900, 0, 24});
    g.r.step();
    std::vector<float> n = numbers(g.r.lines(0, "//vem_rail ").at(0));
    ASSERT_EQ(n.size(), 11u);
    // The reach is 8192, which ends at -708, far from the wall at 9000.
    EXPECT_NEAR(n[5], -8900 + 8192, 0.5);
    EXPECT_EQ(n[8], 0);
    EXPECT_EQ(n[10], 0);
}

TEST(Railgun, TheSeventeenthEntityAndDoorsStopTheBeam) {
    Rail g;
    std::vector<uint32_t> row;
    // The row runs from -170 to -170 + 16 * 24 = 214, short of the wall at 256, so it is the
    // seventeenth target and not the wall that ends the beam, and it takes no damage.
    for (int k = 0; k < 17; ++k) row.push_back(g.target(-170.0f + float(k) * 24));
    g.r.step();
    EXPECT_EQ(g.r.damage_calls(), 16.0f);
    EXPECT_EQ(g.r.f.get(row[16], "health"), 100.0f);
    std::vector<float> n = numbers(g.r.lines(0, "//vem_rail ").at(0));
    EXPECT_EQ(n.size(), 11u + 16u * 3u);

    zsupport::MapBuilder map = zsupport::box_room_map();
    int door =
        map.add_submodel({zsupport::map_box({0, -64, 0}, {16, 64, 128})}, {{"classname", "func_door"}});
    Rail d(map);
    d.r.brush_entity(static_cast<uint64_t>(door));
    uint32_t behind = d.target(100);
    d.r.step();
    std::vector<float> m = numbers(d.r.lines(0, "//vem_rail ").at(0));
    EXPECT_NEAR(m[5], 0, 0.1);
    EXPECT_EQ(d.r.f.get(behind, "health"), 100.0f);
}

TEST(Railgun, ThreeCellsGiveOneShotThenClicksEveryHalfSecond) {
    Rail g;
    g.r.f.set(g.p, "ammo_cells", 3);
    // 3 - 2 = 1 cell is left, too few for a second shot, so every later trigger is a click.
    g.r.step(0.1);
    EXPECT_EQ(g.r.f.get(g.p, "ammo_cells"), 1.0f);
    g.r.lines(0);
    int clicks = 0;
    for (int frame = 0; frame < 30; ++frame) { // 3 s: the gun is ready again at 1.5 s, then every 0.5 s
        g.r.step(0.1);
        for (const std::string& l : g.r.lines(0, "//vem_rail ")) {
            EXPECT_TRUE(l.starts_with("//vem_rail 0 0 ")) << l;
            EXPECT_EQ(numbers(l).size(), 11u);
            ++clicks;
        }
    }
    // Clicks at 1.5, 2.0, 2.5 and 3.0 s.
    EXPECT_EQ(clicks, 4);
}

TEST(Railgun, DamageIsClamped) {
    struct Case {
        const char* setting;
        float damage;
    } cases[] = {{"0", 1}, {"5000", 1000}, {"nan", 1}};
    // Damage is held between 1 and 1000, with nan going to the lower bound.
    for (const Case& c : cases) {
        Rail g;
        g.r.cvar("addon_rail_damage", c.setting);
        g.target(0);
        g.r.step();
        EXPECT_EQ(g.r.last_damage(), c.damage) << c.setting;
        EXPECT_EQ(g.r.last_attacker(), g.p);
    }
}

} // namespace
