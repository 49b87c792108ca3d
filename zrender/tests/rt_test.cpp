// Ray-traced reflections: the world's triangle lists and geometry bases, the model collection and its
// caps, the refit-or-rebuild rule, the texture frame tables and entity rows on the CPU; then, on the CPU
// Vulkan device under the validation layer, the structures a frame builds and the pictures it makes.

#include "zformats/bsp.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"
#include "zrender/rt.h"
#include "zrender/upload.h"

#include "tests/support/map_builder.h"
#include "tests/support/zrender/render_support.h"
#include "tests/support/zrender/scene_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using zrender::ModelInstance;
using zrender::RtGeometryRange;
using zrender::RtModelKey;

// A render world of `surfaces` {texture, triangle count} in submodels of the given surface counts.
zrender::RenderWorld triangle_world(std::vector<std::pair<uint32_t, uint32_t>> surfaces,
                                    std::vector<uint32_t> per_submodel,
                                    std::vector<zrender::WorldTextureKind> kinds) {
    zrender::RenderWorld w;
    // Three vertices make the corner indices 0, 1 and 2 valid, and each triangle reuses them,
    // because the tests look at counts and order and not at shapes.
    w.vertices.resize(3);
    for (auto [texture, triangles] : surfaces) {
        zrender::WorldSurface s;
        s.texture = texture;
        // Taken before the indices are appended, so the surface starts where the previous one
        // ended.
        s.first_index = static_cast<uint32_t>(w.indices.size());
        s.index_count = triangles * 3;
        for (uint32_t i = 0; i < triangles; ++i) w.indices.insert(w.indices.end(), {0, 1, 2});
        w.surfaces.push_back(s);
    }
    // Submodels own consecutive runs of surfaces: counts {3, 1} give surfaces 0 to 2 to the first
    // and surface 3 to the second.
    uint32_t first = 0;
    for (uint32_t n : per_submodel) {
        zrender::WorldSubmodel sub;
        sub.first_surface = first;
        sub.surface_count = n;
        w.submodels.push_back(sub);
        first += n;
    }
    w.texture_kinds = std::move(kinds);
    return w;
}

// A texture's number is its position in the kinds list, so with {kPlain, kSky, kFence} a surface
// of texture 1 is sky and one of texture 2 is a fence.
constexpr zrender::WorldTextureKind kPlain{0, 0};
constexpr zrender::WorldTextureKind kSky{zrender::kSurfaceSky, 0};
constexpr zrender::WorldTextureKind kFence{zrender::kSurfaceFence, 16};

TEST(RtWorldTriangles, OpaqueTrianglesComeFirstAndAFenceOnlySubmodelHasOneNonOpaqueGeometry) {
    // Submodel 0: a fence surface, a plain one and a sky one; submodel 1: only fence; submodel 2: a
    // surface without indices; submodel 3: a texture number outside the list (counts as opaque).
    auto w = triangle_world({{2, 1}, {0, 2}, {1, 1}, {2, 3}, {0, 0}, {9, 1}}, {3, 1, 1, 1},
                            {kPlain, kSky, kFence});
    auto t = zrender::rt_world_triangles(w);
    ASSERT_EQ(t.geometries.size(), 4u);
    // A range reads first triangle, triangle count, opaque. The two plain triangles and the sky
    // one become {0, 3, 1}; the fence triangle follows as {3, 1, 0}, although its surface came
    // first in the map.
    EXPECT_EQ(t.geometries[0], (std::vector<RtGeometryRange>{{0, 3, 1}, {3, 1, 0}}));
    EXPECT_EQ(t.geometries[1], (std::vector<RtGeometryRange>{{4, 3, 0}}));
    EXPECT_TRUE(t.geometries[2].empty());
    EXPECT_EQ(t.geometries[3], (std::vector<RtGeometryRange>{{7, 1, 1}}));
    // Two bases per submodel, one for each geometry it can have, with 0 where there is none. The
    // fence-only submodel has its base 4 in the first place, since its single geometry has index
    // 0.
    EXPECT_EQ(t.bases, (std::vector<uint32_t>{0, 3, 4, 0, 0, 0, 7, 0}));
    // One entry per triangle in the sorted order: the texture number, with the sky bit added for
    // sky. The number 9 outside the list is passed on as it is.
    EXPECT_EQ(t.materials, (std::vector<uint32_t>{0, 0, 1u | zrender::kRtSkyMaterial, 2, 2, 2, 2, 9}));
    EXPECT_EQ(t.indices.size(), t.materials.size() * 3);
}

// Of two triangles only the first survives: the second has a corner of 3 with just three vertices
// present. The index count of 7 against a list of 6 and the surface count of 5 against one surface
// must be cut to what exists.
TEST(RtWorldTriangles, DamagedRangesAndCornersNeverReachTheBuild) {
    auto w = triangle_world({{0, 2}}, {1}, {kPlain});
    w.indices[4] = 3;              // names a vertex the world does not have
    w.surfaces[0].index_count = 7; // one stray index and a range past the list's end
    w.submodels[0].surface_count = 5;
    auto t = zrender::rt_world_triangles(w);
    EXPECT_EQ(t.geometries[0], (std::vector<RtGeometryRange>{{0, 1, 1}}));
    EXPECT_EQ(t.indices, (std::vector<uint32_t>{0, 1, 2}));
}

// The first index keeps its default of 0, which the expected keys rely on. The count is in
// indices, three for each triangle.
ModelInstance mesh_instance(uint64_t model, uint32_t indices, uint8_t visible = 1) {
    ModelInstance m;
    m.model = model;
    m.index_count = indices;
    m.visible = visible;
    return m;
}

TEST(RtModels, CollectionSkipsWhatCannotBeTracedAndStopsAtTheTriangleCap) {
    // The mesh test is handed in as a function, so the collection can be checked without a
    // renderer; here model 7 plays the one that has no mesh.
    auto is_mesh = [](const ModelInstance& m) { return m.model != 7; };
    const std::vector<ModelInstance> list = {
        mesh_instance(1, 2),          // two indices: no triangle
        mesh_instance(7, 300),        // not a mesh
        mesh_instance(2, 300, 0),     // not drawn
        mesh_instance(3, 3 * 131000), // taken
        mesh_instance(4, 3 * 72),     // 131072 exactly: taken
        mesh_instance(5, 3),          // 131073: stops collection
        mesh_instance(6, 3),          // later small models are not taken either
    };
    auto c = zrender::rt_models_collect(list, is_mesh);
    EXPECT_EQ(c.taken, (std::vector<uint32_t>{3, 4}));
    // A running sum of the triangles taken so far: the second model starts at 131000, and its 72
    // triangles bring the total to the cap of 131072.
    EXPECT_EQ(c.first_triangle, (std::vector<uint32_t>{0, 131000}));
    EXPECT_EQ(c.triangles, 131072u);
    EXPECT_TRUE(c.overflow);
    // A key holds model, first index and triangle count, so 216 indices appear as 72. These keys
    // are what the refit rule compares between frames.
    EXPECT_EQ(c.keys[1], (RtModelKey{4, 0, 72}));
}

TEST(RtModels, CollectionStopsAtTheInstanceCap) {
    // One triangle each keeps the total at about 4096, far below the triangle cap, so the instance
    // cap alone can end this collection.
    std::vector<ModelInstance> list(4097, mesh_instance(1, 3));
    auto c = zrender::rt_models_collect(list, [](const ModelInstance&) { return true; });
    EXPECT_EQ(c.taken.size(), 4096u);
    EXPECT_TRUE(c.overflow);
    // A list of exactly 4096 fits whole and must not report an overflow.
    list.resize(4096);
    EXPECT_FALSE(zrender::rt_models_collect(list, [](const ModelInstance&) { return true; }).overflow);
}

// Plays the caller's part in a loop: the returned counter is fed back in and the key list is
// remembered at a rebuild. Frame 0 has no previous list and rebuilds, frames 1 to 32 refit, frame
// 33 meets the limit and rebuilds, and frame 34 refits again.
TEST(RtModels, AfterARebuildThirtyTwoSameFramesRefitAndTheThirtyThirdRebuilds) {
    const std::vector<RtModelKey> keys = {{1, 0, 10}};
    std::vector<RtModelKey> previous;
    uint32_t updates = 0;
    std::vector<bool> seen;
    for (int frame = 0; frame < 35; ++frame) {
        auto d = zrender::rt_update_decide(previous, updates, keys, 10);
        updates = d.updates;
        if (!d.update) previous = keys;
        seen.push_back(d.update);
    }
    EXPECT_FALSE(seen[0]);
    for (int i = 1; i <= 32; ++i) EXPECT_TRUE(seen[static_cast<size_t>(i)]) << i;
    EXPECT_FALSE(seen[33]);
    EXPECT_TRUE(seen[34]);

    struct Case {
        const char* name;
        std::vector<RtModelKey> previous, current;
        uint32_t triangles;
        bool update;
    };
    // The counter is passed as 5, well under the limit, so the lists and the triangle total
    // decide. In the first case the lists are equal, yet with no triangles there is nothing to
    // refit.
    const Case cases[] = {
        {"no triangles", {}, {}, 0, false},
        {"a different first index", {{1, 0, 10}}, {{1, 3, 10}}, 10, false},
        {"one more model", {{1, 0, 10}}, {{1, 0, 10}, {2, 0, 1}}, 11, false},
        {"the same list", {{1, 0, 10}, {2, 0, 1}}, {{1, 0, 10}, {2, 0, 1}}, 11, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zrender::rt_update_decide(c.previous, 5, c.current, c.triangles).update, c.update)
            << c.name;
}

TEST(RtTables, AnimationFramesFollowTimeRandomAndAlternateLists) {
    // Texture 0 has no frames and stands for itself. Five textures are asked for with four entries
    // here, so texture 4 has no entry and also stands for itself.
    std::vector<zrender::TextureAnim> anims(4);
    anims[1].primary = {1, 2, 3};
    anims[2].primary = {5, 6};
    anims[2].alternate = {7};
    anims[3].primary = {8, 9};
    anims[3].random = 1;
    struct Case {
        double time;
        std::vector<uint32_t> a, b;
    };
    // Frames advance five times a second: 0.45 gives floor(2.25) = 2, which picks 3 from {1, 2, 3}
    // and, as 2 mod 2 = 0, picks 5 from {5, 6}. The random list gives its first frame at each of
    // these times. A texture without an alternate list repeats its primary frame in the second
    // table, and NaN counts as frame 0.
    const Case cases[] = {
        {0.0, {0, 1, 5, 8, 4}, {0, 1, 7, 8, 4}},
        {0.45, {0, 3, 5, 8, 4}, {0, 3, 7, 8, 4}},
        {-0.1, {0, 3, 6, 8, 4}, {0, 3, 7, 8, 4}}, // floor(-0.5) = -1: the last frame
        {std::numeric_limits<double>::quiet_NaN(), {0, 1, 5, 8, 4}, {0, 1, 7, 8, 4}},
        {1e300, {0, 2, 6, 8, 4}, {0, 2, 7, 8, 4}}, // saturates: INT64_MAX mod 3 = 1, mod 2 = 1
    };
    for (const Case& c : cases) {
        auto t = zrender::rt_texture_frames(anims, 5, c.time);
        EXPECT_EQ(t.primary, c.a) << c.time;
        EXPECT_EQ(t.alternate, c.b) << c.time;
    }
    // The table is capped at 4096 entries even when more textures are asked for.
    EXPECT_EQ(zrender::rt_texture_frames(anims, 9000, 0).primary.size(), 4096u);
}

TEST(RtTables, EntityRowsTurnByYawAndPlaceByOrigin) {
    auto rows = zrender::rt_entity_rows({0, 90, 0}, {10, 20, 30});
    // Three rows of four, rotation first and origin in the last column. A yaw of 90 turns +x into
    // +y, which shows as the 1 at the start of the second row.
    const float expected[12] = {0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 30};
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(rows[static_cast<size_t>(i)], expected[i], 1e-6f) << i;
    // The third row starts with -sin(p) for p the negated pitch.
    rows = zrender::rt_entity_rows({30, 0, 0}, {0, 0, 0});
    // A pitch of 30 gives p = -30 degrees, so the entry is -sin(-30) = +0.5. A sign slip in the
    // pitch would show here as -0.5.
    EXPECT_NEAR(rows[8], std::sin(30 * 0.017453292), 1e-6);
}

// The device tests.

std::array<uint8_t, 768> rt_palette() {
    std::array<uint8_t, 768> p{};
    // Everything but entries 1 and 2 is grey 96, the water's index 3 included, so a difference
    // between colour channels in a picture comes from something red or blue, or from the sky box.
    for (size_t i = 0; i < 256; ++i) p[i * 3] = p[i * 3 + 1] = p[i * 3 + 2] = 96;
    p[3] = 255, p[4] = 0, p[5] = 0; // 1: red
    p[6] = 0, p[7] = 0, p[8] = 255; // 2: blue
    return p;
}

std::vector<uint8_t> filled(uint8_t index) {
    return std::vector<uint8_t>(16 * 16, index);
}

// A floor covered by water up to z = 96, x in [-256, 192]; with `red_wall` a red block fills x in
// [192, 256], and with `room` the box room closes everything in.
zformats::BspFile pool_map(bool red_wall, bool room) {
    zsupport::MapBuilder b = room ? zsupport::box_room_map() : zsupport::MapBuilder{};
    // Without the room there is just this floor slab, so rays going up can leave the map and miss.
    if (!room) b.add_box({-256, -256, -16}, {256, 256, 0});
    b.add_box({-256, -256, 0}, {192, 256, 96}, zsupport::kMapWater);
    if (red_wall) b.add_box({192, -256, 0}, {256, 256, 256}, zsupport::kMapSolid, "red");
    b.texture_pixels("red", 16, 16, filled(1));
    b.texture_pixels("*water", 16, 16, filled(3));
    auto map = zformats::bsp_read(b.build());
    // EXPECT and not ASSERT, because ASSERT needs a function returning void; a map that fails to
    // read is reported and an empty one is returned.
    EXPECT_TRUE(map);
    return map ? *map : zformats::BspFile{};
}

// Down over the water towards +x: the centre ray meets the water near x = 76 and its reflection rises
// towards the red block.
zframe::FrameDesc pool_frame(uint32_t reflections) {
    zframe::FrameDesc d;
    d.time = 1.0;
    zframe::ViewDesc v;
    v.kind = 0;
    v.origin = {-100, 0, 160};
    // From z = 160 to the water at 96 the ray drops 64, so it travels 64 / tan(20) = 176 units and
    // lands at x = 76. Mirrored, it climbs to about z = 138 by x = 192, well inside the red block.
    v.angles = {20, 0, 0};
    v.fov = 60;
    v.width = 32;
    v.height = 32;
    d.views.push_back(v);
    // Without lighting the surfaces show their plain texture colours, which lets the tests compute
    // the expected values.
    d.settings.fullbright = 1;
    // The tests use 0 for no reflections, 1 for planar and 2 for ray-traced ones.
    d.settings.water_reflections = reflections;
    d.settings.water_reflections_amount = 1.5f;
    return d;
}

std::array<int, 3> centre(const zrender::CapturedFrame& f) {
    size_t at = (size_t{f.height / 2} * f.width + f.width / 2) * 4;
    // A failed shot returns a frame without pixels; it reads as black here instead of past the
    // end.
    if (at + 2 >= f.pixels.size()) return {0, 0, 0};
    return {f.pixels[at], f.pixels[at + 1], f.pixels[at + 2]};
}

zrender::CapturedFrame shot(zrender::Renderer& r, const zframe::FrameDesc& desc) {
    // The capture has to be requested before the frame is rendered and is collected after it. A
    // failure in either step is recorded, and the caller gets an empty frame and carries on.
    zrender::renderer_request_capture(r);
    auto done = zrender::render_frame(r, desc);
    EXPECT_TRUE(done) << (done ? "" : done.error());
    auto frame = zrender::renderer_take_capture(r);
    EXPECT_TRUE(frame) << (frame ? "" : frame.error());
    return frame ? *frame : zrender::CapturedFrame{};
}

// Gives each test its own 32 by 32 headless renderer with messages of the validation layer
// captured from before its creation until after its destruction. Tests are skipped where there is
// no Vulkan device or no ray query support.
class RtDevice : public ::testing::Test {
protected:
    void SetUp() override {
        ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
        validation_ = std::make_unique<zsupport::ValidationCapture>();
        auto r = zrender::renderer_new_headless(32, 32, rt_palette());
        ASSERT_TRUE(r) << r.error();
        r_ = std::move(*r);
        if (!r_->ctx->ray_queries) GTEST_SKIP() << "the device has no ray queries";
    }
    void TearDown() override {
        // The renderer goes first, so that errors raised while it frees its objects are still
        // captured and fail the test.
        r_.reset();
        // Null when SetUp skipped before making the capture; TearDown runs in that case too.
        if (validation_) {
            EXPECT_EQ(validation_->errors(), "");
        }
    }
    void load(const zformats::BspFile& map) {
        // The source takes a pointer, so the map is kept in the fixture, where it lives beyond
        // this call. A failed ASSERT below ends only this helper and the calling test goes on.
        map_ = map;
        zrender::WorldSource src;
        src.map = &map_;
        auto models = zrender::world_load(*r_, src, {});
        ASSERT_TRUE(models) << models.error();
    }
    std::unique_ptr<zsupport::ValidationCapture> validation_;
    zrender::RendererPtr r_;
    zformats::BspFile map_;
};

TEST_F(RtDevice, TheWorldStructuresAreBuiltOncePerLoadedWorld) {
    load(pool_map(true, true));
    // Three frames, so that both a build in each frame and a build in each frame slot would be
    // seen in the counter.
    for (int i = 0; i < 3; ++i) shot(*r_, pool_frame(2));
    ASSERT_TRUE(r_->rt);
    EXPECT_EQ(r_->rt->world_builds, 1u);
    ASSERT_TRUE(r_->rt->world);
    EXPECT_TRUE(r_->rt->world->blas[0].present);
    ASSERT_TRUE(r_->rt->last);
    EXPECT_EQ(r_->rt->last->top_instances, 1u); // the world alone
    EXPECT_TRUE(zrender::rt_frame_active(*r_));

    load(pool_map(false, true)); // the unload frees the old world's structures
    // Loading only drops the old structures; the new ones are made by the next frame that traces,
    // which then raises the counter to 2.
    EXPECT_FALSE(r_->rt->world);
    shot(*r_, pool_frame(2));
    EXPECT_EQ(r_->rt->world_builds, 2u);
    // Back to planar reflections: the state stays, the liquids leave the ray-traced pipelines.
    shot(*r_, pool_frame(1));
    EXPECT_FALSE(zrender::rt_frame_active(*r_));
    EXPECT_EQ(r_->rt->world_builds, 2u);
}

// The reflection's weight seen at 20 degrees above the water with strength 1.5.
int reflected(int water, int reflection) {
    // At 20 degrees (1 - sin) is 0.658 and its fifth power 0.123, so the weight is (0.2 + 0.8 *
    // 0.123) * 1.5 = 0.448, below the limit of 0.9.
    const double q = std::min((0.2 + 0.8 * std::pow(1.0 - std::sin(20 * 0.017453292), 5.0)) * 1.5, 0.9);
    // With water at 96, a channel reflecting 255 becomes 167 and one reflecting 0 becomes 53.
    // These are the values the picture tests expect for a red wall or a green sky.
    return static_cast<int>(std::lround(water + (reflection - water) * q));
}

TEST_F(RtDevice, ARedWallReflectsRedInTheWater) {
    load(pool_map(true, true));
    const auto plain = centre(shot(*r_, pool_frame(0)));
    const auto traced = centre(shot(*r_, pool_frame(2)));
    // Checks the base value that the expected mixtures start from; without it a wrong water colour
    // could pass for a wrong reflection.
    EXPECT_EQ(plain, (std::array<int, 3>{96, 96, 96})) << "the water alone";
    EXPECT_NEAR(traced[0], reflected(96, 255), 6);
    EXPECT_NEAR(traced[1], reflected(96, 0), 6);
    EXPECT_NEAR(traced[2], reflected(96, 0), 6);
}

// The pool under a lit room with a red slab below the ceiling ahead of the eye: a view looking steeply
// down at the water leaves the slab outside its frustum, so only a traced reflection shows it.
zformats::BspFile slab_pool_map() {
    zsupport::MapBuilder b = zsupport::box_room_map();
    b.add_box({-256, -256, 0}, {192, 256, 96}, zsupport::kMapWater);
    // The underside is at z = 240. A reflected ray leaving the water at 60 degrees climbs 144
    // units while moving 83 forward, and so meets it near x = 20.
    b.add_box({-40, -256, 240}, {256, 256, 256}, zsupport::kMapSolid, "red");
    b.texture_pixels("red", 16, 16, filled(1));
    b.texture_pixels("*water", 16, 16, filled(3));
    return zsupport::uniform_lit_map(b, 128);
}

TEST_F(RtDevice, AWallSeenOnlyInTheReflectionHasItsLightmapUpdated) {
    load(slab_pool_map());
    std::vector<uint32_t> slab; // the slab's underside
    // The underside is flat, so both its bounds lie at z = 240. Surfaces without a lightmap block
    // are passed over, as there is no block to be marked for them.
    for (const zrender::WorldSurface& s : r_->world->surfaces)
        if (s.block != zrender::kNone && s.mins[2] > 239 && s.maxs[2] < 241) slab.push_back(s.block);
    ASSERT_FALSE(slab.empty());
    // True when each underside block has its bit set, 64 blocks to a word: block 70 is bit 6 of
    // word 1. A block beyond the words counts as not marked.
    auto marked = [&] {
        const auto& words = r_->lightmap_updates.words;
        return std::all_of(slab.begin(), slab.end(), [&](uint32_t b) {
            return b / 64 < words.size() && (words[b / 64] >> (b % 64) & 1) != 0;
        });
    };
    zframe::FrameDesc d = pool_frame(0);
    // Lighting has to be on here, since the test is about lightmaps reaching the traced picture.
    d.settings.fullbright = 0;
    // Looking 60 degrees down with a 60 degree field of view, the upper edge still points 30
    // degrees down, so the slab overhead cannot be in the view itself.
    d.views[0].angles = {60, 0, 0};
    const auto plain = centre(shot(*r_, d));
    EXPECT_FALSE(marked()) << "outside the view, nothing else lights the slab";
    EXPECT_LT(std::abs(plain[0] - plain[1]), 8) << "the water alone";

    // Same view with just the reflection mode changed, so a newly marked block is due to the
    // tracing.
    d.settings.water_reflections = 2;
    const auto traced = centre(shot(*r_, d));
    EXPECT_TRUE(marked());
    EXPECT_GT(traced[0] - traced[1], 40)
        << "the lit red slab in the water: " << traced[0] << " " << traced[1] << " " << traced[2];
}

TEST_F(RtDevice, FenceTexelsLetTheReflectionThroughWhereTheyAreTransparent) {
    struct Case {
        uint8_t texel;
        std::array<int, 3> reflection;
    };
    const Case cases[] = {{255, {255, 0, 0}}, {2, {0, 0, 255}}}; // see-through to the red wall; opaque blue
    for (const Case& c : cases) {
        zsupport::MapBuilder b = zsupport::box_room_map();
        b.add_box({-256, -256, 0}, {192, 256, 96}, zsupport::kMapWater);
        b.add_box({192, -256, 0}, {256, 256, 256}, zsupport::kMapSolid, "red");
        // The reflected ray crosses x = 150 at about z = 123, so it has to pass this panel before
        // it can reach the red wall. The eye's own ray ends on the water at x = 76 and never meets
        // the panel.
        b.add_box({150, -256, 96}, {160, 256, 256}, zsupport::kMapSolid, "{fence");
        b.texture_pixels("red", 16, 16, filled(1));
        b.texture_pixels("*water", 16, 16, filled(3));
        b.texture_pixels("{fence", 16, 16, filled(c.texel));
        auto map = zformats::bsp_read(b.build());
        ASSERT_TRUE(map);
        load(*map);
        const auto traced = centre(shot(*r_, pool_frame(2)));
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(traced[k], reflected(96, c.reflection[k]), 6) << int(c.texel) << " channel " << k;
    }
}

// A flat quad of 255 x 255 units in the model's x-z plane, its skin palette index 40.
zformats::AliasModel quad_model() {
    // The strip supplies four vertices and the skin; the triangles and the first pose are then
    // replaced. Vertex 3 is the corner opposite vertex 0, and the two triangles share the edge
    // between 1 and 2.
    zformats::AliasModel m = zsupport::alias_strip_model(4, 1, 200.0f);
    m.triangles = {{1, {0, 1, 2}}, {1, {1, 3, 2}}};
    m.frames[0].frames[0].verts = {{0, 0, 0, 7}, {255, 0, 0, 7}, {0, 0, 255, 7}, {255, 0, 255, 7}};
    return m;
}

TEST_F(RtDevice, AModelBetweenTheWaterAndTheWallHidesTheWallInTheReflection) {
    load(pool_map(true, true));
    auto id = zrender::render_register_alias_model(*r_, quad_model(), {});
    ASSERT_TRUE(id) << id.error();
    zframe::FrameDesc d = pool_frame(2);
    zframe::RenderEntity e;
    e.model = *id;
    // Turned by 90 degrees, the model's x runs along world y, so from y = -128 the quad reaches
    // 127 and stands 255 high. The reflected ray crosses it near y = 0 and z = 123.
    e.origin = {150, -128, 0};
    e.angles = {0, 90, 0}; // the quad stands across the reflected ray at x = 150
    e.key = 9;
    d.entities.push_back(e);
    d.settings.fullbright = 1;
    const auto traced = centre(shot(*r_, d));
    ASSERT_TRUE(r_->rt->last);
    // Shows that the model really was in the traced scene, so that the missing red is its doing.
    EXPECT_EQ(r_->rt->last->model_triangles, 2u);
    // The quad's skin is grey, so red and green come out close; with the wall still visible they
    // would be about 167 and 53.
    EXPECT_LT(std::abs(traced[0] - traced[1]), 20) << "no red left: " << traced[0] << " " << traced[1];
}

TEST_F(RtDevice, ASkySurfaceShowsTheSameSkyAsAMiss) {
    zformats::RgbaImage face;
    face.width = face.height = 4;
    for (int i = 0; i < 16; ++i) face.pixels.insert(face.pixels.end(), {0, 255, 0, 255});
    zrender::SkyBoxFaces faces;
    faces.fill(face);
    // No room and no red block: the reflected ray leaves the map, which gives the picture of a
    // plain miss.
    load(pool_map(false, false));
    ASSERT_TRUE(zrender::render_set_sky(*r_, faces));
    const auto miss = centre(shot(*r_, pool_frame(2)));
    zsupport::MapBuilder b;
    b.add_box({-256, -256, -16}, {256, 256, 0});
    b.add_box({-256, -256, 0}, {192, 256, 96}, zsupport::kMapWater);
    // The ray climbs from 96 to 256 over 440 units and meets this slab near x = 515, which is why
    // it extends to 1024.
    b.add_box({-256, -256, 256}, {1024, 256, 272}, zsupport::kMapSky);
    b.texture_pixels("*water", 16, 16, filled(3));
    // The sky texture is red while the box is green, so sampling the texture in place of the box
    // would change the picture.
    b.texture_pixels("sky1", 16, 16, filled(1));
    auto map = zformats::bsp_read(b.build());
    ASSERT_TRUE(map);
    load(*map);
    // Confirms that the map really has sky triangles; otherwise both shots could be misses and the
    // comparison would prove nothing.
    const auto tris = zrender::rt_world_triangles(*r_->world);
    EXPECT_TRUE(std::any_of(tris.materials.begin(), tris.materials.end(),
                            [](uint32_t m) { return (m & zrender::kRtSkyMaterial) != 0; }));
    ASSERT_TRUE(zrender::render_set_sky(*r_, faces));
    const auto hit = centre(shot(*r_, pool_frame(2)));
    EXPECT_EQ(hit, miss);
    EXPECT_NEAR(miss[1], reflected(96, 255), 6);
}

TEST_F(RtDevice, AMissShowsTheSkyBox) {
    load(pool_map(false, false));
    zformats::RgbaImage face;
    face.width = face.height = 4;
    for (int i = 0; i < 16; ++i) face.pixels.insert(face.pixels.end(), {0, 255, 0, 255});
    zrender::SkyBoxFaces faces;
    faces.fill(face);
    ASSERT_TRUE(zrender::render_set_sky(*r_, faces));
    const auto plain = centre(shot(*r_, pool_frame(0)));
    const auto traced = centre(shot(*r_, pool_frame(2)));
    EXPECT_GT(traced[1] - plain[1], 40)
        << "green sky in the reflection: " << traced[0] << " " << traced[1] << " " << traced[2];
    // The reflection replaces part of the grey water, so green rises while red falls from 96
    // towards 53.
    EXPECT_LT(traced[0], plain[0]);
}

TEST_F(RtDevice, ThirtyTwoFramesWithTheSameModelsRefitAndTheThirtyThirdRebuilds) {
    load(pool_map(true, true));
    auto id = zrender::render_register_alias_model(*r_, zsupport::alias_strip_model(5, 1), {});
    ASSERT_TRUE(id) << id.error();
    zframe::FrameDesc d = pool_frame(2);
    zframe::RenderEntity e;
    e.model = *id;
    e.origin = {40, 0, 110};
    e.key = 5;
    d.entities.push_back(e);
    shot(*r_, d); // a whole frame: the model is in the first view's list
    ASSERT_TRUE(r_->rt && r_->rt->last);
    EXPECT_EQ(r_->rt->last->model_instances, 1u);
    // A strip of 5 vertices has 3 triangles.
    EXPECT_EQ(r_->rt->last->model_triangles, 3u);
    EXPECT_EQ(r_->rt->last->top_instances, 2u);
    // A copy of the list the renderer made, passed unchanged to every step below so that the keys
    // stay equal.
    const std::vector<ModelInstance> models = r_->frame_lists.views.at(0).models;

    // Then the other frame slot alone, each step recorded, submitted and waited for.
    const uint32_t slot = r_->frame_index;
    // The full frame above used the other slot. A slot that had already built its model structure
    // would shift the expected sequence.
    ASSERT_FALSE(r_->rt->frames[slot].model_built);
    std::vector<uint8_t> updates;
    for (int frame = 0; frame < 35; ++frame) {
        auto s = zrender::rt_frame_prepare(*r_, slot, d, 1.0, models);
        ASSERT_TRUE(s);
        auto batch = zrender::upload_begin(*r_->ctx);
        ASSERT_TRUE(batch);
        zrender::rt_frame_record(*r_, batch->cmd, slot, s);
        // Waiting for the device each time makes it valid to prepare the same slot again, since
        // the work of the step before has finished with its buffers.
        ASSERT_TRUE(zrender::upload_submit_wait(*r_->ctx, std::move(*batch)));
        updates.push_back(s->update);
    }
    // The slot had not built its model structure before: the first step rebuilds.
    EXPECT_EQ(updates[0], 0);
    for (size_t i = 1; i <= 32; ++i) EXPECT_EQ(updates[i], 1) << i;
    // The counter follows this slot's own structure: its rebuild at step 0 and 32 refits lead to
    // the rebuild here.
    EXPECT_EQ(updates[33], 0);
    EXPECT_EQ(updates[34], 1);
    // The picture after all of it is still made without an error.
    shot(*r_, d);
}

TEST_F(RtDevice, TooManyModelTrianglesWarnOnceAndNothingIsTakenPastTheCap) {
    load(pool_map(true, true));
    auto id = zrender::render_register_alias_model(*r_, zsupport::alias_strip_model(2050, 1), {});
    ASSERT_TRUE(id);
    shot(*r_, pool_frame(2)); // makes the state and the world structures
    const zrender::MeshPart& part = r_->models[*id].mesh->parts.at(0);
    // 2050 strip vertices give 2048 triangles, and 64 times 2048 is 131072, the cap itself.
    ASSERT_EQ(part.index_count, 3u * 2048);
    ModelInstance m = mesh_instance(*id, part.index_count);
    m.first_index = part.first_index;
    // 64 instances reach the cap exactly; the 65th does not fit, nor does a range past the index buffer.
    std::vector<ModelInstance> list(65, m);
    // Placed first to show that a bad range is passed over and does not end the collection: 64
    // good instances are still taken after it.
    list.insert(list.begin(), mesh_instance(*id, part.index_count + 3));
    testing::internal::CaptureStderr();
    auto first = zrender::rt_frame_prepare(*r_, 0, pool_frame(2), 0.0, list);
    // The same overfull list again; the exact comparison of the captured text below fails if the
    // warning is printed a second time.
    auto second = zrender::rt_frame_prepare(*r_, 0, pool_frame(2), 0.0, list);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->model_instances, 64u);
    EXPECT_EQ(first->model_triangles, 131072u);
    EXPECT_EQ(err, "ray-traced reflections: more than 131072 model triangles, some models left out\n");
}

TEST_F(RtDevice, BrushEntitiesJoinTheSceneWithTheirFramesTableUnlessHidden) {
    zsupport::MapBuilder b = zsupport::box_room_map();
    b.add_box({-256, -256, 0}, {192, 256, 96}, zsupport::kMapWater);
    b.add_submodel({zsupport::map_box({64, 64, 96}, {128, 128, 160})});
    auto map = zformats::bsp_read(b.build());
    ASSERT_TRUE(map);
    map_ = *map;
    zrender::WorldSource src;
    src.map = &map_;
    auto models = zrender::world_load(*r_, src, {});
    ASSERT_TRUE(models && models->submodels.size() == 1);
    zframe::FrameDesc d = pool_frame(2);
    zframe::RenderEntity e;
    // The first brush submodel, which is submodel 1 of the world, since number 0 is the world
    // itself. Its structure is therefore blas[1] below.
    e.model = models->submodels[0];
    e.origin = {10, 20, 30};
    e.angles = {0, 90, 0};
    // A frame other than 0 selects the alternate texture table, seen below as the flag in the
    // custom index.
    e.frame = 1;
    e.key = 7;
    d.entities.push_back(e);
    // Read before the shot, because rendering moves on to the next slot and the instances checked
    // below belong to the one just used.
    const uint32_t slot = r_->frame_index;
    shot(*r_, d);
    ASSERT_TRUE(r_->rt && r_->rt->last);
    EXPECT_EQ(r_->rt->last->top_instances, 2u);
    const auto* top = reinterpret_cast<const VkAccelerationStructureInstanceKHR*>(
        r_->rt->frames[slot].instances.allocation.mapped);
    EXPECT_EQ(top[0].instanceCustomIndex, 0u);
    // The custom index carries the submodel number together with the alternate-frames bit.
    EXPECT_EQ(top[1].instanceCustomIndex, 1u | zrender::kRtAlternateFrames);
    EXPECT_EQ(top[1].mask, 0xFFu);
    EXPECT_EQ(top[1].accelerationStructureReference, r_->rt->world->blas[1].address);
    // The same rows as rt_entity_rows gives for a yaw of 90: -1 in the first row's second column,
    // and the origin's y in the last column of the second.
    EXPECT_NEAR(top[1].transform.matrix[0][1], -1.0f, 1e-6f);
    EXPECT_EQ(top[1].transform.matrix[1][3], 20.0f);

    // Hiding goes by the entity's key, 7 here, and leaves just the world in the scene.
    r_->visibility.hidden_entities.insert(7);
    shot(*r_, d);
    EXPECT_EQ(r_->rt->last->top_instances, 1u);
}

TEST_F(RtDevice, ModelRecordsReadNoneSlotsThroughTheFallbackSlot) {
    load(pool_map(true, true));
    auto id = zrender::render_register_alias_model(*r_, quad_model(), {});
    ASSERT_TRUE(id);
    // Creates the ray tracing state and the world structures that the direct call to
    // rt_frame_prepare below works with.
    shot(*r_, pool_frame(2));
    ModelInstance m = mesh_instance(*id, 6);
    // Two missing slots around a real one show that each is replaced on its own and that the valid
    // 7 is left alone.
    m.skin = {zrender::kNoSlot, 7, zrender::kNoSlot};
    m.flags = 4;
    auto s = zrender::rt_frame_prepare(*r_, 0, pool_frame(2), 0.0, std::vector<ModelInstance>{m});
    ASSERT_TRUE(s);
    zrender::RtModelInstance rec;
    // Reads back the first model record from the mapped buffer the shaders use, so the check
    // covers the bytes written and not just values on the CPU.
    std::memcpy(&rec, r_->rt->frames[0].frame_data.allocation.mapped + zrender::kRtRecordsOffset,
                sizeof(rec));
    uint32_t slots[4];
    // From byte 48 the push data holds the three skin slots followed by the flags.
    std::memcpy(slots, rec.push.data() + 48, sizeof(slots));
    EXPECT_EQ(slots[0], r_->fallback_slot);
    EXPECT_EQ(slots[1], 7u);
    EXPECT_EQ(slots[2], r_->fallback_slot);
    EXPECT_EQ(slots[3], 4u);
    // Six indices are two triangles, and as the first model taken it starts at triangle 0.
    EXPECT_EQ(rec.triangle_count, 2u);
    EXPECT_EQ(rec.first_triangle, 0u);
    EXPECT_NE(rec.vertex_address, 0u);
}

TEST(RtNoRayQueries, WaterReflectionsTwoGiveThePlanarReflectionsWithoutAnError) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        // Set before the renderer is made, because ray query support is decided at its creation.
        // The inner block ends the renderer before the validation errors are read.
        zsupport::ScopedEnv no_rt("ZRENDER_NO_RT", "1");
        auto r = zrender::renderer_new_headless(32, 32, rt_palette());
        ASSERT_TRUE(r) << r.error();
        EXPECT_FALSE((*r)->ctx->ray_queries);
        auto map = pool_map(true, true);
        zrender::WorldSource src;
        src.map = &map;
        ASSERT_TRUE(zrender::world_load(**r, src, {}));
        const auto planar = shot(**r, pool_frame(1));
        const auto two = shot(**r, pool_frame(2));
        // Asking for mode 2 must not even create the ray tracing state; the planar path is used
        // and gives the same pixels as mode 1.
        EXPECT_FALSE((*r)->rt);
        EXPECT_TRUE((*r)->portals_used);
        EXPECT_EQ(two.pixels, planar.pixels);
    }
    EXPECT_EQ(validation.errors(), "");
}

} // namespace
