// A map's lighting files and the replacement pictures of its textures.
#include "src/assets/map_files.h"
#include "src/assets/tests/asset_rig.h"

#include "tests/support/format_builders.h"
#include "tests/support/map_builder.h"

#include "zformats/bsp.h"
#include "zrender/world.h"

#include <gtest/gtest.h>

namespace zorva::assets {
namespace {

using testing::AssetFolder;
using testing::Files;
using testing::solid_tga;

// Every payload byte is 7, so a test can tell these bytes from a map's own lump. `bytes` counts
// three to a sample: 3000 fit a map of 1000 samples.
std::vector<uint8_t> rgb_lit(size_t bytes) {
    return zsupport::build_lit("ZLIT", 1, std::vector<uint8_t>(bytes, 7));
}
std::vector<uint8_t> dlit(size_t bytes) {
    return zsupport::build_lit("ZLIT", 1, std::vector<uint8_t>(bytes, 9));
}

// One grey byte per sample, so the lump's length is the count that the lighting files are measured
// against.
zformats::BspFile map_with_samples(size_t n) {
    zformats::BspFile map;
    map.lighting.assign(n, 30);
    return map;
}

// Each case compares the sizes of the colour, E5BGR9 and direction data that come back. The count
// must be exact: 2997 bytes make 999 samples and are refused for 1000. Without samples to compare
// with, 33 bytes pass as 11 whole samples, while 34 leave one byte over.
TEST(MapLighting, LightingFilesMustFitTheMapsSampleCount) {
    struct Case {
        const char* what;
        Files files;
        size_t samples;
        bool coloured;
        bool hdr_lump;
        // `rgb` and `dirs` count bytes, three to a sample; `hdr` counts 32-bit words, one to a
        // sample, hence 1000 beside 3000. Empty means the layer must be absent.
        std::optional<size_t> rgb, hdr, dirs; // expected sizes
    };
    const std::vector<Case> cases = {
        {"3000 bytes fit 1000 samples", {{"maps/e1m1.lit", rgb_lit(3000)}}, 1000, true, false, 3000, {}, {}},
        {"2997 bytes do not", {{"maps/e1m1.lit", rgb_lit(2997)}}, 1000, true, false, {}, {}, {}},
        {"coloured light off reads no .lit but still the .dlit",
         {{"maps/e1m1.lit", rgb_lit(3000)}, {"maps/e1m1.dlit", dlit(3000)}},
         1000,
         false,
         true,
         {},
         {},
         3000},
        {"a .lit2 of the wrong size yields to the .lit",
         {{"maps/e1m1.lit2", rgb_lit(30)}, {"maps/e1m1.lit", rgb_lit(3000)}},
         1000,
         true,
         false,
         3000,
         {},
         {}},
        {"a fitting .lit beside the map's E5BGR9 lump gives both",
         {{"maps/e1m1.lit", rgb_lit(3000)}},
         1000,
         true,
         true,
         3000,
         1000,
         {}},
        {"no samples take a file of any count", {{"maps/e1m1.lit", rgb_lit(33)}}, 0, true, false, 33, {}, {}},
        {"but only whole samples", {{"maps/e1m1.lit", rgb_lit(34)}}, 0, true, false, {}, {}, {}},
        {"a .dlit of the wrong size falls to the .lux",
         {{"maps/e1m1.dlit", dlit(6)}, {"maps/e1m1.lux", dlit(3000)}},
         1000,
         true,
         false,
         {},
         {},
         3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Files files = c.files;
        // The map joins its lighting files in one pack, since a base-game file under a mod's map
        // would be ignored. One byte is enough content: the lookup gets the parsed map separately.
        files.push_back({"maps/e1m1.bsp", std::vector<uint8_t>{1}});
        AssetFolder folder({files});
        auto map = map_with_samples(c.samples);
        // The lump is sized to fit. With coloured light off, even a fitting lump must not come
        // back.
        if (c.hdr_lump) map.hdr_lighting = std::vector<uint32_t>(c.samples, 0x12345);
        MapLighting lit = map_lighting_files_find(folder.fs, "maps/e1m1.bsp", map, c.coloured);
        EXPECT_EQ(lit.rgb ? std::optional<size_t>(lit.rgb->size()) : std::nullopt, c.rgb);
        EXPECT_EQ(lit.e5bgr9 ? std::optional<size_t>(lit.e5bgr9->size()) : std::nullopt, c.hdr);
        EXPECT_EQ(lit.directions ? std::optional<size_t>(lit.directions->size()) : std::nullopt, c.dirs);
    }
}

TEST(MapLighting, ABaseGameLitUnderAModsMapIsIgnored) {
    // 3000 bytes fit the 1000 samples, so size cannot be why the .lit is passed over; what rules
    // it out is that the map comes from the mod.
    AssetFolder folder({{{"maps/e1m1.lit", rgb_lit(3000)}}}, {{{"maps/e1m1.bsp", std::vector<uint8_t>{1}}}});
    auto map = map_with_samples(1000);
    map.rgb_lighting = std::vector<uint8_t>(3000, 1);
    MapLighting lit = map_lighting_files_find(folder.fs, "maps/e1m1.bsp", map, true);
    ASSERT_TRUE(lit.rgb);
    EXPECT_EQ((*lit.rgb)[0], 1) << "the map's own lump, not the old file";
}

TEST(MapLighting, TheCountOfAMapWithoutAGreyLumpComesFromItsExtraLumps) {
    AssetFolder folder({{{"maps/e1m1.bsp", std::vector<uint8_t>{1}}, {"maps/e1m1.dlit", dlit(6)}}});
    zformats::BspFile map;
    // The two lumps disagree: 6 RGB bytes make 2 samples, 9 direction bytes make 3. Counting by
    // the directions would refuse the 6-byte .dlit and leave 9 bytes, so a size of 6 also shows
    // that the file replaces the map's own directions.
    map.rgb_lighting = std::vector<uint8_t>(6, 1);
    map.light_directions = std::vector<uint8_t>(9, 2);
    MapLighting lit = map_lighting_files_find(folder.fs, "maps/e1m1.bsp", map, true);
    ASSERT_TRUE(lit.directions);
    EXPECT_EQ(lit.directions->size(), 6u) << "two samples from the RGB lump: the 6-byte .dlit fits";
}

// A map file of a brush model with no lighting lump of its own whose faces still name light samples, and
// a .lit beside it whose coloured bytes are no whole number of samples: the file is refused with a line
// naming it, and the world build draws the model with its own (absent) light instead of reading samples
// that are not there.
TEST(MapLighting, ALitOfNoWholeSamplesForAMapWithoutLightIsRefusedByName) {
    // 60001 is 3 x 20000 + 1: the map has no samples to compare with, so the odd byte is the
    // ground for refusal.
    AssetFolder folder(
        {{{"maps/b_crate.bsp", std::vector<uint8_t>{1}}, {"maps/b_crate.lit", rgb_lit(60001)}}});
    auto map = zformats::bsp_read(zsupport::box_room_map().build());
    ASSERT_TRUE(map);
    map->lighting.clear();
    // Offset 0 still names a first sample although the lump is now empty, so the offset alone
    // cannot tell the world build that light is absent.
    for (auto& face : map->faces) face.light_offset = 0;
    std::vector<std::string> refused;
    MapLighting lit = map_lighting_files_find(folder.fs, "maps/b_crate.bsp", *map, true, &refused);
    EXPECT_FALSE(lit.rgb);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].rfind("maps/b_crate.lit: ", 0), 0u) << refused[0];

    zrender::RenderWorld world;
    zrender::WorldLightSources light;
    if (lit.rgb) light.rgb = std::span<const uint8_t>(*lit.rgb);
    zrender::world_build(world, *map, light, 0);
    EXPECT_FALSE(world.surfaces.empty());
    EXPECT_TRUE(world.light_samples.empty());
}

// An empty name becomes an empty slot instead of being skipped, so results can be matched to names
// by index.
zformats::BspFile textured(std::vector<std::string> names) {
    zformats::BspFile map;
    for (auto& n : names) {
        if (n.empty()) {
            map.textures.push_back(std::nullopt);
            continue;
        }
        zformats::MipTexture t;
        t.name = n;
        map.textures.push_back(std::move(t));
    }
    return map;
}

// A missing picture reads as 0. The pictures in these tests have non-zero reds, so the value tells
// which file was chosen.
uint8_t red_of(const std::optional<zformats::RgbaImage>& img) {
    return img && !img->pixels.empty() ? img->pixels[0] : 0;
}

TEST(MapTextures, ReplacementsByFolderExtensionAndEntry) {
    // The first list is the base game, the second the mod, which is searched first. "stone" and
    // "both" are in the two of them, so the mod's 11 and 61 would win if the map's own folder did
    // not count before the search order.
    AssetFolder folder({{{"textures/e1m1/wall.png", std::vector<uint8_t>{}}, // not decodable: nothing
                         {"textures/e1m1/stone.tga", solid_tga(1, 1, 10, 0, 0)},
                         {"textures/#lava1.tga", solid_tga(1, 1, 20, 0, 0)},
                         {"textures/#lava1_glow.tga", solid_tga(1, 1, 21, 0, 0)},
                         {"textures/{grate.tga", solid_tga(1, 1, 30, 0, 0)},
                         {"textures/{grate_luma.tga", solid_tga(1, 1, 31, 0, 0)},
                         {"textures/metal.tga", solid_tga(1, 1, 40, 0, 0)},
                         {"textures/metal_glow.tga", solid_tga(1, 1, 41, 0, 0)},
                         {"textures/metal_luma.tga", solid_tga(1, 1, 42, 0, 0)},
                         {"textures/sky1.tga", solid_tga(1, 1, 50, 0, 0)},
                         {"textures/e1m1/both.tga", solid_tga(1, 1, 60, 0, 0)}}},
                       {{{"textures/stone.tga", solid_tga(1, 1, 11, 0, 0)},
                         {"textures/both.tga", solid_tga(1, 1, 61, 0, 0)}}});
    // A liquid's leading '*' is '#' in the file name, so "*lava1" finds textures/#lava1.tga, while
    // '{' stays as it is. The empty name checks that a missing texture keeps its slot; a bare '*'
    // and the stray byte 0x80 must yield no picture.
    auto map =
        textured({"stone", "*lava1", "{grate", "metal", "sky1", "", "both", "*", std::string("*\x80x")});
    auto out = external_texture_find(folder.fs, "maps/e1m1.bsp", map, true);
    ASSERT_EQ(out.size(), map.textures.size());
    EXPECT_EQ(red_of(out[0].base), 10) << "the map's folder first, whatever entry holds the other";
    EXPECT_EQ(red_of(out[1].base), 20);
    EXPECT_FALSE(out[1].glow) << "liquids get no layer";
    EXPECT_EQ(red_of(out[2].base), 30);
    EXPECT_EQ(red_of(out[2].glow), 31) << "_luma stands in for _glow";
    EXPECT_EQ(red_of(out[3].glow), 41) << "_glow beats _luma";
    EXPECT_FALSE(out[4].base) << "skies are never replaced";
    EXPECT_FALSE(out[5].base);
    EXPECT_EQ(red_of(out[6].base), 60);
    EXPECT_FALSE(out[7].base);
    EXPECT_FALSE(out[8].base) << "a liquid name cut inside a character";
}

TEST(MapTextures, ExtensionsAndTheEntryThatProvidesASeparateModel) {
    // The search goes through the mod, then the base game's second pack, then its first. "wall"
    // has both extensions in one pack; "late" has its PNG in the base game and its TGA in the mod,
    // so there the entry decides before the extension does.
    AssetFolder folder(
        {{{"textures/wall.png", std::vector<uint8_t>{1, 2}},
          {"textures/wall.tga", solid_tga(1, 1, 1, 0, 0)},
          {"textures/old.tga", solid_tga(1, 1, 2, 0, 0)}},
         {{"textures/late.png", std::vector<uint8_t>{1, 2}}}},
        {{{"maps/b_box.bsp", std::vector<uint8_t>{1}}, {"textures/late.tga", solid_tga(1, 1, 3, 0, 0)}}});
    TexturePalette palette;
    // The PNG in the same entry wins (and fails to decode); the TGA of a later entry wins over a PNG.
    EXPECT_FALSE(texture_file_find(folder.fs, "textures/wall", 0, palette));
    EXPECT_EQ(red_of(texture_file_find(folder.fs, "textures/late", 0, palette)), 3);
    auto map = textured({"old", "late"});
    auto world = external_texture_find(folder.fs, "maps/b_box.bsp", map, true);
    EXPECT_EQ(red_of(world[0].base), 2);
    // With the last argument false, the base game's old.tga no longer counts for a map file from
    // the mod, while late.tga from the mod's own pack still does.
    auto separate = external_texture_find(folder.fs, "maps/b_box.bsp", map, false);
    EXPECT_FALSE(separate[0].base) << "a base-game picture does not dress a mod's model file";
    EXPECT_EQ(red_of(separate[1].base), 3);
}

TEST(MapTextures, PaletteTexturesWithoutAPaletteDecodeBlack) {
    // The folder holds no palette, so index 5 has no colour to look up; the picture must still
    // decode, as black.
    AssetFolder folder({{{"textures/dark.lmp", zsupport::build_lmp(1, 1, {5})}}});
    auto out = external_texture_find(folder.fs, "maps/e1m1.bsp", textured({"dark"}), true);
    ASSERT_TRUE(out[0].base);
    EXPECT_EQ(out[0].base->pixels[0], 0);
    EXPECT_EQ(out[0].base->pixels[1], 0);
}

} // namespace
} // namespace zorva::assets
