// The portal gun in rooms from the map builder: where a shot holds, how it fits, what it refuses.
#include "zserver/addons.h"
#include "zserver/addons_internal.h"

#include "tests/support/map_builder.h"
#include "tests/support/zserver/addon_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace zserver;
using zcore::Vec3;
using zsupport::AddonRig;

namespace {

// A number the line lacks leaves its field at -1, which cannot pass for end 0 or kind 0.
struct PortalFx {
    int pair = -1, end = -1, kind = -1;
    Vec3 muzzle, impact;
};

// Reading uses the lines up, so each call returns only the effects since the last one; one test
// calls it just to discard them.
std::vector<PortalFx> portal_fx(AddonRig& r, uint64_t slot = 0) {
    std::vector<PortalFx> out;
    for (const std::string& l : r.lines(slot, "//vem_portalfx ")) {
        std::istringstream in(l.substr(15));
        PortalFx fx;
        in >> fx.pair >> fx.end >> fx.kind >> fx.muzzle.x >> fx.muzzle.y >> fx.muzzle.z >> fx.impact.x >>
            fx.impact.y >> fx.impact.z;
        out.push_back(fx);
    }
    return out;
}

struct Gun {
    explicit Gun(std::optional<zsupport::MapBuilder> map = std::nullopt) : r(zsupport::rig_options(1, map)) {
        r.cvar("addon_portalgun", "1");
        p = r.player(0, {0, 0, 24});
        r.step(); // the first send syncs the client
        r.lines(0);
    }
    // Sets the view and buttons, then runs one frame. A press counts only when the button was up
    // the frame before, so two shots with the same button need a call with buttons 0 between them.
    void shoot(uint16_t buttons, float pitch, float yaw) {
        r.aim(0, pitch, yaw);
        r.hold(0, kHeldPortalGun, buttons);
        r.step();
    }
    const PortalEnd& end(uint8_t k) { return r.sv().loaded_map->addons.portals.pairs.at(0).ends[k]; }
    AddonRig r;
    uint32_t p = 0;
};

TEST(PortalGun, BothButtonsInOneFrameFireEndZeroThenRefuseEndOneForOverlap) {
    Gun g;
    g.shoot(kButtonAttack | kButtonAltAttack, 0, 0);
    std::vector<PortalFx> fx = portal_fx(g.r);
    ASSERT_EQ(fx.size(), 2u);
    EXPECT_EQ(fx[0].end, 0);
    EXPECT_EQ(fx[0].kind, 1);
    EXPECT_EQ(fx[1].end, 1);
    EXPECT_EQ(fx[1].kind, 0);
    EXPECT_TRUE(g.end(0).placed);
    EXPECT_FALSE(g.end(1).placed);
    // The wall shot at eye height moved up once, 8 units, so the lower samples clear the floor.
    EXPECT_NEAR(g.end(0).origin.z, 46 + 8, 0.01);
    EXPECT_EQ(g.end(0).n, (Vec3{-1, 0, 0}));
    EXPECT_EQ(g.end(0).u, (Vec3{0, 0, 1}));
    EXPECT_EQ(fx[0].impact.z, g.end(0).origin.z);
    EXPECT_NEAR(fx[0].muzzle.x, 40, 0.01); // eye + 40 forward + 5 right - 8 up
    EXPECT_NEAR(fx[0].muzzle.y, -5, 0.01);
    EXPECT_NEAR(fx[0].muzzle.z, 38, 0.01);
    EXPECT_EQ(g.r.sv().active_portals.size(), 0u); // one end only: no link
}

TEST(PortalGun, HoldingAttackFiresOnce) {
    Gun g;
    g.shoot(kButtonAttack, 0, 0);
    EXPECT_EQ(portal_fx(g.r).size(), 1u);
    // The button is still down from the last frame, so the new aim brings no shot until the
    // release below.
    g.shoot(kButtonAttack, 0, 90);
    EXPECT_TRUE(portal_fx(g.r).empty());
    g.shoot(0, 0, 90);
    g.shoot(kButtonAttack, 0, 90);
    EXPECT_EQ(portal_fx(g.r).size(), 1u);
}

TEST(PortalGun, AShotNearTheFloorMovesUpInStepsOfEight) {
    Gun g;
    // From eye height 46, a drop of 26 over the 256 to the wall aims at height 20.
    float pitch = static_cast<float>(std::atan2(26.0, 256.0) * 180.0 / 3.14159265358979);
    g.shoot(kButtonAttack, pitch, 0);
    std::vector<PortalFx> fx = portal_fx(g.r);
    ASSERT_EQ(fx.size(), 1u);
    ASSERT_EQ(fx[0].kind, 1);
    float moved = g.end(0).origin.z - 20.0f;
    EXPECT_NEAR(moved, 32, 0.05); // four steps: 20 -> 52, the lowest samples at 4 above the floor
}

TEST(PortalGun, FloorShotsLookAlongTheViewAndSnapUnderAMonster) {
    Gun g;
    g.shoot(kButtonAttack, 90, 0); // straight down
    ASSERT_TRUE(g.end(0).placed);
    // Straight down, the view itself has no direction along the floor; +x is where yaw 0 points.
    EXPECT_EQ(g.end(0).u, (Vec3{1, 0, 0}));
    EXPECT_EQ(g.end(0).n, (Vec3{0, 0, 1}));
    EXPECT_EQ(g.end(0).v, (Vec3{0, -1, 0}));

    // 46 down at 15 degrees is 46 / tan 15 = 172 ahead, 8 short of the monster's centre and 10
    // beside it; the portal is centred under it all the same.
    g.r.monster({180, 10, 24});
    g.shoot(0, 15, 0);
    g.shoot(kButtonAltAttack, 15, 0); // meets the floor about 172 ahead, under the monster's edge
    ASSERT_TRUE(g.end(1).placed);
    EXPECT_EQ(g.end(1).origin.x, 180);
    EXPECT_EQ(g.end(1).origin.y, 10);
    EXPECT_NEAR(g.end(1).origin.z, 0, 0.05);
    EXPECT_NEAR(g.end(1).u.x, 1, 0.001); // the view laid into the floor
}

TEST(PortalGun, SkyAndDoorsFailWithKindZero) {
    zsupport::MapBuilder map = zsupport::box_room_map();
    map.add_box({-64, -64, 200}, {64, 64, 256}, zsupport::kMapSky);
    int door =
        map.add_submodel({zsupport::map_box({200, -64, 0}, {216, 64, 128})}, {{"classname", "func_door"}});
    Gun g(map);
    g.r.brush_entity(static_cast<uint64_t>(door));
    g.shoot(kButtonAttack, -89, 0); // up into the sky
    std::vector<PortalFx> fx = portal_fx(g.r);
    ASSERT_EQ(fx.size(), 1u);
    EXPECT_EQ(fx[0].kind, 0);
    g.shoot(0, 0, 0);
    g.shoot(kButtonAttack, 0, 0); // the door
    fx = portal_fx(g.r);
    ASSERT_EQ(fx.size(), 1u);
    EXPECT_EQ(fx[0].kind, 0);
    // A refused shot still reports where the aim ended: the door's face at 200, not the wall at
    // 256 behind it.
    EXPECT_NEAR(fx[0].impact.x, 200, 0.1); // the aim trace's end
    EXPECT_FALSE(g.end(0).placed);
}

TEST(PortalGun, WithTheGunOffPlacedPortalsStayUntilTheirOwnerLeaves) {
    Gun g;
    g.shoot(kButtonAttack, 0, 0);
    g.shoot(0, 0, 180);
    g.shoot(kButtonAltAttack, 0, 180);
    ASSERT_TRUE(g.end(0).placed && g.end(1).placed);
    // One link for each way through the pair; a single placed end gives none.
    EXPECT_EQ(g.r.sv().active_portals.size(), 2u);
    portal_fx(g.r);
    g.r.cvar("addon_portalgun", "0");
    g.shoot(0, 0, 90);
    g.shoot(kButtonAttack, 0, 90);
    EXPECT_TRUE(portal_fx(g.r).empty());
    EXPECT_EQ(g.r.sv().active_portals.size(), 2u);
    // The client is marked as gone by hand; the next frame notices and clears both ends along with
    // their links.
    g.r.sv().clients[0].active = false;
    g.r.sv().clients[0].spawned = false;
    g.r.step();
    EXPECT_FALSE(g.end(0).placed || g.end(1).placed);
    EXPECT_TRUE(g.r.sv().active_portals.empty());
}

} // namespace
