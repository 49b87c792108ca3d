// The destinations pass: the render size of a destination view, which models and particles a view keeps,
// and whole frames of a map with a teleporter window and a pool of water under the validation layer.
#include "zformats/bsp.h"
#include "zrender/destinations_pass.h"
#include "zrender/frame_stages.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"
#include "zrender/timing.h"
#include "zrender/view_uniforms.h"

#include "tests/support/map_builder.h"
#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using zrender::Vec3f;

// Tests the destinations pass from its plain arithmetic up to whole frames. The early tests call
// the size, economy, culling and brush recording functions with hand-made values and need no
// Vulkan device. The later ones load one small map, whose teleporter and pool give a window and a
// reflection, into a headless 64x48 renderer, and skip where no device exists. Their order
// matters: load the world, render a frame so that the offscreen targets exist, then wait for the
// device to go idle before the test writes the arena or reads a destination image back.
TEST(DestinationsPass, RenderSizeFollowsTheMainViewAndStaysInTheImage) {
    struct Case {
        // Each wanted size is destination * main / target per axis, rounded half up and kept
        // between 1 and the destination size. In the fifth case 32 * 640 / 64 = 320 is cut back to
        // 32, so a main view larger than its target cannot push rendering outside the image.
        std::pair<uint32_t, uint32_t> destination, main, target, want;
    } cases[] = {
        {{32, 24}, {64, 48}, {64, 48}, {32, 24}}, // the whole target
        {{32, 24}, {32, 48}, {64, 48}, {16, 24}}, // half the width
        {{32, 24}, {1, 1}, {64, 48}, {1, 1}},     // rounds to 0.5 and 0.5: at least 1
        {{32, 24}, {33, 25}, {64, 48}, {17, 13}}, // 16.5 and 12.5 round up
        {{32, 24}, {640, 480}, {64, 48}, {32, 24}},
        {{32, 24}, {64, 48}, {0, 0}, {32, 24}}, // no target size: clamped, no division by zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(zrender::destination_render_size(c.destination, c.main, c.target), c.want)
            << c.main.first << "x" << c.main.second;
}

// The cases pin a rule that loosens with quality: at 0 it applies to the outer and the nested
// view, at 1 to the nested view alone, at 2 to neither.
TEST(DestinationsPass, TheEconomyRuleByPortalQualityAndDepth) {
    struct Case {
        uint32_t quality, depth;
        bool economy;
    } cases[] = {{0, 0, true}, {0, 2, true}, {1, 0, false}, {1, 1, true}, {2, 0, false}, {2, 3, false}};
    for (const Case& c : cases)
        EXPECT_EQ(zrender::destination_economy(c.quality, c.depth), c.economy) << c.quality << " " << c.depth;
}

// A window at the origin facing -x (seen from x < 0), showing the destination (1000, 0, 0) unrotated.
zrender::DestinationRecord window(uint64_t kind = 0, uint8_t mirror = 0) {
    zrender::DestinationRecord d;
    d.kind = kind;
    // The normal points at the viewer, so what shows through the window lies on the other side of
    // the destination point, at x > 1000.
    d.normal = {-1, 0, 0};
    d.point = {0, 0, 0};
    d.destination = {1000, 0, 0};
    // With no rotation, carrying a point back to the window side just subtracts 1000 from x:
    // (1010, 10, 0) becomes (10, 10, 0). The frustum cases below rely on this.
    d.transform = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    d.mirror = mirror;
    return d;
}

TEST(DestinationsPass, ModelsBehindTheDestinationOutsideTheFrustumOrSmallAndFarAreLeftOut) {
    // Window side: the frustum keeps y <= 0 only.
    zrender::Frustum frustum;
    // A point is inside where normal * p + w >= 0. The first plane gives -y; the other three have
    // no normal and give 1 everywhere, so they reject nothing. A sphere carried back to y = 10 is
    // 10 units outside: radius 4 is dropped, radius 11 reaches in.
    frustum.planes = {{{0, -1, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}}};
    // The economy rows depend on this eye. A centre at x = 1400 is carried back to 400, 500 units
    // away, where radius 5 is dropped and 6 is kept. At x = 1100 the distance is 200 and even
    // radius 0.5 is kept.
    const Vec3f eye{-100, 0, 0};
    // The rows on the destination plane compare centre + radius with x = 1000. 990 + 4 = 994 is
    // behind; 996 + 4 = 1000 just touches and is kept, but fails the 1000.5 a portal view asks
    // for. A reflection accepts from 992, so 989 + 4 = 993 passes.
    struct Case {
        const char* what;
        zrender::DestinationRecord d;
        Vec3f centre;
        float radius;
        bool economy, drawn;
    } cases[] = {
        {"beyond the destination point", window(), {1010, 0, 0}, 4, false, true},
        {"wholly behind it", window(), {990, 0, 0}, 4, false, false},
        {"touching it", window(), {996, 0, 0}, 4, false, true},
        {"a portal view needs half a unit more", window(1), {996, 0, 0}, 4, false, false},
        {"a reflection lets 8 units through", window(0, 1), {989, 0, 0}, 4, false, true},
        {"carried back outside the frustum", window(), {1010, 10, 0}, 4, false, false},
        {"carried back just inside it", window(), {1010, 10, 0}, 11, false, true},
        {"small and far with the economy rule", window(), {1400, 0, 0}, 5, true, false},
        {"small and far without it", window(), {1400, 0, 0}, 5, false, true},
        {"large enough for its distance", window(), {1400, 0, 0}, 6, true, true},
        {"near the eye", window(), {1100, 0, 0}, 0.5f, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zrender::destination_model_drawn(c.d, c.centre, c.radius, frustum, eye, c.economy), c.drawn)
            << c.what;
}

TEST(DestinationsPass, AReflectionDrawsNoLiquidsAndAWindowDrawsThemAllOpaque) {
    zrender::PipelineGroup g;
    // Handles made from the numbers 1 to 4 appear in the command log as those digits, so the
    // sequence of pipeline binds reads as a short string.
    g.world_opaque = reinterpret_cast<VkPipeline>(uintptr_t{1});
    g.sky = reinterpret_cast<VkPipeline>(uintptr_t{2});
    g.liquid_opaque = reinterpret_cast<VkPipeline>(uintptr_t{3});
    g.liquid_translucent = reinterpret_cast<VkPipeline>(uintptr_t{4});
    zrender::BrushInstance b;
    for (uint32_t i = 0; i < b.opaque.size(); ++i) b.opaque[i] = {100 * i, 1};
    for (uint32_t i = 0; i < b.translucent.size(); ++i) b.translucent[i] = {1000 + 100 * i, 2};
    b.opaque[4].count = 0; // an empty group records nothing
    const VkBuffer arena = reinterpret_cast<VkBuffer>(uintptr_t{9});
    auto pipelines = [&](bool mirror) {
        // The log is shared between calls; without clearing it the second string would begin with
        // the binds of the first.
        zsupport::command_log().clear();
        zrender::destination_brush_draw(zsupport::command_log_fns(), VK_NULL_HANDLE, VK_NULL_HANDLE, arena, b,
                                        mirror, g);
        std::string out;
        // rfind with position 0 is a starts-with test, and 9 is the length of "pipeline " with its
        // space, so only the handle is kept.
        for (const std::string& line : zsupport::command_log())
            if (line.rfind("pipeline ", 0) == 0) out += line.substr(9);
        return out;
    };
    // A reflection stops after world and sky. A window goes on with the opaque and translucent
    // liquid groups, but binds pipeline 3 for both kinds, so 4 appears in neither string.
    EXPECT_EQ(pipelines(true), "12");
    EXPECT_EQ(pipelines(false), "123333333");
}

zformats::BspFile teleporter_and_pool_map() {
    zsupport::MapBuilder b;
    b.add_room({-256, -256, 0}, {256, 256, 256});
    // A thin slab across the x axis: its broad faces at x = -8 and x = 8 are the ones a camera at
    // negative x looks at or through.
    b.add_brush(zsupport::map_box({-8, -32, 0}, {8, 32, 96}, zsupport::kMapWater, "*teleport"));
    // The pool's surface is at z = 8 and its middle at x = -150, right under the camera positions
    // used below.
    b.add_brush(zsupport::map_box({-200, -100, 0}, {-100, 100, 8}, zsupport::kMapWater, "*water"));
    // The trigger's box encloses the slab, and its target equals the targetname of the entity
    // below. Change one of them alone and the slab loses its link to a destination.
    b.add_submodel({zsupport::map_box({-16, -48, 0}, {16, 48, 112}, zsupport::kMapSolid, "trigger")},
                   {{"classname", "trigger_teleport"}, {"target", "dest"}});
    b.add_entity({{"classname", "info_teleport_destination"},
                  {"targetname", "dest"},
                  {"origin", "128 0 24"},
                  {"angle", "90"}});
    auto map = zformats::bsp_read(b.build());
    // ASSERT cannot be used in a function that returns a value, so a failed read is recorded here
    // and an empty map is returned instead of dereferencing the result.
    EXPECT_TRUE(map);
    return map ? std::move(*map) : zformats::BspFile{};
}

TEST(DestinationsPass, WindowsAndReflectionsRenderIntoTheirImagesValidationClean) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    // Declared outside the inner block, so it outlives the renderer. The errors are read after
    // that block has destroyed the renderer, which makes teardown part of the check.
    zsupport::ValidationCapture validation;
    {
        auto palette = zsupport::test_palette();
        auto made = zrender::renderer_new_headless(64, 48, palette);
        ASSERT_TRUE(made) << made.error();
        zrender::Renderer& r = **made;
        r.timing_requested = true;
        zformats::BspFile map = teleporter_and_pool_map();
        zrender::WorldSource src;
        // src holds only the address of the map, so the map must stay alive at least until
        // world_load returns.
        src.map = &map;
        ASSERT_TRUE(zrender::world_load(r, src, {}));
        ASSERT_FALSE(r.world->destinations.empty());

        zframe::FrameDesc desc;
        zframe::ViewDesc v;
        v.kind = 0;
        v.origin = {-150, 0, 64};
        v.angles = {20, 0, 0}; // looking at the teleporter, down over the pool
        v.fov = 90;
        v.width = 64;
        v.height = 48;
        desc.views.push_back(v);
        // The cases share one renderer, so each also covers the change from the one before, such
        // as msaa going from 0 to 4 and back to 0.
        struct Case {
            const char* what;
            uint8_t windows;
            uint32_t reflections, quality, msaa;
            float bloom;
        } cases[] = {{"windows", 1, 0, 0, 0, 0},      {"reflections", 0, 1, 1, 0, 0},
                     {"both", 1, 1, 2, 0, 0},         {"neither", 0, 0, 0, 0, 0},
                     {"multisampled", 1, 1, 1, 4, 0}, {"with bloom", 1, 1, 1, 0, 0.5f}};
        for (const Case& c : cases) {
            desc.settings.msaa = c.msaa;
            desc.settings.bloom_intensity = c.bloom;
            desc.settings.teleport_windows = c.windows;
            desc.settings.water_reflections = c.reflections;
            desc.settings.portal_quality = c.quality;
            // The first frame of a case meets the changed settings; the other two run with them
            // settled.
            for (int i = 0; i < 3; ++i) ASSERT_TRUE(zrender::render_frame(r, desc)) << c.what;
            ASSERT_TRUE(r.targets);
            // The number of images does not follow the settings: it is the same when windows and
            // reflections are both off.
            EXPECT_EQ(r.targets->destinations.size(), zrender::kDestinationTargets) << c.what;
        }
        // The destination views were timed: their five phases show in the report.
        auto report = zrender::timing_gpu_destination_report(r);
        ASSERT_FALSE(report.empty());
        EXPECT_GT(report[0].count, 0u);
        EXPECT_EQ(report[0].phases.size(), 5u);
    }
    EXPECT_EQ(validation.errors(), "");
}

TEST(DestinationsPass, TheMainBlockNamesTheWindowImageAndTheWindowBlockLooksFromTheDestination) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    auto palette = zsupport::test_palette();
    auto made = zrender::renderer_new_headless(64, 48, palette);
    ASSERT_TRUE(made) << made.error();
    zrender::Renderer& r = **made;
    zformats::BspFile map = teleporter_and_pool_map();
    zrender::WorldSource src;
    src.map = &map;
    ASSERT_TRUE(zrender::world_load(r, src, {}));
    zframe::FrameDesc desc;
    zframe::ViewDesc v;
    v.kind = 0;
    v.origin = {-150, 0, 48};
    v.angles = {30, 0, 0}; // down over the pool, the window still in sight
    v.fov = 90;
    v.width = 64;
    v.height = 48;
    desc.views.push_back(v);
    desc.settings.teleport_windows = 1;
    ASSERT_TRUE(zrender::render_frame(r, desc)); // makes the destination images
    ASSERT_TRUE(r.targets && !r.targets->destinations.empty());
    r.ctx->fns.vkDeviceWaitIdle(r.ctx->device); // the arena written below is no frame's any more

    // These stages are run by hand in frame order. The main view's block must be written first,
    // because the build below adds the destination entries to that block.
    auto views = zrender::frame_views(r, desc);
    ASSERT_TRUE(views) << views.error();
    zrender::frame_view_uniforms(r, desc, *views);
    zrender::FrameSlot& slot = r.frames[r.frame_index];
    // Writing continues at r.arena_offset in the mapped arena rather than at its start, where it
    // could run over blocks already placed there.
    zrender::ArenaWriter arena{slot.arena.allocation.mapped, slot.arena.size, r.arena_offset};
    const zrender::FrameView& main = (*views)[0];
    auto list = zrender::destination_pass_views_build(r, desc, main, arena);
    ASSERT_FALSE(list.empty());
    const zrender::DestinationRecord& d = list[0].record;
    EXPECT_EQ(d.mirror, 0);
    // x and y are those of the destination entity; z = 73 is 49 above its origin at 24.
    EXPECT_EQ(d.destination, (std::array<float, 3>{128, 0, 73}));

    zrender::ViewUniforms u, w;
    std::memcpy(&u, arena.base + main.uniform_offset, sizeof(u));
    std::memcpy(&w, arena.base + list[0].uniform_offset, sizeof(w));
    // The fourth components carry separate data: the image slot in mins, 1 for a window or 2 for a
    // reflection in maxs, and the plane's constant term in planes.
    EXPECT_EQ(u.destination_mins[0][3], float(*r.targets->destinations[0].slot));
    EXPECT_EQ(u.destination_maxs[0][3], 1.0f); // a window, not a reflection
    EXPECT_FLOAT_EQ(u.destination_planes[0][3],
                    -(d.normal[0] * d.point[0] + d.normal[1] * d.point[1] + d.normal[2] * d.point[2]));
    // The window view's eye is the main eye carried to the destination side.
    auto far = zrender::destination_to_far(d, v.origin);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(w.eye_time[a], far[a], 1e-3) << a;
    // The carried eye sits well behind the destination point, so the view needs a clip plane to
    // cut away what lies between the two.
    EXPECT_NE(w.clip_plane, (zrender::Vec4f{}));
    EXPECT_GT(list[0].scissor_width, 0u);
    EXPECT_GT(list[0].scissor_height, 0u);
    EXPECT_LE(list[0].scissor_x + list[0].scissor_width, main.render_width);
    // The pool's reflection comes before the windows, marked as a mirror in the main block.
    desc.settings.water_reflections = 1;
    auto both = zrender::destination_pass_views_build(r, desc, main, arena);
    ASSERT_GE(both.size(), 2u);
    EXPECT_EQ(both[0].record.mirror, 1);
    EXPECT_EQ(both[1].record.mirror, 0);
    // The second build changed the main block in place, so the earlier copy is stale and has to be
    // taken again.
    std::memcpy(&u, arena.base + main.uniform_offset, sizeof(u));
    EXPECT_EQ(u.destination_maxs[0][3], 2.0f);
    EXPECT_EQ(u.destination_maxs[1][3], 1.0f);
    // Nothing gathered with both off.
    desc.settings.teleport_windows = 0;
    desc.settings.water_reflections = 0;
    EXPECT_TRUE(zrender::destination_pass_views_build(r, desc, main, arena).empty());
}

} // namespace

namespace {

TEST(DestinationsPass, AWindowRendersItsDestinationIntoItsImage) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        auto palette = zsupport::test_palette();
        auto made = zrender::renderer_new_headless(64, 48, palette);
        ASSERT_TRUE(made) << made.error();
        zrender::Renderer& r = **made;
        zformats::BspFile map = teleporter_and_pool_map();
        zrender::WorldSource src;
        src.map = &map;
        ASSERT_TRUE(zrender::world_load(r, src, {}));
        zframe::FrameDesc desc;
        zframe::ViewDesc v;
        v.kind = 0;
        // At z = 48 the eye is level with the middle of the 96 unit high slab.
        v.origin = {-150, 0, 48};
        v.fov = 90;
        v.width = 64;
        v.height = 48;
        desc.views.push_back(v);
        // The image of a view that is not gathered holds only what the pass cleared it to, or nothing.
        auto image = [&](uint8_t windows) {
            desc.settings.teleport_windows = windows;
            // EXPECT is used because the lambda returns a value, which rules out ASSERT.
            for (int i = 0; i < 2; ++i) EXPECT_TRUE(zrender::render_frame(r, desc));
            r.ctx->fns.vkDeviceWaitIdle(r.ctx->device);
            const zrender::OffscreenTargets& t = *r.targets;
            // The post pass is pointed at the destination image instead of the scene, with that
            // image's size, so the capture shows what the window view rendered.
            zrender::PostBlock b;
            b.scene_slot = *t.destinations[0].slot;
            b.size = {float(t.destination_width), float(t.destination_height)};
            auto frame = zsupport::post_capture(r, b);
            EXPECT_TRUE(frame) << frame.error();
            // Counts pixels with a colour byte above zero. Alpha is ignored, since a cleared pixel
            // may still be opaque.
            size_t lit = 0;
            if (frame)
                for (size_t i = 0; i < frame->pixels.size(); i += 4)
                    if (frame->pixels[i] || frame->pixels[i + 1] || frame->pixels[i + 2]) ++lit;
            return lit;
        };
        // The window stands in the middle of the view: the room at the destination fills a good part of it.
        const size_t through = image(1);
        // A loose bound: 64 is about 2% of the 64 * 48 = 3072 pixels the renderer was made with.
        EXPECT_GT(through, 64u);
    }
    EXPECT_EQ(validation.errors(), "");
}

} // namespace
