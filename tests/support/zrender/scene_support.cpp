/*
 * Builds what renderer tests start from: a map is built, parsed back, given flat light and loaded
 * as the world, while views and entities fill a frame description. Failures are recorded as test
 * failures, and the helpers that return a renderer or a map then hand back an empty one.
 */
#include "tests/support/zrender/scene_support.h"

#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <utility>

namespace zsupport {

zrender::RendererPtr headless_renderer(uint32_t width, uint32_t height) {
    auto palette = test_palette();
    auto r = zrender::renderer_new_headless(width, height, palette);
    EXPECT_TRUE(r) << r.error();
    return r ? std::move(*r) : nullptr;
}

zformats::BspFile map_parsed(const MapBuilder& b) {
    auto map = zformats::bsp_read(b.build());
    EXPECT_TRUE(map);
    return map ? std::move(*map) : zformats::BspFile{};
}

// Replaces the old samples and gives each face its own block of 64 * 64 = 4096, so the third face
// starts at offset 8192.
void uniform_light(zformats::BspFile& map, uint8_t value) {
    map.lighting.clear();
    for (auto& face : map.faces) {
        face.light_offset = static_cast<int32_t>(map.lighting.size());
        face.styles = {0, 255, 255, 255};
        map.lighting.insert(map.lighting.end(), 64 * 64, value);
    }
}

zformats::BspFile uniform_lit_map(const MapBuilder& b, uint8_t value) {
    zformats::BspFile map = map_parsed(b);
    uniform_light(map, value);
    return map;
}

void world_load_map(zrender::Renderer& r, const zformats::BspFile& map) {
    zrender::WorldSource src;
    src.map = &map;
    auto models = zrender::world_load(r, src, {});
    ASSERT_TRUE(models) << models.error();
}

zframe::ViewDesc view_at(std::array<float, 3> origin, std::array<float, 3> angles, uint32_t width,
                         uint32_t height, float fov) {
    zframe::ViewDesc v;
    v.kind = 0;
    v.origin = origin;
    v.angles = angles;
    v.fov = fov;
    v.width = width;
    v.height = height;
    return v;
}

zframe::FrameDesc frame_of(const zframe::ViewDesc& view) {
    zframe::FrameDesc d;
    d.views.push_back(view);
    return d;
}

zframe::RenderEntity entity_at(zframe::ModelId model, std::array<float, 3> origin) {
    zframe::RenderEntity e;
    e.model = model;
    e.origin = origin;
    return e;
}

uint32_t rgba8(std::array<uint8_t, 4> rgba) {
    // The top byte is widened before its shift, since 255 << 24 does not fit a signed int. Bytes
    // 1, 2, 3, 4 give 0x04030201.
    return rgba[0] | rgba[1] << 8 | rgba[2] << 16 | uint32_t{rgba[3]} << 24;
}

} // namespace zsupport
