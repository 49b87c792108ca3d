// What the draw lists keep for a view with destination views: entities its own frustum leaves out, which
// may still be seen through a teleporter window, and each destination view's own copy of the line draws.
// A small map on the CPU device: a teleporter slab whose destination stands behind the main eye.
#include "zrender/draw_list_build.h"
#include "zrender/frame_stages.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"

#include "tests/support/map_builder.h"
#include "tests/support/zrender/destination_support.h"
#include "tests/support/zrender/model_pixels_support.h"
#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using zsupport::flat_texture;
using zsupport::scene_view;

constexpr uint8_t kWall = 40, kTele = 200, kSkin = 90;

// A room with a teleporter slab in the middle (its -x face at x = -8); the destination stands at
// (-200, 0, 24) facing +x, so a main eye west of the slab looking at it has the destination behind it.
zsupport::MapBuilder teleporter_behind_map() {
    return zsupport::teleporter_room("-200 0 24", "0", kWall, kTele);
}

// Looking east at the window from (-100, 0, 48). Through it the destination view sees (-172, 0, 55)
// where the main view would see (20, 0, 30): behind the main eye, straight ahead through the window.
constexpr std::array<float, 3> kBehindTheEye{-172, 0, 55};

zframe::FrameDesc window_frame(bool windows) {
    zframe::FrameDesc d;
    d.time = 1.0;
    d.views.push_back(scene_view({-100, 0, 48}, {0, 0, 0}, 90));
    d.settings.fullbright = 1;
    d.settings.teleport_windows = windows ? 1 : 0;
    return d;
}

class DestinationLists : public zsupport::HeadlessRendererTest<> {
protected:
    void SetUp() override {
        zsupport::HeadlessRendererTest<>::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        map_ = zsupport::map_load(*r_, teleporter_behind_map());
        ASSERT_TRUE(map_);
        ASSERT_FALSE(r_->world->destinations.empty());
        // A 64 x 48 quad facing -x, of one colour, culled as a sphere of 10 units.
        zsupport::MdlSpec spec = zsupport::mdl_quad_spec(std::vector<uint8_t>(4, kSkin), 2, {{}});
        spec.radius = 10;
        auto mdl = zformats::mdl_read(zsupport::build_mdl(spec));
        ASSERT_TRUE(mdl);
        auto id = zrender::render_register_alias_model(*r_, *mdl, {});
        ASSERT_TRUE(id) << id.error();
        model_ = *id;
    }

    zrender::FrameDrawLists lists(const zframe::FrameDesc& desc) {
        // The lists are written into the current slot's arena: no frame may still read it.
        r_->ctx->fns.vkDeviceWaitIdle(r_->ctx->device);
        r_->arena_offset = zrender::kArenaFixedBytes;
        auto views = zrender::frame_views(*r_, desc);
        EXPECT_TRUE(views) << views.error();
        return zrender::frame_draw_lists(*r_, desc, *views);
    }

    zframe::RenderEntity model_at(std::array<float, 3> origin, float alpha = 1.0f) const {
        zframe::RenderEntity e;
        e.model = model_;
        e.origin = origin;
        e.alpha = alpha;
        return e;
    }

    std::unique_ptr<zformats::BspFile> map_;
    zframe::ModelId model_ = 0;
};

TEST_F(DestinationLists, EntitiesBehindTheEyeAreKeptOnlyWhileTheViewHasDestinationViews) {
    struct Case {
        const char* what;
        bool windows;
        size_t destinations, models;
    } cases[] = {{"windows on", true, 1, 3}, {"windows off", false, 0, 1}};
    for (const Case& c : cases) {
        zframe::FrameDesc desc = window_frame(c.windows);
        desc.entities = {model_at({100, 0, 40}), model_at(kBehindTheEye), model_at(kBehindTheEye, 0.5f)};
        // A brush entity (the trigger's box) wholly behind the eye.
        zframe::RenderEntity brush;
        brush.model = r_->world->submodel_models.at(0);
        brush.origin = {-200, 0, 0};
        desc.entities.push_back(brush);
        const zrender::FrameDrawLists out = lists(desc);
        ASSERT_EQ(out.views.size(), 1u) << c.what;
        const zrender::ViewDrawLists& v = out.views[0];
        EXPECT_EQ(v.destinations.size(), c.destinations) << c.what;
        ASSERT_EQ(v.models.size(), c.models) << c.what;
        EXPECT_EQ(v.models[0].visible, 1) << c.what;
        if (c.models == 3) {
            // Kept for the window, but the main view itself neither draws nor sorts them.
            EXPECT_EQ(v.models[1].visible, 0);
            EXPECT_EQ(v.models[1].origin, kBehindTheEye);
            EXPECT_EQ(v.models[2].visible, 0);
        }
        EXPECT_TRUE(v.translucent.empty()) << c.what;
        EXPECT_EQ(v.brushes.size(), c.windows ? 1u : 0u) << c.what;
    }
}

// Without the change the model behind the eye is dropped before the window is gathered, and the window
// shows the room alone.
TEST_F(DestinationLists, AModelBehindTheEyeShowsThroughTheWindow) {
    auto picture = [&](bool windows, bool model) {
        zframe::FrameDesc desc = window_frame(windows);
        if (model) desc.entities = {model_at(kBehindTheEye)};
        return zsupport::frame_capture(*r_, desc);
    };
    const auto without = picture(true, false), with = picture(true, true);
    ASSERT_EQ(r_->frame_lists.views[0].models.size(), 1u);
    ASSERT_EQ(r_->frame_lists.views[0].models[0].visible, 0) << "outside the main view's frustum";
    size_t changed = 0;
    for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            if (zsupport::pixel_at(without, x, y) != zsupport::pixel_at(with, x, y)) ++changed;
    EXPECT_GT(changed, 4u) << "the model shows in the window";
    // Without windows nothing of it reaches the picture.
    EXPECT_EQ(picture(false, false).pixels, picture(false, true).pixels);
}

// Each destination view draws the main view's lines and the portal quads but never the quad of the
// portal it looks out of; the main view's portal quads name the image of the view through them.
TEST_F(DestinationLists, EachDestinationViewHasItsOwnLinesWithoutThePortalItLooksOutOf) {
    zframe::FrameDesc desc = window_frame(false);
    desc.views[0].origin = {-200, 0, 48};
    // Two portals linked to each other, both facing the eye and in sight of it.
    const std::array<float, 3> west{-1, 0, 0}, left{-100, -40, 48}, right{-100, 40, 48};
    desc.portal_views = {zsupport::portal_pair(left, west, right, west),
                         zsupport::portal_pair(right, west, left, west)};
    desc.settings.portal_quality = 1;
    desc.settings.portal_max_views = 4;
    desc.settings.portal_max_depth = 1;
    desc.settings.portal_max_distance = 1000;
    std::vector<uint8_t> texel(4, 255);
    auto white = zrender::render_create_texture(*r_, 1, 1, texel, zframe::kSamplerNearestClamp);
    ASSERT_TRUE(white) << white.error();
    zframe::LineVertex a, b;
    a.position = {-50, 0, 40};
    b.position = {-50, 10, 40};
    desc.lines.vertices = {a, b};
    desc.lines.indices = {0, 1};
    zframe::LineRange range;
    range.texture = *white;
    range.first_index = 0;
    range.index_count = 2;
    range.topology = 1;
    desc.lines.ranges.push_back(range);
    ASSERT_TRUE(zrender::render_frame(*r_, desc)); // makes the destination images
    ASSERT_TRUE(r_->targets && !r_->targets->destinations.empty());

    const zrender::FrameDrawLists out = lists(desc);
    ASSERT_EQ(out.views.size(), 1u);
    const zrender::ViewDrawLists& v = out.views[0];
    ASSERT_EQ(v.line_draws.size(), 3u); // the host's line, then the two portal quads
    ASSERT_GE(v.destinations.size(), 2u);
    for (const zrender::LineDraw& d : v.line_draws) {
        if (d.portal != zrender::kNoPortal) {
            EXPECT_NE(d.slot, 0xFFFFFFFFu) << "portal " << d.portal;
        }
    }
    for (size_t i = 0; i < v.destinations.size(); ++i) {
        const zrender::DestinationPassView& dest = v.destinations[i];
        ASSERT_LT(dest.portal, 2u);
        // The view through one portal comes out of the other, whose quad it leaves out.
        ASSERT_EQ(dest.lines.size(), 2u) << i;
        EXPECT_EQ(dest.lines[0].portal, zrender::kNoPortal) << i;
        EXPECT_EQ(dest.lines[0].index_count, 2u) << i;
        EXPECT_EQ(dest.lines[1].portal, dest.portal) << i;
    }
}

} // namespace
