// The model shaders to the pixel: flat quads of MDL, MD3 and skeletal models that fill a small headless
// view, read back from the scene target, validation-clean. Without a world a model's light is 128 a
// channel, held to a sum of 288 (0.48 pushed); its shade vector at yaw 0 is (1, 0, 1) normalised; with
// full light the skin is doubled.
#include "zformats/bsp.h"
#include "zformats/izm.h"
#include "zformats/md3.h"
#include "zformats/mdl.h"
#include "zrender/models.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"

#include "tests/support/map_builder.h"
#include "tests/support/zrender/model_pixels_support.h"
#include "tests/support/zrender/render_support.h"
#include "tests/support/zrender/scene_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

namespace {

using zsupport::lit_texel;
using zsupport::QuadPose;
using zsupport::Rgba;
using zsupport::rgba_at;

constexpr double kNoWorldLight = 96.0 / 200.0;
constexpr double kShadeZ = 0.70710678; // the shade vector's x and z at yaw 0

// The MDL normal table entries the tests use.
constexpr double kNormal0[3] = {-0.525731, 0.0, 0.850651};
constexpr double kNormal161[3] = {-0.688191, -0.587785, -0.425325};

double shade_of(const double n[3]) {
    double d = (n[0] + n[2]) * kShadeZ;
    return d >= 0 ? 1 + d : 1 + 0.295455 * d;
}

std::vector<uint8_t> uniform_skin(uint8_t index, uint32_t side = 2) {
    return std::vector<uint8_t>(size_t{side} * side, index);
}

// A 4 x 4 skin in quadrants of 2 x 2 texels: upper left, upper right, lower left, lower right.
std::vector<uint8_t> quadrant_skin(const uint8_t (&q)[4]) {
    std::vector<uint8_t> skin(16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) skin[size_t(y * 4 + x)] = q[(y / 2) * 2 + x / 2];
    return skin;
}

struct WarpColumn;

class ModelPixels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
#ifndef _WIN32 // no device to start there; every test skips itself
        validation_.emplace();
        auto r = zrender::renderer_new_headless(zsupport::kQuadViewWidth, zsupport::kQuadViewHeight,
                                                zsupport::model_palette());
        ASSERT_TRUE(r) << r.error();
        r_ = std::move(*r);
#endif
    }
    static void TearDownTestSuite() {
        r_.reset();
        if (validation_) {
            EXPECT_EQ(validation_->errors(), "");
        }
        validation_.reset();
    }
    void SetUp() override {
        ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
        ASSERT_TRUE(r_);
    }

    static zrender::Renderer& r() {
        return *r_;
    }

    static zframe::ModelId register_mdl(const zsupport::MdlSpec& spec) {
        auto mdl = zformats::mdl_read(zsupport::build_mdl(spec));
        EXPECT_TRUE(mdl);
        if (!mdl) return 0;
        auto id = zrender::render_register_alias_model(r(), *mdl, {});
        EXPECT_TRUE(id) << id.error();
        return id ? *id : 0;
    }

    // The quad with a 2 x 2 skin of one palette index and one pose.
    static zframe::ModelId uniform_quad(uint8_t index, QuadPose pose = {}) {
        return register_mdl(zsupport::mdl_quad_spec(uniform_skin(index), 2, {pose}));
    }

    static zframe::ModelId register_md3(const zsupport::Md3Spec& spec, const zframe::MeshSkinSet* skins) {
        auto md3 = zformats::md3_read(zsupport::build_md3(spec).bytes);
        EXPECT_TRUE(md3);
        if (!md3) return 0;
        auto id = zrender::render_register_mesh(
            r(), *md3, skins ? std::span(skins, 1) : std::span<const zframe::MeshSkinSet>{});
        EXPECT_TRUE(id) << id.error();
        return id ? *id : 0;
    }

    static zframe::FrameDesc frame_of(std::vector<zframe::RenderEntity> entities) {
        zframe::FrameDesc d;
        d.views.push_back(zsupport::quad_view());
        d.entities = std::move(entities);
        return d;
    }

    // The scene target after the frame.
    static zrender::CapturedFrame scene(const zframe::FrameDesc& d) {
        auto done = zrender::render_frame(r(), d);
        EXPECT_TRUE(done) << done.error();
        auto frame = zsupport::scene_colour(r());
        EXPECT_TRUE(frame) << frame.error();
        return frame ? *frame : zrender::CapturedFrame{};
    }

    // The presented picture of the frame, after the post pass.
    static zrender::CapturedFrame output(const zframe::FrameDesc& d) {
        zrender::renderer_request_capture(r());
        auto done = zrender::render_frame(r(), d);
        EXPECT_TRUE(done) << done.error();
        auto frame = zrender::renderer_take_capture(r());
        EXPECT_TRUE(frame) << frame.error();
        return frame ? *frame : zrender::CapturedFrame{};
    }

    static void expect_warp_columns(const zframe::RenderEntity& e, std::span<const WarpColumn> cases);

    static std::optional<zsupport::ValidationCapture> validation_;
    static zrender::RendererPtr r_;
};

std::optional<zsupport::ValidationCapture> ModelPixels::validation_;
zrender::RendererPtr ModelPixels::r_;

void expect_rgb(const Rgba& got, int r, int g, int b, const std::string& what) {
    EXPECT_NEAR(got.r, r, 1) << what;
    EXPECT_NEAR(got.g, g, 1) << what;
    EXPECT_NEAR(got.b, b, 1) << what;
}

// The palette's channels of index i (see model_palette).
std::array<int, 3> pal(int i) {
    return {i / 2, (255 - i) / 2, ((i * 7) & 255) / 2};
}

// The pixel shows the texel's channels times the light, as the scene target keeps them.
void expect_lit(const Rgba& got, std::array<int, 3> texel, double light, const std::string& what) {
    expect_rgb(got, lit_texel(texel[0], light), lit_texel(texel[1], light), lit_texel(texel[2], light), what);
}

TEST_F(ModelPixels, AFullLightModelShowsEachSkinTexelDoubledAtItsPixels) {
    const uint8_t q[4] = {40, 70, 130, 200};
    zframe::RenderEntity e =
        zsupport::quad_entity(register_mdl(zsupport::mdl_quad_spec(quadrant_skin(q), 4, {{}})));
    e.flags = 1; // full light
    const zrender::CapturedFrame f = scene(frame_of({e}));
    ASSERT_EQ(f.width, zsupport::kQuadViewWidth);
    const struct {
        uint32_t x, y;
        int quadrant;
    } probes[] = {{8, 6, 0}, {56, 6, 1}, {8, 42, 2}, {56, 42, 3}, {0, 0, 0}, {63, 47, 3}};
    for (const auto& p : probes) {
        auto c = pal(q[p.quadrant]);
        expect_lit(rgba_at(f, p.x, p.y), c, 2, "pixel " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
}

// A skin set of one uniform RGBA texel on a 2x2 image.
zframe::MeshSkinSet rgba_skin(std::array<uint8_t, 4> texel, uint8_t flag = 0) {
    zframe::PreparedSkin skin;
    skin.base.width = skin.base.height = 2;
    for (int i = 0; i < 4; ++i) skin.base.pixels.insert(skin.base.pixels.end(), texel.begin(), texel.end());
    zframe::MeshSkinSet set;
    set.groups.push_back({{skin}, {}});
    set.flag = flag;
    return set;
}

bool covered(const zrender::CapturedFrame& f, uint32_t x, uint32_t y) {
    Rgba p = rgba_at(f, x, y);
    return p.r + p.g + p.b > 0;
}

// Normal byte 200 is past the 162-entry table and takes its last entry; the shade follows the normal.
TEST_F(ModelPixels, MdlNormalBytesPickTheirTableEntryAndBytesPastItTheLast) {
    const struct {
        uint8_t byte;
        const double* normal;
    } cases[] = {{0, kNormal0}, {161, kNormal161}, {200, kNormal161}, {255, kNormal161}};
    const auto c = pal(64);
    for (const auto& k : cases) {
        QuadPose pose;
        pose.normal = k.byte;
        zframe::RenderEntity e = zsupport::quad_entity(uniform_quad(64, pose));
        const zrender::CapturedFrame f = scene(frame_of({e}));
        const double light = 2 * kNoWorldLight * shade_of(k.normal);
        expect_lit(rgba_at(f, 20, 30), c, light, "normal byte " + std::to_string(k.byte));
    }
}

// Pose 0 faces away from the shade vector (entry 161) and pose 1 towards it (entry 0) and lies 16 units
// further left: blend 0 shows only the previous pose, 1 only the current one, 0.5 half of each.
TEST_F(ModelPixels, FrameBlendZeroAndOneShowOnePoseEach) {
    QuadPose away, towards;
    away.normal = 161;
    towards.normal = 0;
    towards.shift = 16;
    const zframe::ModelId model = register_mdl(zsupport::mdl_quad_spec(uniform_skin(64), 2, {away, towards}));
    const auto c = pal(64);
    const struct {
        float blend;
        double shade;
        uint32_t first_empty_column;
    } cases[] = {
        {0.0f, shade_of(kNormal161), 64},
        {1.0f, shade_of(kNormal0), 48},
        {0.5f, (shade_of(kNormal161) + shade_of(kNormal0)) / 2, 56},
    };
    for (const auto& k : cases) {
        zframe::RenderEntity e = zsupport::quad_entity(model);
        e.previous_frame = 0;
        e.frame = 1;
        e.frame_blend = k.blend;
        const zrender::CapturedFrame f = scene(frame_of({e}));
        const std::string what = "blend " + std::to_string(k.blend);
        const double light = 2 * kNoWorldLight * k.shade;
        expect_lit(rgba_at(f, 10, 24), c, light, what);
        EXPECT_TRUE(covered(f, k.first_empty_column - 2, 24)) << what;
        if (k.first_empty_column < 64) {
            EXPECT_FALSE(covered(f, k.first_empty_column + 1, 24)) << what;
        }
    }
}

// Shirt shades (16..31) move to the top colour's row and pants shades (96..111) to the bottom colour's;
// rows 8 and above run backwards, so top colour 9 turns shade j into index 159 - j.
TEST_F(ModelPixels, PlayerColoursMoveShirtAndPantsShadesToTheirRows) {
    const struct {
        uint8_t texel;
        uint8_t colour_flag, top, bottom;
        int shown;
    } cases[] = {
        {19, 1, 9, 0, 156},  // shirt shade 3, top 9: 159 - 3
        {16, 1, 9, 0, 159},  // shirt shade 0
        {19, 1, 2, 0, 35},   // a forward row: 16 x 2 + 3
        {101, 1, 0, 9, 154}, // pants shade 5, bottom 9
        {101, 1, 0, 4, 69},  // 16 x 4 + 5
        {19, 0, 9, 9, 19},   // no colours: untranslated
        {64, 1, 9, 9, 64},   // neither shirt nor pants
    };
    for (const auto& k : cases) {
        zframe::RenderEntity e = zsupport::quad_entity(uniform_quad(k.texel));
        e.flags = 1; // full light: the skin doubled
        e.colour_flag = k.colour_flag;
        e.top_colour = k.top;
        e.bottom_colour = k.bottom;
        const zrender::CapturedFrame f = scene(frame_of({e}));
        const auto c = pal(k.shown);
        expect_lit(rgba_at(f, 32, 24), c, 2,
                   "texel " + std::to_string(k.texel) + " top " + std::to_string(k.top) + " bottom " +
                       std::to_string(k.bottom));
    }
}

// MD3 normals from their two angle bytes (2 pi / 255 a step): the zenith byte tilts from +z, the azimuth
// byte turns about z.
TEST_F(ModelPixels, Md3NormalBytesDecodeToTheirDirections) {
    const zframe::MeshSkinSet skin = rgba_skin({40, 80, 100, 255});
    const double step = 2 * 3.14159265358979 / 255;
    const struct { uint8_t zenith, azimuth; } cases[] = {{0, 0}, {128, 0}, {64, 128}, {64, 64}, {32, 200}};
    for (const auto& k : cases) {
        const zframe::ModelId model = register_md3(zsupport::md3_quad_spec(k.zenith, k.azimuth), &skin);
        const double a = k.zenith * step, c = k.azimuth * step;
        const double n[3] = {std::cos(c) * std::sin(a), std::sin(c) * std::sin(a), std::cos(a)};
        const double light = 2 * kNoWorldLight * shade_of(n);
        const zrender::CapturedFrame f = scene(frame_of({zsupport::quad_entity(model)}));
        expect_lit(rgba_at(f, 32, 24), {40, 80, 100}, light,
                   "zenith " + std::to_string(k.zenith) + " azimuth " + std::to_string(k.azimuth));
    }
}

// The word pair (0x80008000, 0x00008000) is a vertex at the model's origin with normal (0, 0, 1): a triangle
// from the origin to 32 units left and 24 up covers the upper left of the view's centre, shaded as +z.
TEST_F(ModelPixels, TheMd3MidpointPairIsTheOriginFacingUp) {
    zsupport::Md3Spec spec = zsupport::md3_quad_spec(0, 0);
    auto& s = spec.surfaces[0];
    s.xyz = {{0, 0, 0, 0, 0}, {0, 32 * 64, 0, 0, 0}, {0, 0, 24 * 64, 0, 0}, {0, 0, 0, 0, 0}};
    s.triangles = {{0, 1, 2}};
    auto md3 = zformats::md3_read(zsupport::build_md3(spec).bytes);
    ASSERT_TRUE(md3);
    auto built = zrender::md3_mesh_build(*md3);
    ASSERT_TRUE(built) << built.error();
    ASSERT_GE(built->pose_words.size(), 2u);
    EXPECT_EQ(built->pose_words[0], 0x80008000u);
    EXPECT_EQ(built->pose_words[1], 0x00008000u);

    const zframe::MeshSkinSet skin = rgba_skin({40, 80, 100, 255});
    const zrender::CapturedFrame f = scene(frame_of({zsupport::quad_entity(register_md3(spec, &skin))}));
    const double up[3] = {0, 0, 1};
    const double light = 2 * kNoWorldLight * shade_of(up);
    expect_lit(rgba_at(f, 24, 16), {40, 80, 100}, light, "inside");
    EXPECT_TRUE(covered(f, 30, 22));
    for (auto [x, y] : {std::pair{8u, 8u}, {40u, 16u}, {24u, 30u}, {40u, 30u}})
        EXPECT_FALSE(covered(f, x, y)) << x << "," << y;
}

// Joint 0's frame moves it 16 units right, joint 1's 32 left; the quad's vertices ride them with the
// weights of each case. Zero weights keep the bind pose; (128, 128) count half each.
TEST_F(ModelPixels, SkeletalWeightsBlendTheJointsAndZeroWeightsKeepTheBindPose) {
    const struct {
        std::array<uint8_t, 4> weights;
        std::array<bool, 4> covered; // columns 8, 24, 48, 60
    } cases[] = {
        {{0, 0, 0, 0}, {true, true, true, true}},     {{255, 0, 0, 0}, {false, true, true, true}},
        {{0, 255, 0, 0}, {true, true, false, false}}, {{128, 128, 0, 0}, {true, true, true, false}},
        {{64, 64, 0, 0}, {true, true, true, false}}, // normalised by their sum
    };
    for (const auto& k : cases) {
        zsupport::IzmQuad quad;
        quad.weights = k.weights;
        auto izm = zformats::izm_read(zsupport::izm_quad_bytes(quad));
        ASSERT_TRUE(izm);
        auto id = zrender::render_register_izm(r(), *izm, {});
        ASSERT_TRUE(id) << id.error();
        const zrender::CapturedFrame f = scene(frame_of({zsupport::quad_entity(*id)}));
        const uint32_t columns[4] = {8, 24, 48, 60};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(covered(f, columns[i], 24), k.covered[size_t(i)])
                << "weights " << int(k.weights[0]) << "," << int(k.weights[1]) << " column " << columns[i];
    }
}

// Under thermal goggles every model turns grey by its class: 0 from its lit colour, 1 and 3 from the skin,
// 2 from the skin and the vertex light.
TEST_F(ModelPixels, ThermalGogglesGreyEachClassByItsRule) {
    const auto c = pal(64);
    const double t[3] = {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0};
    auto luma = [](double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; };
    QuadPose pose;
    pose.normal = 161;
    const double shade = shade_of(kNormal161);
    const double lit = 2 * kNoWorldLight * shade, vertex = std::min(kNoWorldLight * shade, 1.0);
    const double lt = luma(t[0], t[1], t[2]);
    const double want[4] = {
        0.2 * luma(std::min(t[0] * lit, 1.0), std::min(t[1] * lit, 1.0), std::min(t[2] * lit, 1.0)) + 0.05,
        0.42 + 0.15 * lt,
        0.6 + 0.25 * luma(vertex, vertex, vertex) + 0.1 * lt,
        0.85 + 0.15 * lt,
    };
    const zframe::ModelId model = uniform_quad(64, pose);
    for (uint8_t k = 0; k < 4; ++k) {
        zframe::RenderEntity e = zsupport::quad_entity(model);
        e.goggles_class = k;
        zframe::FrameDesc d = frame_of({e});
        d.settings.goggles_mode = 2;
        const zrender::CapturedFrame f = scene(d);
        const int grey = lit_texel(255, std::min(want[k], 1.0));
        expect_rgb(rgba_at(f, 32, 24), grey, grey, grey, "class " + std::to_string(k));
    }
    // A glowing skin adds the glow's luma to its class value: fullbright texels leave the base black.
    {
        const auto g = pal(230);
        zframe::RenderEntity e = zsupport::quad_entity(uniform_quad(230, pose));
        e.goggles_class = 1;
        zframe::FrameDesc d = frame_of({e});
        d.settings.goggles_mode = 2;
        const int grey = lit_texel(255, 0.42 + luma(g[0] / 255.0, g[1] / 255.0, g[2] / 255.0));
        expect_rgb(rgba_at(scene(d), 32, 24), grey, grey, grey, "glowing class 1");
    }
    // A class-2 model hidden behind a class-0 one adds 0.42 grey where it is hidden.
    zframe::RenderEntity front = zsupport::quad_entity(model), hidden = zsupport::quad_entity(model);
    front.origin = {24, 0, 0};
    hidden.goggles_class = 2;
    zframe::FrameDesc d = frame_of({front, hidden});
    d.settings.goggles_mode = 2;
    const zrender::CapturedFrame f = scene(d);
    const int grey = lit_texel(255, std::min(want[0] + 0.42, 1.0));
    expect_rgb(rgba_at(f, 32, 24), grey, grey, grey, "see-through");
}

// With the alpha test a texel of alpha 0.666 (170) is drawn and one of 0.663 (169) lets the background show.
TEST_F(ModelPixels, AlphaTestedSkinsCutBelowTwoThirds) {
    const struct {
        uint8_t alpha, flag;
        bool drawn;
    } cases[] = {{170, 1, true}, {169, 1, false}, {0, 1, false}, {169, 0, true}};
    for (const auto& k : cases) {
        const zframe::MeshSkinSet skin = rgba_skin({40, 80, 100, k.alpha}, k.flag);
        zframe::RenderEntity e = zsupport::quad_entity(register_md3(zsupport::md3_quad_spec(0, 0), &skin));
        e.flags = 1;
        const zrender::CapturedFrame f = scene(frame_of({e}));
        EXPECT_EQ(covered(f, 32, 24), k.drawn) << "alpha " << int(k.alpha) << " flag " << int(k.flag);
    }
}

// Fullbright skin texels (224 and above) leave the base black and become the glow layer, which is added
// after the light: the glow shows as it is however the model is lit.
TEST_F(ModelPixels, FullbrightTexelsGlowUnlit) {
    const struct {
        uint8_t entity_flags;
        const char* what;
    } cases[] = {{0, "lit by the room"}, {1, "full light"}};
    const auto g = pal(230);
    for (const auto& k : cases) {
        zframe::RenderEntity e = zsupport::quad_entity(uniform_quad(230));
        e.flags = k.entity_flags;
        const zrender::CapturedFrame f = scene(frame_of({e}));
        expect_rgb(rgba_at(f, 32, 24), g[0], g[1], g[2], k.what);
    }
}

// Fog mixes towards its colour by exp(-(distance x density)^2): a density of 2 (1/32 a unit in the view's
// block) leaves exp(-1) of a model 32 units away.
TEST_F(ModelPixels, FogFadesAModelByItsDistance) {
    zframe::RenderEntity e = zsupport::quad_entity(uniform_quad(64));
    e.flags = 1;
    zframe::FrameDesc d = frame_of({e});
    d.fog_density = 2;
    d.fog_color = {1, 0, 0.5f};
    const zrender::CapturedFrame f = scene(d);
    const auto c = pal(64);
    const double k = std::exp(-1.0);
    auto fogged = [&](int texel, double fog) {
        double lit = std::min(2.0 * texel / 255.0, 1.0);
        return int(std::lround((fog + (lit - fog) * k) * 255));
    };
    expect_rgb(rgba_at(f, 31, 23), fogged(c[0], 1), fogged(c[1], 0), fogged(c[2], 0.5), "fogged");
}

// Translucent models: MDL skins take the entity's alpha alone; MD3 and skeletal skins multiply their
// texel's alpha in unless the mesh is alpha-tested. Over the black clear the colour is scaled by it.
TEST_F(ModelPixels, AlphaIsTheEntitysTimesTheTexelsForMd3WithoutTheAlphaTest) {
    const auto c = pal(64);
    const zframe::ModelId mdl = uniform_quad(64);
    const struct {
        const char* what;
        bool md3;
        uint8_t texel_alpha, flag;
        float entity_alpha;
        double shown;
    } cases[] = {
        {"mdl", false, 255, 0, 0.5f, 0.5},
        {"md3", true, 128, 0, 0.5f, 0.5 * 128 / 255},
        {"md3 alpha-tested", true, 200, 1, 0.5f, 0.5},
        {"md3 opaque entity", true, 128, 0, 1.0f, 1.0}, // drawn without blending
    };
    for (const auto& k : cases) {
        const zframe::MeshSkinSet skin = rgba_skin({40, 80, 100, k.texel_alpha}, k.flag);
        zframe::RenderEntity e =
            zsupport::quad_entity(k.md3 ? register_md3(zsupport::md3_quad_spec(0, 0), &skin) : mdl);
        e.flags = 1;
        e.alpha = k.entity_alpha;
        const zrender::CapturedFrame f = scene(frame_of({e}));
        const std::array<int, 3> t = k.md3 ? std::array<int, 3>{40, 80, 100} : c;
        expect_lit(rgba_at(f, 32, 24), t, 2 * k.shown, k.what);
    }
}

// A 4 x 4 skin whose first `columns` texel columns are palette index 40 and the rest 200.
std::vector<uint8_t> split_skin(int columns) {
    std::vector<uint8_t> skin(16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) skin[size_t(y * 4 + x)] = x < columns ? 40 : 200;
    return skin;
}

// With nearest filtering and the model warp mode `warp`, pixel (column, 24) shows index 40 or (`second`)
// 200 of a split skin, doubled by full light.
struct WarpColumn {
    float warp;
    uint32_t column;
    bool second;
};

void ModelPixels::expect_warp_columns(const zframe::RenderEntity& e, std::span<const WarpColumn> cases) {
    const auto first = pal(40), second = pal(200);
    for (const auto& k : cases) {
        zframe::FrameDesc d = frame_of({e});
        d.settings.texture_mode = 0; // nearest
        d.settings.softemu_mdl_warp = k.warp;
        const zrender::CapturedFrame f = scene(d);
        expect_lit(rgba_at(f, k.column, 24), k.second ? second : first, 2,
                   "warp " + std::to_string(k.warp) + " column " + std::to_string(k.column));
    }
}

// Model warp mode 2 (the software look) reads level 0 half a texel up and left of the coordinate. With
// nearest filtering a skin whose left half and right half differ moves its edge from column 32 to 43.
TEST_F(ModelPixels, ModelWarpReadsHalfATexelEarlier) {
    zframe::RenderEntity e =
        zsupport::quad_entity(register_mdl(zsupport::mdl_quad_spec(split_skin(2), 4, {{}})));
    e.flags = 1;
    const WarpColumn cases[] = {
        {0, 28, false}, {0, 33, true},  {0, 36, true},  {0, 50, true},
        {1, 28, false}, {1, 36, false}, {1, 42, false}, {1, 44, true},
    };
    expect_warp_columns(e, cases);
}

// Model warp mode 2 interpolates the texture coordinate without perspective: on a quad running from 32
// units ahead (column 8) to 64 (column 44), a skin whose first texel column differs from the rest changes at
// column 18 with perspective and at 20 without.
TEST_F(ModelPixels, ModelWarpInterpolatesWithoutPerspective) {
    zsupport::MdlSpec spec = zsupport::mdl_quad_spec(split_skin(1), 4, {{}});
    spec.frames[0].poses[0].verts = {{0, 56, 48, 0}, {32, 8, 48, 0}, {32, 8, 0, 0}, {0, 56, 0, 0}};
    zframe::RenderEntity e = zsupport::quad_entity(register_mdl(spec));
    e.flags = 1;
    const WarpColumn cases[] = {
        {0, 17, false}, {0, 18, true},  {0, 19, true},  {0, 21, true},
        {1, 17, false}, {1, 18, false}, {1, 19, false}, {1, 21, true},
    };
    expect_warp_columns(e, cases);
}

// A realtime light 16 units in front of a quad facing it (normal entry 88, -x) adds 1.28 times its sum to
// twice the vertex light; full light on the entity, or `fullbright`, leaves it out.
TEST_F(ModelPixels, RealtimeLightsAddToTheVertexLightUnlessFullLight) {
    QuadPose facing;
    facing.normal = 88;
    const zframe::ModelId model = uniform_quad(64, facing);
    const double minus_x[3] = {-1, 0, 0};
    // Pixel (31, 23) sees the quad at (32, 0.5, 0.5).
    const double lx = -16, ly = -0.5, lz = -0.5, dist = std::sqrt(lx * lx + ly * ly + lz * lz);
    const double cs = -lx / dist;
    const double sum = (100 - dist) / 128 * (0.7 + 0.3 * cs); // smoothstep(-0.1, 0.1, cs) is 1
    const double vertex = 2 * kNoWorldLight * shade_of(minus_x);
    const struct {
        const char* what;
        uint8_t entity_flags, fullbright;
        double light;
    } cases[] = {
        {"lit", 0, 0, vertex + 1.28 * sum},
        {"full light", 1, 0, 2},
        {"fullbright", 0, 1, vertex},
    };
    const auto c = pal(64);
    for (const auto& k : cases) {
        zframe::RenderEntity e = zsupport::quad_entity(model);
        e.flags = k.entity_flags;
        zframe::FrameDesc d = frame_of({e});
        d.settings.realtime_dlights = 1;
        d.settings.fullbright = k.fullbright;
        d.dlights.push_back({{16, 0, 0}, 100, 0, {1, 1, 1}, 0});
        const zrender::CapturedFrame f = scene(d);
        expect_lit(rgba_at(f, 31, 23), c, k.light, k.what);
    }
}

// Dither by the model warp mode: without warp the ordered value moves the colour by (v / 256 - 0.5) x
// `dither` / 255; with the warp only fog lets it act, then in the square-root domain with triangular noise.
TEST_F(ModelPixels, DitherFollowsTheModelWarpMode) {
    zframe::RenderEntity e = zsupport::quad_entity(uniform_quad(64));
    e.flags = 1;
    const auto c = pal(64);
    const double amount = 16.0 / 255;
    auto triangular = [](double r) { return r >= 0 ? std::sqrt(r) - 1 : 1 - std::sqrt(-r); };
    const struct {
        const char* what;
        float warp, fog;
    } cases[] = {{"no warp", 0, 0}, {"warp without fog", 1, 0}, {"warp with fog", 1, 0.001f}};
    for (const auto& k : cases) {
        zframe::FrameDesc d = frame_of({e});
        d.settings.dither = 16;
        d.settings.softemu_mdl_warp = k.warp;
        d.fog_density = k.fog;
        const zrender::CapturedFrame f = scene(d);
        for (uint32_t x = 16; x < 32; ++x) {
            const double v = zsupport::ordered_dither(x, 20);
            int want[3];
            for (int i = 0; i < 3; ++i) {
                double lit = std::min(2.0 * c[size_t(i)] / 255, 1.0);
                if (k.warp == 0) {
                    lit += (v / 256 - 0.5) * amount;
                } else if (k.fog > 0) {
                    double s = std::sqrt(lit) + triangular(v / 128 - 1) * amount;
                    lit = s * s;
                }
                want[i] = int(std::lround(std::clamp(lit, 0.0, 1.0) * 255));
            }
            expect_rgb(rgba_at(f, x, 20), want[0], want[1], want[2],
                       std::string(k.what) + " column " + std::to_string(x));
        }
    }
}

// An entity that brings its own pre-posed vertices: the frame's extra words replace the model's poses
// (here moved 16 units left and facing away from the shade vector), placed by the entity's own scale and
// offset; words past the extra words drop the entity.
TEST_F(ModelPixels, PrePosedVerticesComeFromTheFramesExtraWords) {
    const zframe::ModelId model = uniform_quad(64);
    const auto c = pal(64);
    auto word = [](uint32_t x, uint32_t y, uint32_t z, uint32_t n) { return x | y << 8 | z << 16 | n << 24; };
    zframe::RenderEntity e = zsupport::quad_entity(model);
    e.kind = 1;
    e.vertex_word_offset = 2;
    e.vertex_translation = {32, -32, -24};
    e.vertex_radius = 64;
    zframe::FrameDesc d = frame_of({e});
    d.extra_words = {
        7, 7, word(0, 80, 48, 161), word(0, 16, 48, 161), word(0, 16, 0, 161), word(0, 80, 0, 161)};
    const zrender::CapturedFrame f = scene(d);
    const double light = 2 * kNoWorldLight * shade_of(kNormal161);
    expect_lit(rgba_at(f, 10, 24), c, light, "pre-posed");
    EXPECT_TRUE(covered(f, 46, 24));
    EXPECT_FALSE(covered(f, 50, 24));

    d.extra_words.pop_back(); // the last vertex would lie past them
    EXPECT_FALSE(covered(scene(d), 10, 24));
}

// The glow twin's second output, the source of bloom: the glow layer faded by the fog, black for a skin
// without glow and under thermal goggles.
TEST_F(ModelPixels, TheGlowOutputIsTheGlowLayerFoggedAndNoneUnderGoggles) {
    const zframe::ModelId glowing = uniform_quad(230);
    const zframe::ModelId plain = uniform_quad(64);
    const auto g = pal(230);
    const double fogged = std::exp(-1.0); // density 2 at 32 units
    const struct {
        const char* what;
        bool glow;
        float fog;
        uint32_t goggles;
        double shown;
    } cases[] = {
        {"glow", true, 0, 0, 1},
        {"glow in fog", true, 2, 0, fogged},
        {"glow under goggles", true, 0, 2, 0},
        {"no glow", false, 0, 0, 0},
    };
    for (const auto& k : cases) {
        zframe::FrameDesc d = frame_of({zsupport::quad_entity(k.glow ? glowing : plain)});
        d.settings.bloom_intensity = 0.5f;
        d.settings.goggles_mode = k.goggles;
        d.fog_density = k.fog;
        ASSERT_TRUE(zrender::render_frame(r(), d));
        auto f = zsupport::glow_colour(r());
        ASSERT_TRUE(f) << f.error();
        expect_lit(rgba_at(*f, 31, 23), g, k.shown, k.what);
    }
}

// Of the entity's flag byte only bit 0 (full light) reaches the model flags: the host's other bits
// (player, view-only, chase body) must not turn on colours, pre-posed vertices or a model format.
TEST_F(ModelPixels, OnlyTheFullLightBitOfTheEntityFlagsReachesTheShader) {
    QuadPose pose;
    pose.normal = 161;
    const zframe::ModelId model = uniform_quad(19, pose);
    zframe::RenderEntity e = zsupport::quad_entity(model);
    e.top_colour = 9;
    const zrender::CapturedFrame plain = scene(frame_of({e}));
    ASSERT_TRUE(covered(plain, 32, 24));
    for (uint8_t bits : {2, 4, 8, 16, 32, 64, 128, 254}) {
        e.flags = bits;
        EXPECT_EQ(scene(frame_of({e})).pixels, plain.pixels) << "flag byte " << int(bits);
        ASSERT_EQ(r().frame_lists.views[0].models.size(), 1u);
        EXPECT_EQ(r().frame_lists.views[0].models[0].flags & ~0x300u, 0u) << "flag byte " << int(bits);
    }
    e.flags = 1;
    EXPECT_NE(scene(frame_of({e})).pixels, plain.pixels) << "full light";
}

// A model that moves behind a patterned wall of full light: its motion vectors blur the wall only when it
// lies within 2 % and 2 units of the wall's depth; further behind it writes none, and the picture is the
// one of a model that stood still.
TEST_F(ModelPixels, AModelFarBehindTheSceneWritesNoMotionVector) {
    const uint8_t q[4] = {40, 200, 130, 70};
    zframe::RenderEntity wall =
        zsupport::quad_entity(register_mdl(zsupport::mdl_quad_spec(quadrant_skin(q), 4, {{}})));
    wall.origin = {24, 0, 0};
    wall.flags = 1;
    const zframe::ModelId mdl = uniform_quad(64);
    const zframe::ModelId md3 = register_md3(zsupport::md3_quad_spec(0, 0), nullptr);
    auto izm = zformats::izm_read(zsupport::izm_quad_bytes({}));
    ASSERT_TRUE(izm);
    auto skeletal = zrender::render_register_izm(r(), *izm, {});
    ASSERT_TRUE(skeletal) << skeletal.error();

    // Two frames: the mover keyed, at its first place, then moved 4 units left (or left where it was).
    auto picture = [&](zframe::ModelId mover, uint32_t msaa, float depth, bool moves) {
        zframe::RenderEntity m = zsupport::quad_entity(mover);
        m.key = 5;
        m.origin = {depth, 0, 0};
        zframe::FrameDesc d = frame_of({wall, m});
        d.settings.motion_blur_amount = 1;
        d.settings.msaa = msaa;
        d.time = 1;
        EXPECT_TRUE(zrender::render_frame(r(), d));
        if (moves) d.entities[1].origin[1] += 4;
        d.time = 1.02;
        zrender::CapturedFrame f = output(d);
        EXPECT_FALSE(r().frame_lists.views.empty());
        if (!r().frame_lists.views.empty()) {
            EXPECT_EQ(r().frame_lists.views[0].motion.size(), moves ? 1u : 0u) << depth;
        }
        // Another frame without the mover, so the next picture starts without its transform.
        zframe::FrameDesc clear = frame_of({wall});
        clear.settings.msaa = msaa;
        EXPECT_TRUE(zrender::render_frame(r(), clear));
        EXPECT_TRUE(zrender::render_frame(r(), clear));
        return f;
    };
    const struct {
        const char* kind;
        zframe::ModelId model;
        uint32_t msaa;
        float depth;
        bool blurs;
    } cases[] = {
        {"mdl", mdl, 1, 24.4f, true},  // 1.7 % behind: the wall takes its motion
        {"mdl", mdl, 1, 26.0f, true},  // 24 x 1.02 + 2 = 26.48 units
        {"mdl", mdl, 1, 27.0f, false}, // past both margins
        {"mdl", mdl, 1, 64.0f, false},
        {"md3", md3, 1, 24.4f, true},
        {"md3", md3, 1, 27.0f, false},
        {"skeletal", *skeletal, 1, 24.4f, true},
        {"skeletal", *skeletal, 1, 27.0f, false},
        {"mdl", mdl, 4, 24.4f, true}, // the multisampled depth's first sample
        {"mdl", mdl, 4, 27.0f, false},
    };
    for (const auto& k : cases) {
        const zrender::CapturedFrame still = picture(k.model, k.msaa, k.depth, false),
                                     moved = picture(k.model, k.msaa, k.depth, true);
        ASSERT_EQ(still.pixels.size(), moved.pixels.size());
        EXPECT_EQ(still.pixels != moved.pixels, k.blurs)
            << k.kind << " mover at " << k.depth << " with " << k.msaa << " samples";
    }
}

// A dim room with uniform light of 100 a luxel, its direction samples all (0, 128, 255), or its HDR light,
// loaded for the test and unloaded after it.
// A room around the quad's view, every face lit by `light`.
zformats::BspFile lit_room(uint8_t light) {
    zsupport::MapBuilder b;
    b.add_room({-64, -160, -112}, {128, 160, 112});
    return zsupport::uniform_lit_map(b, light);
}

void load_lit_room(zrender::Renderer& r, bool directions, bool hdr) {
    zformats::BspFile map = lit_room(100);
    if (hdr)
        map.hdr_lighting =
            std::vector<uint32_t>(map.lighting.size(), 400u | 400u << 9 | 400u << 18 | 26u << 27);
    if (directions) {
        std::vector<uint8_t> up_and_back;
        for (size_t i = 0; i < map.lighting.size(); ++i) up_and_back.insert(up_and_back.end(), {0, 128, 255});
        map.light_directions = std::move(up_and_back);
    }
    zsupport::world_load_map(r, map);
}

// With direction samples and `deluxemapping` the shade vector follows the samples and the model gains its
// specular; the push block the frame made gives the light and shade vector the fragment starts from.
TEST_F(ModelPixels, DirectionSamplesAddTheModelsSpecular) {
    load_lit_room(r(), true, false);
    QuadPose facing;
    facing.normal = 88; // -x, towards the eye
    const double n[3] = {-1, 0, 0};
    const auto c = pal(64);
    const double t[3] = {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0};
    const double luma_t = 0.299 * t[0] + 0.587 * t[1] + 0.114 * t[2];
    auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    auto normalise = [&](double* v) {
        double l = std::sqrt(dot(v, v));
        for (int i = 0; i < 3; ++i) v[i] /= l;
    };
    zframe::RenderEntity e = zsupport::quad_entity(uniform_quad(64, facing));
    const struct {
        float specular;
        uint8_t deluxemapping;
    } cases[] = {{1, 1}, {2, 1}, {0, 1}, {1, 0}};
    for (const auto& k : cases) {
        zframe::FrameDesc d = frame_of({e});
        d.settings.deluxemapping = k.deluxemapping;
        d.settings.deluxemapping_specular = k.specular;
        const zrender::CapturedFrame f = scene(d);
        ASSERT_EQ(r().frame_lists.views.size(), 1u);
        ASSERT_EQ(r().frame_lists.views[0].models.size(), 1u);
        const zrender::ModelInstance& m = r().frame_lists.views[0].models[0];
        double s[3] = {m.shade[0], m.shade[1], m.shade[2]};
        const double nd = dot(n, s);
        const double shade = nd >= 0 ? 1 + nd : 1 + 0.295455 * nd;
        const double sv = k.deluxemapping ? k.specular : 0;
        // Pixel (31, 23) sees the quad at (32, 0.5, 0.5); the eye is at the origin.
        double v[3] = {-32, -0.5, -0.5};
        normalise(v);
        double h[3] = {s[0] + v[0], s[1] + v[1], s[2] + v[2]};
        normalise(h);
        const double highlight =
            std::pow(std::max(dot(n, h), 0.0), 20) * std::max(nd, 0.0) * sv * 0.7 * (0.3 + 0.7 * luma_t);
        int want[3];
        for (int i = 0; i < 3; ++i) {
            const double light = 2 * m.light[size_t(i)] * shade;
            want[i] = lit_texel(255, t[i] * light + light * highlight);
        }
        const std::string what =
            "specular " + std::to_string(k.specular) + " deluxemapping " + std::to_string(k.deluxemapping);
        if (k.deluxemapping) {
            EXPECT_GT(s[2], 0.5) << what << ": the samples' direction, not the yaw's";
        }
        expect_rgb(rgba_at(f, 31, 23), want[0], want[1], want[2], what);
    }
    zrender::world_unload(r());
}

// HDR light with `hdr_lightmaps` keeps colours under 1 with the soft knee from 0.85: a full-light skin of
// (250, 125, 50) doubles to a largest channel of 1.96, which the knee brings to 0.982.
TEST_F(ModelPixels, HdrLightKneesTheModelsColour) {
    load_lit_room(r(), false, true);
    const zframe::MeshSkinSet skin = rgba_skin({250, 125, 50, 255});
    zframe::RenderEntity e = zsupport::quad_entity(register_md3(zsupport::md3_quad_spec(0, 0), &skin));
    e.flags = 1;
    for (uint8_t hdr : {1, 0}) {
        zframe::FrameDesc d = frame_of({e});
        d.settings.hdr_lightmaps = hdr;
        const zrender::CapturedFrame f = scene(d);
        double out[3] = {2 * 250 / 255.0, 2 * 125 / 255.0, 2 * 50 / 255.0};
        if (hdr) {
            const double top = out[0];
            for (double& o : out) o = o * (0.85 + 0.15 * (top - 0.85) / (top - 0.7)) / top;
        }
        expect_rgb(rgba_at(f, 32, 24), lit_texel(255, out[0]), lit_texel(255, out[1]), lit_texel(255, out[2]),
                   hdr ? "hdr" : "clamped");
    }
    zrender::world_unload(r());
}

// A shadowed realtime light in a dim room shines past a quad onto the far wall. The quad's shadow falls
// on the wall beside it, unless its skin is alpha-tested and cut away: then the shadow pass lets the light
// through as the main pass shows it.
TEST_F(ModelPixels, AlphaTestedSkinsCutTheirShadowsBelowTwoThirds) {
    zsupport::world_load_map(r(), lit_room(24));
    ASSERT_FALSE(HasFatalFailure());

    // The light 10 units in front of a quad at (110, 40, 0); the wall at x 128 takes the quad's shadow
    // 2.8 times enlarged. Pixel (40, 24) sees the wall at y -34: in the shadow, beside the quad.
    auto wall_pixel = [&](const zframe::MeshSkinSet* skin) {
        zframe::FrameDesc d = frame_of({});
        d.settings.realtime_dlights = 1;
        d.settings.realtime_dlight_shadows = 1;
        d.settings.shadow_quality = 1;
        d.dlights.push_back({{100, 40, 0}, 400, 0, {1, 1, 1}, 0});
        if (skin) {
            zframe::RenderEntity e = zsupport::quad_entity(register_md3(zsupport::md3_quad_spec(0, 0), skin));
            e.origin = {110, 40, 0};
            d.entities.push_back(e);
        }
        EXPECT_TRUE(zrender::render_frame(r(), d)); // makes the shadow maps
        return rgba_at(scene(d), 40, 24);
    };
    const Rgba open = wall_pixel(nullptr);
    const int lit = open.r + open.g + open.b;
    EXPECT_GT(lit, 60) << "the light reaches the wall";
    const struct {
        uint8_t alpha, flag;
        bool shadows;
    } cases[] = {{255, 0, true}, {0, 0, true},    {255, 1, true},
                 {170, 1, true}, {169, 1, false}, {0, 1, false}};
    for (const auto& k : cases) {
        const zframe::MeshSkinSet skin = rgba_skin({40, 80, 100, k.alpha}, k.flag);
        const Rgba p = wall_pixel(&skin);
        const std::string what = "alpha " + std::to_string(k.alpha) + " flag " + std::to_string(k.flag);
        if (k.shadows) {
            EXPECT_LT(p.r + p.g + p.b, lit / 2) << what;
        } else {
            expect_rgb(p, open.r, open.g, open.b, what);
        }
    }
    zrender::world_unload(r());
}

// A brush entity between a shadowed realtime light and the far wall shades the wall behind it, and the
// second shadowed light of a frame draws its faces into its own six layers: the wall shows the same
// shadow when a first light, which lights nothing there, takes layers 0 to 5.
TEST_F(ModelPixels, ABrushEntityShadowsTheWallThroughTheLightsOwnLayers) {
    zsupport::MapBuilder b;
    b.add_room({-64, -160, -112}, {128, 160, 112});
    // Pixel (40, 24) sees the wall at y -34, in the shadow of this pillar.
    b.add_submodel({zsupport::map_box({110, 0, -8}, {112, 20, 8})});
    zsupport::world_load_map(r(), zsupport::uniform_lit_map(b, 24));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(r().world->submodel_models.size(), 1u);
    zframe::RenderEntity pillar;
    pillar.model = r().world->submodel_models[0];
    pillar.key = 1;
    const zframe::DynamicLight caster{{100, 40, 0}, 400, 0, {1, 1, 1}, 0};
    // Near the eye with a far reach it scores above the caster, but its minimum light keeps it off the wall.
    const zframe::DynamicLight first{{10, 100, 0}, 1000, 990, {1, 1, 1}, 0};
    auto wall = [&](std::vector<zframe::DynamicLight> lights, uint8_t shadows) {
        zframe::FrameDesc d = frame_of({pillar});
        d.settings.realtime_dlights = 1;
        d.settings.realtime_dlight_shadows = shadows;
        d.settings.shadow_quality = 1;
        d.dlights = std::move(lights);
        EXPECT_TRUE(zrender::render_frame(r(), d)); // makes the shadow maps
        return rgba_at(scene(d), 40, 24);
    };
    const Rgba open = wall({caster}, 0);
    EXPECT_GT(open.r + open.g + open.b, 60) << "the light reaches the wall";
    const Rgba alone = wall({caster}, 1);
    EXPECT_LT(alone.r + alone.g + alone.b, (open.r + open.g + open.b) / 2) << "the pillar shades the wall";
    expect_rgb(wall({first, caster}, 1), alone.r, alone.g, alone.b, "the caster second, in layers 6 to 11");
    zrender::world_unload(r());
}

} // namespace
