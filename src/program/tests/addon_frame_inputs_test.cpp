// The add-on effect lines as the server sends them, through the client's effect tables, into what the
// add-on view models and the gel coat read.
#include "src/program/addon_frame_inputs.h"

#include "tests/support/temp_dir.h"
#include "tests/support/zorva_addons/recording_addon_port.h"
#include "tests/support/zorva_view/frame_doubles.h"

#include "zclient/stufftext.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace zorva::program {
namespace {

struct Rig {
    zclient::ClientState client = zclient::client_state_new();
    AddonFxState fx;
    AddonFxContext ctx{5.0, &client, 0, nullptr};
    zsupport::TempDir dir;
    zcore::SearchPath fs{dir.path()};
    zsupport::RecordingAddonPort port;
    view::ModelCache cache;
    addons::AddonModelServices services{cache, fs, port, {}};
    void line(const std::string& text) {
        zclient::cl_filter_stufftext(client, text + "\n");
        for (const auto& e : std::exchange(client.events, {})) addon_fx_apply(fx, e, ctx);
    }
};

const addons::AddonView kAhead{{0, 0, 0}, {0, 0, 0}};

TEST(AddonFrameInputs, ShotLinesKickAndColourTheViewModels) {
    Rig r;
    r.line("//vem_portalfx 5 1 0 0 0 0 0 0 0"); // slot 5 shoots its second portal
    const AddonViewInputs in = addon_view_inputs(r.fx);
    const auto portal = addons::addon_view_model_get(0, kAhead, 5.0, 5, in.states(), r.services);
    EXPECT_EQ(portal.skin, 3); // scheme 1, second side
    EXPECT_NEAR(portal.origin.x, 32 - 2.5f, 1e-4);
    // Slot 4 has shot nothing: no kick, first side.
    const auto idle = addons::addon_view_model_get(0, kAhead, 5.0, 4, in.states(), r.services);
    EXPECT_EQ(idle.skin, 0);
    EXPECT_NEAR(idle.origin.x, 32.0f, 1e-4);
}

TEST(AddonFrameInputs, GelLinesBecomeTheCoatsSplats) {
    Rig r;
    r.line("//vem_gel a 7 1 10 0 0 0 0 1 500"); // a radius past the largest
    r.line("//vem_gel a 8 0 40 0 0 0 0 1 2");
    auto splats = gel_splats_of(r.fx);
    ASSERT_EQ(splats.size(), 2u);
    EXPECT_EQ(splats[0].number, 7u);
    EXPECT_EQ(splats[0].kind, 1);
    EXPECT_FLOAT_EQ(splats[0].radius, 128.0f);
    EXPECT_FLOAT_EQ(splats[1].radius, 4.0f);
    addons::GelCoatMap map;
    std::optional<zframe::TextureId> atlas;
    std::vector<addons::GelCoatPolygon> polygons;
    view::testing::FakeRenderer renderer;
    ASSERT_TRUE(addons::gel_coat_update(splats, polygons, map, atlas, {}, nullptr, renderer));
    EXPECT_EQ(map.placed.size(), 1u); // one plane, close enough: one tile
    r.line("//vem_gel c");
    EXPECT_TRUE(gel_splats_of(r.fx).empty());
}

} // namespace
} // namespace zorva::program
