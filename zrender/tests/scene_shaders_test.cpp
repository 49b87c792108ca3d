// The scene shaders on the CPU device: a lit room with a pool, drawn through the whole frame and read
// back, validation-clean, under the settings that switch the surface shaders' paths.

#include "zformats/bsp.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"

#include "tests/support/map_builder.h"
#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Every face gets dim samples that vary over its luxels, so the lightmap shows against full light.
void dim_light(zformats::BspFile& map) {
    map.lighting.clear();
    for (auto& face : map.faces) {
        face.light_offset = static_cast<int32_t>(map.lighting.size());
        face.styles = {0, 255, 255, 255};
        for (int i = 0; i < 64 * 64; ++i) map.lighting.push_back(static_cast<uint8_t>(40 + (i * 7) % 64));
    }
}

zframe::ViewDesc pool_view() {
    zframe::ViewDesc v;
    v.kind = 0;
    v.origin = {160, 0, 160};
    v.angles = {35, 180, 0}; // down over the pool
    v.fov = 90;
    v.width = 64;
    v.height = 48;
    return v;
}

zrender::CapturedFrame shot(zrender::Renderer& r, const zframe::FrameDesc& desc) {
    zrender::renderer_request_capture(r);
    auto done = zrender::render_frame(r, desc);
    EXPECT_TRUE(done) << done.error();
    auto frame = zrender::renderer_take_capture(r);
    EXPECT_TRUE(frame) << frame.error();
    return frame ? *frame : zrender::CapturedFrame{};
}

size_t distinct_colours(const zrender::CapturedFrame& f) {
    std::set<uint32_t> seen;
    for (size_t i = 0; i + 3 < f.pixels.size(); i += 4)
        seen.insert(uint32_t{f.pixels[i]} | uint32_t{f.pixels[i + 1]} << 8 | uint32_t{f.pixels[i + 2]} << 16);
    return seen.size();
}

TEST(SceneShaders, LightingModesGogglesFogAndSwellEachChangeThePoolRoomValidationClean) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        auto palette = zsupport::test_palette();
        auto r = zrender::renderer_new_headless(64, 48, palette);
        ASSERT_TRUE(r) << r.error();
        auto map = zformats::bsp_read(zsupport::water_map().build());
        ASSERT_TRUE(map);
        dim_light(*map);
        zrender::WorldSource src;
        src.map = &*map;
        auto models = zrender::world_load(**r, src, {});
        ASSERT_TRUE(models) << models.error();

        zframe::FrameDesc plain;
        plain.time = 1.3; // the liquid's own turbulence is the same in every frame
        plain.views.push_back(pool_view());
        const zrender::CapturedFrame base = shot(**r, plain);
        ASSERT_EQ(base.pixels.size(), size_t{64} * 48 * 4);
        EXPECT_GT(distinct_colours(base), 1u) << "the room is textured and lit, not one flat colour";

        struct Case {
            const char* name;
            void (*set)(zframe::FrameDesc&);
        };
        const Case cases[] = {
            {"fullbright", [](zframe::FrameDesc& d) { d.settings.fullbright = 1; }},
            {"show_lightmap", [](zframe::FrameDesc& d) { d.settings.show_lightmap = 1; }},
            {"thermal goggles", [](zframe::FrameDesc& d) { d.settings.goggles_mode = 2; }},
            {"fog",
             [](zframe::FrameDesc& d) {
                 d.fog_density = 2.0f;
                 d.fog_color = {1, 0, 0};
             }},
            {"swell on the pool", [](zframe::FrameDesc& d) { d.settings.water_ripples_amount = 4.0f; }},
        };
        for (const Case& c : cases) {
            zframe::FrameDesc d = plain;
            c.set(d);
            const zrender::CapturedFrame changed = shot(**r, d);
            EXPECT_NE(changed.pixels, base.pixels) << c.name;
        }
        // The same frame twice gives the same picture: nothing reads uninitialised inputs.
        EXPECT_EQ(shot(**r, plain).pixels, base.pixels);
    }
    EXPECT_EQ(validation.errors(), "");
}

} // namespace
