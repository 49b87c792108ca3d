// The frame's draw lists: animation picks, the 2D list, particles, the host's lines and their bad ranges,
// model light, the translucent order, motion records, and the entity lists of a registered model.
#include "zrender/draw_list_build.h"
#include "zrender/frame_stages.h"
#include "zrender/renderer.h"

#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace zrender;

std::vector<TextureEntry> two_textures() {
    return {{7, 4, 2}, {9, 8, 8}};
}

TEST(Lists, IntervalPicksLoopOverTheLastEndTime) {
    const std::vector<float> ends = {0.1f, 0.2f, 0.3f};
    struct Case {
        float t;
        uint32_t frame;
    } cases[] = {{0.0f, 0}, {0.05f, 0}, {0.15f, 1}, {0.65f, 0}, {0.75f, 1}, {0.89f, 2}, {-0.05f, 2}};
    for (const Case& c : cases) EXPECT_EQ(interval_pick(ends, c.t), c.frame) << c.t;
    EXPECT_EQ(interval_pick(std::vector<float>{0.5f}, 7.0f), 0u);
    EXPECT_EQ(interval_pick(std::vector<float>{0.0f, 0.0f}, 7.0f), 0u); // no loop length: no advance
    EXPECT_EQ(interval_pick(ends, std::numeric_limits<float>::quiet_NaN()), 0u);

    std::vector<MeshFrameGroup> groups = {{0, 1, {}}, {1, 3, ends}};
    EXPECT_EQ(frame_group_pick(groups, 5.0f, 0), 0u); // one frame never animates
    EXPECT_EQ(frame_group_pick(groups, 0.75f, 1), 2u);
    EXPECT_EQ(frame_group_pick(groups, 0.75f, 99), 2u); // the index is limited to the last group
}

TEST(Lists, TwoDCommandsBecomeQuadsAndBatches) {
    auto textures = two_textures();
    std::vector<DrawCmd> cmds = {
        DrawFill{1, 2, 3, 4, {1, 0, 0, 1}},
        DrawCharacter{32, 0, 0, 8, {1, 1, 1, 1}}, // a space adds nothing
        DrawCharacter{65, 10, 20, 8, {1, 1, 1, 1}},
        DrawPicture{0, 0, 2, 2, 5, 0, 0, 1, 1, {1, 1, 1, 1}}, // no such texture
        DrawClip{1, 4, 4, 10, 10},
        DrawTiled{0, 0, 8, 4, 0, 2.0f},
        DrawClip{0, 0, 0, 0, 0},
        DrawClip{1, 0, 0, 1, 1},                    // closes an empty batch: nothing is kept for it
        DrawLine{0, 0, 0.001f, 0, 2, {1, 1, 1, 1}}, // shorter than 0.01
        DrawLine{0, 0, 10, 0, 2, {1, 1, 1, 1}},
    };
    UiList with = ui_list_build(cmds, textures, TextureId{1});
    ASSERT_EQ(with.vertices.size(), 24u);
    ASSERT_EQ(with.batches.size(), 3u);
    EXPECT_EQ(with.batches[0].first_vertex, 0u);
    EXPECT_EQ(with.batches[0].vertex_count, 12u);
    EXPECT_EQ(with.batches[1].clip, 1u);
    EXPECT_EQ(with.batches[1].first_vertex, 12u);
    EXPECT_EQ(with.batches[1].vertex_count, 6u);
    EXPECT_EQ(with.batches[2].clip, 1u);
    EXPECT_EQ(with.batches[2].w, 1.0f);

    const UiVertex& fill = with.vertices[0];
    EXPECT_EQ(fill.slot, kNoSlot);
    EXPECT_EQ(fill.colour, 0xFF0000FFu);
    EXPECT_EQ(with.vertices[2].x, 4.0f); // (x + w, y + h)
    EXPECT_EQ(with.vertices[2].y, 6.0f);
    // Character 65: column 1, row 4 of the 16 x 16 grid, inset by 1/2048.
    const UiVertex& glyph = with.vertices[6];
    EXPECT_EQ(glyph.slot, 9u);
    EXPECT_FLOAT_EQ(glyph.u, 1.0f / 16 + 1.0f / 2048);
    EXPECT_FLOAT_EQ(glyph.v, 4.0f / 16 + 1.0f / 2048);
    EXPECT_FLOAT_EQ(with.vertices[8].u, 2.0f / 16 - 1.0f / 2048);
    // Tiled: the rectangle over the texture size times the scale.
    EXPECT_FLOAT_EQ(with.vertices[14].u, 8.0f / 4 / 2);
    EXPECT_FLOAT_EQ(with.vertices[14].v, 4.0f / 2 / 2);
    // The line is 2 wide: one unit either side of it.
    EXPECT_FLOAT_EQ(with.vertices[18].y, 1.0f);
    EXPECT_FLOAT_EQ(with.vertices[20].y, -1.0f);

    UiList without = ui_list_build(cmds, textures, std::nullopt);
    EXPECT_EQ(without.vertices.size(), 18u); // no character set: characters are skipped
    UiList bad_charset = ui_list_build(cmds, textures, TextureId{40});
    EXPECT_EQ(bad_charset.vertices.size(), 18u);
}

TEST(Lists, ParticlesTakeThePaletteColourAndTheirAlpha) {
    auto palette = zsupport::test_palette();
    std::vector<RenderParticle> ps = {{{1, 2, 3}, 0.5f, 4},
                                      {{0, 0, 0}, 2.0f, 255},
                                      {{0, 0, 0}, std::numeric_limits<float>::quiet_NaN(), 0}};
    auto out = particle_instances(ps, palette);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].centre, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(out[0].colour,
              uint32_t{palette[12]} | uint32_t{palette[13]} << 8 | uint32_t{palette[14]} << 16 | 127u << 24);
    EXPECT_EQ(out[1].colour >> 24, 255u);
    EXPECT_EQ(out[2].colour >> 24, 0u);
}

TEST(Lists, LineRangesThatPassTheDataAreSkipped) {
    LineBatch batch;
    batch.vertices.resize(4);
    batch.indices = {0, 1, 2, 3, 0, 9};
    struct Case {
        LineRange range;
        bool kept;
        uint64_t pipeline;
        float extra;
    } cases[] = {
        {{0, 0, 2, 0, 1, 0, 0}, true, 8, 0.0f},            // blend 0, lines
        {{1, 2, 2, 3, 0, 0, 0}, true, 3, 3.0f},            // blend 3, triangles
        {{0, 0, 4, 7, 0, 0, 0}, true, 7, 7.0f},            // blend 7
        {{0, 0, 4, 12, 1, 0, 0}, true, 15, 12.0f},         // an unknown blend counts as 7
        {{0, 0, 4, 8, 1, 0, 0}, true, 16, 0.0f},           // blend 8 draws over everything
        {{0, 0, 2, 2, 0, 0, 1}, true, 2, 10.0f},           // gel, low quality
        {{0, 4, 2, 0, 0, 0, 0}, false, 0, 0.0f},           // index 9 names no vertex
        {{0, 5, 2, 0, 0, 0, 0}, false, 0, 0.0f},           // first + count pass the index list
        {{0, 0xFFFFFFFFu, 2, 0, 0, 0, 0}, false, 0, 0.0f}, // and do not wrap around
        {{2, 0, 2, 0, 0, 0, 0}, false, 0, 0.0f},           // no such texture
    };
    for (const Case& c : cases) batch.ranges.push_back(c.range);
    auto textures = two_textures();
    LineData data = line_data_build(batch, textures, false);
    size_t next = 0;
    for (const Case& c : cases) {
        if (!c.kept) continue;
        ASSERT_LT(next, data.draws.size());
        const LineDraw& d = data.draws[next++];
        EXPECT_EQ(d.pipeline, c.pipeline) << int(c.range.blend);
        EXPECT_EQ(d.extra, c.extra) << int(c.range.blend);
        EXPECT_EQ(d.slot, textures[c.range.texture].slot);
    }
    EXPECT_EQ(next, data.draws.size());
    EXPECT_EQ(line_data_build(batch, textures, true).draws[5].extra, 9.0f);
}

TEST(Lists, TranslucentEntriesGoFarToNearAndTiesKeepTheirOrder) {
    std::vector<TranslucentEntry> e = {{5, TranslucentKind::Model, 0},     {-1, TranslucentKind::Sprite, 1},
                                       {5, TranslucentKind::Sprite, 2},    {100, TranslucentKind::Brush, 3},
                                       {-0.0f, TranslucentKind::Model, 4}, {0.0f, TranslucentKind::Model, 5}};
    for (int i = 0; i < 30; ++i) e.push_back({1.0f, TranslucentKind::Model, uint64_t(6 + i)});
    translucent_sort(e);
    std::vector<uint64_t> order;
    for (const auto& x : e) order.push_back(x.index);
    std::vector<uint64_t> want = {3, 0, 2};
    for (int i = 0; i < 30; ++i) want.push_back(6 + i);
    want.insert(want.end(), {5, 4, 1}); // +0 above -0 in the total order
    EXPECT_EQ(order, want);
}

TEST(Lists, ModelLightFollowsTheSettingsAndItsLimits) {
    LightSample bright{200, 200, 200};
    ModelLightInputs in;
    // Without a sample: grey 128, whose sum of 384 is scaled down to 288.
    EXPECT_EQ(model_light_colour(in, {}), (std::array<float, 3>{96, 96, 96}));
    in.sample = bright;
    auto scaled = model_light_colour(in, {}); // 600 in sum scales down to 288
    EXPECT_FLOAT_EQ(scaled[0], 96.0f);
    in.hdr = true;
    EXPECT_FLOAT_EQ(model_light_colour(in, {})[0], (288.0f + 192.0f * 312.0f / 504.0f) / 3.0f);
    in.hdr = false;
    in.fullbright = true;
    EXPECT_EQ(model_light_colour(in, {}), (std::array<float, 3>{96, 96, 96})); // 100 each, then the limit
    in.fullbright = false;
    in.sample = LightSample{0, 0, 0};
    in.minimum = 72;
    EXPECT_EQ(model_light_colour(in, {}), (std::array<float, 3>{24, 24, 24}));
    std::vector<DynamicLight> lights = {{{10, 0, 0}, 50.0f, 0, {1, 0, 0}, 0},
                                        {{500, 0, 0}, 50.0f, 0, {1, 1, 1}, 0}};
    in.minimum = 0;
    in.add_dynamic_lights = true;
    in.lights = lights;
    EXPECT_EQ(model_light_colour(in, {}), (std::array<float, 3>{40, 0, 0}));
}

TEST(Lists, ShadeVectorsQuantiseTheYaw) {
    auto a = shade_vector_from_yaw(0.0f);
    EXPECT_FLOAT_EQ(a[0], 1.0f / std::sqrt(2.0f));
    EXPECT_NEAR(a[1], 0.0f, 1e-6);
    EXPECT_EQ(shade_vector_from_yaw(std::numeric_limits<float>::quiet_NaN()), a);
    auto huge = shade_vector_from_yaw(1e30f); // beyond the integer range: 15
    auto fifteen = shade_vector_from_yaw(15.0f / 0.044444446f + 0.01f);
    EXPECT_NEAR(huge[0], fifteen[0], 1e-6);
    EXPECT_NEAR(huge[1], fifteen[1], 1e-6);
}

TEST(Lists, ATeleportOrAStillEntityMakesNoMotionRecord) {
    ViewDesc v;
    v.kind = 0;
    ViewMatrices m = view_matrices(v, 64, 48);
    MotionInputs in{&m, 64, 48, false};
    std::unordered_map<uint32_t, EntityTransform> prev;
    prev[1] = {{100, 0, 0}, {0, 0, 0}};
    RenderEntity e;
    e.key = 1;
    e.origin = {100, 0, 0};
    EXPECT_FALSE(motion_prev_transform(e, 16, prev, in)); // unchanged
    e.origin = {100, 20, 0};
    auto moved = motion_prev_transform(e, 16, prev, in);
    ASSERT_TRUE(moved);
    EXPECT_EQ((*moved)[3], 100.0f); // row 0 ends with the previous origin's x
    e.origin = {100, 300, 0};
    EXPECT_FALSE(motion_prev_transform(e, 16, prev, in)); // more than 256 units: a teleport
    e.origin = {100, 0.001f, 0};
    EXPECT_FALSE(motion_prev_transform(e, 16, prev, in)); // well under a pixel
    e.key = 2;
    e.origin = {100, 20, 0};
    EXPECT_FALSE(motion_prev_transform(e, 16, prev, in)); // nothing stored for this key
}

TEST(Lists, TheArenaRefusesABlockThatDoesNotFit) {
    std::vector<uint8_t> memory(64);
    ArenaWriter arena{memory.data(), memory.size(), 3};
    uint8_t block[40] = {1};
    auto a = arena.append(block, 40, 16);
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, 16u);
    EXPECT_EQ(arena.offset, 56u);
    EXPECT_FALSE(arena.append(block, 16, 16));
    EXPECT_EQ(arena.offset, 56u);
    EXPECT_FALSE(arena.append(block, ~uint64_t{0}, 4));
    EXPECT_EQ(*arena.append(block, 8, 4), 56u);
    EXPECT_EQ(*arena.append(block, 0, 0), 64u); // no alignment asked: packed behind
    arena.offset = ~uint64_t{0} - 2;            // an offset at the top of the range does not wrap
    EXPECT_FALSE(arena.append(block, 1, 16));
}

class EntityLists : public ::testing::Test {
protected:
    void SetUp() override {
        ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
        auto palette = zsupport::test_palette();
        auto made = renderer_new_headless(64, 48, palette);
        ASSERT_TRUE(made) << made.error();
        r_ = std::move(*made);
        auto id = render_register_alias_model(*r_, zsupport::alias_strip_model(3, 1), {});
        ASSERT_TRUE(id) << id.error();
        model_ = *id;
    }

    FrameDrawLists lists(const FrameDesc& desc) {
        auto views = frame_views(*r_, desc);
        EXPECT_TRUE(views);
        return frame_draw_lists(*r_, desc, *views);
    }

    RenderEntity entity(float x, float alpha) {
        RenderEntity e;
        e.model = model_;
        e.origin = {x, 0, 0};
        e.alpha = alpha;
        return e;
    }

    RendererPtr r_;
    ModelId model_ = 0;
};

TEST_F(EntityLists, TranslucentModelsAreDrawnOnlyFromTheSortedList) {
    FrameDesc desc;
    desc.default_view.kind = 0;
    desc.entities = {entity(100, 1.0f), entity(200, 0.5f), entity(300, 0.5f)};
    RenderEntity vm = entity(-50, 0.5f); // behind the eye, translucent: still drawn, never sorted
    vm.view_model = 1;
    desc.entities.push_back(vm);
    RenderEntity bad = entity(100, 1.0f);
    bad.model = 999;
    desc.entities.push_back(bad);
    RenderEntity hidden = entity(100, 1.0f);
    hidden.view_mask = 2; // another view's
    desc.entities.push_back(hidden);
    auto out = lists(desc);
    ASSERT_EQ(out.views.size(), 1u);
    const ViewDrawLists& v = out.views[0];
    ASSERT_EQ(v.models.size(), 4u);
    ASSERT_EQ(v.translucent.size(), 2u);
    EXPECT_EQ(v.translucent[0].index, 2u); // far to near
    EXPECT_EQ(v.translucent[1].index, 1u);
    EXPECT_EQ(v.models[3].view_model, 1);
    auto vms = view_model_list(v.models);
    ASSERT_EQ(vms.size(), 1u);
    EXPECT_EQ(vms[0], &v.models[3]);
    EXPECT_EQ(v.models[0].top_colour, 1u);
    EXPECT_EQ(v.models[0].bottom_colour, 6u);
    EXPECT_FLOAT_EQ(v.models[0].light[0], 96.0f / 200.0f); // no world: grey 128 limited to 288 in sum
}

// An entity's light, shade and matrix are made once for all views: each view's instance is that entity's
// own, whichever views see it.
TEST_F(EntityLists, EveryViewGetsEachEntitysOwnMatrixAndShade) {
    FrameDesc desc;
    for (int v = 0; v < 2; ++v) {
        ViewDesc view;
        view.kind = 0;
        view.fov = 90;
        view.width = 32;
        view.height = 48;
        view.x = 32 * v;
        desc.views.push_back(view);
    }
    RenderEntity a = entity(100, 1.0f), b = entity(150, 1.0f), second_only = entity(120, 1.0f);
    a.angles = {0, 90, 0};
    b.angles = {0, 200, 0};
    second_only.view_mask = 2;
    second_only.angles = {0, 45, 0};
    desc.entities = {a, second_only, b};
    auto out = lists(desc);
    ASSERT_EQ(out.views.size(), 2u);
    ASSERT_EQ(out.views[0].models.size(), 2u);
    ASSERT_EQ(out.views[1].models.size(), 3u);
    auto expect_own = [](const ModelInstance& m, const RenderEntity& e, const char* what) {
        EXPECT_FLOAT_EQ(m.matrix[12], e.origin[0]) << what;
        const auto shade = shade_vector_from_yaw(e.angles[1]);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(m.shade[i], shade[i]) << what;
    };
    expect_own(out.views[0].models[0], a, "a in view 0");
    expect_own(out.views[0].models[1], b, "b in view 0");
    expect_own(out.views[1].models[0], a, "a in view 1");
    expect_own(out.views[1].models[1], second_only, "the second view's own entity");
    expect_own(out.views[1].models[2], b, "b in view 1");
}

// r_visibility's hidden entities are left out of every list; key 0 (no key) is never hidden.
TEST_F(EntityLists, EntitiesHiddenByTheirKeyAreNotDrawn) {
    FrameDesc desc;
    desc.default_view.kind = 0;
    RenderEntity shown = entity(100, 1.0f), hidden = entity(120, 0.5f), keyless = entity(140, 1.0f);
    shown.key = 4;
    hidden.key = 5;
    desc.entities = {shown, hidden, keyless};
    r_->visibility.hidden_entities = {5};
    auto out = lists(desc);
    ASSERT_EQ(out.views[0].models.size(), 2u);
    EXPECT_EQ(out.views[0].models[0].key, 4u);
    EXPECT_EQ(out.views[0].models[1].key, 0u);
    EXPECT_TRUE(out.views[0].translucent.empty());
    hidden_key_set_remove(r_->visibility, 5);
    EXPECT_EQ(lists(desc).views[0].models.size(), 3u);
}

TEST_F(EntityLists, PrePosedVerticesMustLieInsideTheExtraWords) {
    FrameDesc desc;
    desc.default_view.kind = 0;
    RenderEntity e = entity(100, 1.0f);
    e.kind = 1;
    e.vertex_radius = 5;
    desc.entities = {e};
    desc.extra_words.assign(3, 0);
    r_->extra_words_offset.reset(); // the words did not fit the arena
    EXPECT_TRUE(lists(desc).views[0].models.empty());
    r_->extra_words_offset = 1024;
    auto fits = lists(desc);
    ASSERT_EQ(fits.views[0].models.size(), 1u);
    EXPECT_EQ(fits.views[0].models[0].current_vertex, 256u);
    EXPECT_TRUE(fits.views[0].models[0].flags & 16u);
    desc.entities[0].vertex_word_offset = 1; // 1 + 3 vertex words pass the 3 words
    EXPECT_TRUE(lists(desc).views[0].models.empty());
    desc.entities[0].vertex_word_offset = 0xFFFFFFFFu;
    EXPECT_TRUE(lists(desc).views[0].models.empty());
}

} // namespace
