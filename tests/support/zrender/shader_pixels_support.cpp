/*
 * Sets up small closed rooms and predicts which pixel shows a given point, so that tests can
 * compare shader output with exact colours. A PixelScene owns the renderer and the map data it was
 * loaded from; a test loads a map, renders frames and calls finish for the validation errors.
 * Other helpers change a loaded renderer in place, by adding a float texture or replacing a world
 * texture entry, and wait for the device to go idle before they touch anything the GPU may be
 * reading.
 */
#include "tests/support/zrender/shader_pixels_support.h"

#include "zrender/check.h"
#include "zrender/descriptors.h"
#include "zrender/renderer_state.h"
#include "zrender/upload.h"
#include "zrender/view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zsupport {

namespace {

struct NamedColour {
    uint8_t index;
    std::array<uint8_t, 3> rgb;
};
constexpr NamedColour kNamed[] = {
    {kPalWhite, {255, 255, 255}}, {kPalGrey, {128, 128, 128}}, {kPalOrange, {200, 100, 50}},
    {kPalNavy, {10, 20, 90}},     {kPalMint, {60, 220, 160}},  {kPalDark, {64, 64, 64}},
};

// Six slabs around the inner box; each carries `texture` (empty: the builder's name for the contents).
MapBuilder six_sides(int32_t contents, const std::string& texture) {
    // The room spans x from -32 to 8 and y and z from -32 to 32, with walls 16 thick. The x slabs
    // cover the full outer size, the y slabs fit between them and the z slabs fit inside both, so
    // the shell closes without overlaps. The player start at the origin lies inside, 8 units from
    // the wall at x = 8.
    const zcore::Vec3 lo{-32, -32, -32}, hi{8, 32, 32};
    constexpr float k = 16;
    MapBuilder b;
    b.add_box({lo[0] - k, lo[1] - k, lo[2] - k}, {lo[0], hi[1] + k, hi[2] + k}, contents, texture);
    b.add_box({hi[0], lo[1] - k, lo[2] - k}, {hi[0] + k, hi[1] + k, hi[2] + k}, contents, texture);
    b.add_box({lo[0], lo[1] - k, lo[2] - k}, {hi[0], lo[1], hi[2] + k}, contents, texture);
    b.add_box({lo[0], hi[1], lo[2] - k}, {hi[0], hi[1] + k, hi[2] + k}, contents, texture);
    b.add_box({lo[0], lo[1], lo[2] - k}, {hi[0], hi[1], lo[2]}, contents, texture);
    b.add_box({lo[0], lo[1], hi[2]}, {hi[0], hi[1], hi[2] + k}, contents, texture);
    b.add_entity({{"classname", "info_player_start"}, {"origin", "0 0 0"}});
    return b;
}

} // namespace

// Overwrites the entries listed in kNamed with fixed colours; the others keep the ramp of
// test_palette.
std::array<uint8_t, 768> pixel_palette() {
    std::array<uint8_t, 768> p = test_palette();
    for (const NamedColour& c : kNamed) std::memcpy(&p[size_t{c.index} * 3], c.rgb.data(), 3);
    return p;
}

std::array<uint8_t, 4> palette_rgba(uint8_t index) {
    const std::array<uint8_t, 768> p = pixel_palette();
    return {p[size_t{index} * 3], p[size_t{index} * 3 + 1], p[size_t{index} * 3 + 2], 255};
}

MapBuilder eye_box_map(const std::string& texture, uint32_t width, uint32_t height,
                       std::vector<uint8_t> level0) {
    MapBuilder b = six_sides(kMapSolid, texture);
    b.texture_pixels(texture, width, height, std::move(level0));
    return b;
}

// The slabs and the pixel data must use the same texture name, or the walls would not show these
// pixels.
MapBuilder sky_box_map(uint32_t width, uint32_t height, std::vector<uint8_t> level0) {
    MapBuilder b = six_sides(kMapSky, "sky1");
    b.texture_pixels("sky1", width, height, std::move(level0));
    return b;
}

zframe::ViewDesc wall_view(uint32_t width, uint32_t height) {
    zframe::ViewDesc v;
    v.kind = 0;
    v.fov = 90;
    v.width = width;
    v.height = height;
    return v;
}

// Projects a world point as the renderer's own matrices do and gives the pixel that contains it,
// or nothing when the point is off the view. It does not test whether other geometry hides the
// point.
std::optional<std::array<uint32_t, 2>> view_pixel(const zframe::ViewDesc& view,
                                                  const std::array<float, 3>& point) {
    const zrender::ViewMatrices m = zrender::view_matrices(view, view.width, view.height);
    const auto& vp = m.view_projection;
    float clip[4];
    // The matrix is stored by columns, so element (row, column) is vp[column * 4 + row], and the
    // point's fourth coordinate is taken as 1.
    for (int row = 0; row < 4; ++row)
        clip[row] = vp[0 * 4 + row] * point[0] + vp[1 * 4 + row] * point[1] + vp[2 * 4 + row] * point[2] +
                    vp[3 * 4 + row];
    // Points behind the eye or level with it have no valid projection. The negated test also turns
    // away NaN.
    if (!(clip[3] > 0)) return std::nullopt;
    // Maps -1..1 to 0..width, so the centre of a view 64 wide is x = 32. The range check must come
    // before the cast, because a negative double cannot be converted to an unsigned integer.
    const double x = (clip[0] / clip[3] * 0.5 + 0.5) * view.width;
    const double y = (clip[1] / clip[3] * 0.5 + 0.5) * view.height;
    if (x < 0 || y < 0 || x >= view.width || y >= view.height) return std::nullopt;
    return std::array<uint32_t, 2>{static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
}

// Works on the wall at x = 8, where s runs along y and t runs down z: (3, 2) is the point (8, 3,
// -2). Off the view it records a failure and returns pixel (0, 0).
std::array<uint32_t, 2> wall_pixel(const zframe::ViewDesc& view, float s, float t) {
    auto p = view_pixel(view, {8, s, -t});
    EXPECT_TRUE(p) << "(" << s << ", " << t << ") is off the view";
    return p ? *p : std::array<uint32_t, 2>{0, 0};
}

// A failed start leaves renderer null, which load and frame check for.
PixelScene::PixelScene(uint32_t width, uint32_t height) {
    auto made = zrender::renderer_new_headless(width, height, pixel_palette());
    EXPECT_TRUE(made) << made.error();
    if (made) renderer = std::move(*made);
}

// Destroys the renderer before the members it depends on, whatever order they are declared in.
PixelScene::~PixelScene() {
    renderer.reset();
}

// The renderer goes first so that errors from its destruction are included. Afterwards load
// returns an error and frame an empty capture.
std::string PixelScene::finish() {
    renderer.reset();
    return validation_.errors();
}

// Moves the inputs into members before passing a pointer and spans to them, so the data lives on
// after the call. An absent optional leaves its field of the source at the default.
zcore::Result<zrender::WorldModels> PixelScene::load(zformats::BspFile map,
                                                     std::optional<std::vector<uint32_t>> e5bgr9,
                                                     std::optional<std::vector<uint8_t>> directions) {
    if (!renderer) return zcore::Error{"no renderer"};
    map_ = std::move(map);
    zrender::WorldSource src;
    src.map = &map_;
    if (e5bgr9) {
        e5bgr9_ = std::move(*e5bgr9);
        src.e5bgr9 = std::span<const uint32_t>(e5bgr9_);
    }
    if (directions) {
        directions_ = std::move(*directions);
        src.direction = std::span<const uint8_t>(directions_);
    }
    return zrender::world_load(*renderer, src, {});
}

zrender::CapturedFrame PixelScene::frame(const zframe::FrameDesc& desc) {
    if (!renderer) return {};
    zrender::renderer_request_capture(*renderer);
    auto done = zrender::render_frame(*renderer, desc);
    EXPECT_TRUE(done) << done.error();
    auto shot = zrender::renderer_take_capture(*renderer);
    EXPECT_TRUE(shot) << shot.error();
    return shot ? *shot : zrender::CapturedFrame{};
}

// Clamps first, then rounds to nearest: 0.5 becomes 127.5 and so 128, and 1.2 becomes 255.
uint8_t byte_of(double v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// Expects four floats per texel, so a 2 x 2 texture needs 16. The result is the slot index under
// which shaders find the texture.
zcore::Result<uint32_t> float_texture_slot(zrender::Renderer& r, uint32_t width, uint32_t height,
                                           std::span<const float> rgba) {
    if (rgba.size() != size_t{width} * height * 4) return zcore::Error{"texel count does not match the size"};
    zrender::DeviceContext& ctx = *r.ctx;
    ctx.fns.vkDeviceWaitIdle(ctx.device);
    auto slot = zrender::slot_table_take(r.slots);
    if (!slot) return slot;
    zrender::ImageDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = VK_FORMAT_R32G32B32A32_SFLOAT;
    desc.usage = zrender::kTextureUsage;
    auto image = zrender::gpu_create_image(ctx, desc);
    if (!image) return std::move(image).take_error();
    auto batch = zrender::upload_begin(ctx);
    if (!batch) {
        zrender::gpu_destroy_image(ctx, *image);
        return std::move(batch).take_error();
    }
    const std::span<const uint8_t> level(reinterpret_cast<const uint8_t*>(rgba.data()), rgba.size_bytes());
    auto uploaded = zrender::upload_image_data(ctx, *batch, *image, std::span(&level, 1));
    if (uploaded) uploaded = zrender::upload_submit_wait(ctx, std::move(*batch));
    if (!uploaded) {
        zrender::gpu_destroy_image(ctx, *image);
        return std::move(uploaded).take_error();
    }
    // Each frame slot has its own descriptor sets, so the texture goes into all of them and is
    // found whichever frame is rendered next.
    for (const zrender::FrameSlot& f : r.frames)
        zrender::write_texture_slot(ctx, f.sets, *slot, r.sampler_for(zrender::kSamplerNearestRepeat),
                                    image->view);
    // The slot entry takes over the image here, so this function must not destroy it any more.
    zrender::TextureSlot& entry = r.slots[*slot];
    entry.image = *image;
    entry.owns_image = true;
    entry.sampler = zrender::kSamplerNearestRepeat;
    entry.lifetime = zrender::kSlotPermanent;
    return slot;
}

// Changes both the CPU copy and the matching bytes of the GPU buffer, entry 2 starting at twice
// the entry size. The size check on the buffers is what makes buffers[4] a valid access.
zcore::Result<void> world_texture_entry_set(zrender::Renderer& r, uint32_t index,
                                            const zrender::WorldTextureEntry& entry) {
    if (!r.world || r.world->buffers.size() != 5) return zcore::Error{"no world is loaded"};
    if (index >= r.world->texture_entries.size()) return zcore::Error{"no such texture entry"};
    r.world->texture_entries[index] = entry;
    zrender::DeviceContext& ctx = *r.ctx;
    // A frame still in flight could be reading the buffer that is about to be overwritten.
    ctx.fns.vkDeviceWaitIdle(ctx.device);
    auto batch = zrender::upload_begin(ctx);
    if (!batch) return std::move(batch).take_error();
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(&entry), sizeof entry);
    ZRENDER_TRY(zrender::upload_buffer_data(ctx, *batch, r.world->buffers[4].buffer,
                                            uint64_t{index} * sizeof entry, bytes));
    return zrender::upload_submit_wait(ctx, std::move(*batch));
}

// Compares names exactly, case included, and returns the first match.
std::optional<uint32_t> world_texture_index(const zrender::Renderer& r, const std::string& name) {
    if (!r.world) return std::nullopt;
    const auto& names = r.world->texture_names;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<uint32_t>(i);
    return std::nullopt;
}

zformats::RgbaImage solid_face(uint32_t width, uint32_t height, std::array<uint8_t, 4> rgba) {
    zformats::RgbaImage img;
    img.width = width;
    img.height = height;
    img.pixels.resize(size_t{width} * height * 4);
    for (size_t i = 0; i < size_t{width} * height; ++i) std::memcpy(&img.pixels[i * 4], rgba.data(), 4);
    return img;
}

} // namespace zsupport
