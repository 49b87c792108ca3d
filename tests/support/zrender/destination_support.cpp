/*
 * Builds small maps in flat colours, loads them into a renderer and reads rendered images back as
 * bytes, so that a test can judge a frame by comparing or counting pixels. A test makes a map,
 * loads it, renders a frame, then captures a destination image and measures it. Failures are
 * reported with non-fatal gtest expectations, so each is followed by a plain check that returns
 * null or an empty frame. Nothing is kept here between calls: the state lives in the renderer and
 * in the map the caller holds.
 */
#include "tests/support/zrender/destination_support.h"

#include "zrender/post.h"
#include "zrender/renderer_state.h"

#include "tests/support/zrender/render_support.h"
#include "tests/support/zrender/scene_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace zsupport {

void flat_texture(MapBuilder& b, const std::string& name, uint8_t index) {
    b.texture_pixels(name, 16, 16, std::vector<uint8_t>(16 * 16, index));
}

// The x walls fill the corners, so the y walls run only from lo.x to hi.x and the six boxes meet
// without gaps or overlap. For a -256..256 room the x walls cover y -272..272 and the y walls x
// -256..256.
void textured_room(MapBuilder& b, zcore::Vec3 lo, zcore::Vec3 hi, const std::string& texture) {
    const float t = 16;
    b.add_box({lo.x - t, lo.y - t, lo.z - t}, {hi.x + t, hi.y + t, lo.z}, kMapSolid, texture);
    b.add_box({lo.x - t, lo.y - t, hi.z}, {hi.x + t, hi.y + t, hi.z + t}, kMapSolid, texture);
    b.add_box({lo.x - t, lo.y - t, lo.z}, {lo.x, hi.y + t, hi.z}, kMapSolid, texture);
    b.add_box({hi.x, lo.y - t, lo.z}, {hi.x + t, hi.y + t, hi.z}, kMapSolid, texture);
    b.add_box({lo.x, lo.y - t, lo.z}, {hi.x, lo.y, hi.z}, kMapSolid, texture);
    b.add_box({lo.x, hi.y, lo.z}, {hi.x, hi.y + t, hi.z}, kMapSolid, texture);
}

zframe::PortalView portal_pair(std::array<float, 3> centre, std::array<float, 3> normal,
                               std::array<float, 3> linked_centre, std::array<float, 3> linked_normal,
                               std::array<float, 3> up) {
    zframe::PortalView p;
    p.kind = 1;
    p.centre = centre;
    p.axes[0] = normal;
    p.axes[1] = up;
    p.half_size = {28, 48};
    p.flags = 1;
    p.colour = {200, 100, 50};
    const float link[9] = {linked_centre[0],
                           linked_centre[1],
                           linked_centre[2],
                           linked_normal[0],
                           linked_normal[1],
                           linked_normal[2],
                           up[0],
                           up[1],
                           up[2]};
    // The link holds 32-bit words, so each float goes in as its bit pattern, not converted to an
    // integer. The order is centre, normal, up.
    for (float f : link) p.link.push_back(std::bit_cast<uint32_t>(f));
    return p;
}

MapBuilder teleporter_room(const std::string& destination, const std::string& angle, uint8_t wall,
                           uint8_t teleporter) {
    MapBuilder b;
    textured_room(b, {-256, -256, 0}, {256, 256, 256}, "wall");
    b.add_brush(map_box({-8, -32, 0}, {8, 32, 96}, kMapWater, "*teleport"));
    // The trigger reaches 8 units past the slab in x and 16 in y and upwards; its target must
    // equal the destination's targetname.
    b.add_submodel({map_box({-16, -48, 0}, {16, 48, 112}, kMapSolid, "trigger")},
                   {{"classname", "trigger_teleport"}, {"target", "dest"}});
    b.add_entity({{"classname", "info_teleport_destination"},
                  {"targetname", "dest"},
                  {"origin", destination},
                  {"angle", angle}});
    flat_texture(b, "wall", wall);
    flat_texture(b, "*teleport", teleporter);
    return b;
}

std::array<uint8_t, 3> test_palette_rgb(uint8_t index) {
    const auto p = test_palette();
    return {p[index * 3u], p[index * 3u + 1], p[index * 3u + 2]};
}

zframe::ViewDesc scene_view(std::array<float, 3> origin, std::array<float, 3> angles, float fov) {
    return view_at(origin, angles, 64, 48, fov);
}

std::unique_ptr<zformats::BspFile> map_load(zrender::Renderer& r, const MapBuilder& b) {
    auto read = zformats::bsp_read(b.build());
    EXPECT_TRUE(read);
    if (!read) return nullptr;
    // Moved to the heap before its address is taken, so the pointer given to world_load stays
    // valid when the unique_ptr is returned.
    auto map = std::make_unique<zformats::BspFile>(std::move(*read));
    zrender::WorldSource src;
    src.map = map.get();
    auto loaded = zrender::world_load(r, src, {});
    EXPECT_TRUE(loaded) << loaded.error();
    if (!loaded) return nullptr;
    return map;
}

zrender::CapturedFrame destination_capture(zrender::Renderer& r, uint32_t index) {
    // The GPU must have finished the frame before its images are read.
    r.ctx->fns.vkDeviceWaitIdle(r.ctx->device);
    EXPECT_TRUE(r.targets && index < r.targets->destinations.size());
    if (!r.targets || index >= r.targets->destinations.size() || !r.targets->destinations[index].slot)
        return {};
    const zrender::OffscreenTargets& t = *r.targets;
    zrender::PostBlock b;
    b.scene_slot = *t.destinations[index].slot;
    b.size = {float(t.destination_width), float(t.destination_height)};
    auto frame = post_capture(r, b);
    EXPECT_TRUE(frame) << frame.error();
    return frame ? std::move(*frame) : zrender::CapturedFrame{};
}

int max_difference(const zrender::CapturedFrame& a, const zrender::CapturedFrame& b) {
    // One more than two bytes can differ by, so it can't be mistaken for a measured result. Two
    // empty frames match and give 0.
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return 256;
    int most = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        most = std::max(most, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return most;
}

size_t pixels_of(const zrender::CapturedFrame& f, std::array<uint8_t, 3> rgb, int tolerance) {
    size_t n = 0;
    // Steps over four-byte pixels and ignores the fourth byte. Each channel is checked alone: for
    // (200, 100, 50) and tolerance 1, (201, 99, 50) counts and (202, 100, 50) doesn't.
    for (size_t i = 0; i + 3 < f.pixels.size(); i += 4) {
        bool near = true;
        for (int c = 0; c < 3; ++c) near = near && std::abs(int(f.pixels[i + c]) - int(rgb[c])) <= tolerance;
        n += near;
    }
    return n;
}

} // namespace zsupport
