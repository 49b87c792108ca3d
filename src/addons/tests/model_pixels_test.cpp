// The carried add-on models on the CPU Vulkan device, where the game puts them: each built by its first
// use (at the scale it is drawn at), registered with the renderer, placed by the call that places it in
// play (the world stage for bombs and flying boomerangs, the cable step for plugs, the view-model calls
// for what a player holds) and drawn through the frame's records. A model that builds but never shows
// fails here.
#include "src/addons/cable.h"
#include "src/addons/embedded_models.h"
#include "src/addons/view_models.h"
#include "src/addons/zrender_port.h"
#include "src/view/frame_addons_world.h"
#include "src/view/frame_assembly.h"

#include "tests/support/temp_dir.h"
#include "tests/support/zrender/render_support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace zorva::addons;
using zorva::view::BoomerangFlight;

// The size the add-on check's screenshots have.
constexpr uint32_t kWidth = 320, kHeight = 200;

class AddonModelPixels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
#ifndef _WIN32
        validation_.emplace();
        const auto palette = zsupport::test_palette();
        auto r = zrender::renderer_new_headless(kWidth, kHeight, palette);
        ASSERT_TRUE(r) << r.error();
        r_ = std::move(*r);
        dir_ = std::make_unique<zsupport::TempDir>();
        dir_->write("kx1/gfx/palette.lmp", std::vector<uint8_t>(palette.begin(), palette.end()));
        fs_ = std::make_unique<zcore::SearchPath>(dir_->path());
        ASSERT_TRUE(zcore::fs_add_game_dir(*fs_, "kx1"));
        port_ = std::make_unique<ZrenderAddonPort>(r_);
        cache_ = std::make_unique<ModelCache>();
#endif
    }
    static void TearDownTestSuite() {
        port_.reset();
        r_.reset();
        if (validation_) {
            EXPECT_EQ(validation_->errors(), "");
        }
        validation_.reset();
        fs_.reset();
        dir_.reset();
        cache_.reset();
    }
    void SetUp() override {
        ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
        ASSERT_TRUE(r_);
    }

    static AddonModelServices services() {
        return {*cache_, *fs_, *port_, {}};
    }

    static zframe::ModelId model(const char* name) {
        auto r = addon_model_ensure(name, *cache_, *fs_, *port_);
        EXPECT_TRUE(r && r->state != zorva::view::kModelFailed) << name << " did not build";
        return r ? r->handle : 0;
    }

    // The presented picture of a view from the origin along +x with the instances in it.
    static zrender::CapturedFrame picture(const std::vector<ModelInstance>& instances, double time) {
        zframe::FrameDesc d;
        zframe::ViewDesc v;
        v.kind = 0;
        v.fov = 90;
        v.width = kWidth;
        v.height = kHeight;
        d.views.push_back(v);
        d.time = time;
        for (const ModelInstance& m : instances) d.entities.push_back(zorva::view::to_render_entity(m));
        return zsupport::frame_capture(*r_, d);
    }

    static std::optional<zsupport::ValidationCapture> validation_;
    static zrender::RendererPtr r_;
    static std::unique_ptr<zsupport::TempDir> dir_;
    static std::unique_ptr<zcore::SearchPath> fs_;
    static std::unique_ptr<ZrenderAddonPort> port_;
    static std::unique_ptr<ModelCache> cache_;
};

std::optional<zsupport::ValidationCapture> AddonModelPixels::validation_;
zrender::RendererPtr AddonModelPixels::r_;
std::unique_ptr<zsupport::TempDir> AddonModelPixels::dir_;
std::unique_ptr<zcore::SearchPath> AddonModelPixels::fs_;
std::unique_ptr<ZrenderAddonPort> AddonModelPixels::port_;
std::unique_ptr<ModelCache> AddonModelPixels::cache_;

// Where the pictures differ: how many pixels, and the box around them.
struct Change {
    uint32_t pixels = 0;
    uint32_t x0 = kWidth, y0 = kHeight, x1 = 0, y1 = 0;
};

Change change_between(const zrender::CapturedFrame& a, const zrender::CapturedFrame& b) {
    Change c;
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return c;
    for (uint32_t y = 0; y < a.height; ++y)
        for (uint32_t x = 0; x < a.width; ++x) {
            if (zsupport::pixel_at(a, x, y) == zsupport::pixel_at(b, x, y)) continue;
            ++c.pixels;
            c.x0 = std::min(c.x0, x), c.y0 = std::min(c.y0, y);
            c.x1 = std::max(c.x1, x), c.y1 = std::max(c.y1, y);
        }
    return c;
}

// The screen column and row of a point in front of the view (x ahead, y to the left, z up).
std::array<uint32_t, 2> screen_of(zcore::Vec3 p) {
    const float half_w = kWidth / 2.0f, half_h = kHeight / 2.0f;
    const float x = half_w - p.y / p.x * half_w;
    const float y = half_h - p.z / p.x * half_w; // fov 90 across: the same focal length both ways
    return {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
}

struct WorldCase {
    std::string what;
    const char* name;
    zcore::Vec3 at;
    double time;
    uint32_t min_pixels;
};

// A thrown boomerang seen from the thrower's eye at the distances a throw takes it, at every turn of its
// spin (1080 degrees a second, so 1/108 s is ten degrees): end on as much as broadside, it stays in sight.
// The fewest pixels by distance are about what a sticky bomb on a wall that far away covers.
std::vector<WorldCase> boomerang_cases() {
    std::vector<WorldCase> out;
    const struct {
        float distance;
        uint32_t min_pixels;
    } ranges[] = {{86, 40}, {156, 15}, {255, 6}};
    for (const auto& r : ranges)
        for (int degrees : {0, 10, 45, 90, 135})
            out.push_back({fmt::format("boomerang {} ahead, turned {} degrees", r.distance, degrees),
                           "@boomerang", zcore::Vec3{r.distance, 0, 0}, degrees / 1080.0, r.min_pixels});
    return out;
}

TEST_F(AddonModelPixels, WorldModelsShowWhereTheyStand) {
    std::vector<WorldCase> cases = boomerang_cases();
    cases.push_back({"boomerang off the centre", "@boomerang", {225, 10, 5}, 1.0 / 12, 6});
    cases.push_back({"sticky bomb, 64 ahead", "@sticky_bomb", {64, 0, 0}, 0.3, 20});
    cases.push_back({"sticky bomb, 200 ahead", "@sticky_bomb", {200, 20, 0}, 0.3, 6});
    cases.push_back({"cable plug on a wall facing the eye, 48 ahead", "@cable_plug", {48, 0, 0}, 0, 20});
    const zrender::CapturedFrame empty = picture({}, 0);
    for (const WorldCase& c : cases) {
        SCOPED_TRACE(c.what);
        const zframe::ModelId id = model(c.name);
        std::vector<ModelInstance> instances;
        const std::string name = c.name;
        if (name == "@boomerang") {
            std::vector<BoomerangFlight> flights{{true, c.time, -100, c.at, c.at}};
            std::vector<zorva::view::Vec3> whooshes;
            zorva::view::boomerangs_frame(flights, c.time, id, instances, whooshes);
        } else if (name == "@sticky_bomb") {
            zclient::StickyBomb bomb;
            bomb.number = 4;
            bomb.position = c.at;
            std::vector<zframe::DynamicLight> lights;
            zorva::view::sticky_bombs_frame(std::span(&bomb, 1), c.time, id, instances, lights);
        } else {
            // The plug sits 4.5 units out from its anchor, along the wall's normal.
            CableEffect cable;
            cable.plug = {c.at.x + 4.5f, c.at.y, c.at.z};
            cable.direction = {-1, 0, 0};
            cable.length = 100;
            cable.live = 1;
            std::vector<CableWorldRope> ropes;
            std::vector<CableViewRig> rigs;
            CableFrame frame;
            frame.time = c.time;
            AddonModelServices s = services();
            cable_world_step(ropes, rigs, std::span(&cable, 1), frame, s, instances);
        }
        ASSERT_EQ(instances.size(), 1u);
        ASSERT_EQ(instances[0].model, id);
        const Change seen = change_between(empty, picture(instances, c.time));
        EXPECT_GE(seen.pixels, c.min_pixels);
        const auto [x, y] = screen_of(c.at);
        EXPECT_TRUE(seen.x0 <= x + 1 && x <= seen.x1 + 1 && seen.y0 <= y + 1 && y <= seen.y1 + 1)
            << "drawn over " << seen.x0 << "," << seen.y0 << " .. " << seen.x1 << "," << seen.y1
            << ", standing at " << x << "," << y;
    }
}

TEST_F(AddonModelPixels, HeldModelsShowInFrontOfTheView) {
    // Every held add-on by its code, the boomerang's view model at its own 0.6 size among them, then the
    // cable's two hands.
    const AddonView view{{0, 0, 0}, {0, 0, 0}};
    const uint8_t not_flying[1] = {0};
    AddonViewStates states;
    states.boomerang_in_flight = not_flying;
    const char* names[] = {"portal gun", "boomerang",   "sticky launcher", "hookshot",
                           "railgun",    "gel sprayer", "power washer"};
    const zrender::CapturedFrame empty = picture({}, 1.0);
    AddonModelServices s = services();
    for (uint32_t code = 0; code < std::size(names); ++code) {
        SCOPED_TRACE(names[code]);
        const ModelInstance held = addon_view_model_get(code, view, 1.0, 0, states, s);
        ASSERT_EQ(held.kind, 0u);
        EXPECT_EQ(held.is_view_model, 1);
        EXPECT_GE(change_between(empty, picture({held}, 1.0)).pixels, 200u);
    }
    std::vector<CableViewRig> rigs;
    const std::vector<ModelInstance> hands = cable_fx_update(rigs, 0, {}, 1.0, view, s);
    ASSERT_FALSE(hands.empty());
    for (const ModelInstance& hand : hands) {
        SCOPED_TRACE(hand.model);
        EXPECT_GE(change_between(empty, picture({hand}, 1.0)).pixels, 200u);
    }
}

} // namespace
