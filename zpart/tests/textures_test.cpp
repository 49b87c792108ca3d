/*
 * Follows a texture name from config text to a slot, and an image path to RGBA pixels, using files
 * held in memory. Loading a config gives an effect either an image slot or a procedural one, and
 * effects with equal needs share a slot. Decoding is a separate call that takes a path, an
 * optional palette and a premultiply flag. A picture that cannot be used comes back as an empty
 * result, which the tests check as false.
 */
#include "fixtures.h"

#include "zpart/textures.h"

#include "tests/support/format_builders.h"
#include "tests/support/zpart/image_builders.h"

namespace {

using namespace zpart;
using zpart_test::def;

// 768 is 256 colours of 3 bytes. The copy takes the whole input, so it must not be longer than
// that; a shorter one leaves the remaining colours black.
Palette palette_of(const std::vector<uint8_t>& bytes) {
    std::array<uint8_t, 768> p{};
    std::copy(bytes.begin(), bytes.end(), p.begin());
    return p;
}

// The bytes step by 7 and wrap at 256, so neighbouring channels differ and a swapped channel or
// row shows up. Pixel 0 is 3, 10, 17 with alpha 24.
std::vector<uint8_t> gradient_rgba(uint32_t w, uint32_t h) {
    std::vector<uint8_t> px(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 7 + 3);
    return px;
}

// Pixels are stored row by row, 4 bytes each with alpha last. The coordinates are not checked
// against the image size.
uint8_t alpha_at(const zformats::RgbaImage& img, uint32_t x, uint32_t y) {
    return img.pixels[(y * img.width + x) * 4 + 3];
}

TEST(PartTextures, ProceduralKindsHaveTheirSizesAndShapes) {
    struct Case {
        uint8_t kind;
        uint32_t size;
    } cases[] = {{0, 4}, {1, 64}, {2, 64}, {3, 64}, {4, 16}, {5, 64}, {9, 4}};
    // Kind 9 has no picture of its own and gets the same 4 x 4 size as kind 0.
    for (const auto& c : cases) {
        auto img = part_procedural_texture(c.kind);
        EXPECT_EQ(img.width, c.size);
        EXPECT_EQ(img.height, c.size);
        EXPECT_EQ(img.pixels.size(), std::size_t{c.size} * c.size * 4);
    }
    // The beam is opaque along its middle row and clear at row 0, so it fades across its height.
    auto beam = part_procedural_texture(kTexBeam);
    EXPECT_EQ(alpha_at(beam, 10, 32), 255);
    EXPECT_EQ(alpha_at(beam, 10, 0), 0);
    auto fan = part_procedural_texture(kTexSparkfan);
    // Colour stays at 255 where alpha is 127, so this picture is not premultiplied.
    EXPECT_EQ(fan.pixels[0], 255);
    EXPECT_EQ(fan.pixels[1], 255);
    EXPECT_EQ(fan.pixels[3], 127);
    EXPECT_EQ(alpha_at(fan, 63, 63), 0);
    auto disc = part_procedural_texture(kTexSoftDisc);
    EXPECT_EQ(alpha_at(disc, 32, 32), 255);
    EXPECT_EQ(alpha_at(disc, 0, 0), 0);
    auto blob = part_procedural_texture(kTexFuzzyBlob);
    EXPECT_EQ(alpha_at(blob, 6, 6), 255); // digit 9
    EXPECT_EQ(alpha_at(blob, 5, 3), 141); // digit 5: 5 x 255 / 9
    // The dot is centred on (16, 16), the middle of the first 32 x 32 quarter. That is why the
    // fallback test expects its texture coordinates to end at 0.5.
    auto classic = part_procedural_texture(kTexClassic);
    EXPECT_EQ(alpha_at(classic, 16, 16), 255);
    EXPECT_EQ(alpha_at(classic, 60, 60), 0);
}

// The texture name decides first for the glow, puff and classic effects. Those without a texture
// go by type and scale: scale 3 gives the spark fan, no scale gives the spark, and type beam gives
// the beam.
TEST(PartTextures, MissingPicturesFallBackByTypeAndTextureName) {
    EffectLibrary lib = zpart_test::loaded(R"(r_part glowing
{
texture vem_glow
scale 1
atlas 4 5 6
}
r_part puffy
{
texture vem_puff
scale 1
}
r_part fan
{
scale 3
}
r_part spark
{
}
r_part beam
{
type beam
}
r_part classic
{
texture particles/classicparticle
scale 1
}
)");
    // Dereferences texture_slot unchecked, so the named effect must have been given a slot.
    auto slot = [&](std::string_view name) {
        return lib.texture_slots[*def(lib, "test", name).texture_slot];
    };
    EXPECT_EQ(slot("glowing"), TextureSlot{ProceduralSlot{kTexSoftDisc}});
    EXPECT_EQ(slot("puffy"), TextureSlot{ProceduralSlot{kTexFuzzyBlob}});
    EXPECT_EQ(slot("fan"), TextureSlot{ProceduralSlot{kTexSparkfan}});
    EXPECT_EQ(slot("spark"), TextureSlot{ProceduralSlot{kTexSpark}});
    EXPECT_EQ(slot("beam"), TextureSlot{ProceduralSlot{kTexBeam}});
    EXPECT_EQ(slot("classic"), TextureSlot{ProceduralSlot{kTexClassic}});
    // The config asked for an atlas, but a generated picture is not one, so the effect gets the
    // whole picture and a single frame.
    EXPECT_EQ(def(lib, "test", "glowing").texcoords, (Vec4{0, 0, 1, 1}));
    EXPECT_EQ(def(lib, "test", "glowing").atlas_frames, 1);
    EXPECT_EQ(def(lib, "test", "classic").texcoords, (Vec4{0, 0, 0.5f, 0.5f}));
    // One slot per kind, shared.
    EXPECT_EQ(lib.texture_slots.size(), 6u);
}

TEST(PartTextures, ImageFilesAreFoundInOrderAndSlotsShared) {
    auto png = zsupport::build_png(2, 2, gradient_rgba(2, 2));
    zsupport::TgaSpec tga;
    tga.width = 1;
    tga.height = 1;
    tga.pixels = {1, 2, 3};
    MemoryFileSource files;
    files.add("textures/flame.png", png);
    files.add("flame.tga", zsupport::build_tga(tga));
    files.add("smoke.tga", zsupport::build_tga(tga));
    // A direct lookup uses the name as given, so "flame" finds flame.tga here. Config loading
    // below resolves the same name to textures/flame.png, so it prefers that folder.
    EXPECT_EQ(part_find_image_file(files, "textures/flame"), "textures/flame.png");
    EXPECT_EQ(part_find_image_file(files, "flame"), "flame.tga");
    EXPECT_FALSE(part_find_image_file(files, "../flame"));

    EffectLibrary lib = zpart_test::library();
    files.add("particles/test.cfg", R"(r_part a
{
texture flame
blend premul_add
}
r_part b
{
texture flame
blend add
}
r_part c
{
texture flame
blend add
}
r_part d
{
texture smoke
atlas 4 1 2
}
r_part e
{
texture ../../etc/passwd
}
)");
    ASSERT_TRUE(part_load_config(lib, "test", false, true, files));
    const auto& a = def(lib, "test", "a");
    const auto& b = def(lib, "test", "b");
    // The premultiply flag is part of a slot's identity: premul_add and add need different pixels
    // from the same file, so they cannot share, while b and c can.
    EXPECT_NE(*a.texture_slot, *b.texture_slot);
    EXPECT_EQ(*b.texture_slot, *def(lib, "test", "c").texture_slot);
    EXPECT_EQ(lib.texture_slots[*a.texture_slot],
              (TextureSlot{ImageSlot{"textures/flame.png", true, false}}));
    EXPECT_EQ(lib.texture_slots[*def(lib, "test", "d").texture_slot],
              (TextureSlot{ImageSlot{"smoke.tga", false, false}}));
    EXPECT_EQ(def(lib, "test", "d").atlas_frames, 2); // a found picture keeps its atlas
    // A path that climbs out with ".." is treated like a missing picture and gets a fallback.
    EXPECT_EQ(lib.texture_slots[*def(lib, "test", "e").texture_slot],
              (TextureSlot{ProceduralSlot{kTexFuzzyBlob}}));
    // A spark slot always exists for the geometry builder.
    EXPECT_NE(
        std::find(lib.texture_slots.begin(), lib.texture_slots.end(), TextureSlot{ProceduralSlot{kTexSpark}}),
        lib.texture_slots.end());
}

// One 3 x 2 picture is stored in several formats. The lossless RGBA ones must match byte for byte,
// JPEG gets a tolerance, and the indexed ones are checked through their palettes.
TEST(PartTextures, EveryFormatDecodesToRgba) {
    const auto pal = zsupport::synthetic_palette();
    auto rgba = gradient_rgba(3, 2);
    std::vector<uint8_t> rgb;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    zsupport::TgaSpec tga;
    tga.width = 3;
    tga.height = 2;
    tga.depth = 32;
    // 0x28 means 8 alpha bits and rows stored from the top; without the top-down bit the rows
    // would come out flipped.
    tga.descriptor = 0x28;
    // TGA stores blue first, so red and blue are swapped here.
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        tga.pixels.insert(tga.pixels.end(), {rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]});
    std::vector<uint8_t> indices = {0, 1, 2, 255, 4, 5};
    zsupport::PcxSpec pcx;
    // PCX bounds are inclusive: 2 and 1 mean 3 wide and 2 high.
    pcx.xmax = 2;
    pcx.ymax = 1;
    pcx.bytes_per_line = 3;
    pcx.stream = zsupport::pcx_encode(indices, 3);
    pcx.palette = zsupport::pcx_test_palette();

    MemoryFileSource files;
    files.add("a.png", zsupport::build_png(3, 2, rgba));
    auto opaque = rgba;
    for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    files.add("a16.PNG", zsupport::build_png(3, 2, opaque, zsupport::PngKind::rgba16));
    files.add("apal.png", zsupport::build_png(3, 2, rgba, zsupport::PngKind::palette));
    files.add("a.tga", zsupport::build_tga(tga));
    files.add("a.jpg", zsupport::build_jpeg(3, 2, rgb, 100));
    files.add("a.pcx", zsupport::build_pcx(pcx));
    files.add("a.lmp", zsupport::build_lmp(3, 2, indices));
    files.add("a.bmp", std::string_view("BM"));
    // These are valid PNG bytes, but the format is chosen by extension, so this load must fail
    // below.
    files.add("noext", zsupport::build_png(3, 2, rgba));

    auto wide = part_load_image(files, "a16.PNG", std::nullopt, false); // capitals: still PNG
    ASSERT_TRUE(wide);
    ASSERT_EQ(wide->pixels.size(), opaque.size());
    // Going from 16 bits to 8 may round by one.
    for (std::size_t i = 0; i < opaque.size(); ++i) EXPECT_NEAR(wide->pixels[i], opaque[i], 1) << i;
    for (std::string_view path : {"a.png", "apal.png", "a.tga"}) {
        auto img = part_load_image(files, path, std::nullopt, false);
        ASSERT_TRUE(img) << path;
        EXPECT_EQ(img->width, 3u);
        EXPECT_EQ(img->height, 2u);
        EXPECT_EQ(img->pixels, rgba) << path;
    }
    auto jpg = part_load_image(files, "a.jpg", std::nullopt, false);
    ASSERT_TRUE(jpg);
    ASSERT_EQ(jpg->pixels.size(), 24u);
    EXPECT_EQ(jpg->pixels[3], 255);
    // JPEG is lossy and this gradient is steep, hence the wide margin.
    EXPECT_NEAR(jpg->pixels[0], rgba[0], 40);

    auto pcx_img = part_load_image(files, "a.pcx", std::nullopt, false);
    ASSERT_TRUE(pcx_img);
    const auto tp = zsupport::pcx_test_palette();
    EXPECT_EQ(pcx_img->pixels[4], tp[3]); // index 1 from the file's own palette
    EXPECT_EQ(pcx_img->pixels[15], 0);    // index 255 is transparent

    auto lmp = part_load_image(files, "a.lmp", palette_of(pal), false);
    ASSERT_TRUE(lmp);
    // Pixel 2 has index 2, so its red is palette byte 2 x 3 = 6 and its blue is byte 8. Byte 15 is
    // the alpha of pixel 3, whose index 255 is transparent.
    EXPECT_EQ(lmp->pixels[8], pal[6]);
    EXPECT_EQ(lmp->pixels[10], pal[8]);
    EXPECT_EQ(lmp->pixels[11], 255);
    EXPECT_EQ(lmp->pixels[15], 0);
    // A missing palette is not an error: the colours turn black and the alpha is kept.
    auto dark = part_load_image(files, "a.lmp", std::nullopt, false);
    ASSERT_TRUE(dark);
    EXPECT_EQ(dark->pixels[8], 0);
    EXPECT_EQ(dark->pixels[11], 255);

    EXPECT_FALSE(part_load_image(files, "a.bmp", std::nullopt, false));
    EXPECT_FALSE(part_load_image(files, "noext", std::nullopt, false));
    EXPECT_FALSE(part_load_image(files, "missing.png", std::nullopt, false));
}

TEST(PartTextures, PremultiplyScalesColourByAlpha) {
    std::vector<uint8_t> px = {200, 100, 50, 128, 255, 255, 255, 0};
    MemoryFileSource files;
    files.add("p.png", zsupport::build_png(2, 1, px));
    auto img = part_load_image(files, "p.png", std::nullopt, true);
    ASSERT_TRUE(img);
    // Red is 200 x 128 / 255 = 100. Alpha itself is unchanged, and a fully clear pixel loses its
    // colour.
    EXPECT_EQ(img->pixels, (std::vector<uint8_t>{100, 50, 25, 128, 0, 0, 0, 0}));
}

// The cap is 4096 for a side, not for the area, so a strip of 4097 x 1 is refused as well. At
// 16384 a side the RGBA buffer would take 1 GiB.
TEST(PartTextures, PicturesOverTheCapAreRefusedBeforeDecoding) {
    MemoryFileSource files;
    // Headers that claim 4097 or 16384 pixels a side; their data is missing, and no reader may allocate.
    auto wide_lmp = zsupport::build_lmp(4097, 1, {});
    auto huge_lmp = zsupport::build_lmp(16384, 16384, {});
    zsupport::TgaSpec tga;
    tga.width = 4097;
    tga.height = 4097;
    zsupport::PcxSpec pcx;
    pcx.xmax = 5000;
    pcx.ymax = 0;
    pcx.bytes_per_line = 5001;
    files.add("w.lmp", wide_lmp);
    files.add("h.lmp", huge_lmp);
    files.add("t.tga", zsupport::build_tga(tga));
    files.add("p.pcx", zsupport::build_pcx(pcx));
    for (std::string_view path : {"w.lmp", "h.lmp", "t.tga", "p.pcx"})
        EXPECT_FALSE(part_load_image(files, path, std::nullopt, false)) << path;
    // Unlike the headers above, this file has all its data, so size is the sole reason to refuse
    // it. The 4096 strip proves that the limit itself is allowed.
    std::vector<uint8_t> row(4097 * 4, 9);
    files.add("big.png", zsupport::build_png(4097, 1, row));
    EXPECT_FALSE(part_load_image(files, "big.png", std::nullopt, false));
    std::vector<uint8_t> ok_row(4096 * 4, 9);
    files.add("edge.png", zsupport::build_png(4096, 1, ok_row));
    EXPECT_TRUE(part_load_image(files, "edge.png", std::nullopt, false));
    std::vector<uint8_t> rgb(4097 * 3, 9);
    files.add("big.jpg", zsupport::build_jpeg(4097, 1, rgb));
    EXPECT_FALSE(part_load_image(files, "big.jpg", std::nullopt, false));
}

TEST(PartTextures, DamagedPicturesGiveNone) {
    auto png = zsupport::build_png(4, 4, gradient_rgba(4, 4));
    auto jpg = zsupport::build_jpeg(4, 4, std::vector<uint8_t>(48, 77));
    MemoryFileSource files;
    files.add("cut.png", std::vector<uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size() / 2)));
    // 20 bytes end before any image data.
    files.add("cut.jpg", std::vector<uint8_t>(jpg.begin(), jpg.begin() + 20));
    files.add("junk.jpg", std::string_view("not a jpeg at all"));
    files.add("empty.png", std::string_view(""));
    for (std::string_view path : {"cut.png", "cut.jpg", "junk.jpg", "empty.png"})
        EXPECT_FALSE(part_load_image(files, path, std::nullopt, false)) << path;
}

} // namespace
