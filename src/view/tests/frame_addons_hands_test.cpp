// The add-on weapons a player holds and leaves in the world: the held model placed by the view-model
// setting, the railgun's hum, planted sticky bombs and boomerangs in flight.
#include "src/view/frame_addons.h"

#include "tests/support/zorva_view/addon_doubles.h"
#include "tests/support/zorva_view/frame_doubles.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zorva::view {
namespace {

using testing::FakeRenderer;

// Runs whole frames with add-on weapons in hand or in the world, then reads back the drawn
// entities, lights, hums and whooshes. HandRig ties the frame state to a recording port and
// renderer; a test sets what the port reports, calls frame, and looks at the newest frame and the
// port's records. Those records and the hum state last as long as the rig, so the order of frames
// matters within a test, and table-driven tests build a new rig for each row. The bomb and
// boomerang stages are also called directly with chosen times.
EntityInstance held_model() {
    EntityInstance m;
    m.model = 91;
    m.origin = {20, 0, -5};
    m.is_view_model = 1;
    return m;
}

// A frame on a client looking along +x (right is -y), with one extra player when `two` is set.
struct HandRig {
    FrameAssemblyState state;
    FakeRenderer* renderer = nullptr;
    testing::RecordingAddonPort* port = nullptr;
    zcore::CvarRegistry cvars;
    zclient::ClientState client = testing::frame_client(0);
    zclient::ClientState second = testing::frame_client(0);
    ViewState second_view;
    HandRig() {
        port = testing::addon_stages_install(state, renderer);
        // The port hands out this one model, and its id 91 is how held() finds it among the
        // frame's entities.
        port->view_models = {held_model()};
        state.client = &client;
        // The table has to be filled before the loader is moved into the state, because the local
        // pointer is empty afterwards.
        auto loader = std::make_unique<testing::TableModelLoader>();
        loader->table["@sticky_bomb"] = ModelLoadResult{5, 1, 0};
        loader->table["@boomerang"] = ModelLoadResult{6, 1, 0};
        state.model_loader = std::move(loader);
        zcore::cvar_register(cvars, "r_drawviewmodel", "1", 0);
        second.view_entity = 2;
    }
    // The result refers to the newest recorded frame, so the tests finish reading it before they
    // run another.
    const zframe::FrameDesc& frame(bool two = false) {
        FrameInputs in = testing::addon_frame_inputs(cvars, client);
        // With two players the list names the main view as well, using the same camera as the
        // one-player frame. The extra view is player index 1.
        if (two) {
            FrameViewInput main;
            main.client = &client;
            main.view_state = &state.main_view;
            main.camera = in.main_view;
            FrameViewInput extra;
            extra.client = &second;
            extra.view_state = &second_view;
            extra.camera.warp_mode = 0;
            extra.player = 1;
            in.views = {main, extra};
        }
        EXPECT_TRUE(host_render_frame(state, in));
        return renderer->frames.back();
    }
    std::vector<zframe::RenderEntity> held(const zframe::FrameDesc& d) const {
        std::vector<zframe::RenderEntity> out;
        std::copy_if(d.entities.begin(), d.entities.end(), std::back_inserter(out),
                     [](const auto& e) { return e.model == 91; });
        return out;
    }
};

TEST(AddonHands, ThePlacementSettingShiftsOrHidesTheHeldModel) {
    const struct {
        const char* setting;
        float y; // along -right
        // Since right is -y, setting 2 moves the model 8 units right and 3 moves it 8 left. Values
        // outside the known ones, 7 and -1, act like 1; only 0 hides the model.
        bool drawn;
    } cases[] = {{"1", 0, true}, {"2", -8, true}, {"3", 8, true},
                 {"7", 0, true}, {"-1", 0, true}, {"0", 0, false}};
    for (const auto& c : cases) {
        HandRig rig;
        rig.port->in_hand = {4};
        zcore::cvar_set(rig.cvars, "r_drawviewmodel", c.setting);
        const auto held = rig.held(rig.frame());
        ASSERT_EQ(held.size(), c.drawn ? 1u : 0u) << c.setting;
        if (c.drawn) {
            EXPECT_NEAR(held[0].origin[1], c.y, 1e-4) << c.setting;
        }
        // The hum follows the railgun in hand whatever the placement.
        EXPECT_EQ(rig.port->hums, (std::vector<std::pair<uint32_t, bool>>{{0, true}})) << c.setting;
    }
}

TEST(AddonHands, NothingIsHeldInvisibleDeadOrInTheIntermission) {
    const struct {
        const char* what;
        uint32_t items;
        int32_t health;
        uint8_t intermission;
        // Each row changes one value from a living, visible player with add-on 2 outside the
        // intermission. 255 stands for no add-on, and 8 is already out of range.
        uint8_t addon;
    } cases[] = {{"invisible", 0x80000, 100, 0, 2},
                 {"dead", 0, 0, 0, 2},
                 {"intermission", 0, 100, 1, 2},
                 {"no add-on", 0, 100, 0, 255},
                 {"past the cable", 0, 100, 0, 8}};
    for (const auto& c : cases) {
        HandRig rig;
        rig.port->in_hand = {c.addon};
        rig.client.items = c.items;
        rig.client.stats[0] = c.health;
        rig.client.intermission = c.intermission;
        EXPECT_TRUE(rig.held(rig.frame()).empty()) << c.what;
        // The port gets no hand either, so the stage stops before placing a model.
        EXPECT_TRUE(rig.port->hands.empty()) << c.what;
    }
}

TEST(AddonHands, TheHumStartsOnceAndStopsOnDeathOrAPutAway) {
    HandRig rig;
    rig.port->in_hand = {4};
    rig.frame();
    rig.frame();
    // Health 0 ends the hum and the return to 100 starts it again. With the later switch to add-on
    // 1 that makes four events from five frames, as the repeated second frame adds none.
    rig.client.stats[0] = 0;
    rig.frame();
    rig.client.stats[0] = 100;
    rig.frame();
    rig.port->in_hand = {1};
    rig.frame();
    EXPECT_EQ(rig.port->hums,
              (std::vector<std::pair<uint32_t, bool>>{{0, true}, {0, false}, {0, true}, {0, false}}));
    // Without sound nothing changes, so the hum starts when sound comes back.
    rig.port->in_hand = {4};
    // The silent frame must not mark the hum as started, or the fifth event would never come when
    // sound returns.
    rig.port->sound = false;
    rig.frame();
    rig.port->sound = true;
    rig.frame();
    EXPECT_EQ(rig.port->hums.back(), (std::pair<uint32_t, bool>{0, true}));
    EXPECT_EQ(rig.port->hums.size(), 5u);
}

TEST(AddonHands, EachPlayerHoldsItsOwnAddOnInItsOwnView) {
    HandRig rig;
    // The list is indexed by player: the first holds nothing, the second holds add-on 4. Player
    // index 1 becomes view mask 2, the bit for the second view alone.
    rig.port->in_hand = {255, 4};
    const auto held = rig.held(rig.frame(true));
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].view_mask, 2);
    ASSERT_EQ(rig.port->hands.size(), 1u);
    EXPECT_EQ(rig.port->hands[0].addon, 4);
    EXPECT_EQ(rig.port->hands[0].player, 1u);
    // Player 2's hum is its own entity's.
    EXPECT_EQ(rig.port->hums, (std::vector<std::pair<uint32_t, bool>>{{1, true}}));
}

TEST(AddonWorld, AStickyBombBlinksWithItsLightAndABoomerangFliesSmoothed) {
    std::vector<EntityInstance> instances;
    std::vector<zframe::DynamicLight> lights;
    const zclient::StickyBomb bombs[] = {{0, {10, 0, 0}}, {3, {20, 0, 0}}};
    // At t = 10 bomb 0's phase is whole (blinking); bomb 3's is 0.39 past (dark).
    sticky_bombs_frame(bombs, 10, 5, instances, lights);
    ASSERT_EQ(instances.size(), 2u);
    // Skin 1 is the lit half of the blink, and only a lit bomb adds a light, hence two instances
    // but one light.
    EXPECT_EQ(instances[0].skin, 1);
    EXPECT_EQ(instances[1].skin, 0);
    EXPECT_EQ(instances[1].angles.y, 3);
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights[0].origin[0], 10);
    EXPECT_EQ(lights[0].radius, 48);

    instances.clear();
    std::vector<BoomerangFlight> flights(2);
    // The last step began half of 1/72 s ago, so the drawn position is halfway from 0 to 72. The
    // old whoosh time, -100, lets the first call sound at once.
    flights[0] = {true, 10 - 0.5 / 72, -100, {0, 0, 0}, {72, 0, 0}};
    flights[1].active = false;
    std::vector<Vec3> whooshes;
    boomerangs_frame(flights, 10, 6, instances, whooshes);
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_NEAR(instances[0].origin.x, 36, 1e-3); // half way between its steps
    EXPECT_EQ(instances[0].angles.z, 12);
    ASSERT_EQ(whooshes.size(), 1u);
    boomerangs_frame(flights, 10.1, 6, instances, whooshes);
    EXPECT_EQ(whooshes.size(), 1u) << "no second whoosh within 0.2 s";
    // The last whoosh was at 10, so 10.1 is too early and 10.3 is late enough.
    boomerangs_frame(flights, 10.3, 6, instances, whooshes);
    EXPECT_EQ(whooshes.size(), 2u);
}

TEST(AddonWorld, TheFrameDrawsTheClientsBombsAndWritesBackTheWhoosh) {
    HandRig rig;
    rig.client.sticky_bombs = {{0, {64, 0, 0}}};
    rig.port->boomerangs = {{true, 10, -100, {0, 0, 0}, {0, 10, 0}}};
    const zframe::FrameDesc& d = rig.frame();
    EXPECT_EQ(rig.port->whooshes.size(), 1u);
    // The stage stores the frame's time in the port's own record. Without that write-back the -100
    // would remain and the whoosh would repeat on the next frame.
    EXPECT_EQ(rig.port->boomerangs[0].whoosh_time, 10);
    EXPECT_TRUE(
        std::any_of(d.dlights.begin(), d.dlights.end(), [](const auto& l) { return l.radius == 48; }));
    // The bomb's light goes with the bomb.
    rig.client.sticky_bombs.clear();
    const zframe::FrameDesc& after = rig.frame();
    EXPECT_TRUE(std::none_of(after.dlights.begin(), after.dlights.end(),
                             [](const auto& l) { return l.radius == 48; }));
}

} // namespace
} // namespace zorva::view
