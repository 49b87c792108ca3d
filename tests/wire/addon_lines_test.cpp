// The hook and cable lines of the server's add-on step, read by the client's parser: what the client
// keeps of a hook and a cable is what the server holds.
#include "tests/support/map_builder.h"
#include "tests/support/zserver/addon_rig.h"
#include "zclient/client_state.h"
#include "zclient/parse.h"
#include "zserver/addons.h"

#include <gtest/gtest.h>

using namespace zserver;
using zcore::Vec3;

namespace {

// The pillar stands at the origin, 64 units square and as tall as the room, so a line across the
// middle has to go round it. The small box on the -x wall, with its face at x -984, is what the
// session's player looks at to begin with.
zsupport::MapBuilder pillar_room() {
    zsupport::MapBuilder m;
    m.add_room({-1000, -256, 0}, {1000, 256, 256});
    m.add_box({-1000, -64, 0}, {-984, 64, 128}, zsupport::kMapSolid, "comp1_1");
    m.add_box({-32, -32, 0}, {32, 32, 256}, zsupport::kMapSolid, "metal5_2");
    return m;
}

struct Session {
    Session() : r(zsupport::rig_options(1, pillar_room())) {
        r.cvar("addon_hookshot", "1");
        r.cvar("addon_cable", "1");
        r.cvar("addon_cable_length", "4096");
        p = r.player(0, {-930, 0, 24});
        // Yaw 180 looks along -x, 54 units from the wall box; the hook test turns to yaw 0 to face
        // the pillar.
        r.aim(0, 0, 180);
    }
    // One add-on step; the slot's reliable message goes to the client's parser.
    void step() {
        r.step();
        Client& c = r.sv().clients[0];
        // The message is emptied after parsing, so each step hands over only its own bytes while
        // cl keeps what earlier steps built up.
        auto parsed = zclient::CL_ParseServerMessage(cl, c.message.data);
        EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error());
        c.message.clear();
    }
    // The box reaches 24 below the origin, so z 24 puts the feet on the floor.
    void move(Vec3 o) { r.f.place(p, o, {-16, -16, -24}, {16, 16, 32}); }
    zsupport::AddonRig r;
    zclient::ClientState cl = zclient::client_state_new();
    uint32_t p = 0;
};

void expect_near(Vec3 a, Vec3 b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(WireAddonLines, TheClientFollowsTheHookThroughEveryState) {
    Session s;
    s.r.aim(0, 0, 0);
    s.move({-300, 0, 24});
    s.r.hold(0, kHeldHookshot, kButtonAttack);
    std::vector<uint8_t> seen;
    for (int k = 0; k < 20; ++k) {
        s.step();
        // Buttons set here act in the next step: the press made at k 4 is seen at k 5, after four
        // steps with the button up.
        s.r.hold(0, kHeldHookshot, k == 4 ? kButtonAttack : 0); // the second press lets go
        uint8_t state = 0;
        if (!s.cl.hooks.empty()) {
            ASSERT_EQ(s.cl.hooks.size(), 1u);
            const zclient::Hook& h = s.cl.hooks[0];
            EXPECT_EQ(h.key, 0);
            state = h.state;
            const HookRecord& now = s.r.sv().loaded_map->addons.hook.hooks.at(0);
            expect_near(h.position, now.phase == HookPhase::HoldingWorld ? now.hook_point : now.tip, 0.001f);
        }
        // Only changes are kept, so the number of steps spent in each state does not matter. State
        // 0 means the client has no hook.
        if (seen.empty() || seen.back() != state) seen.push_back(state);
    }
    // Out, holding the pillar, back to the hand, gone.
    EXPECT_EQ(seen, (std::vector<uint8_t>{1, 2, 3, 0}));
}

TEST(WireAddonLines, TheClientHoldsTheCableWithItsBendsAndDropsItOnDetach) {
    Session s;
    s.r.hold(0, kHeldCable, kButtonAltAttack);
    s.step();
    for (float x = -930; x <= 200; x += 10) {
        // y rises from 0 to 100 along the way and is about 80 at the pillar's near face (y 32), so
        // player and cable pass beside it.
        s.move({x, 100 * (x + 930) / 1130, 24});
        s.step();
    }
    // Coming back across y behind the pillar pulls the cable against its +y side, where it catches
    // on the two corners at x -32 and x 32: two bends.
    for (float y = 100; y >= -100; y -= 5) {
        s.move({200, y, 24});
        s.step();
    }
    const std::optional<Cable>& cable = s.r.sv().loaded_map->addons.cable.cables.at(0);
    ASSERT_TRUE(cable);
    ASSERT_EQ(cable->bends.size(), 2u);
    ASSERT_EQ(s.cl.cables.size(), 1u);
    const zclient::CableRecord& c = s.cl.cables[0];
    EXPECT_EQ(c.key, 0);
    EXPECT_EQ(c.state, 1);
    EXPECT_EQ(c.length, 4096);
    expect_near(c.first, cable->anchor, 0.05f);
    expect_near(c.second, cable->socket_normal, 0.0005f);
    ASSERT_EQ(c.points.size(), 2u);
    for (size_t i = 0; i < 2; ++i) expect_near(c.points[i], cable->bends[i].point, 0.05f);

    // The button has been down since the attach, so it is let go for one step to make the next one
    // a new press.
    s.r.hold(0, kHeldCable, 0);
    s.step();
    s.r.hold(0, kHeldCable, kButtonAltAttack);
    s.step();
    EXPECT_FALSE(s.r.sv().loaded_map->addons.cable.cables.at(0));
    EXPECT_TRUE(s.cl.cables.empty());
}

} // namespace
