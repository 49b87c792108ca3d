// Textures, pictures and sky boxes: updates, logical sizes, palette conversion, filter-mode names and the
// sky-box loader over a game folder.
#include "zcore/fs.h"
#include "zrender/check.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"

#include "tests/support/format_builders.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using zrender::Renderer;

// Runs a headless 32x32 renderer and compares the bytes its images hold with vectors worked out on
// the CPU. A test takes a renderer from headless(), creates a texture or picture, finds its image
// through textures[handle].slot and reads level 0 back with slot_pixels. Tests that hold a
// ValidationCapture keep the renderer in an inner block, so its teardown has run too before
// errors() is read. The palette, filter-name and sky loader tests need no device: the loader tests
// write small TGA and PCX files into a temporary folder and search that.
zrender::RendererPtr headless() {
    auto palette = zsupport::test_palette();
    auto r = zrender::renderer_new_headless(32, 32, palette);
    EXPECT_TRUE(r) << r.error();
    return r ? std::move(*r) : nullptr;
}

// The pixels of a slot's image as the GPU holds them (level 0).
std::vector<uint8_t> slot_pixels(Renderer& r, uint32_t slot) {
    zrender::DeviceContext& ctx = *r.ctx;
    const zrender::GpuImage& image = r.slots[slot].image;
    // Four bytes a texel, widened to 64 bits before multiplying; a 4x4 image gives 64 bytes.
    uint64_t bytes = uint64_t{image.width} * image.height * 4;
    // The CPU reads the result through allocation.mapped, so the buffer has to be in host-visible
    // memory although the GPU is the one writing it.
    auto buffer = zrender::gpu_create_buffer(ctx, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                             zrender::MemoryLocation::CpuToGpu);
    EXPECT_TRUE(buffer);
    auto batch = zrender::upload_begin(ctx);
    EXPECT_TRUE(batch);
    VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // The old layout named here must be the image's real one, so the slot's image has to be ready
    // for sampling, with no upload half done. The copy below needs the transfer source layout.
    zrender::upload_image_barrier(ctx, batch->cmd, image.image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                  VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, range);
    // The zeroed bufferRowLength and bufferImageHeight mean tightly packed rows, so the buffer can
    // be compared with a plain width * height * 4 vector.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {image.width, image.height, 1};
    ctx.fns.vkCmdCopyImageToBuffer(batch->cmd, image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                   buffer->buffer, 1, &region);
    // Puts the image back into the layout the renderer samples from. Without it the next frame or
    // the next slot_pixels call would name a layout the image is no longer in.
    zrender::upload_image_barrier(ctx, batch->cmd, image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, range);
    // The wait must come before the mapped bytes are read; until the submission ends the copy may
    // not have been written.
    EXPECT_TRUE(zrender::upload_submit_wait(ctx, std::move(*batch)));
    std::vector<uint8_t> out(buffer->allocation.mapped, buffer->allocation.mapped + bytes);
    zrender::gpu_destroy_buffer(ctx, *buffer);
    return out;
}

// All four channels, alpha included, get the same value: filled(4, 2, 90) is 32 bytes of 90.
std::vector<uint8_t> filled(uint32_t w, uint32_t h, uint8_t value) {
    return std::vector<uint8_t>(uint64_t{w} * h * 4, value);
}

TEST(Textures, UpdatesLandWithTheNextFrame) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        auto r = headless();
        ASSERT_TRUE(r);
        auto t = zrender::render_create_texture(*r, 4, 4, filled(4, 4, 7), zrender::kSamplerNearestRepeat);
        ASSERT_TRUE(t) << t.error();
        // The slot number is read once and reused below, as updates change the image behind a slot
        // and not the slot itself.
        uint32_t slot = r->textures[*t].slot;

        // Two updates before a frame: only the second reaches the image; until then the old pixels stay.
        ASSERT_TRUE(zrender::render_update_texture(*r, *t, filled(4, 4, 50), 4));
        ASSERT_TRUE(zrender::render_update_texture(*r, *t, filled(4, 4, 60), 4));
        // A second update of the same texture replaces its waiting entry, so the list holds one
        // entry and not two.
        EXPECT_EQ(r->pending_updates.size(), 1u);
        EXPECT_EQ(slot_pixels(*r, slot), filled(4, 4, 7));
        // A frame description without views is enough: pending updates are applied by the frame
        // itself, not by drawing the texture.
        ASSERT_TRUE(zrender::render_frame(*r, {}));
        EXPECT_EQ(slot_pixels(*r, slot), filled(4, 4, 60));

        // Two rows: the rows below become transparent black.
        ASSERT_TRUE(zrender::render_update_texture(*r, *t, filled(4, 2, 90), 2));
        ASSERT_TRUE(zrender::render_frame(*r, {}));
        auto half = filled(4, 4, 0);
        // Two rows of four texels are 4 * 2 * 4 = 32 bytes of 90; the other 32 bytes stay 0, alpha
        // included.
        std::fill(half.begin(), half.begin() + 4 * 2 * 4, uint8_t{90});
        EXPECT_EQ(slot_pixels(*r, slot), half);

        // Rows 0: an entry without staging; the whole image clears.
        ASSERT_TRUE(zrender::render_update_texture(*r, *t, {}, 0));
        ASSERT_EQ(r->pending_updates.size(), 1u);
        EXPECT_FALSE(r->pending_updates[0].staging.has_value());
        ASSERT_TRUE(zrender::render_frame(*r, {}));
        EXPECT_EQ(slot_pixels(*r, slot), filled(4, 4, 0));
    }
    EXPECT_EQ(validation.errors(), "");
}

TEST(Textures, ANewLogicalSizeRecreatesTheImageInTheSameSlot) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        auto r = headless();
        ASSERT_TRUE(r);
        auto t = zrender::render_create_texture(*r, 4, 4, filled(4, 4, 7), zrender::kSamplerLinearClamp);
        ASSERT_TRUE(t) << t.error();
        uint32_t slot = r->textures[*t].slot;
        // Changes the logical size alone. The image keeps its 4x4 texels until an update brings
        // pixels for 8x2.
        ASSERT_TRUE(zrender::render_set_texture_size(*r, *t, 8, 2));
        EXPECT_EQ(r->slots[slot].image.width, 4u); // untouched until the next update
        // Eight-wide rows: a short buffer for the new size is refused before any GPU work.
        auto short_update = zrender::render_update_texture(*r, *t, filled(4, 2, 1), 2);
        // Two rows at the new width need 8 * 2 * 4 = 64 bytes and filled(4, 2, 1) has 32. Measured
        // against the old width it would have been enough, so this shows that the logical size
        // decides.
        ASSERT_FALSE(short_update);
        ASSERT_TRUE(zrender::render_update_texture(*r, *t, filled(8, 2, 33), 2));
        // Whatever refers to the texture by slot number stays valid across the recreate, and the
        // sampler chosen at creation is carried over.
        EXPECT_EQ(r->textures[*t].slot, slot);
        EXPECT_EQ(r->slots[slot].image.width, 8u);
        EXPECT_EQ(r->slots[slot].image.height, 2u);
        EXPECT_EQ(r->slots[slot].sampler, zrender::kSamplerLinearClamp);
        // A recreate uploads its pixels at once instead of queueing them, so they can be read back
        // below without a frame in between.
        EXPECT_TRUE(r->pending_updates.empty());
        EXPECT_EQ(slot_pixels(*r, slot), filled(8, 2, 33));
        // A recreate with fewer rows clears below them.
        ASSERT_TRUE(zrender::render_set_texture_size(*r, *t, 2, 3));
        ASSERT_TRUE(zrender::render_update_texture(*r, *t, filled(2, 1, 44), 1));
        auto want = filled(2, 3, 0);
        // One row of two texels is 8 bytes; the remaining two rows, 16 bytes, must read as zero
        // and not as whatever the new image's memory held.
        std::fill(want.begin(), want.begin() + 8, uint8_t{44});
        EXPECT_EQ(slot_pixels(*r, slot), want);
        // Renders once after both recreates, so that a validation error caused by the replaced
        // images would show up in the check below.
        ASSERT_TRUE(zrender::render_frame(*r, {}));
    }
    EXPECT_EQ(validation.errors(), "");
}

TEST(Textures, BadHandlesAndShortPixelsAreErrors) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    auto r = headless();
    ASSERT_TRUE(r);
    // Handles index the textures vector, so its size is the first handle that names nothing.
    uint32_t count = static_cast<uint32_t>(r->textures.size());
    auto missing = zrender::render_update_texture(*r, count, filled(1, 1, 0), 1);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "no such picture");
    auto size = zrender::render_set_texture_size(*r, count + 5, 1, 1);
    ASSERT_FALSE(size);
    EXPECT_EQ(size.error(), "no such picture");
    auto t = zrender::render_create_texture(*r, 4, 4, filled(4, 4, 7), zrender::kSamplerNearestRepeat);
    ASSERT_TRUE(t);
    // Three rows of pixels are 48 bytes while the four rows asked for need 64. The refusal must
    // leave nothing queued, or the next frame would work from a bad entry.
    auto short_pixels = zrender::render_update_texture(*r, *t, filled(4, 3, 0), 4);
    ASSERT_FALSE(short_pixels);
    EXPECT_TRUE(r->pending_updates.empty());
    // Rows beyond the height read only height rows.
    EXPECT_TRUE(zrender::render_update_texture(*r, *t, filled(4, 4, 0), 1000));
    // One more than 16384 on a side is refused when the size is set, before an update could try to
    // create such an image.
    auto huge = zrender::render_set_texture_size(*r, *t, 16385, 1);
    EXPECT_FALSE(huge);
    // A 4x4 indexed picture needs 16 indices and gets 15.
    auto picture = zrender::render_create_picture(*r, zformats::IndexedImage{4, 4, std::vector<uint8_t>(15)});
    EXPECT_FALSE(picture);
}

TEST(Textures, PicturesMakeIndex255Transparent) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    auto r = headless();
    ASSERT_TRUE(r);
    zformats::IndexedImage picture{2, 1, {3, 255}};
    auto t = zrender::render_create_picture(*r, picture);
    ASSERT_TRUE(t) << t.error();
    auto palette = zsupport::test_palette();
    uint32_t slot = r->textures[*t].slot;
    EXPECT_EQ(r->slots[slot].sampler, zrender::kSamplerNearestRepeat);
    // Index 3 takes palette bytes 9 to 11 with alpha 255. Index 255 becomes four zero bytes and
    // not its palette colour with alpha 0, so no colour is left to bleed in where texels are
    // blended.
    EXPECT_EQ(slot_pixels(*r, slot),
              (std::vector<uint8_t>{palette[9], palette[10], palette[11], 255, 0, 0, 0, 0}));
}

TEST(Textures, PaletteToRgba) {
    auto palette = zsupport::test_palette();
    // The flag turns the transparent index on and the last argument names it. Here index 0 becomes
    // clear, and 255 is an ordinary colour at palette bytes 255 * 3 = 765 to 767.
    auto on = zrender::palette_to_rgba(palette, std::vector<uint8_t>{0, 255}, true, 0);
    EXPECT_EQ(on, (std::vector<uint8_t>{0, 0, 0, 0, palette[765], palette[766], palette[767], 255}));
    // With the flag off the named index is ignored: 255 stays opaque although it is the one
    // passed.
    auto off = zrender::palette_to_rgba(palette, std::vector<uint8_t>{255}, false, 255);
    EXPECT_EQ(off, (std::vector<uint8_t>{palette[765], palette[766], palette[767], 255}));
}

TEST(Textures, FilterModeNames) {
    struct Case {
        const char* text;
        // nullopt means the text is refused, which differs from mode 0, a valid result.
        std::optional<uint32_t> want;
    };
    // Names match in full, ignoring case and surrounding blanks. Numbers count from 1, so "5"
    // gives 4 and "006" gives 5; a plus sign is allowed, while 0, 7, trailing letters and a value
    // too large for an integer are refused and not clamped or wrapped.
    const Case cases[] = {
        {"GL_NEAREST", 0},
        {"gl_nearest_mipmap_nearest", 1},
        {"GL_NEAREST_MIPMAP_LINEAR", 2},
        {"  gl_linear\t", 3},
        {"Gl_Linear", 3},
        {"GL_LINEAR_MIPMAP_NEAREST", 4},
        {"GL_LINEAR_MIPMAP_LINEAR", 5},
        {"5", 4},
        {"1", 0},
        {"+6", 5},
        {" 3 ", 2},
        {"0", std::nullopt},
        {"7", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"2x", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"GL_LINEARX", std::nullopt},
        {"006", 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zrender::tex_filter_mode_parse(c.text), c.want) << '"' << c.text << '"';
}

std::vector<uint8_t> tga_of(uint16_t w, uint16_t h, uint8_t value) {
    zsupport::TgaSpec spec;
    spec.width = w;
    spec.height = h;
    // Three bytes a pixel, all the same, so the colour does not depend on channel or row order;
    // the loader adds the alpha.
    spec.pixels.assign(uint64_t{w} * h * 3, value);
    return zsupport::build_tga(spec);
}

std::vector<uint8_t> pcx_of(uint16_t w, uint16_t h, uint8_t index) {
    zsupport::PcxSpec spec;
    // The maxima are inclusive, so a width of 2 is stored as xmax 1. Width and height must be at
    // least 1, since 0 - 1 would wrap to 65535.
    spec.xmax = static_cast<uint16_t>(w - 1);
    spec.ymax = static_cast<uint16_t>(h - 1);
    spec.bytes_per_line = w;
    spec.stream = zsupport::pcx_encode(std::vector<uint8_t>(uint64_t{w} * h, index), w);
    spec.palette = zsupport::pcx_test_palette();
    return zsupport::build_pcx(spec);
}

TEST(SkyBox, FacesMixTgaAndPcxAndAnyBadFaceGivesNothing) {
    zsupport::TempDir dir;
    const char* suffixes[] = {"rt", "bk", "lf", "ft", "up", "dn"};
    for (const char* s : suffixes) dir.write(std::string("kx1/gfx/env/storm") + s + ".pcx", pcx_of(2, 2, 9));
    // The rt face now exists in both formats. The TGA must win, while the other five faces still
    // come from their PCX files.
    dir.write("kx1/gfx/env/stormrt.tga", tga_of(2, 2, 200));
    zcore::SearchPath sp{dir.path()};
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    auto faces = zrender::render_load_skybox(sp, "storm");
    ASSERT_TRUE(faces.has_value());
    EXPECT_EQ((*faces)[0].pixels, (std::vector<uint8_t>{200, 200, 200, 255, 200, 200, 200, 255, 200, 200, 200,
                                                        255, 200, 200, 200, 255})); // rt from the TGA
    auto pal = zsupport::pcx_test_palette();
    const std::vector<uint8_t> pcx_pixel{pal[27], pal[28], pal[29], 255};
    // Face 1 is bk, following the order of the suffixes. Its pixels are index 9, whose colour sits
    // at palette bytes 27 to 29.
    EXPECT_EQ(std::vector<uint8_t>((*faces)[1].pixels.begin(), (*faces)[1].pixels.begin() + 4), pcx_pixel);

    // A corrupt TGA of the rt face gives nothing, although a PCX of that face exists.
    dir.write("kx1/gfx/env/stormrt.tga", std::vector<uint8_t>{1, 2, 3});
    zcore::SearchPath again{dir.path()};
    ASSERT_TRUE(zcore::fs_add_game_dir(again, "kx1"));
    EXPECT_FALSE(zrender::render_load_skybox(again, "storm").has_value());
    EXPECT_FALSE(zrender::render_load_skybox(again, "missing").has_value());
}

TEST(SkyBox, NamesThatCouldLeaveTheFolderLoadNothing) {
    zsupport::TempDir dir;
    const char* suffixes[] = {"rt", "bk", "lf", "ft", "up", "dn"};
    for (const char* s : suffixes) {
        dir.write(std::string("kx1/gfx/env/ok") + s + ".tga", tga_of(1, 1, 1));
        // Real faces wait where "../x" and "sub/x" would lead, so a refusal of those names comes
        // from the name check and not from a missing file.
        dir.write(std::string("kx1/gfx/x") + s + ".tga", tga_of(1, 1, 1));
        dir.write(std::string("kx1/gfx/env/sub/x") + s + ".tga", tga_of(1, 1, 1));
    }
    zcore::SearchPath sp{dir.path()};
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    // The plain name has to load first; otherwise a broken search path would make all the refusals
    // below pass for the wrong reason.
    EXPECT_TRUE(zrender::render_load_skybox(sp, "ok").has_value());
    for (const char* name : {"../x", "..\\x", "sub/x", "sub\\x", "c:x", "ok\n", "o\x01k", "..", "ok\x7f"})
        EXPECT_FALSE(zrender::render_load_skybox(sp, name).has_value()) << name;
}

TEST(SkyBox, InstallingReplacesTheOldFacesAndTheWorldUnloadReleasesThem) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        auto r = headless();
        ASSERT_TRUE(r);
        zrender::SkyBoxFaces faces;
        for (auto& f : faces) f = zformats::RgbaImage{2, 2, std::vector<uint8_t>(16, 77)};
        ASSERT_TRUE(zrender::render_set_sky(*r, faces));
        EXPECT_TRUE(r->sky_installed);
        // A copy of the slot numbers, kept because sky_slots is written again by the next install.
        auto first = r->sky_slots;
        for (uint32_t s : first) {
            EXPECT_EQ(r->slots[s].lifetime, zrender::kSlotMap);
            EXPECT_EQ(r->slots[s].sampler, zrender::kSamplerNearestClamp);
        }
        ASSERT_TRUE(zrender::render_set_sky(*r, faces));
        EXPECT_EQ(r->sky_slots, first); // the old faces went first, so their slots are taken again
        // An empty optional removes the sky box and frees its six slots.
        ASSERT_TRUE(zrender::render_set_sky(*r, std::nullopt));
        EXPECT_FALSE(r->sky_installed);
        for (uint32_t s : first) EXPECT_EQ(r->slots[s].lifetime, zrender::kSlotFree);
        // Installs the faces again so that world_unload has something to release; the slots had
        // just been freed. It reaches them through the map lifetime checked above.
        ASSERT_TRUE(zrender::render_set_sky(*r, faces));
        zrender::world_unload(*r);
        EXPECT_FALSE(r->sky_installed);
        for (uint32_t s : first) EXPECT_EQ(r->slots[s].lifetime, zrender::kSlotFree);
        ASSERT_TRUE(zrender::render_frame(*r, {}));
    }
    EXPECT_EQ(validation.errors(), "");
}

} // namespace
