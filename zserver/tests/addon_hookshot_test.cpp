// The hookshot: flight and range, holds by material and on monsters, the pull, letting go, its lines,
// and the face a point lies on.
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
using zsupport::MapBuilder;

namespace {

// One parsed "//vem_hook" line. In the tests below kind 1 goes with a flying hook, 2 with one that
// holds, 3 with one on its way back and 0 with an idle one. The -1 defaults show a missing number,
// since 0 is a valid slot and kind.
struct HookLine {
    int slot = -1, kind = -1;
    Vec3 at;
};

// Takes the waiting lines of the client in slot 0 and splits each text at its newlines, because
// the lines of several slots may share one text. A call whose result is dropped serves to empty
// the queue.
std::vector<HookLine> hook_lines(AddonRig& r) {
    std::vector<HookLine> out;
    for (const std::string& text : r.lines(0, "//vem_hook ")) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line.substr(std::string("//vem_hook").size()));
            HookLine h;
            fields >> h.slot >> h.kind >> h.at.x >> h.at.y >> h.at.z;
            out.push_back(h);
        }
    }
    return out;
}

// A room with a panel of one texture on its +x wall: the panel's face is the plane x = 240.
MapBuilder panel_room(const std::string& texture) {
    // The panel covers the middle of the wall from floor to ceiling, so a hook thrown straight
    // ahead by the default player meets it and not the wall behind.
    MapBuilder m;
    m.add_room({-256, -256, 0}, {256, 256, 256});
    m.add_box({240, -128, 0}, {256, 128, 256}, zsupport::kMapSolid, texture);
    return m;
}

// One player with the hookshot on, looking along +x. The tests steer through press() and hook(),
// or let throw_hook() carry the hook to the end of its flight.
struct Hook {
    explicit Hook(std::optional<MapBuilder> map = std::nullopt, Vec3 at = {-100, 0, 24})
        : r(zsupport::rig_options(1, std::move(map))) {
        r.cvar("addon_hookshot", "1");
        p = r.player(0, at);
        r.aim(0, 0, 0);
    }
    void press(uint16_t buttons = kButtonAttack) { r.hold(0, kHeldHookshot, buttons); }
    HookRecord& hook() { return r.sv().loaded_map->addons.hook.hooks.at(0); }
    // Throws and steps until the hook is no longer flying.
    void throw_hook() {
        press();
        // The hook is not flying yet in the first round, hence the k == 0. The cap of 80 ends the
        // loop if the flight does not: at 160 units a step even the longest range of 8192 takes no
        // more than 52.
        for (int k = 0; k < 80 && (k == 0 || hook().phase == HookPhase::Flying); ++k) {
            r.step();
            // Attack is let go after the first step, since pressing it again while the hook holds
            // makes it let go.
            press(0);
        }
    }
    AddonRig r;
    uint32_t p = 0;
};

TEST(Hookshot, FliesAtSixteenHundredAndTurnsBackAtItsRange) {
    MapBuilder hall;
    // Long enough that the hook, thrown from -1900, meets no wall within its default range of
    // 1024.
    hall.add_room({-2000, -64, 0}, {2000, 64, 256});
    Hook h(hall, {-1900, 0, 24});
    h.press();
    // The hook leaves from the hand: 16 ahead of the player, 4 to the right and 6 below the eye,
    // which is at 46.
    float hand = -1900 + 16;
    // Six steps of 160 units make 960, still short of 1024.
    for (int k = 1; k <= 6; ++k) {
        h.r.step(0.1);
        h.press(0);
        std::vector<HookLine> l = hook_lines(h.r);
        ASSERT_EQ(l.size(), 1u) << k;
        EXPECT_EQ(l[0].kind, 1);
        EXPECT_NEAR(l[0].at.x, hand + 160.0f * float(k), 0.01) << k;
        EXPECT_NEAR(l[0].at.y, -4, 0.01);
        EXPECT_NEAR(l[0].at.z, 46 - 6, 0.01);
    }
    // The seventh step flies the last 64 units of 1024 and turns back there.
    h.r.step(0.1);
    std::vector<HookLine> l = hook_lines(h.r);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].kind, 3);
    EXPECT_NEAR(l[0].at.x, hand + 1024, 0.01);
    // Back at 2200 units a second; within one step's reach of the hand it is idle, said once.
    std::vector<int> kinds;
    // 220 units a step bring 1024 down to 804, 584, 364 and 144. The remaining 144 fit into one
    // step, so the fifth line says idle and the other three steps send none.
    for (int k = 0; k < 8; ++k) {
        h.r.step(0.1);
        for (const HookLine& x : hook_lines(h.r)) kinds.push_back(x.kind);
    }
    EXPECT_EQ(kinds, (std::vector<int>{3, 3, 3, 3, 0}));
    EXPECT_EQ(h.hook().phase, HookPhase::Idle);
}

TEST(Hookshot, TheRangeIsClamped) {
    struct Case {
        const char* setting;
        float range;
    } cases[] = {{"0", 128}, {"nan", 128}, {"9000", 8192}};
    MapBuilder hall;
    // The longest flight ends at -4300 + 16 + 8192 = 3908, still inside the hall, so it is the
    // range that ends it and not a wall.
    hall.add_room({-4400, -64, 0}, {4400, 64, 256});
    for (const Case& c : cases) {
        Hook h(hall, {-4300, 0, 24});
        h.r.cvar("addon_hook_range", c.setting);
        h.throw_hook();
        ASSERT_EQ(h.hook().phase, HookPhase::Retracting) << c.setting;
        // throw_hook() stops in the frame the hook turns round, so the tip is still at the far end
        // of its range.
        EXPECT_NEAR(h.hook().tip.x, -4300 + 16 + c.range, 0.01) << c.setting;
    }
}

TEST(Hookshot, TheMaterialDecidesWhetherItHolds) {
    // The upper-case name shows that the case of a texture name does not matter. Each switch is
    // tried on its own material, and the last four rows hold nothing although no switch is off.
    struct Case {
        const char* texture;
        const char* off; // a switch set to 0, or none
        bool holds;
    } cases[] = {{"WOOD1_1", nullptr, true},       {"WOOD1_1", "addon_hook_wood", false},
                 {"metal5_2", nullptr, true},      {"metal5_2", "addon_hook_metal", false},
                 {"brick1", nullptr, true},        {"brick1", "addon_hook_stone", false},
                 {"sky4", nullptr, false},         {"*water0", nullptr, false},
                 {"trigger_hurt", nullptr, false}, {"clip", nullptr, false}};
    for (const Case& c : cases) {
        Hook h(panel_room(c.texture));
        if (c.off) h.r.cvar(c.off, "0");
        h.throw_hook();
        EXPECT_EQ(h.hook().phase, c.holds ? HookPhase::HoldingWorld : HookPhase::Retracting) << c.texture;
        // While the hook holds, its place is in hook_point; once it comes back, it is in tip.
        // Either way it must have reached the panel's face.
        EXPECT_NEAR(h.hook().phase == HookPhase::Retracting ? h.hook().tip.x : h.hook().hook_point.x, 240,
                    0.1)
            << c.texture;
    }
}

TEST(Hookshot, WhereNoFaceIsFoundStoneDecides) {
    for (const char* stone : {"1", "0"}) {
        Hook h(panel_room("WOOD1_1"));
        h.r.cvar("addon_hook_stone", stone);
        // Emptying the table leaves the hit without a face to look up. The panel is still wood and
        // the wood switch untouched, so the result can only follow the stone switch.
        h.r.sv().loaded_map->addons.materials.clear();
        h.throw_hook();
        EXPECT_EQ(h.hook().phase, stone[0] == '1' ? HookPhase::HoldingWorld : HookPhase::Retracting);
    }
}

TEST(Hookshot, AWoodenDoorHoldsByTheWoodSwitchAndTheHookRidesOnIt) {
    for (const char* wood : {"0", "1"}) {
        MapBuilder map = zsupport::box_room_map();
        int door =
            map.add_submodel({zsupport::map_box({100, -64, 0}, {116, 64, 128}, zsupport::kMapSolid, "wood1")},
                             {{"classname", "func_door"}});
        Hook h(map);
        // The door is an entity, yet its texture is still what is asked, so the wood switch
        // applies to it as it does to a wall.
        h.r.cvar("addon_hook_wood", wood);
        uint32_t d = h.r.brush_entity(static_cast<uint64_t>(door));
        h.throw_hook();
        if (wood[0] == '0') {
            EXPECT_EQ(h.hook().phase, HookPhase::Retracting);
            continue;
        }
        ASSERT_EQ(h.hook().phase, HookPhase::HoldingEntity);
        EXPECT_EQ(h.hook().hooked_entity, d);
        hook_lines(h.r);
        // The door is moved by hand between two steps. The hook must keep its place on the door
        // and not in the room.
        h.r.f.place(d, {0, 20, 0}, h.r.f.get_vec(d, "mins"), h.r.f.get_vec(d, "maxs"));
        h.r.step();
        std::vector<HookLine> l = hook_lines(h.r);
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].kind, 2);
        EXPECT_NEAR(l[0].at.x, 100, 0.1);
        EXPECT_NEAR(l[0].at.y, 16, 0.1); // hit at y -4, carried 20 along
    }
}

TEST(Hookshot, AMonsterPullsThePlayerInAndArrivalGivesAHop) {
    Hook h(std::nullopt, {-150, 0, 24});
    uint32_t m = h.r.monster({100, 0, 24});
    h.throw_hook();
    ASSERT_EQ(h.hook().phase, HookPhase::HoldingEntity);
    EXPECT_EQ(h.hook().hooked_entity, m);
    // The hook flies level from the hand at y -4 and z 40 and meets the monster's near side at 100
    // - 16 = 84.
    Vec3 anchor = {84, -4, 40};
    // The box of 32 x 32 x 64 has a diagonal of 78.38: arrival within 0.35 of it plus 40, 67.43 units.
    auto stand_at = [&](float dist) {
        // Distance counts from the player's origin, which is 4 off the anchor sideways and 16
        // below it. Taking off those squares, 16 and 256, leaves the part along x.
        float x = std::sqrt(dist * dist - 16 - 256);
        h.r.f.place(h.p, {anchor.x - x, 0, 24}, {-16, -16, -24}, {16, 16, 32});
        // Starting from rest, whatever speed is found afterwards was given by the step.
        h.r.f.set_vec(h.p, "velocity", {0, 0, 0});
        h.r.step();
    };
    stand_at(150);
    Vec3 v = h.r.f.get_vec(h.p, "velocity");
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 750, 0.1);
    EXPECT_GT(v.x, 700);
    // 68 and 67 lie on either side of the arrival distance of 67.43, so this pair pins it down to
    // one unit.
    stand_at(68);
    EXPECT_EQ(h.hook().phase, HookPhase::HoldingEntity);
    stand_at(67);
    EXPECT_EQ(h.hook().phase, HookPhase::Retracting);
    EXPECT_NEAR(h.r.f.get_vec(h.p, "velocity").z, 180, 0.001);
    EXPECT_NEAR(h.hook().tip.x, anchor.x, 0.05); // the trace stops just short of the box

    Hook off(std::nullopt, {-150, 0, 24});
    off.r.cvar("addon_hook_enemies", "0");
    off.r.monster({100, 0, 24});
    off.throw_hook();
    EXPECT_EQ(off.hook().phase, HookPhase::Retracting);
}

TEST(Hookshot, APlayerMakingNoProgressLetsGoAfterAFifthOfASecond) {
    Hook h(panel_room("brick1"));
    h.throw_hook();
    ASSERT_EQ(h.hook().phase, HookPhase::HoldingWorld);
    // The first pull sets out from the largest distance; then 0.1, 0.2 and 0.3 s without moving.
    for (int k = 0; k < 3; ++k) {
        // The player stays put, since step() does not carry out the pull. At 0.2 s the hook still
        // holds, and it lets go once the time is past that, in the fourth step.
        h.r.step();
        EXPECT_EQ(h.hook().phase, HookPhase::HoldingWorld) << k;
    }
    h.r.step();
    EXPECT_EQ(h.hook().phase, HookPhase::Retracting);

    Hook moving(panel_room("brick1"), {-200, 0, 24});
    moving.throw_hook();
    // Six steps are 0.6 s, three times the limit, but 20 units of progress in each start the wait
    // anew. The player ends at x -80, still far from arriving.
    for (int k = 0; k < 6; ++k) {
        Vec3 o = moving.r.f.get_vec(moving.p, "origin");
        moving.r.f.place(moving.p, {o.x + 20, o.y, o.z}, {-16, -16, -24}, {16, 16, 32});
        moving.r.step();
        EXPECT_EQ(moving.hook().phase, HookPhase::HoldingWorld) << k;
    }
}

TEST(Hookshot, AttackAltAttackOrSwitchingAwayLetsGoKeepingPartOfTheVerticalSpeed) {
    struct Case {
        uint32_t code;
        // The first two rows press a button with the hookshot in hand. The other two hold another
        // item and press nothing, so the change of item alone must let go.
        uint16_t buttons;
    } cases[] = {{kHeldHookshot, kButtonAttack}, {kHeldHookshot, kButtonAltAttack}, {0, 0}, {9, 0}};
    for (const Case& c : cases) {
        Hook h(panel_room("brick1"));
        h.throw_hook();
        ASSERT_EQ(h.hook().phase, HookPhase::HoldingWorld);
        // Copied before the release, because the way back has to begin at this point.
        Vec3 anchor = h.hook().hook_point;
        hook_lines(h.r);
        h.r.f.set_vec(h.p, "velocity", {10, 20, 100});
        // The hook needed three steps to reach the panel, and attack was up in the last two, so
        // pressing it here counts as a new press.
        h.r.hold(0, c.code, c.buttons);
        h.r.step();
        EXPECT_EQ(h.hook().phase, HookPhase::Retracting) << c.code << " " << c.buttons;
        Vec3 v = h.r.f.get_vec(h.p, "velocity");
        // 45 percent of the upward speed of 100 is kept. The sideways speed passes unchanged.
        EXPECT_NEAR(v.z, 45, 0.001);
        EXPECT_EQ(v.x, 10);
        EXPECT_EQ(v.y, 20);
        std::vector<HookLine> l = hook_lines(h.r);
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].kind, 3);
        EXPECT_NEAR(l[0].at.x, anchor.x, 0.01);
    }
}

TEST(Hookshot, DeathOrALeavingClientMakesTheHookIdleWithOneLine) {
    for (int which = 0; which < 2; ++which) {
        Hook h(panel_room("brick1"));
        h.throw_hook();
        hook_lines(h.r);
        // The hook goes straight to idle here, without the flight back that follows an ordinary
        // release.
        if (which == 0)
            h.r.f.set(h.p, "health", 0);
        else
            h.r.sv().clients[0].active = false;
        h.r.step();
        EXPECT_EQ(h.hook().phase, HookPhase::Idle);
        // Lines are checked for the dead player alone, as the other client has left. The idle line
        // gives 0 as its place and is sent once.
        if (which == 0) {
            std::vector<HookLine> l = hook_lines(h.r);
            ASSERT_EQ(l.size(), 1u);
            EXPECT_EQ(l[0].kind, 0);
            EXPECT_EQ(l[0].at.x, 0);
            h.r.step();
            EXPECT_TRUE(hook_lines(h.r).empty());
        }
    }
}

TEST(Hookshot, ThePhysicsFrameCarriesThePulledPlayerToTheWallAndTheHop) {
    Hook h(panel_room("brick1"));
    h.press();
    h.r.physics(0.05);
    // Let go after the first frame, so that attack is not pressed anew during the flight or the
    // pull.
    h.press(0);
    bool arrived = false;
    // Forty frames are two seconds, a limit that makes the test fail rather than hang if the
    // player does not arrive.
    for (int k = 0; k < 40 && !arrived; ++k) {
        h.r.physics(0.05);
        arrived = h.hook().phase == HookPhase::Retracting;
    }
    ASSERT_TRUE(arrived);
    Vec3 o = h.r.f.get_vec(h.p, "origin");
    // Against the wall the box would stop the origin at 240 - 16 = 224. The further 36 allow for
    // the hook letting go before the player gets that far.
    EXPECT_GT(o.x, 240 - 16 - 36); // within the arrival radius of the anchor, the box against the wall
    EXPECT_GE(h.r.f.get_vec(h.p, "velocity").z, 180.0f);
}

TEST(Hookshot, TheLinesOfAllSlotsGoOutAsOneText) {
    AddonRig r(zsupport::rig_options(2, panel_room("brick1")));
    r.cvar("addon_hookshot", "1");
    r.player(0, {-100, -50, 24});
    r.player(1, {-100, 50, 24});
    r.hold(0, kHeldHookshot, kButtonAttack);
    r.hold(1, kHeldHookshot, kButtonAttack);
    r.step();
    // Read as the second client, which shows that a client is also told of the other player's
    // hook.
    std::vector<std::string> texts = r.lines(1, "//vem_hook ");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].starts_with("//vem_hook 0 1 ")) << texts[0];
    EXPECT_NE(texts[0].find("\n//vem_hook 1 1 "), std::string::npos) << texts[0];
}

TEST(Hookshot, AFrameWithoutAddOnsMakesEveryHookIdleWithoutALine) {
    Hook h(panel_room("brick1"));
    h.throw_hook();
    // Empties the queue first, so a line found at the end could only come from the frame without
    // add-ons.
    h.r.lines(0);
    h.r.sv().custom_game = false;
    h.r.physics();
    EXPECT_EQ(h.hook().phase, HookPhase::Idle);
    EXPECT_TRUE(h.r.lines(0, "//vem_hook ").empty());
}

// A 64 x 64 square on the floor plane z = 0, facing up.
SurfaceMaterialTable square_table() {
    // The outer list is indexed by model and the inner one holds that model's faces, so this table
    // has one face in model 0.
    SurfaceMaterial face;
    face.polygon = {{0, 0, 0}, {64, 0, 0}, {64, 64, 0}, {0, 64, 0}};
    face.normal = {0, 0, 1};
    face.dist = 0;
    return {{face}};
}

TEST(SurfaceFaceAtPoint, OnTheFaceWithinHalfAUnitOfItsEdges) {
    SurfaceMaterialTable table = square_table();
    // The cases lie in pairs on either side of a limit: half a unit past an edge, and about one
    // unit off the plane. A tilted or opposite normal finds nothing, and neither does a model the
    // table does not have.
    struct Case {
        Vec3 point, normal;
        uint64_t model;
        bool found;
    } cases[] = {
        {{32, 32, 0}, {0, 0, 1}, 0, true},     {{-0.3f, 32, 0}, {0, 0, 1}, 0, true},
        {{-0.6f, 32, 0}, {0, 0, 1}, 0, false}, {{32, 64.3f, 0}, {0, 0, 1}, 0, true},
        {{32, 64.6f, 0}, {0, 0, 1}, 0, false}, {{32, 32, 0.9f}, {0, 0, 1}, 0, true},
        {{32, 32, 1.1f}, {0, 0, 1}, 0, false}, {{32, 32, 0}, {0, 0.5f, 0.85f}, 0, false},
        {{32, 32, 0}, {0, 0, -1}, 0, false},   {{32, 32, 0}, {0, 0, 1}, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(surface_face_at_point(table, c.model, c.point, c.normal) != nullptr, c.found)
            << c.point.x << " " << c.point.y << " " << c.point.z;
}

TEST(SurfaceFaceAtPoint, TheNearestPlaneWinsAndDegenerateFacesAreSkipped) {
    SurfaceMaterialTable table = square_table();
    // A copy, so the square in the table stays as it is when the raised one is changed. Polygon
    // and plane distance have to be moved together to describe the same face.
    SurfaceMaterial raised = table[0][0];
    for (Vec3& v : raised.polygon) v.z = 0.5f;
    raised.dist = 0.5f;
    raised.material_class = kMaterialWood;
    SurfaceMaterial line;
    // Two points enclose no area. Its plane runs exactly through the first point asked for, so it
    // would win by distance if it were not skipped, and it stands first in the list to be met
    // first.
    line.polygon = {{0, 0, 0.4f}, {64, 0, 0.4f}};
    line.normal = {0, 0, 1};
    line.dist = 0.4f;
    table[0].insert(table[0].begin(), line);
    table[0].push_back(raised);
    // At height 0.4 the raised face is 0.1 away and the square 0.4, so the wooden one is returned.
    // At 0.1 the distances are the other way round.
    const SurfaceMaterial* f = surface_face_at_point(table, 0, {32, 32, 0.4f}, {0, 0, 1});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->material_class, kMaterialWood);
    f = surface_face_at_point(table, 0, {32, 32, 0.1f}, {0, 0, 1});
    ASSERT_NE(f, nullptr);
    // The square was given no material of its own, so this also shows that stone is the default.
    EXPECT_EQ(f->material_class, kMaterialStone);
}

} // namespace
