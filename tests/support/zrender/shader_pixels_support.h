// Pixel tests of the scene shaders: small scenes built in code, drawn through a whole headless frame whose
// end-of-frame settings are neutral (gamma 1, contrast 1, dither 0, bloom off), and read back exactly.
//
//   pixel_palette(), kPal*         a game palette with a few named colours for exact checks
//   eye_box_map(texture, ...)      a closed box around the origin whose every side carries one texture
//   sky_box_map(...)               the same box built of sky brushes, so every direction meets the sky
//   wall_view(w, h)                the eye at the origin looking along +x at the wall 8 units away
//   wall_pixel(view, s, t)         the pixel where that wall shows texture coordinate (s, t)
//   view_pixel(view, point)        the pixel a world point lands on
//   PixelScene                     a headless renderer under the validation layer, with a loaded map
//   PixelSceneTest<w, h>           a test per PixelScene of w x h pixels (`scene()`), its log checked
//   float_texture_slot(r, ...)     a float RGBA texture slot, for alphas an 8-bit texel cannot hold
//   world_texture_entry_set(...)   one entry of the loaded world's texture table replaced on the GPU
//   solid_face(w, h, rgba)         a sky-box face of one colour
//   (uniform_light, uniform_lit_map and frame_of are in scene_support.h)
#pragma once

#include "zformats/bsp.h"
#include "zformats/picture.h"
#include "zrender/renderer.h"
#include "zrender/world.h"

#include "tests/support/map_builder.h"
#include "tests/support/zrender/render_support.h"
#include "tests/support/zrender/scene_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zsupport {

// The test palette with these entries replaced (none of them fullbright or the fence index).
inline constexpr uint8_t kPalWhite = 1;  // (255, 255, 255)
inline constexpr uint8_t kPalGrey = 2;   // (128, 128, 128)
inline constexpr uint8_t kPalOrange = 3; // (200, 100, 50)
inline constexpr uint8_t kPalNavy = 4;   // (10, 20, 90)
inline constexpr uint8_t kPalMint = 5;   // (60, 220, 160)
inline constexpr uint8_t kPalDark = 6;   // (64, 64, 64)
std::array<uint8_t, 768> pixel_palette();
// The palette colour of an index, opaque.
std::array<uint8_t, 4> palette_rgba(uint8_t index);

// Inner space x in [-32, 8], y and z in [-32, 32]; walls 16 thick. The eye at the origin sees the +x wall.
MapBuilder eye_box_map(const std::string& texture, uint32_t width, uint32_t height,
                       std::vector<uint8_t> level0);
// The same box of sky brushes with the sky texture "sky1" given (its left half the front layer, its right
// half the back layer).
MapBuilder sky_box_map(uint32_t width, uint32_t height, std::vector<uint8_t> level0);

zframe::ViewDesc wall_view(uint32_t width, uint32_t height);
// Pixel (x, y) from the upper-left corner, or none when the point is behind the eye or off the view.
std::optional<std::array<uint32_t, 2>> view_pixel(const zframe::ViewDesc& view,
                                                  const std::array<float, 3>& point);
// The +x wall of eye_box_map maps world (8, y, z) to texture coordinate (y, -z) in texels.
std::array<uint32_t, 2> wall_pixel(const zframe::ViewDesc& view, float s, float t);

// A renderer of the given size with the pixel palette, started under the validation layer; load() puts a
// map into it. A test ends with EXPECT_EQ(scene.finish(), ""): the renderer is dropped, so what the layer
// says about the teardown counts as well.
class PixelScene {
public:
    PixelScene(uint32_t width, uint32_t height);
    ~PixelScene();
    PixelScene(const PixelScene&) = delete;
    PixelScene& operator=(const PixelScene&) = delete;

    bool ok() const { return renderer != nullptr; }
    // Loads the map with optional extra light sources (HDR samples, direction samples); the models of its
    // submodels come back.
    zcore::Result<zrender::WorldModels> load(zformats::BspFile map,
                                             std::optional<std::vector<uint32_t>> e5bgr9 = {},
                                             std::optional<std::vector<uint8_t>> directions = {});
    // One frame read back; an empty capture (and a test failure) when the frame fails.
    zrender::CapturedFrame frame(const zframe::FrameDesc& desc);
    std::string finish();

    zrender::RendererPtr renderer;

private:
    ValidationCapture validation_;
    zformats::BspFile map_;
    std::vector<uint32_t> e5bgr9_;
    std::vector<uint8_t> directions_;
};

// Each test gets its own PixelScene of w x h pixels, whose teardown must leave the validation log empty.
template <uint32_t W, uint32_t H> class PixelSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
        scene_.emplace(W, H);
        ASSERT_TRUE(scene_->ok());
    }
    void TearDown() override {
        if (scene_) {
            EXPECT_EQ(scene_->finish(), "");
        }
    }
    PixelScene& scene() { return *scene_; }

private:
    std::optional<PixelScene> scene_;
};

// A colour in 0..1 as the read-back holds it (rounded to the nearest byte).
uint8_t byte_of(double v);

// RGBA32F texels, rows top to bottom; sampled nearest with repeat. The renderer owns the image.
zcore::Result<uint32_t> float_texture_slot(zrender::Renderer& r, uint32_t width, uint32_t height,
                                           std::span<const float> rgba);
// Waits for the device, then rewrites entry `index` of the world's texture table (CPU copy and GPU buffer).
zcore::Result<void> world_texture_entry_set(zrender::Renderer& r, uint32_t index,
                                            const zrender::WorldTextureEntry& entry);
// The texture-table index of the world texture with this name, or none.
std::optional<uint32_t> world_texture_index(const zrender::Renderer& r, const std::string& name);

zformats::RgbaImage solid_face(uint32_t width, uint32_t height, std::array<uint8_t, 4> rgba);

} // namespace zsupport
