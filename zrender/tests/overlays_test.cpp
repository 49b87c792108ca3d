// What a view draws over its opaque scene, read back from whole frames on the CPU device: soft lines
// fading where they meet the wall behind them by their blend mode, lines in fog, view models that the
// wall never hides, the goggles' see-through pass, the show_tris outlines of models, the translucent order
// on screen, motion records of brush entities and the depth layout the velocity pass starts from, and the
// water's glow quads.
#include "zformats/bsp.h"
#include "zrender/draw_list_build.h"
#include "zrender/frame_stages.h"
#include "zrender/pipelines.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"

#include "tests/support/map_builder.h"
#include "tests/support/zrender/overlay_support.h"
#include "tests/support/zrender/render_support.h"
#include "tests/support/zrender/scene_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace zrender;

constexpr uint32_t kWidth = 256, kHeight = 64;

// A box room whose inner walls are 256 units from the eye at the origin; the wall straight ahead is the
// plane x = 256.
zformats::BspFile room_map() {
    zsupport::MapBuilder b;
    b.add_room({-256, -256, -256}, {256, 256, 256});
    b.add_submodel({zsupport::map_box({-8, -8, -8}, {8, 8, 8})});
    return zsupport::map_parsed(b);
}

// The eye at the origin looking along +x.
ViewDesc forward_view(uint32_t w = kWidth, uint32_t h = kHeight) {
    return zsupport::view_at({0, 0, 0}, {0, 0, 0}, w, h);
}

FrameDesc room_frame() {
    FrameDesc desc = zsupport::frame_of(forward_view());
    desc.settings.fullbright = 1;
    return desc;
}

// A 64 x 48 view with motion blur on, and the room's door (entity key 7) 96 units ahead.
FrameDesc door_frame(const Renderer& r) {
    FrameDesc desc = zsupport::frame_of(forward_view(64, 48));
    desc.settings.motion_blur_amount = 1;
    RenderEntity door = zsupport::entity_at(r.world->submodel_models[0], {96, 0, 0});
    door.key = 7;
    desc.entities = {door};
    return desc;
}

// Each test gets its own w x h renderer under the validation layer with the room loaded (`r_`).
template <uint32_t W, uint32_t H> class RoomTest : public zsupport::HeadlessRendererTest<W, H> {
protected:
    void SetUp() override {
        zsupport::HeadlessRendererTest<W, H>::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        zsupport::world_load_map(*this->r_, room_map());
    }
};
using SoftLines = RoomTest<kWidth, kHeight>;
using ViewModels = RoomTest<kWidth, kHeight>;
using Goggles = RoomTest<kWidth, kHeight>;
using Translucency = RoomTest<kWidth, kHeight>;
using MotionRecords = RoomTest<64, 48>;

// The pixel at the middle of a kWidth x kHeight picture, where the view's axis meets the wall.
std::array<uint8_t, 4> centre_of(const CapturedFrame& frame) {
    return zsupport::pixel_at(frame, kWidth / 2, kHeight / 2);
}

// The pixel column of a point of the view.
uint32_t column_of(const ViewDesc& v, const Vec3f& p) {
    ViewMatrices m = view_matrices(v, v.width, v.height);
    const Mat4& vp = m.view_projection;
    float x = vp[0] * p[0] + vp[4] * p[1] + vp[8] * p[2] + vp[12];
    float w = vp[3] * p[0] + vp[7] * p[1] + vp[11] * p[2] + vp[15];
    return static_cast<uint32_t>((x / w * 0.5f + 0.5f) * float(v.width));
}

// One channel through a line pipeline's blend, in 0..1.
float blend_factor(VkBlendFactor f, float src, float src_alpha) {
    switch (f) {
    case VK_BLEND_FACTOR_ZERO:
        return 0.0f;
    case VK_BLEND_FACTOR_ONE:
        return 1.0f;
    case VK_BLEND_FACTOR_SRC_COLOR:
        return src;
    case VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR:
        return 1.0f - src;
    case VK_BLEND_FACTOR_SRC_ALPHA:
        return src_alpha;
    case VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA:
        return 1.0f - src_alpha;
    default:
        ADD_FAILURE() << "blend factor " << int(f);
        return 0.0f;
    }
}

float blended(uint32_t mode, float src, float src_alpha, float dst) {
    const BlendPair& p = kLineBlend[mode];
    float out = src * blend_factor(p.src, src, src_alpha) + dst * blend_factor(p.dst, src, src_alpha);
    return std::clamp(out, 0.0f, 1.0f);
}

// Eight squares side by side, one per blend mode, 32 units in front of the wall; with a softness
// distance of 64 each fades to half where it meets the wall: modes 1, 3, 4, 6 and 7 lose colour, modes 0,
// 2, 4, 5 and 7 lose alpha. Without softness nothing fades. Single-sampled and under MSAA 4.
TEST_F(SoftLines, EachBlendModeFadesItsColourOrItsAlphaAgainstTheWall) {
    const zframe::TextureId white = zsupport::solid_texture(*r_, {255, 255, 255, 255});
    const std::array<uint8_t, 4> colour = {200, 120, 60, 160};
    const uint32_t packed = zsupport::rgba8(colour);
    struct Mode {
        uint32_t mode;
        bool colour, alpha; // what the fade multiplies
    } modes[] = {{0, false, true}, {1, true, false}, {2, false, true}, {3, true, false},
                 {4, true, true},  {5, false, true}, {6, true, false}, {7, true, true}};
    FrameDesc desc = room_frame();
    std::vector<uint32_t> columns;
    for (const Mode& m : modes) {
        const float y = 168.0f - 48.0f * float(m.mode);
        zsupport::line_square_add(desc.lines, {.x = 224,
                                               .y = y,
                                               .half = 16,
                                               .colour = packed,
                                               .texture = white,
                                               .blend = static_cast<uint8_t>(m.mode),
                                               .soft = 1});
        columns.push_back(column_of(desc.views[0], {224, y, 0}));
    }
    for (uint32_t msaa : {1u, 4u}) {
        FrameDesc bare = room_frame();
        bare.settings.msaa = msaa;
        desc.settings.msaa = msaa;
        const auto wall = zsupport::frame_capture(*r_, bare);
        for (float distance : {64.0f, 0.0f}) {
            if (msaa > 1 && distance == 0) continue; // unsoftened lines do not depend on the samples
            desc.settings.soft_particle_distance = distance;
            const auto shot = zsupport::frame_capture(*r_, desc);
            const float fade = distance > 0 ? 0.5f : 1.0f;
            for (const Mode& m : modes) {
                const uint32_t x = columns[m.mode];
                const auto bg = zsupport::pixel_at(wall, x, kHeight / 2);
                const auto got = zsupport::pixel_at(shot, x, kHeight / 2);
                const float a = colour[3] / 255.0f * (m.alpha ? fade : 1.0f);
                for (int c = 0; c < 3; ++c) {
                    const float src = colour[c] / 255.0f * (m.colour ? fade : 1.0f);
                    const float want = blended(m.mode, src, a, bg[c] / 255.0f) * 255.0f;
                    EXPECT_NEAR(float(got[c]), want, 2.5f)
                        << "mode " << m.mode << " channel " << c << " msaa " << msaa << " distance "
                        << distance << " wall " << int(bg[c]);
                }
            }
        }
    }
    // With bloom the lines' glow goes to the second attachment through the same segments; with
    // ambient occlusion too, its resumed segment no longer finishes the view, the lines' one does.
    desc.settings.msaa = 4;
    desc.settings.bloom_intensity = 0.5f;
    desc.settings.soft_particle_distance = 64;
    zsupport::frame_capture(*r_, desc);
    desc.settings.ao_strength = 2;
    const auto occluded = zsupport::frame_capture(*r_, desc);
    EXPECT_NE(zsupport::pixel_at(occluded, columns[0], kHeight / 2), (std::array<uint8_t, 4>{}));
}

// A square model 44 units behind the wall: drawn as an ordinary entity the wall hides it; as a view model
// its depth is squeezed into 0..0.3 and the wall (depth above 0.98) never hides it. With soft lines in the
// view the pass is split around them and resumed writable for the view model.
TEST_F(ViewModels, TheWallNeverHidesThemWhileItHidesTheSameModelInTheWorld) {
    auto model = render_register_alias_model(*r_, zsupport::alias_square_model(40, 200), {});
    ASSERT_TRUE(model) << model.error();
    const zframe::TextureId white = zsupport::solid_texture(*r_, {255, 255, 255, 255});
    // Single-sampled, then MSAA 4 with bloom (its second attachment goes through every segment).
    for (uint32_t msaa : {1u, 4u}) {
        for (bool soft : {false, true}) {
            FrameDesc desc = room_frame();
            desc.settings.msaa = msaa;
            desc.settings.bloom_intensity = msaa > 1 ? 0.5f : 0.0f;
            if (soft) {
                desc.settings.soft_particle_distance = 64;
                // Off to the side, away from the model.
                zsupport::line_square_add(
                    desc.lines, {.x = 200, .y = 150, .half = 8, .colour = 0xFF00FF00u, .texture = white});
            }
            const auto wall = zsupport::frame_capture(*r_, desc);
            desc.entities = {zsupport::entity_at(*model, {300, 0, 0})};
            const auto hidden = zsupport::frame_capture(*r_, desc);
            desc.entities[0].view_model = 1;
            const auto shown = zsupport::frame_capture(*r_, desc);
            const auto bg = centre_of(wall);
            EXPECT_EQ(centre_of(hidden), bg) << msaa << soft;
            EXPECT_NE(centre_of(shown), bg) << msaa << soft;
            EXPECT_EQ(r_->frame_lists.views[0].translucent.size(), 0u); // never sorted
        }
    }
}

// Thermal goggles draw the models of goggles class 2 again where the wall hides them; class 0 stays hidden.
TEST_F(Goggles, TheSeeThroughPassShowsMarkedModelsThroughTheWall) {
    auto model = render_register_alias_model(*r_, zsupport::alias_square_model(40, 200), {});
    ASSERT_TRUE(model) << model.error();
    FrameDesc desc = room_frame();
    desc.settings.goggles_mode = 2;
    desc.settings.goggles_intensity = 1;
    const auto wall = zsupport::frame_capture(*r_, desc);
    desc.entities = {zsupport::entity_at(*model, {300, 0, 0})};
    const auto plain = zsupport::frame_capture(*r_, desc);
    desc.entities[0].goggles_class = 2;
    const auto marked = zsupport::frame_capture(*r_, desc);
    const auto bg = centre_of(wall);
    EXPECT_EQ(centre_of(plain), bg);
    const auto seen = centre_of(marked);
    EXPECT_NE(seen, bg);
    // Away from the model the picture is the wall's.
    EXPECT_EQ(zsupport::pixel_at(marked, 4, 4), zsupport::pixel_at(wall, 4, 4));
}

// A door that moves a few units between frames makes a motion record of kind 1 naming it; a still, a
// translucent, an excluded or a teleported door makes none.
TEST_F(MotionRecords, BrushEntitiesThatMoveVisiblyGetOne) {
    ASSERT_FALSE(r_->world->submodel_models.empty());
    struct Case {
        const char* what;
        Vec3f second;
        float alpha;
        uint8_t excluded;
        size_t records;
    } cases[] = {
        {"moved", {96, 12, 0}, 1.0f, 0, 1},       {"still", {96, 0, 0}, 1.0f, 0, 0},
        {"translucent", {96, 12, 0}, 0.5f, 0, 0}, {"excluded", {96, 12, 0}, 1.0f, 1, 0},
        {"teleported", {96, 300, 0}, 1.0f, 0, 0},
    };
    double time = 1.0;
    for (const Case& c : cases) {
        FrameDesc desc = door_frame(*r_);
        desc.entities[0].alpha = c.alpha;
        desc.entities[0].exclusion[0] = c.excluded;
        desc.time = time;
        ASSERT_TRUE(render_frame(*r_, desc));
        desc.time = time += 0.02;
        desc.entities[0].origin = c.second;
        ASSERT_TRUE(render_frame(*r_, desc));
        time += 1.0; // the next case starts without a previous frame to blur against
        const ViewDrawLists& v = r_->frame_lists.views[0];
        ASSERT_EQ(v.motion.size(), c.records) << c.what;
        if (c.records == 0) continue;
        EXPECT_EQ(v.motion[0].kind, 1u);
        EXPECT_EQ(v.motion[0].index, 0u);
        EXPECT_EQ(v.motion[0].previous[3], 96.0f); // the rows end with the previous origin
        EXPECT_EQ(v.motion[0].previous[7], 0.0f);
        EXPECT_EQ(v.motion[0].previous[0], 1.0f); // unrotated
    }
}

// The velocity pass draws a moved door's motion: its pixels carry the motion to the right on the screen,
// the wall beside it none.
TEST_F(MotionRecords, AMovedDoorMarksItsPixelsInTheMotionImage) {
    ASSERT_FALSE(r_->world->submodel_models.empty());
    FrameDesc desc = door_frame(*r_);
    desc.time = 1.0;
    ASSERT_TRUE(render_frame(*r_, desc));
    desc.time = 1.02;
    desc.entities[0].origin = {96, -12, 0}; // right is -y: four pixels to the right
    ASSERT_TRUE(render_frame(*r_, desc));
    ASSERT_EQ(r_->frame_lists.views[0].motion.size(), 1u);
    const OffscreenTargets& t = *r_->targets;
    ASSERT_TRUE(t.motion.slot);
    PostBlock b;
    b.scene_slot = *t.motion.slot;
    b.size = {float(t.motion.image.width), float(t.motion.image.height)};
    auto motion = zsupport::post_capture(*r_, b);
    ASSERT_TRUE(motion) << motion.error();
    const auto inside = zsupport::pixel_at(*motion, 36, 24);
    EXPECT_GT(inside[0], 0) << "the door moved to the right";
    EXPECT_EQ(inside[1], 0) << "and not up or down";
    EXPECT_EQ(zsupport::pixel_at(*motion, 8, 24)[0], 0) << "the wall did not move";
}

// Spray flashes rise and fade by their progress and are coloured by their liquid, splash drops take the
// palette colour and about a pixel and a half of size; invisible ones make no quad.
TEST(GlowQuads, FlashesAndDropsBecomeCameraFacingQuads) {
    auto palette = zsupport::test_palette();
    GlowInputs in;
    in.palette = palette;
    in.time = 10.0;
    in.eye = {0, 0, 0};
    in.pixel_scale = 0.01f;
    struct Flash {
        double start;
        float lifetime;
        uint32_t kind;
        std::array<uint8_t, 3> rgb;
        float alpha, size; // expected
    } flashes[] = {
        {9.96, 1.0f, 0, {190, 205, 215}, 0.85f * 0.5f * std::pow(0.96f, 1.5f), 2 * (1 + 1.3f * 0.04f)},
        {9.5, 1.0f, 1, {190, 205, 215}, 0.85f * std::pow(0.5f, 1.5f), 2 * (1 + 1.3f * 0.5f)},
        {9.5, 1.0f, 2, {255, 140, 40}, 0.85f * std::pow(0.5f, 1.5f), 2 * (1 + 1.3f * 0.5f)},
        {9.5, 1.0f, 3, {120, 180, 60}, 0.85f * std::pow(0.5f, 1.5f), 2 * (1 + 1.3f * 0.5f)},
        {9.5, 1.0f, 9, {120, 180, 60}, 0.85f * std::pow(0.5f, 1.5f), 2 * (1 + 1.3f * 0.5f)},
    };
    for (const Flash& f : flashes) {
        SprayParticle s;
        s.start = f.start;
        s.lifetime = f.lifetime;
        s.kind = f.kind;
        s.size = 2;
        s.x = 100;
        std::vector<SprayParticle> spray = {s};
        in.spray = spray;
        GlowQuads q = glow_quads(in);
        ASSERT_EQ(q.vertices.size(), 4u) << f.kind;
        ASSERT_EQ(q.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
        const uint32_t c = q.vertices[0].colour;
        EXPECT_EQ(c & 0xFF, f.rgb[0]) << f.kind;
        EXPECT_EQ(c >> 8 & 0xFF, f.rgb[1]) << f.kind;
        EXPECT_EQ(c >> 16 & 0xFF, f.rgb[2]) << f.kind;
        EXPECT_EQ(c >> 24, uint32_t(f.alpha * 255.0f)) << f.kind;
        // p - r - u first: right (0, -1, 0) and up (0, 0, 1) scaled by the size.
        EXPECT_NEAR(q.vertices[0].position[1], f.size, 1e-4) << f.kind;
        EXPECT_NEAR(q.vertices[0].position[2], -f.size, 1e-4) << f.kind;
        EXPECT_EQ(q.vertices[0].uv, (std::array<float, 2>{0, 1}));
        EXPECT_EQ(q.vertices[2].uv, (std::array<float, 2>{1, 0}));
    }
    // Not started, ended, of no lifetime or at a point that is no number: nothing shows.
    std::vector<SprayParticle> dark(4);
    dark[0].start = 10.0;
    dark[0].lifetime = 1;
    dark[1].start = 8.0;
    dark[1].lifetime = 1;
    dark[2].start = 9.5;
    dark[2].lifetime = 0;
    dark[3].start = 9.5;
    dark[3].lifetime = 1;
    dark[3].x = std::nanf("");
    in.spray = dark;
    EXPECT_TRUE(glow_quads(in).vertices.empty());
    in.spray = {};

    std::vector<WaterDropInstance> drops = {
        {1000, 0, 0, 1.0f, 3}, {10, 0, 0, 1.0f, 3}, {500, 0, 0, 0.001f, 3}};
    in.drops = drops;
    GlowQuads q = glow_quads(in);
    ASSERT_EQ(q.vertices.size(), 8u);                                  // the third truncates to alpha 0
    EXPECT_NEAR(q.vertices[0].position[1], 1000 * 1.5f * 0.01f, 1e-4); // 15 units at depth 1000
    EXPECT_NEAR(q.vertices[4].position[1], 0.75f, 1e-6);               // never smaller than 0.75
    EXPECT_EQ(q.vertices[0].colour, uint32_t{3} | 252u << 8 | 21u << 16 | 255u << 24);
    EXPECT_EQ(q.indices[6], 4u);
}

// The host's lines come first, the glow quads behind them in one soft triangle range of the flare.
TEST(GlowQuads, JoinTheHostsLinesAsOneSoftRange) {
    LineBatch host;
    zsupport::line_square_add(host, {.blend = 2, .soft = 0});
    std::vector<TextureEntry> textures = {{5, 2, 2}};
    LineData data = line_data_build(host, textures, false);
    GlowQuads glows;
    glows.vertices.resize(4);
    glows.indices = {0, 1, 2, 0, 2, 3};
    ViewLineData merged = view_line_data(data, glows, std::pair<TextureId, uint32_t>{0, 5});
    ASSERT_EQ(merged.draws.size(), 2u);
    EXPECT_EQ(merged.vertices.size(), 8u);
    ASSERT_EQ(merged.indices.size(), 12u);
    EXPECT_EQ(merged.indices[6], 4u); // the glow indices follow the host's vertices
    const LineDraw& g = merged.draws[1];
    EXPECT_EQ(g.first_index, 6u);
    EXPECT_EQ(g.index_count, 6u);
    EXPECT_EQ(g.soft, 1);
    EXPECT_EQ(g.topology, 0);
    EXPECT_EQ(g.blend, 0);
    EXPECT_EQ(g.pipeline, 0u);
    EXPECT_EQ(g.slot, 5u);
    EXPECT_EQ(view_line_data(data, glows, std::nullopt).draws.size(), 1u); // no flare: no glow
}

// A frame's spray reaches the view's lines as glow quads behind the host's; they are soft, so the view
// reads the depth during its lines.
TEST(GlowQuads, TheFramesSprayReachesTheViewsLines) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    auto r = zsupport::headless_renderer(64, 48);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->flare);
    FrameDesc desc = zsupport::frame_of(forward_view(64, 48));
    desc.time = 5.0;
    desc.settings.soft_particle_distance = 16;
    SprayParticle s;
    s.start = 4.9;
    s.lifetime = 1;
    s.size = 2;
    s.x = 100;
    r->water.spray = {s, s};
    r->arena_offset = kArenaFixedBytes;
    auto views = frame_views(*r, desc);
    ASSERT_TRUE(views);
    FrameDrawLists lists = frame_draw_lists(*r, desc, *views);
    const ViewDrawLists& v = lists.views[0];
    ASSERT_EQ(v.line_count, 1u);
    EXPECT_EQ(v.line_draws[0].texture, *r->flare);
    EXPECT_EQ(v.line_draws[0].index_count, 12u);
    EXPECT_GE(v.line_vertex_offset, kArenaFixedBytes);
    EXPECT_EQ(v.line_vertex_offset % 16, 0u);
    EXPECT_GE(v.line_index_offset, v.line_vertex_offset + 8 * sizeof(LineVertex));
}

// Of four flashes one shows: its quad alone goes into the arena, so a nearly full arena still takes it,
// and its draw names only the four vertices uploaded before its indices. With room for less than the one
// quad the view has no lines.
TEST(GlowQuads, OnlyTheGlowsThatShowTakeRoomInTheArena) {
    for (uint64_t room : {uint64_t{255}, uint64_t{100}}) {
        Renderer r;
        std::vector<uint8_t> arena(kArenaFixedBytes + room);
        r.frames[0].arena.allocation.mapped = arena.data();
        r.frames[0].arena.size = arena.size();
        r.textures = {{1, 8, 8}};
        r.flare = 0;
        FrameDesc desc = zsupport::frame_of(forward_view(64, 48));
        desc.time = 5.0;
        std::vector<SprayParticle> spray(4);
        for (SprayParticle& s : spray) {
            s.start = 4.9;
            s.lifetime = 1;
            s.size = 2;
            s.x = 100;
        }
        for (size_t i = 1; i < spray.size(); ++i) spray[i].start = 6.0; // not started: no flash yet
        r.water.spray = spray;
        auto views = frame_views(r, desc);
        ASSERT_TRUE(views);
        const FrameDrawLists lists = frame_draw_lists(r, desc, *views);
        ASSERT_EQ(lists.views.size(), 1u);
        const ViewDrawLists& v = lists.views[0];
        if (room < 4 * sizeof(LineVertex) + 6 * 4) {
            EXPECT_EQ(v.line_count, kNoLines) << room;
            continue;
        }
        ASSERT_EQ(v.line_count, 1u) << room;
        ASSERT_EQ(v.line_draws[0].index_count, 6u);
        EXPECT_EQ(v.line_index_offset, v.line_vertex_offset + 4 * sizeof(LineVertex));
        ASSERT_LE(v.line_index_offset + 6 * 4, arena.size());
        for (uint32_t k = 0; k < 6; ++k) {
            uint32_t index = 0;
            std::memcpy(&index, arena.data() + v.line_index_offset + 4 * (v.line_draws[0].first_index + k),
                        4);
            EXPECT_LT(index, 4u);
        }
    }
}

size_t differing_pixels(const CapturedFrame& a, const CapturedFrame& b) {
    size_t n = 0;
    for (size_t i = 0; i + 3 < a.pixels.size() && i + 3 < b.pixels.size(); i += 4)
        n += a.pixels[i] != b.pixels[i] || a.pixels[i + 1] != b.pixels[i + 1] ||
             a.pixels[i + 2] != b.pixels[i + 2];
    return n;
}

// The show_tris overlay outlines models too: a model behind the wall shows its outline with the second
// variant (drawn over everything) and none with the first (depth-tested); a view model is outlined as well.
TEST(Wireframe, ModelsAreOutlinedThroughTheWallOnlyByTheSecondVariant) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        auto r = zsupport::headless_renderer(kWidth, kHeight);
        ASSERT_TRUE(r);
        zsupport::world_load_map(*r, room_map());
        auto model = render_register_alias_model(*r, zsupport::alias_square_model(40, 200), {});
        ASSERT_TRUE(model) << model.error();
        RenderEntity e = zsupport::entity_at(*model, {300, 0, 0});
        for (uint32_t show : {1u, 2u}) {
            FrameDesc desc = room_frame();
            desc.settings.show_tris = show;
            const auto world = zsupport::frame_capture(*r, desc);
            if (!r->pipelines.wireframe[kWireAlias]) GTEST_SKIP() << "the device draws no wireframes";
            desc.entities = {e};
            const auto outlined = zsupport::frame_capture(*r, desc);
            if (show == 1)
                EXPECT_EQ(differing_pixels(world, outlined), 0u);
            else
                EXPECT_GT(differing_pixels(world, outlined), 40u);
            desc.entities[0].view_model = 1;
            desc.entities[0].origin = {200, 0, 0};
            const auto held = zsupport::frame_capture(*r, desc);
            desc.settings.show_tris = 0;
            const auto plain = zsupport::frame_capture(*r, desc);
            desc.settings.show_tris = show;
            // Inside the held square only its own outline differs: it covers the world's.
            size_t inside = 0;
            for (uint32_t y = kHeight / 2 - 16; y < kHeight / 2 + 16; ++y)
                for (uint32_t x = kWidth / 2 - 16; x < kWidth / 2 + 16; ++x)
                    inside += zsupport::pixel_at(held, x, y) != zsupport::pixel_at(plain, x, y);
            EXPECT_GT(inside, 16u) << show;
        }
    }
    EXPECT_EQ(validation.errors(), "");
}

// The motion-vector pass takes the depth from the layout the view's last segment left: read-only after
// soft lines that finish the view, writable after view models behind them.
TEST_F(MotionRecords, TheVelocityPassFollowsTheDepthLayoutOfTheLastSegment) {
    auto model = render_register_alias_model(*r_, zsupport::alias_square_model(20, 200), {});
    ASSERT_TRUE(model) << model.error();
    const zframe::TextureId white = zsupport::solid_texture(*r_, {255, 255, 255, 255});
    for (bool view_model : {false, true}) {
        FrameDesc desc = zsupport::frame_of(forward_view(64, 48));
        desc.settings.motion_blur_amount = 1;
        desc.settings.soft_particle_distance = 32;
        zsupport::line_square_add(desc.lines, {.x = 200, .half = 8, .colour = 0x80FFFFFFu, .texture = white});
        RenderEntity e = zsupport::entity_at(*model, {150, 0, 0});
        e.key = 3;
        RenderEntity held = e;
        held.key = 4;
        held.view_model = 1;
        desc.entities = {e};
        if (view_model) desc.entities.push_back(held);
        desc.time = view_model ? 10.0 : 1.0;
        ASSERT_TRUE(render_frame(*r_, desc));
        desc.time += 0.02;
        desc.entities[0].origin = {150, 20, 0};
        ASSERT_TRUE(render_frame(*r_, desc));
        EXPECT_FALSE(r_->frame_lists.views[0].motion.empty()) << view_model;
    }
}

// A translucent model and a translucent sprite at the same depth are drawn in the order of their
// entities: whichever comes last lies on top. The show_tris overlay outlines the sprite too.
TEST_F(Translucency, EqualDepthsKeepTheEntityOrderOnScreen) {
    // Palette entry 10 of the test palette is mostly green: (10, 245, 70).
    auto model = render_register_alias_model(*r_, zsupport::alias_square_model(20, 10), {});
    ASSERT_TRUE(model) << model.error();
    auto sprite = render_register_sprite(*r_, zsupport::solid_sprite(20, {255, 0, 0, 255}));
    ASSERT_TRUE(sprite) << sprite.error();
    RenderEntity m = zsupport::entity_at(*model, {100, 0, 0});
    m.alpha = 0.5f;
    RenderEntity s = m;
    s.model = *sprite;
    FrameDesc desc = room_frame();
    desc.entities = {m, s};
    const auto sprite_last = zsupport::frame_capture(*r_, desc);
    const ViewDrawLists& v = r_->frame_lists.views[0];
    ASSERT_EQ(v.translucent.size(), 2u);
    EXPECT_EQ(v.translucent[0].depth, v.translucent[1].depth);
    EXPECT_EQ(v.translucent[0].kind, TranslucentKind::Model);
    desc.entities = {s, m};
    const auto model_last = zsupport::frame_capture(*r_, desc);
    EXPECT_EQ(r_->frame_lists.views[0].translucent[0].kind, TranslucentKind::Sprite);
    const auto a = centre_of(sprite_last);
    const auto b = centre_of(model_last);
    // Red on top keeps more red than red beneath the green model, and the other way round.
    EXPECT_GT(a[0], b[0] + 20) << int(a[0]) << " " << int(b[0]);
    EXPECT_GT(b[1], a[1] + 20) << int(a[1]) << " " << int(b[1]);
    // An alpha-0.5 model alone is drawn once, from the translucent list: half way between its opaque
    // self and the wall (drawn opaque as well it would cover the wall).
    FrameDesc single = room_frame();
    const auto wall = zsupport::frame_capture(*r_, single);
    m.alpha = 1;
    single.entities = {m};
    const auto opaque = zsupport::frame_capture(*r_, single);
    single.entities[0].alpha = 0.5f;
    const auto half = zsupport::frame_capture(*r_, single);
    const auto w = centre_of(wall);
    const auto o = centre_of(opaque);
    const auto h = centre_of(half);
    ASSERT_NE(o, w);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(float(h[c]), (float(o[c]) + float(w[c])) / 2, 2.0f) << c;

    desc.settings.show_tris = 1;
    zsupport::frame_capture(*r_, desc);
}

// Spray from the water state glows in front of the wall in the frame itself: a water flash brightens the
// middle of the picture with its pale blue, softly and validation-clean, with and without MSAA.
TEST(GlowQuads, SprayGlowsInFrontOfTheWall) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        auto r = zsupport::headless_renderer(kWidth, kHeight);
        ASSERT_TRUE(r);
        zsupport::world_load_map(*r, room_map());
        ASSERT_TRUE(r->flare);
        for (uint32_t msaa : {1u, 4u}) {
            FrameDesc desc = room_frame();
            desc.settings.msaa = msaa;
            desc.settings.soft_particle_distance = 16;
            desc.settings.water_splash = 1; // else the frame empties the water state
            desc.time = 1.0 + msaa;
            r->water.spray.clear();
            const auto wall = zsupport::frame_capture(*r, desc);
            desc.time += 0.05;
            SprayParticle s;
            s.start = desc.time - 0.2;
            s.lifetime = 1;
            s.size = 12;
            s.kind = 1;
            s.x = 100;
            s.surface = -1000; // far below: the frame's step keeps it
            r->water.spray = {s};
            const auto glow = zsupport::frame_capture(*r, desc);
            ASSERT_EQ(r->frame_lists.views[0].line_count, 1u) << msaa;
            const auto bg = centre_of(wall);
            const auto lit = centre_of(glow);
            for (int c = 0; c < 3; ++c) EXPECT_GT(lit[c], bg[c]) << "channel " << c << " msaa " << msaa;
            EXPECT_EQ(zsupport::pixel_at(glow, 2, 2), zsupport::pixel_at(wall, 2, 2));
        }
    }
    EXPECT_EQ(validation.errors(), "");
}

// In fog an alpha-blended line (mode 0) turns towards the fog colour, an additive one (mode 2) towards
// black, by the same fog factor.
TEST_F(SoftLines, InFogBlendedLinesTakeTheFogColourAndAdditiveOnesFadeToBlack) {
    const zframe::TextureId white = zsupport::solid_texture(*r_, {255, 255, 255, 255});
    FrameDesc desc = room_frame();
    desc.fog_density = 0.2379f; // a fog factor of about a half at the lines
    desc.fog_color = {0.0f, 1.0f, 0.0f};
    const auto wall = zsupport::frame_capture(*r_, desc);
    const std::array<uint8_t, 4> colour = {200, 60, 120, 160};
    const uint32_t packed = zsupport::rgba8(colour);
    for (uint8_t blend : {uint8_t{0}, uint8_t{2}}) {
        zsupport::line_square_add(desc.lines, {.x = 224,
                                               .y = blend == 0 ? 40.0f : -40.0f,
                                               .half = 16,
                                               .colour = packed,
                                               .texture = white,
                                               .blend = blend,
                                               .soft = 0});
    }
    const auto shot = zsupport::frame_capture(*r_, desc);
    const float d = std::sqrt(224.0f * 224.0f + 40.0f * 40.0f) * desc.fog_density / 64.0f;
    const float f = std::exp(-d * d);
    ASSERT_GT(f, 0.3f);
    ASSERT_LT(f, 0.7f);
    const float a = colour[3] / 255.0f;
    for (uint32_t mode : {0u, 2u}) {
        const uint32_t x = column_of(desc.views[0], {224, mode == 0 ? 40.0f : -40.0f, 0});
        const auto bg = zsupport::pixel_at(wall, x, kHeight / 2);
        const auto got = zsupport::pixel_at(shot, x, kHeight / 2);
        for (int c = 0; c < 3; ++c) {
            const float towards = mode == 0 ? desc.fog_color[c] : 0.0f;
            const float src = towards + (colour[c] / 255.0f - towards) * f;
            const float want = blended(mode, src, a, bg[c] / 255.0f) * 255.0f;
            EXPECT_NEAR(float(got[c]), want, 2.5f) << "mode " << mode << " channel " << c;
        }
    }
}

} // namespace
