// The show_tris overlay: what it records for a set of brush instances (through a device table that logs
// the calls), and whole frames with it on under the validation layer.
#include "zformats/bsp.h"
#include "zrender/frame_stages.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"
#include "zrender/wireframe.h"

#include "tests/support/map_builder.h"
#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

template <class T> T handle(uintptr_t n) {
    return reinterpret_cast<T>(n);
}

std::vector<std::string> record(const zrender::WireframeDraw& d) {
    zsupport::command_log().clear();
    zrender::world_wireframe_record(zsupport::command_log_fns(), VK_NULL_HANDLE, d);
    return zsupport::command_log();
}

zrender::WireframeDraw base(uint32_t variant) {
    zrender::WireframeDraw d;
    d.pipeline = handle<VkPipeline>(7);
    d.layout = handle<VkPipelineLayout>(8);
    d.vertices = handle<VkBuffer>(10);
    d.shared_indices = handle<VkBuffer>(11);
    d.shared_indirect = handle<VkBuffer>(12);
    d.variant = variant;
    return d;
}

const std::vector<std::string> kPrologue = {"pipeline 7", "bias -5.000000 0.000000 -0.150000",
                                            "vertices 0 1 10 0"};

TEST(Wireframe, WithoutInstancesOnlyThePipelineTheBiasAndTheVerticesAreRecorded) {
    EXPECT_EQ(record(base(0)), kPrologue);
    // No pipeline (the device has no line fill): nothing at all.
    zrender::WireframeDraw none = base(0);
    none.pipeline = VK_NULL_HANDLE;
    EXPECT_TRUE(record(none).empty());
}

TEST(Wireframe, InstancesReplayTheirNonEmptyGroupsFromTheirOwnOrTheSharedBuffers) {
    std::vector<zrender::BrushInstance> brushes(2);
    // The world record: no buffers of its own; groups 0 and 2 drawn, the sky group empty.
    brushes[0].opaque[0] = {40, 3};
    brushes[0].opaque[1] = {100, 0};
    brushes[0].opaque[2] = {200, 1};
    brushes[0].translucent[1] = {300, 2};
    // A brush entity with its own buffers and matrix.
    brushes[1].index_buffer = handle<VkBuffer>(21);
    brushes[1].indirect_buffer = handle<VkBuffer>(22);
    brushes[1].model[12] = 64;
    brushes[1].opaque[5] = {0, 4};
    struct Case {
        uint32_t variant;
        const char* push_tail;
    } cases[] = {{0, "1.000000 1.000000 0.000000 0.000000"}, {1, "1.000000 2.000000 0.000000 0.000000"}};
    for (const Case& c : cases) {
        zrender::WireframeDraw d = base(c.variant);
        d.brushes = brushes;
        std::vector<std::string> want = kPrologue;
        want.insert(want.end(),
                    {"indices 11 0 u32", std::string("push 0 80 vf 1.000000 0.000000 ") + c.push_tail,
                     "draw 12 40 3 20", "draw 12 200 1 20", "draw 12 300 2 20", "indices 21 0 u32",
                     std::string("push 0 80 vf 1.000000 64.000000 ") + c.push_tail, "draw 22 0 4 20"});
        EXPECT_EQ(record(d), want) << "variant " << c.variant;
    }
}

TEST(Wireframe, FramesWithShowTrisOneAndTwoAreValidationClean) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        auto palette = zsupport::test_palette();
        auto made = zrender::renderer_new_headless(64, 48, palette);
        ASSERT_TRUE(made) << made.error();
        zrender::Renderer& r = **made;
        if (!r.ctx->non_solid_fill) GTEST_SKIP() << "the device draws no lines of triangles";
        auto map = zformats::bsp_read(zsupport::two_rooms_map().build());
        ASSERT_TRUE(map);
        zrender::WorldSource src;
        src.map = &*map;
        ASSERT_TRUE(zrender::world_load(r, src, {}));
        zframe::FrameDesc desc;
        zframe::ViewDesc v;
        v.kind = 0;
        v.origin = {0, 0, 40};
        v.fov = 90;
        v.width = 64;
        v.height = 48;
        desc.views.push_back(v);
        auto shot = [&](uint32_t show_tris) {
            desc.settings.show_tris = show_tris;
            zrender::renderer_request_capture(r);
            EXPECT_TRUE(zrender::render_frame(r, desc));
            auto frame = zrender::renderer_take_capture(r);
            EXPECT_TRUE(frame) << frame.error();
            return frame ? frame->pixels : std::vector<uint8_t>{};
        };
        // The line colours are the world shader's; here the frames only have to record cleanly, with the
        // pipelines built once show_tris asks for them.
        for (uint32_t show_tris : {0u, 1u, 2u, 1u})
            EXPECT_EQ(shot(show_tris).size(), 64u * 48 * 4) << "show_tris " << show_tris;
        EXPECT_TRUE(r.pipelines.wireframe[zrender::kWireWorld]);
        EXPECT_TRUE(r.pipelines.wireframe[zrender::kWireWorldNoDepth]);
        // Multisampled, with the bloom attachment: the overlay draws inside the same main pass.
        desc.settings.msaa = 4;
        desc.settings.bloom_intensity = 0.5f;
        for (uint32_t show_tris : {1u, 2u})
            EXPECT_EQ(shot(show_tris).size(), 64u * 48 * 4) << "multisampled, show_tris " << show_tris;
    }
    EXPECT_EQ(validation.errors(), "");
}

} // namespace
