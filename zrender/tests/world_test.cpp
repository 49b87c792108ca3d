// The world load on maps from the map builder, on the CPU Vulkan device: textures, liquids, batches,
// brush models and unload; the queries and visibility on the loaded world; and damaged maps.
#include "zformats/bsp.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"
#include "zrender/world.h"

#include "tests/support/map_builder.h"
#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using zformats::BspFile;
using zrender::Renderer;
using zrender::RenderWorld;

// Writes the builder's map to BSP bytes and reads them back, so the tests work on what the reader
// yields and not on the builder's own data. When reading fails the check is recorded and an empty
// map comes back, because EXPECT does not stop the test.
BspFile parsed(const zsupport::MapBuilder& b) {
    auto map = zformats::bsp_read(b.build());
    EXPECT_TRUE(map);
    return map ? std::move(*map) : BspFile{};
}

// Gives a renderer without a window, with a 64 x 48 target. On failure the result is null, so
// callers must assert it before they use it.
zrender::RendererPtr headless() {
    auto palette = zsupport::test_palette();
    auto r = zrender::renderer_new_headless(64, 48, palette);
    EXPECT_TRUE(r) << r.error();
    return r ? std::move(*r) : nullptr;
}

// Only points the source at the caller's map and replacements, so both must outlive the call. The
// loaded world lands in r.world; the return value is just a copy of the model handles, and is
// empty when the load failed.
zrender::WorldModels load(Renderer& r, const BspFile& map,
                          std::span<const zrender::ExternalTexture> repl = {},
                          std::span<const zrender::WorldSource> extra = {}) {
    zrender::WorldSource src;
    src.map = &map;
    src.replacements = repl;
    auto models = zrender::world_load(r, src, extra);
    EXPECT_TRUE(models) << models.error();
    return models ? *models : zrender::WorldModels{};
}

uint32_t texture_index(const RenderWorld& w, const std::string& name) {
    for (uint32_t i = 0; i < w.texture_names.size(); ++i)
        if (w.texture_names[i] == name) return i;
    // The failure is recorded here, and the 0 below only lets the caller carry on with some index.
    ADD_FAILURE() << "no texture " << name;
    return 0;
}

// Each face in order gets its own light samples (value 100 + face number), one style.
void light_every_face(BspFile& map) {
    map.lighting.clear();
    for (auto& f : map.faces) {
        // The offset is taken before the array grows, so it is the start of this face's own block.
        // Blocks are 64 * 64 = 4096 bytes: face 0 starts at 0, face 2 at 8192.
        f.light_offset = static_cast<int32_t>(map.lighting.size());
        f.styles = {0, 255, 255, 255};
        // The remainder keeps the value within 100 to 199 so that it fits a byte; face 100 starts
        // again at 100.
        map.lighting.resize(map.lighting.size() + 64 * 64,
                            static_cast<uint8_t>(100 + (&f - map.faces.data()) % 100));
    }
}

TEST(WorldLoad, ABoxRoomLoadsAndUnloads) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    // Lives outside the block that owns the renderer, so messages raised while the renderer is
    // torn down are still counted by the check at the end.
    zsupport::ValidationCapture validation;
    {
        auto r = headless();
        ASSERT_TRUE(r);
        auto builder = zsupport::two_rooms_map();
        // Gives the map a brush model besides the world, so there is a handle to count below.
        builder.add_submodel({zsupport::map_box({0, 0, 0}, {16, 16, 16})});
        BspFile map = parsed(builder);
        // The renderer may hold slots of its own before any map is loaded, so the unload is
        // measured against this count and not against zero.
        size_t slots_before = std::count_if(r->slots.begin(), r->slots.end(),
                                            [](const auto& s) { return s.lifetime != zrender::kSlotFree; });
        auto models = load(*r, map);
        ASSERT_TRUE(r->world);
        const RenderWorld& w = *r->world;
        EXPECT_EQ(w.surfaces.size(), map.faces.size());
        EXPECT_EQ(w.draws.size(), w.surfaces.size());
        EXPECT_EQ(w.buffers.size(), 5u);
        EXPECT_EQ(w.batches.buffers.size(), 8u);
        EXPECT_EQ(w.texture_entries.size(), map.textures.size());
        // Model 0 of a BSP file is the world itself and gets no submodel handle.
        EXPECT_EQ(models.submodels.size(), map.models.size() - 1);
        // One layer per page here; with light directions the count doubles, as TheLightingChoice
        // checks.
        EXPECT_EQ(r->lightmap_pages.layers, w.page_count);
        // Empty water range in a map without water; every pair names a surface with indices.
        EXPECT_EQ(w.batches.ranges[2].first, w.batches.ranges[2].second);
        // Ranges are half open, so the end of range 5 is the batch count itself.
        EXPECT_EQ(w.batches.ranges[5].second, w.batches.batch_count);
        uint64_t unique = 0;
        std::vector<uint8_t> seen(w.surfaces.size());
        for (const auto& p : w.batches.pairs) {
            EXPECT_NE(w.surfaces[p.surface].index_count, 0u);
            // The increment marks the surface on first sight, and only then are its indices added.
            // A surface with 6 indices that three leaves list adds 6, not 18.
            if (!seen[p.surface]++) unique += w.surfaces[p.surface].index_count;
        }
        EXPECT_EQ(w.batches.total_indices, unique); // a surface several leaves list counts once
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(zrender::render_frame(*r, {}));

        // A second load gives fresh handles; the first world's slots are gone.
        auto again = load(*r, map);
        EXPECT_EQ(again.submodels.size(), models.submodels.size());
        // The second load must replace the renderer's model list, not add to it: with one brush
        // model it holds 1 entry, not 2.
        EXPECT_EQ(r->models.size(), again.submodels.size());
        zrender::world_unload(*r);
        EXPECT_FALSE(r->world);
        EXPECT_TRUE(r->models.empty());
        size_t slots_after = std::count_if(r->slots.begin(), r->slots.end(),
                                           [](const auto& s) { return s.lifetime != zrender::kSlotFree; });
        EXPECT_EQ(slots_after, slots_before);
        // Equal totals could hide a leaked map slot if some other slot had gone free meanwhile, so
        // the lifetimes are checked as well.
        for (const auto& s : r->slots) EXPECT_NE(s.lifetime, zrender::kSlotMap);
        // A frame must still render once the world is gone.
        ASSERT_TRUE(zrender::render_frame(*r, {}));
    }
    EXPECT_EQ(validation.errors(), "");
}

TEST(WorldLoad, TheLightingChoice) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    auto r = headless();
    ASSERT_TRUE(r);
    const size_t n = 640;
    // Colour and direction data take three bytes for each mono sample: 1920 bytes for 640 samples.
    std::vector<uint8_t> rgb(3 * n, 40), dir(3 * n, 128);
    std::vector<uint8_t> hdr(4 * n, 0);
    // Byte 3 is the top byte of a little-endian E5BGR9 word, and the exponent is its highest five
    // bits: 0x80000000 >> 27 = 16. The mantissas stay 0.
    for (size_t i = 0; i < n; ++i) hdr[4 * i + 3] = 0x80; // exponent 16
    auto builder = zsupport::box_room_map().lighting(std::vector<uint8_t>(n, 30));
    {
        // An external RGB file whose sample count differs from the mono lump's gives no coloured light.
        BspFile map = parsed(builder);
        // 1923 bytes are 641 colour samples against 640 mono ones, a mismatch of a single sample.
        std::vector<uint8_t> wrong(3 * n + 3, 1);
        zrender::WorldSource src{&map, {}, std::span<const uint8_t>(wrong), std::nullopt, std::nullopt};
        ASSERT_TRUE(zrender::world_load(*r, src, {}));
        // The mono lump still counts as light data; only the colour is turned down.
        EXPECT_TRUE(r->world->has_light_data);
        EXPECT_FALSE(r->world->coloured_light);
        zrender::WorldSource good{&map, {}, std::span<const uint8_t>(rgb), std::nullopt, std::nullopt};
        // Loads over the world of the previous call without an unload in between, so the flags
        // must come from this source alone.
        ASSERT_TRUE(zrender::world_load(*r, good, {}));
        EXPECT_TRUE(r->world->coloured_light);
        EXPECT_FALSE(r->world->hdr_light);
    }
    {
        // An E5BGR9 lump of the right count wins over the RGB lump; directions double the page layers.
        BspFile map = parsed(zsupport::box_room_map()
                                 .lighting(std::vector<uint8_t>(n, 30))
                                 .add_bspx_lump("RGBLIGHTING", rgb)
                                 .add_bspx_lump("LIGHTING_E5BGR9", hdr)
                                 .add_bspx_lump("LIGHTINGDIR", dir));
        // Makes sure the reader took the lump up first; otherwise a failure below would not tell
        // reader and loader apart.
        ASSERT_TRUE(map.hdr_lighting.has_value());
        load(*r, map);
        EXPECT_TRUE(r->world->hdr_light);
        EXPECT_TRUE(r->world->coloured_light);
        EXPECT_TRUE(r->world->has_directions);
        EXPECT_EQ(r->lightmap_pages.layers, 2 * r->world->page_count);
        // A source whose lighting was already decided (coloured light switched off) keeps the lumps out.
        zrender::WorldSource decided{&map, {}, std::nullopt, std::nullopt, std::nullopt, true};
        // The map still carries all three lumps, so they are present but must not be used.
        ASSERT_TRUE(zrender::world_load(*r, decided, {}));
        EXPECT_FALSE(r->world->hdr_light);
        EXPECT_FALSE(r->world->coloured_light);
        EXPECT_FALSE(r->world->has_directions);
    }
    {
        // No lighting is given to the builder, so each block has to be marked fullbright.
        BspFile map = parsed(zsupport::box_room_map());
        load(*r, map);
        EXPECT_FALSE(r->world->has_light_data);
        for (const auto& b : r->world->lightmap_blocks) EXPECT_EQ(b.fullbright, 1.0f);
    }
}

TEST(WorldLoad, TextureConversion) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        auto r = headless();
        ASSERT_TRUE(r);
        std::vector<uint8_t> fence(16 * 16, 7);
        // In a fence texture index 255 is the hole, and 230 lies in the fullbright part of the
        // palette (224 to 254), which is what earns this texture a glow layer. The wall's index 5
        // earns none.
        fence[0] = 255;
        fence[1] = 230;
        // A classic sky texture holds two 128 x 128 layers side by side. Pixel 0 is in the left
        // half, the front layer.
        std::vector<uint8_t> sky(256 * 128, 3);
        sky[0] = 0; // transparent in the front layer
        // One map carries every case: a plain wall, a fence, a liquid, two skies and a texture
        // whose data is missing.
        auto builder = zsupport::water_map()
                           .texture_pixels("wall", 64, 64, std::vector<uint8_t>(64 * 64, 5))
                           .add_box({100, 100, 0}, {120, 120, 40}, zsupport::kMapSolid, "{grate")
                           .texture_pixels("{grate", 16, 16, fence)
                           .add_box({-50, -50, 240}, {50, 50, 256}, zsupport::kMapSky, "sky1")
                           .add_box({60, -50, 240}, {160, 50, 256}, zsupport::kMapSky, "sky2")
                           .texture_pixels("sky1", 256, 128, sky)
                           .add_box({150, -200, 0}, {200, -150, 30}, zsupport::kMapSolid, "gone")
                           .missing_texture("gone");
        BspFile map = parsed(builder);
        // Replacements run parallel to the map's textures by index; an entry left at its default
        // replaces nothing.
        std::vector<zrender::ExternalTexture> repl(map.textures.size());
        uint32_t water = 0;
        for (uint32_t i = 0; i < map.textures.size(); ++i) {
            // The entry is tested before its name is read, because the missing texture is an empty
            // entry.
            if (map.textures[i] && map.textures[i]->name == "*water") water = i;
            if (map.textures[i] && map.textures[i]->name == "*water") {
                // 4 x 4 pixels of 4 bytes make the 64 bytes.
                repl[i].base = zformats::RgbaImage{4, 4, std::vector<uint8_t>(64, 50)};
                // A glow image is supplied on purpose, so the check further down shows that a
                // liquid drops it.
                repl[i].glow = zformats::RgbaImage{4, 4, std::vector<uint8_t>(64, 60)};
            }
        }
        load(*r, map, repl);
        const RenderWorld& w = *r->world;
        const auto& wall = w.texture_entries[texture_index(w, "wall")];
        // The size packs two 16-bit halves, and 64 is 0x40 in each.
        EXPECT_EQ(wall.size, 0x00400040u);
        EXPECT_EQ(wall.glow_slot, zrender::kNone);
        // These are the four levels a BSP texture has, not the seven of a full chain from 64 down
        // to 1.
        EXPECT_EQ(r->slots[wall.base_slot].image.levels, 4u);
        EXPECT_EQ(r->slots[wall.base_slot].lifetime, zrender::kSlotMap);
        EXPECT_EQ(r->slots[wall.base_slot].sampler, zrender::kSamplerUser);
        const auto& grate = w.texture_entries[texture_index(w, "{grate")];
        EXPECT_EQ(grate.flags, 16u);
        EXPECT_NE(grate.glow_slot, zrender::kNone);
        const auto& liquid = w.texture_entries[water];
        EXPECT_EQ(liquid.flags, 1u);
        EXPECT_EQ(liquid.glow_slot, zrender::kNone); // glow layers are for plain and fence textures
        // A replacement gets a full chain: 4, 2 and 1 pixels wide make three levels.
        EXPECT_EQ(r->slots[liquid.base_slot].image.levels, 3u);
        // The entry keeps the 16 x 16 size of the map's texture (0x10 in each half), although the
        // image in the slot is 4 x 4.
        EXPECT_EQ(liquid.size, 0x00100010u);
        // The missing texture keeps its place in the list, as the 16 x 16 checkerboard.
        bool found_missing = false;
        for (uint32_t i = 0; i < map.textures.size(); ++i) {
            // A missing texture has no name to search for, so it is found by its empty entry;
            // index i means the same texture in the map and in the world's lists.
            if (map.textures[i]) continue;
            found_missing = true;
            EXPECT_EQ(w.texture_entries[i].size, 0x00100010u);
            EXPECT_EQ(w.texture_kinds[i].kind, 0u);
            EXPECT_EQ(r->slots[w.texture_entries[i].base_slot].image.width, 16u);
        }
        // Without this the loop would pass on a map that has no missing texture at all.
        EXPECT_TRUE(found_missing);
        // The classic sky: two 128 x 128 layers of the first sky texture only.
        ASSERT_NE(r->sky_back_slot, zrender::kNone);
        EXPECT_EQ(r->slots[r->sky_back_slot].image.width, 128u);
        EXPECT_EQ(r->slots[r->sky_front_slot].image.height, 128u);
        // The two layers take neighbouring slots, back first.
        EXPECT_EQ(r->sky_front_slot, r->sky_back_slot + 1);
        ASSERT_TRUE(zrender::render_frame(*r, {}));
        zrender::world_unload(*r);
        // Unload must also reset the sky slot, or later frames would refer to a slot already
        // freed.
        EXPECT_EQ(r->sky_back_slot, zrender::kNone);
    }
    EXPECT_EQ(validation.errors(), "");
}

TEST(WorldLoad, AReplacementImageKeepsTheMapTexturesSize) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    auto r = headless();
    ASSERT_TRUE(r);
    BspFile map =
        parsed(zsupport::box_room_map().texture_pixels("wall", 64, 64, std::vector<uint8_t>(64 * 64, 5)));
    std::vector<zrender::ExternalTexture> repl(map.textures.size());
    // The pixel count matches the size given, so this image is taken. Its chain runs from 512 down
    // to 1, which is the ten levels expected below.
    repl[0].base = zformats::RgbaImage{512, 512, std::vector<uint8_t>(512 * 512 * 4, 90)};
    // An 8 x 8 image needs 256 bytes and gets 7.
    repl[0].glow = zformats::RgbaImage{8, 8, std::vector<uint8_t>(7, 1)}; // too short: ignored
    load(*r, map, repl);
    const auto& entry = r->world->texture_entries[0];
    EXPECT_EQ(r->slots[entry.base_slot].image.levels, 10u);
    // Still 64 x 64, the size in the map, and not 512 x 512.
    EXPECT_EQ(entry.size, 0x00400040u);
    EXPECT_EQ(entry.glow_slot, zrender::kNone);
}

TEST(WorldLoad, FloorsUnderWaterCarryTheWaterLevel) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    auto r = headless();
    ASSERT_TRUE(r);
    // A step under the water and one on dry ground, each with a top face of its own at z = 8.
    BspFile map = parsed(zsupport::water_map()
                             .add_box({-200, -200, 0}, {-100, -100, 8})
                             .add_box({100, 100, 0}, {150, 150, 8}));
    load(*r, map);
    const RenderWorld& w = *r->world;
    int under = 0, dry = 0;
    for (const auto& v : w.vertices) {
        // Keeps only vertices of upward faces at z = 8, the tops of the two steps; the room's own
        // floor lies at z = 0.
        if (v.position[2] != 8 || v.normal[2] != 1) continue;
        // The sign of x tells the steps apart: the wet one spans -200 to -100, the dry one 100 to
        // 150.
        if (v.position[0] < 0) {
            ++under;
            EXPECT_EQ(v.liquid_kind, 1.0f);
            // The value is the z of the water surface, not the depth above the step, which would
            // be 88.
            EXPECT_NEAR(v.liquid_height, 96.0f, 0.25f);
        } else {
            ++dry;
            EXPECT_EQ(v.liquid_kind, 0.0f);
            EXPECT_EQ(v.liquid_height, 0.0f);
        }
    }
    // A face has at least three corners. The counts also stop the test from passing when the
    // filter matched nothing.
    EXPECT_GE(under, 3);
    EXPECT_GE(dry, 3);
    // No lava, slime or teleporter: those bits are set.
    EXPECT_EQ(w.liquid_vis_safe & 14, 14);
}

// Works on a world filled in by hand, so it needs no device. The result has a bit for each liquid:
// 1 water, 2 lava, 4 slime, 8 teleporter.
TEST(WorldLoad, LiquidVisSafety) {
    RenderWorld w;
    // One byte is a whole visibility row for two leaves, and with all bits set each leaf sees
    // both.
    w.visibility = {0xFF};
    // Leaf 0 is the solid outside and is not counted, so three leaves give a count of 2.
    w.visible_leaf_count = 2;
    w.texture_names = {"*water"};
    w.surfaces.resize(1);
    w.surfaces[0].kind = zrender::kSurfaceLiquid;
    w.mark_surfaces = {0};
    w.leaves.resize(3);
    // Contents -3 is water, -1 is empty. Both leaves list the one liquid surface, through mark
    // surface 0.
    w.leaves[1] = {-3, 0, {}, {}, 0, 1, {}};
    w.leaves[2] = {-3, 0, {}, {}, 0, 1, {}};
    // 14 = 2 + 4 + 8: liquids the map does not have count as safe, and only the water bit is
    // missing.
    EXPECT_EQ(zrender::world_liquid_vis_safe(w), 14); // water sees only water: not safe
    w.leaves[2].contents = -1;
    // Leaf 2 is now empty space, so visibility reaches across the water surface and the water bit
    // joins: 14 + 1 = 15.
    EXPECT_EQ(zrender::world_liquid_vis_safe(w), 15);
    w.visibility.clear();
    // Without visibility data no bit is set, not even for the absent liquids.
    EXPECT_EQ(zrender::world_liquid_vis_safe(w), 0);
}

TEST(WorldLoad, MapHelpers) {
    struct Fog {
        const char* text;
        std::array<float, 4> want;
    };
    // One number is a density and takes the default colour 0.3; three numbers are no valid fog and
    // give zeros; four fill everything. A leading word is skipped, a fifth number is ignored, and
    // tabs and line breaks separate as spaces do.
    const Fog fogs[] = {{"0.05", {0.05f, 0.3f, 0.3f, 0.3f}},
                        {"0.05 1 0", {0, 0, 0, 0}},
                        {"dense 0.1 0.2 0.3 0.4", {0.1f, 0.2f, 0.3f, 0.4f}},
                        {"", {0, 0, 0, 0}},
                        {"0.1 0.2 0.3 0.4 0.5", {0.1f, 0.2f, 0.3f, 0.4f}},
                        {"0.1\t0.2\n0.3 0.4", {0.1f, 0.2f, 0.3f, 0.4f}},
                        {"x y", {0, 0, 0, 0}}};
    for (const Fog& f : fogs) EXPECT_EQ(zrender::fog_parse(f.text), f.want) << f.text;
    struct Liquid {
        const char* name;
        uint32_t kind;
    };
    // Matching ignores case and looks at the start of the name. A prefix cut short, such as
    // "*slim" or "*tel", does not count, and whatever is not recognised is water, kind 1, even the
    // empty name.
    const Liquid liquids[] = {{"*LAVA1", 2},   {"*slime0", 3}, {"*teleport", 4}, {"*slim", 1},
                              {"*04water", 1}, {"*tel", 1},    {"*lava", 2},     {"", 1}};
    for (const Liquid& l : liquids) EXPECT_EQ(zrender::liquid_kind_from_name(l.name), l.kind) << l.name;
}

TEST(WorldQuery, LiquidLevels) {
    RenderWorld w;
    BspFile water = parsed(zsupport::water_map());
    // The query walks the tree alone, so nodes, planes and leaves are enough and no renderer is
    // needed. The three must be swapped together for each map below, since nodes refer to planes
    // and leaves by index.
    w.nodes = water.nodes;
    w.planes = water.planes;
    w.leaves = water.leafs;
    // The point is 10 units under the surface at z = 96.
    auto level = zrender::world_liquid_level(w, {-128, 0, 86});
    ASSERT_TRUE(level);
    EXPECT_NEAR(level->height, 96.0f, 0.25f);
    EXPECT_EQ(level->kind, 1u);
    // The same room on its dry side, where there is no level to report.
    EXPECT_FALSE(zrender::world_liquid_level(w, {128, 0, 50}));
    BspFile slime =
        parsed(zsupport::box_room_map().add_box({-256, -256, 0}, {0, 256, 64}, zsupport::kMapSlime));
    w.nodes = slime.nodes;
    w.planes = slime.planes;
    w.leaves = slime.leafs;
    // From z = 10 the surface is 54 units up, so the search has to reach well beyond the point's
    // surroundings.
    auto open_slime = zrender::world_liquid_level(w, {-128, 0, 10});
    ASSERT_TRUE(open_slime);
    EXPECT_EQ(open_slime->kind, 3u);
    EXPECT_NEAR(open_slime->height, 64.0f, 0.25f);
    BspFile full =
        parsed(zsupport::box_room_map().add_box({-256, -256, 0}, {0, 256, 256}, zsupport::kMapWater));
    w.nodes = full.nodes;
    w.planes = full.planes;
    w.leaves = full.leafs;
    // The water fills this half up to the ceiling at z = 256, so there is no air above the point.
    auto ceiling = zrender::world_liquid_level(w, {-128, 0, 246});
    ASSERT_TRUE(ceiling);
    EXPECT_EQ(ceiling->kind, 5u); // water under a solid ceiling
    EXPECT_NEAR(ceiling->height, 256.0f, 0.25f);
}

TEST(WorldQuery, TheLightCacheKeepsEachPointApartAndForgetsAllAtOnce) {
    zrender::LightCache cache;
    EXPECT_EQ(cache.find({1, 2, 3}), nullptr); // before anything went in
    // Far more points than the table has slots' worth of distinct hashes: neighbours share probe runs.
    for (int32_t i = 0; i < 8000; ++i) cache.insert({i, -i, i * 7}, {2, uint32_t(i), i, -i});
    EXPECT_EQ(cache.size(), 8000u);
    for (int32_t i = 0; i < 8000; ++i) {
        const zrender::TraceHit* hit = cache.find({i, -i, i * 7});
        ASSERT_NE(hit, nullptr) << i;
        EXPECT_EQ(hit->surface, uint32_t(i));
    }
    // The next key of the same series (8000 * 7 = 56000), which was never inserted: a probe must
    // end with nothing and not return a neighbour.
    EXPECT_EQ(cache.find({8000, -8000, 56000}), nullptr);
    // This is the key of i = 5 (5 * 7 = 35); its surface changes from 5 to 99.
    cache.insert({5, -5, 35}, {1, 99, 0, 0}); // a point already there is replaced, not counted twice
    EXPECT_EQ(cache.size(), 8000u);
    EXPECT_EQ(cache.find({5, -5, 35})->surface, 99u);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.find({5, -5, 35}), nullptr);
    // An insert after the clear must bring back this key only. The key of i = 6, stored before the
    // clear, has to stay forgotten.
    cache.insert({5, -5, 35}, {2, 7, 0, 0});
    EXPECT_EQ(cache.find({5, -5, 35})->surface, 7u);
    EXPECT_EQ(cache.find({6, -6, 42}), nullptr);
}

TEST(WorldQuery, LightTracesAndTheirCache) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    auto r = headless();
    ASSERT_TRUE(r);
    BspFile map = parsed(zsupport::box_room_map());
    // Must come before the load, which takes the samples and face offsets from the map.
    light_every_face(map);
    load(*r, map);
    RenderWorld& w = *r->world;
    // 256 is full strength for a light style, so a sample of 100 comes back as 100.
    std::vector<int32_t> styles(64, 256);
    auto light = zrender::world_trace(w, {10, 10, 100}, styles);
    ASSERT_TRUE(light);
    EXPECT_GE(light->r, 100.0f); // the floor's own value
    EXPECT_EQ(light->r, light->g);
    std::vector<int32_t> dark(64, 0);
    // The same point with all styles at 0: the hit may come from the cache, but the light has to
    // follow the styles passed in.
    auto off = zrender::world_trace(w, {10, 10, 100}, dark);
    ASSERT_TRUE(off);
    EXPECT_EQ(off->r, 0.0f);
    // Outside the room, more than 8192 units above anything: nothing.
    EXPECT_FALSE(zrender::world_trace(w, {10, 10, 20000}, styles));
    // The traces above left keys behind, and the count below must start from nothing.
    w.light_cache.clear();
    // Rows of 400 points at whole coordinates: 8192 = 20 * 400 + 192, so x runs from -200 to 199,
    // y from -100 to -80, and no point repeats.
    for (int i = 0; i < 8192; ++i)
        zrender::world_trace(w, {float(i % 400) - 200, float(i / 400) - 100, 50}, styles);
    EXPECT_EQ(w.light_cache.size(), 8192u);
    // Another height and another y than the loop used, so it cannot hit a stored key.
    zrender::world_trace(w, {0.5f, 150.5f, 51}, styles);
    EXPECT_EQ(w.light_cache.size(), 1u); // the 8193rd key empties the cache first
    // Without light data: full brightness everywhere.
    w.has_light_data = 0;
    auto bright = zrender::world_trace(w, {0, 0, 50}, styles);
    ASSERT_TRUE(bright);
    EXPECT_EQ(bright->r, 255.0f);
}

TEST(WorldVis, VisibleLeavesAndTheSurfaceCache) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    auto r = headless();
    ASSERT_TRUE(r);
    BspFile map = parsed(zsupport::two_rooms_map());
    load(*r, map);
    RenderWorld& w = *r->world;
    // Leaf 0 is the solid outside, which has no visibility row of its own.
    zrender::world_visible_leaves(w, 0);
    EXPECT_EQ(w.visible_key, 0u);
    size_t all = w.visible_leaves.size();
    EXPECT_GT(all, 0u);
    for (const auto& v : w.visible_leaves) {
        // The outside leaf and leaves without surfaces are left out of the list.
        EXPECT_NE(v.leaf, 0u);
        EXPECT_GT(w.leaves[v.leaf].num_mark_surfaces, 0u);
    }
    uint32_t room_a = zrender::world_leaf_at(w, {-320, 0, 24});
    ASSERT_NE(room_a, 0u);
    zrender::world_visible_leaves(w, room_a);
    // A map without visibility data falls back to key 0, the list for everywhere.
    EXPECT_EQ(w.visible_key, w.visibility.empty() ? 0u : room_a);
    auto list = zrender::world_leaf_surfaces(w, room_a);
    EXPECT_EQ(zrender::world_leaf_surfaces(w, room_a), list); // cached
    // Sorts a copy, so the cached list keeps its order; duplicates become neighbours, which is all
    // adjacent_find can see.
    std::vector<uint32_t> sorted = *list;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()); // no duplicates
    // Novis to its value keeps the cache; a change empties it.
    zrender::world_set_novis(w, false);
    EXPECT_FALSE(w.surface_cache.empty());
    zrender::world_set_novis(w, true);
    EXPECT_TRUE(w.surface_cache.empty());
    // The key is reset along with the cache, so the next request rebuilds the leaf list under the
    // new setting.
    EXPECT_EQ(w.visible_key, zrender::kNone);
    zrender::world_set_novis(w, false);
    // 17 different leaves evict the first.
    for (uint32_t leaf = 100; leaf < 117; ++leaf) zrender::world_leaf_surfaces(w, leaf);
    // Leaves 100 to 116 are 17 requests for 16 places: 100 is dropped and 101 becomes the oldest.
    EXPECT_EQ(w.surface_cache.size(), 16u);
    EXPECT_EQ(w.surface_cache.front().first, 101u);
    // A view inside room A sees its surfaces.
    zrender::Frustum open;
    // With a zero normal and an offset of 1 every point gives 1, which is in front, so nothing is
    // culled.
    for (auto& p : open.planes) p = {0, 0, 0, 1};
    auto view = zrender::world_view_surfaces(w, {-320, 0, 24}, open);
    EXPECT_FALSE(view.surfaces.empty());
    EXPECT_GT(view.leaf_count, 0u);
}

TEST(WorldVis, CullingTests) {
    zrender::Frustum f;
    for (auto& p : f.planes) p = {1, 0, 0, 0};                   // x >= 0
    EXPECT_TRUE(zrender::frustum_test_sphere(f, {-2, 0, 0}, 2)); // touching from outside
    // The distance plus the radius decides: -2 + 2 = 0 still passes above, -2.01 + 2 is below zero
    // and fails.
    EXPECT_FALSE(zrender::frustum_test_sphere(f, {-2.01f, 0, 0}, 2));
    // Comparisons with NaN are false, so the test has to be written to accept on true; one that
    // rejects on true would let this sphere through.
    EXPECT_FALSE(zrender::frustum_test_sphere(f, {NAN, 0, 0}, 2));
    EXPECT_TRUE(zrender::frustum_test_box(f, {-5, -1, -1}, {0, 1, 1})); // furthest corner on the plane
    EXPECT_FALSE(zrender::frustum_test_box(f, {-5, -1, -1}, {-0.5f, 1, 1}));
    EXPECT_FALSE(zrender::liquids_need_novis(0, 1, 1, 1, 1));
    EXPECT_TRUE(zrender::liquids_need_novis(0, 0.5f, 1, 1, 1));
    // Bit 1 excuses the first alpha only; the next case is see-through in the last one and still
    // needs novis.
    EXPECT_FALSE(zrender::liquids_need_novis(1, 0.5f, 1, 1, 1));
    EXPECT_TRUE(zrender::liquids_need_novis(1, 1, 1, 1, 0.2f));
    zrender::LightmapUpdateSet set;
    // 65 surfaces fill one 64-bit word and one bit of a second. An empty set has low past the end
    // and high at 0, so the first mark can set both with a plain minimum and maximum.
    zrender::lightmap_update_set_reset(set, 65);
    EXPECT_EQ(set.words.size(), 2u);
    EXPECT_EQ(set.low, 2u);
    EXPECT_EQ(set.high, 0u);
    zrender::lightmap_update_set_mark(set, 64);
    // Surface 64 is bit 0 of word 1, and the range of touched words is half open: 1 up to 2.
    EXPECT_EQ(set.low, 1u);
    EXPECT_EQ(set.high, 2u);
    zrender::lightmap_update_set_mark(set, 6400); // outside the set: ignored
    EXPECT_EQ(set.high, 2u);
    zrender::WorldBox inside{{-1, -1, -1}, {1, 1, 1}}, far{{5, 5, 5}, {6, 6, 6}};
    EXPECT_TRUE(zrender::box_nearer_to_eye({0, 0, 0}, inside, far));
    EXPECT_FALSE(zrender::box_nearer_to_eye({0, 0, 0}, far, inside));
    // A box is not nearer than itself; an ordering used for sorting must be strict in this way.
    EXPECT_FALSE(zrender::box_nearer_to_eye({0, 0, 0}, inside, inside));
}

TEST(WorldVis, SurfaceFacing) {
    RenderWorld w;
    w.surfaces.resize(3);
    // All three lie in the plane z = 10 facing up: surface 0 as it is, surface 1 turned to the
    // back side, surface 2 a sky.
    for (auto& s : w.surfaces) {
        s.index_count = 3;
        s.plane = {0, 0, 1, 10};
        s.mins = {-1, -1, 10};
        s.maxs = {1, 1, 10};
    }
    w.surfaces[1].back_side = 1;
    w.surfaces[2].kind = zrender::kSurfaceSky;
    zrender::Frustum open;
    for (auto& p : open.planes) p = {0, 0, 0, 1};
    // Index 7 names no surface and must drop out of each result.
    std::vector<uint32_t> all{0, 1, 2, 7};
    // The eye is 10 above the plane, so the front surface shows. At z = 0 it is 10 below and the
    // back one shows instead, while the sky stays in both lists.
    EXPECT_EQ(zrender::visible_surface_filter(w, all, {0, 0, 20}, open), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(zrender::visible_surface_filter(w, all, {0, 0, 0}, open), (std::vector<uint32_t>{1, 2}));
    w.hidden_surfaces.insert(2);
    EXPECT_EQ(zrender::visible_surface_filter(w, all, {0, 0, 0}, open), (std::vector<uint32_t>{1}));
}

TEST(WorldLoad, ADamagedTreeWithACycleLoadsAndRenders) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        auto r = headless();
        ASSERT_TRUE(r);
        BspFile map = parsed(zsupport::water_map());
        // With light data present, world_trace cannot answer with its full-brightness default and
        // has to enter the damaged tree.
        light_every_face(map);
        ASSERT_GE(map.nodes.size(), 2u);
        for (auto& n : map.nodes) n.children = {0, 0}; // every node leads back to the root
        map.nodes[1].plane = 1u << 30;
        // The start plus the count passes 32 bits: 0xFFFFFFF0 + 0x7FFFFFFF wraps to 0x7FFFFFEF, so
        // a bounds check on a 32-bit sum would work with a wrong end.
        map.leafs[1].first_mark_surface = 0xFFFFFFF0u;
        map.leafs[1].num_mark_surfaces = 0x7FFFFFFFu;
        map.leafs[2].num_mark_surfaces = 0xFFFFFFFFu;
        map.mark_surfaces.push_back(0xFFFFFFFFu);
        // Far more leaves than the map has; taken at its word it would size the visibility work.
        map.models[0].vis_leafs = 1 << 30;
        map.faces[0].num_edges = 0xFFFFFFFFu;
        load(*r, map);
        RenderWorld& w = *r->world;
        std::vector<int32_t> styles(4, 256);
        // The walk has to give up on the cycle and report the outside leaf.
        EXPECT_EQ(zrender::world_leaf_at(w, {0, 0, 10}), 0u);
        // The result does not matter here, only that the call returns.
        zrender::world_trace(w, {0, 0, 10}, styles);
        EXPECT_FALSE(zrender::world_liquid_level(w, {0, 0, 10}));
        zrender::Frustum open;
        for (auto& p : open.planes) p = {0, 0, 0, 1};
        for (uint32_t leaf : {0u, 1u, 2u, 3u}) {
            auto surfaces = zrender::world_leaf_surfaces(w, leaf);
            // The mark surface 0xFFFFFFFF and the oversized leaf ranges must not come through as
            // surface numbers.
            for (uint32_t s : *surfaces) EXPECT_LT(s, w.surfaces.size());
        }
        zrender::world_view_surfaces(w, {0, 0, 10}, open);
        for (const auto& p : w.batches.pairs) EXPECT_LT(p.surface, w.surfaces.size());
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(zrender::render_frame(*r, {}));
    }
    EXPECT_EQ(validation.errors(), "");
}

TEST(WorldLoad, FramesWithAWorldReconcileNovis) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    auto r = headless();
    ASSERT_TRUE(r);
    BspFile map = parsed(zsupport::water_map());
    load(*r, map);
    zrender::FrameDesc desc;
    // An alpha below 1 makes the water see-through, which is when its visibility safety matters.
    desc.settings.water_alpha = 0.5f;
    ASSERT_TRUE(zrender::render_frame(*r, desc));
    bool water_safe = r->world->liquid_vis_safe & 1;
    // Novis comes on exactly when the water bit is not set, whichever way this map turns out.
    EXPECT_EQ(r->world->novis != 0, !water_safe);
    desc.settings.liquid_vis_check = 1;
    ASSERT_TRUE(zrender::render_frame(*r, desc));
    EXPECT_EQ(r->world->novis, 0); // the check counts unsafe water as opaque
}

} // namespace
