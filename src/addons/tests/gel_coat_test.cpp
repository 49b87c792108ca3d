/*
 * Runs the gel coat code on the CPU and checks what it leaves behind: atlas bytes, tile placement,
 * merging, colours, lit polygons and rebuild timing. CoatRenderer takes the place of the frame's
 * renderer and records the texture calls that succeed. Coat keeps the map, atlas id and polygons
 * between calls to update, so repeated calls in one test act like successive rebuilds sharing a
 * tile cache. Room supplies a world built from the box room map where a test looks at polygons.
 * The quality test goes through gel_coat_frame instead, which also decides when a rebuild is due.
 */
#include "src/addons/gel_coat.h"

#include "src/impacts/effect_world.h"
#include "tests/support/map_builder.h"

#include "zformats/bsp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace zorva::addons;
using zcore::Vec3;

// The frame's renderer as the coat uses it: textures recorded, a light everywhere or nowhere.
class CoatRenderer final : public zorva::view::FrameRenderPort {
public:
    zcore::Result<void> render(const zframe::FrameDesc&) override { return zcore::ok(); }
    std::pair<uint32_t, uint32_t> size() const override { return {640, 480}; }
    zcore::Result<zframe::TextureId> create_texture(uint32_t w, uint32_t, std::span<const uint8_t>,
                                                    zframe::SamplerIndex sampler) override {
        // Both failure flags return before anything is recorded, so created and updated_rows hold
        // successful calls only.
        if (fail_create) return zcore::Error{"no texture"};
        created.push_back({w, sampler});
        // Ids run from 1 in order of creation, as the size is read after the push.
        return static_cast<zframe::TextureId>(created.size());
    }
    zcore::Result<void> update_texture(zframe::TextureId, std::span<const uint8_t>, uint32_t rows) override {
        if (fail_update) return zcore::Error{"lost"};
        updated_rows.push_back(rows);
        return zcore::ok();
    }
    zcore::Result<void> set_texture_size(zframe::TextureId, uint32_t w, uint32_t) override {
        resized.push_back(w);
        return zcore::ok();
    }
    std::optional<std::array<float, 3>> world_light(const std::array<float, 3>&,
                                                    std::span<const int32_t>) override {
        return light;
    }
    bool fail_create = false, fail_update = false;
    std::optional<std::array<float, 3>> light;
    std::vector<std::pair<uint32_t, zframe::SamplerIndex>> created;
    std::vector<uint32_t> updated_rows, resized;
};

// The world is built from map and hulls, so it is declared after them and destroyed before them.
struct Room {
    zformats::BspFile map;
    zworld::HullModel hulls;
    std::unique_ptr<zorva::impacts::EffectWorld> world;
    Room() {
        auto m = zformats::bsp_read(zsupport::box_room_map().build());
        // ASSERT_TRUE cannot be used in a constructor, so a failed read is recorded here and the
        // map stays empty.
        EXPECT_TRUE(m);
        if (m) map = std::move(*m);
        hulls = zworld::model_build_hulls(map);
        world = std::make_unique<zorva::impacts::EffectWorld>(
            map, hulls, std::span<const zorva::impacts::BrushEntityBox>{});
    }
};

GelSplat floor_splat(float x, float y, float radius = 16, uint8_t kind = 0) {
    return {0, {x, y, 0}, {0, 0, 1}, radius, kind};
}

struct Coat {
    GelCoatMap map;
    std::optional<zframe::TextureId> atlas;
    std::vector<GelCoatPolygon> polygons;
    CoatRenderer renderer;
    std::array<int32_t, 64> styles{};
    bool update(std::span<const GelSplat> splats, zpart::FxWorld* world = nullptr) {
        return gel_coat_update(splats, polygons, map, atlas, styles, world, renderer);
    }
    std::array<uint8_t, 4> texel(uint64_t x, uint64_t y) const {
        // Four bytes a texel, row by row. x and y are atlas coordinates and are not checked
        // against the width.
        const uint8_t* p = &map.pixels[(y * map.width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

TEST(GelCoat, AClearErasesTheTilesAndUploadsNoRows) {
    Coat coat;
    const std::vector<GelSplat> one{floor_splat(0, 0)};
    ASSERT_TRUE(coat.update(one));
    ASSERT_EQ(coat.map.placed.size(), 1u);
    ASSERT_EQ(coat.renderer.created.size(), 1u);
    EXPECT_EQ(coat.renderer.created[0].second, zframe::kSamplerLinearClamp);
    const uint64_t size = coat.map.placed[0].size;
    // Half the tile's size is used directly as an atlas coordinate, which holds because the first
    // tile lies in the atlas corner.
    EXPECT_GT(coat.texel(size / 2, size / 2)[3], 0);
    ASSERT_TRUE(coat.update({}));
    EXPECT_TRUE(coat.map.placed.empty());
    EXPECT_TRUE(coat.map.cache.empty());
    // One entry of 0 rows: the first update made the texture through create_texture, and only the
    // clear went through update_texture.
    EXPECT_EQ(coat.renderer.updated_rows, (std::vector<uint32_t>{0}));
    // ASSERT rather than EXPECT, so a failure stops at the first non-zero byte instead of
    // reporting millions.
    for (uint8_t b : coat.map.pixels) ASSERT_EQ(b, 0);
}

TEST(GelCoat, ACachedTileIsReusedOnlyWhenItsFingerprintedBytesMatch) {
    Coat coat;
    const std::vector<GelSplat> one{floor_splat(0, 0)};
    ASSERT_TRUE(coat.update(one));
    const std::vector<uint8_t> fresh = coat.map.pixels;
    ASSERT_EQ(coat.map.cache.size(), 1u);
    // Another group's tile under the same hash (a collision): its texels must not be taken.
    auto& entry = coat.map.cache.begin()->second;
    // Flipping one bit changes the stored key bytes but not the hash the entry is filed under, so
    // the lookup still finds it and only the byte comparison can reject it.
    entry.key.back() ^= 1;
    std::fill(entry.texels.begin(), entry.texels.end(), uint8_t{77});
    ASSERT_TRUE(coat.update(one));
    EXPECT_EQ(coat.map.pixels, fresh);
    // The genuine entry is taken as it is.
    std::fill(coat.map.cache.begin()->second.texels.begin(), coat.map.cache.begin()->second.texels.end(),
              uint8_t{5});
    // The rebuild above put the real key back, so this time the entry matches and its altered
    // texels reach the atlas.
    ASSERT_TRUE(coat.update(one));
    EXPECT_EQ(coat.texel(1, 1), (std::array<uint8_t, 4>{5, 5, 5, 5}));
}

TEST(GelCoat, MergesOnlyStrictlyWithinTheLimits) {
    // Each rejected case breaks one limit. The tilted normal has length 1 and a dot product of
    // 0.98 with straight up, and the raised splat is 2 units off the other's plane; both sit on
    // the limit and stay apart. Centres 20 apart are within the radii's sum of 32, while 36.5 is
    // past it.
    struct Case {
        const char* what;
        GelSplat a, b;
        size_t groups;
    } cases[] = {
        {"close, same plane", floor_splat(0, 0), floor_splat(20, 0), 1},
        {"normals at exactly 0.98", floor_splat(0, 0), {0, {20, 0, 0}, {0.19899749f, 0, 0.98f}, 16, 0}, 2},
        {"exactly 2 units along the normal", floor_splat(0, 0), {0, {10, 0, 2}, {0, 0, 1}, 16, 0}, 2},
        {"too far apart", floor_splat(0, 0), floor_splat(36.5f, 0), 2},
    };
    for (const Case& c : cases) {
        // A new Coat for each case keeps tiles and cache entries of the last one out of the count.
        Coat coat;
        const std::vector<GelSplat> s{c.a, c.b};
        ASSERT_TRUE(coat.update(s));
        EXPECT_EQ(coat.map.placed.size(), c.groups) << c.what;
    }
}

TEST(GelCoat, KindsBlendByTheirFieldShares) {
    // Kind 0 alone gives 35, 127, 255 and kind 1 gives 255, 119, 15. Equal shares land halfway, as
    // in (35 + 255) / 2 = 145. A 2/3 share already counts as a full mix, so the third splat leaves
    // no trace in the colour.
    struct Case {
        std::vector<uint8_t> kinds;
        std::array<uint8_t, 3> colour;
    } cases[] = {
        {{0, 1}, {145, 123, 135}},   // mix 0.5
        {{1, 1, 0}, {255, 119, 15}}, // 2/3 kind 1: mix 1
        {{0}, {35, 127, 255}},
    };
    for (const Case& c : cases) {
        Coat coat;
        std::vector<GelSplat> s;
        // All splats share one centre and radius, so a kind's share at the middle is simply its
        // part of the count.
        for (uint8_t k : c.kinds) s.push_back(floor_splat(0, 0, 16, k));
        ASSERT_TRUE(coat.update(s));
        const uint64_t mid = coat.map.placed.at(0).size / 2;
        const auto t = coat.texel(mid, mid);
        EXPECT_EQ((std::array<uint8_t, 3>{t[0], t[1], t[2]}), c.colour);
        EXPECT_GT(t[3], 200);
    }
}

TEST(GelCoat, PolygonsOnTheRoomFloorAreLitAtLeast102) {
    Room room;
    Coat coat;
    const std::vector<GelSplat> s{floor_splat(0, 0, 20)};
    ASSERT_TRUE(coat.update(s, room.world.get()));
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(coat.polygons.empty());
    for (const auto& poly : coat.polygons)
        for (const GelCoatVertex& v : poly) {
            // The renderer reports no light here, so the colour falls back to the minimum of 102.
            EXPECT_EQ(v.colour, (std::array<uint8_t, 4>{102, 102, 102, 245}));
            // The floor is at z = 0; the coat is lifted 0.3 along the normal.
            EXPECT_FLOAT_EQ(v.position.z, 0.3f);
            // Coordinates stay half a texel inside the tile, so linear filtering does not blend in
            // texels from beyond its edge.
            EXPECT_GE(v.texcoord[0], 0.5f / 2048);
            EXPECT_LE(v.texcoord[0], (coat.map.placed[0].size - 0.5f) / 2048);
        }
    // 510 does not fit a byte: the result must stop at 255, where a plain narrowing would give
    // 254.
    coat.renderer.light = std::array<float, 3>{510, 510, 510};
    ASSERT_TRUE(coat.update(s, room.world.get()));
    EXPECT_EQ(coat.polygons.at(0).at(0).colour[0], 255);
    // A failed upload leaves no polygons.
    coat.renderer.fail_update = true;
    EXPECT_FALSE(coat.update(s, room.world.get()));
    EXPECT_TRUE(coat.polygons.empty());
}

TEST(GelCoat, PackingFailureGrowsTheTexelSize) {
    Coat coat;
    std::vector<GelSplat> s;
    // Centres 300 apart with radius 128 leave a gap between neighbours, so nothing merges and 300
    // tiles are needed.
    for (int i = 0; i < 300; ++i) s.push_back(floor_splat(static_cast<float>(i) * 300, 0, 128));
    ASSERT_TRUE(coat.update(s));
    ASSERT_EQ(coat.map.placed.size(), 300u);
    for (const auto& p : coat.map.placed) {
        // At 2 units a texel a tile would be 264 / 2 + 2 = 134 wide, which fits 15 x 15 = 225
        // times in 2048. At 3 units it is 90, and 22 x 22 = 484 places are enough.
        EXPECT_EQ(p.size, 90u); // ceil(264 / 3) + 2: one growth by 1.5
        EXPECT_LE(p.x + p.size, 2048u);
        EXPECT_LE(p.y + p.size, 2048u);
    }
}

TEST(GelCoat, LightStyleValues) {
    const std::vector<std::string> styles{"a", "", "mz", "z"};
    auto v = gel_light_styles(styles, 0.15);
    EXPECT_EQ(v[0], 0);
    // An empty style and, below, an index past the list both give 256.
    EXPECT_EQ(v[1], 256);
    EXPECT_EQ(v[2], (int('z') - 97) * 22); // index floor(1.5) mod 2
    EXPECT_EQ(v[3], 550);
    EXPECT_EQ(v[4], 256);
    // A negative time must still pick a letter inside the string: here 'm', 12 * 22 = 264.
    EXPECT_EQ(gel_light_styles(styles, -5)[2], 264);
}

TEST(GelCoat, QualitySwitchRebuildsAtTheNewWidth) {
    Room room;
    GelCoatState state;
    CoatRenderer renderer;
    zframe::LineBatch batch;
    const std::vector<GelSplat> s{floor_splat(0, 0, 20)};
    GelCoatFrame frame{1, true, false, 1.0, {}};
    state.dirty = true;
    gel_coat_frame(state, s, frame, room.world.get(), renderer, batch);
    ASSERT_TRUE(state.atlas);
    ASSERT_FALSE(batch.ranges.empty());
    EXPECT_EQ(batch.ranges[0].gel, 1);
    EXPECT_EQ(batch.ranges[0].texture, *state.atlas);
    frame.quality_setting = 0.4f; // rounds to 0
    // Only 0.01 s after the first rebuild, so the change of width must not wait for the interval.
    frame.time = 1.01;
    gel_coat_frame(state, s, frame, room.world.get(), renderer, batch);
    EXPECT_EQ(renderer.resized, (std::vector<uint32_t>{1024}));
    EXPECT_EQ(state.map.width, 1024u);
    EXPECT_EQ(state.map.pixels.size(), 1024u * 1024 * 4);
    EXPECT_FALSE(state.dirty);
    EXPECT_EQ(state.last_rebuild, 1.01);
    EXPECT_EQ(renderer.updated_rows.size(), 1u);
    // A failed upload is retried at the next interval (0.2 s at quality 0), not left hidden.
    renderer.fail_update = true;
    state.dirty = true;
    // 0.29 s after the last rebuild, so an upload is tried and fails.
    frame.time = 1.3;
    gel_coat_frame(state, s, frame, room.world.get(), renderer, batch);
    EXPECT_TRUE(state.dirty);
    renderer.fail_update = false;
    // 0.11 s after the failed try, which counts as the start of a new interval although 1.01 is
    // 0.4 s back.
    frame.time = 1.41;
    gel_coat_frame(state, s, frame, room.world.get(), renderer, batch);
    EXPECT_TRUE(state.dirty); // within the interval
    // 0.21 s after the failed try: just past the interval, clear of rounding at exactly 0.2.
    frame.time = 1.51;
    gel_coat_frame(state, s, frame, room.world.get(), renderer, batch);
    EXPECT_FALSE(state.dirty);
    EXPECT_FALSE(state.polygons.empty());
}

TEST(GelCoat, NonNumbersAndFloodsStayInsideTheAtlas) {
    Coat coat;
    std::vector<GelSplat> s;
    // The divisors 3, 5, 7 and 11 share no factor, so every combination of bad values turns up
    // within 1155 splats.
    for (int i = 0; i < 3000; ++i) {
        const float f = static_cast<float>(i);
        s.push_back({0,
                     {f * 7, i % 3 == 0 ? NAN : f, i % 5 == 0 ? INFINITY : 0},
                     {0, 0, i % 7 == 0 ? NAN : 1.0f},
                     i % 11 == 0 ? INFINITY : 4 + static_cast<float>(i % 124),
                     static_cast<uint8_t>(i % 3)});
    }
    ASSERT_TRUE(coat.update(s));
    for (const auto& p : coat.map.placed) {
        EXPECT_LE(p.x + p.size, coat.map.width);
        EXPECT_LE(p.y + p.size, coat.map.width);
    }
}

TEST(GelCoat, NoiseTableTilesAndStaysInRange) {
    const auto& t = gel_noise_table();
    for (float v : t) {
        ASSERT_GE(v, -0.148f);
        ASSERT_LE(v, 0.15f);
    }
    // The same address on a second call: the table is kept, not returned by value.
    EXPECT_EQ(&gel_noise_table(), &t);
    const float a = gel_value_noise({0.25f, 3.5f, -7.75f});
    EXPECT_GE(a, 0.0f);
    EXPECT_LE(a, 1.0f);
    // At whole coordinates the interpolation has no weight on the other corners, so the noise
    // equals the hash of that lattice point.
    EXPECT_FLOAT_EQ(gel_value_noise({2, 3, 4}), gel_lattice_hash(2, 3, 4));
}

} // namespace
