// The built-in preset chain: what texture names read, pass sizes and formats, and whole frames on the
// CPU device through tiny presets written to a temporary folder: the 2D list inside or over the preset,
// a scaled float intermediate with parameters and sizes, history and feedback starting black, sources
// read across their mip levels, a scaled last pass stretched over the output, and the last pass's own
// previous frame.
#include "zrender/preset_chain.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"
#include "zrender/shader_preset.h"
#include "zrender/slang_compile.h"

#include "tests/support/format_builders.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zpart/image_builders.h"
#include "tests/support/zrender/preset_support.h"
#include "tests/support/zrender/render_support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace {

using namespace zrender;
using Pixel = std::array<uint8_t, 4>;
using Ref = PresetTextureRef;

// All rows resolve against one four-pass chain in which passes 0 and 2 carry the aliases "first"
// and "third"; the pass column is the pass that does the reading. An output has to come from an
// earlier pass, so "third" is refused in pass 2 itself. Feedback reads the frame before, so the
// reader itself and later passes are allowed as well.
TEST(PresetChain, TextureNamesReadWhatTheyName) {
    struct Case {
        const char* name;
        uint32_t pass;
        std::optional<Ref> want; // none: refused
    };
    // OriginalHistory0 is the current input and resolves to Original, not to History with index 0.
    // A number must make up the whole rest of the name: PassOutput without one and PassOutput0x
    // are both refused.
    const Case cases[] = {
        {"Original", 0, Ref{Ref::Original, 0}},
        {"OriginalHistory0", 1, Ref{Ref::Original, 0}},
        {"OriginalHistory3", 1, Ref{Ref::History, 3}},
        {"OriginalHistory17", 1, std::nullopt},
        {"Source", 2, Ref{Ref::Source, 0}},
        {"PassOutput0", 1, Ref{Ref::PassOutput, 0}},
        {"PassOutput1", 1, std::nullopt}, // not drawn yet
        {"first", 2, Ref{Ref::PassOutput, 0}},
        {"third", 2, std::nullopt},
        {"PassFeedback1", 0, Ref{Ref::PassFeedback, 1}},
        {"firstFeedback", 0, Ref{Ref::PassFeedback, 0}},
        {"PassFeedback3", 0, Ref{Ref::PassFeedback, 3}}, // the last pass too
        {"thirdFeedback", 0, Ref{Ref::PassFeedback, 2}},
        {"PassFeedback2", 3, Ref{Ref::PassFeedback, 2}},
        {"PassFeedback9", 0, std::nullopt},
        {"PassOutput", 1, std::nullopt},
        {"PassOutput0x", 1, std::nullopt},
        {"source", 1, std::nullopt}, // names are exact
        {"LUT", 1, std::nullopt},
    };
    for (const Case& c : cases) {
        auto got = preset_texture_ref(c.name, c.pass, 4, {"first", "", "third", ""});
        // This has to be an ASSERT: the lines below read both got and c.want, which is valid only
        // when the two agree on having a value.
        ASSERT_EQ(bool(got), c.want.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->kind, c.want->kind) << c.name;
        EXPECT_EQ(got->index, c.want->index) << c.name;
    }
    auto unknown = preset_texture_ref("LUT", 0, 1, {""});
    EXPECT_EQ(unknown.error(), "unknown texture \"LUT\"");
}

// The source is 320x180 and the viewport 640x480 for every row. Width and height are worked out
// separately, so one pass may mix scale types.
TEST(PresetChain, PassSizesFollowTheirScaleTypesWithinBounds) {
    using P = std::pair<uint32_t, uint32_t>;
    auto pass = [](const char* x, const char* y, float sx, float sy) {
        PresetPass p;
        p.scale_type_x = x;
        p.scale_type_y = y;
        p.scale_x = sx;
        p.scale_y = sy;
        return p;
    };
    struct Case {
        PresetPass pass;
        P want;
    };
    // Traced: 0.499 x 320 = 159.68 rounds to 160, and 0.001 x 180 = 0.18 rounds to 0 and is lifted
    // to 1. An absolute 33.5 rounds up to 34. A value such as 1e30 does not fit in an integer, and
    // converting it unbounded is undefined in C++, so the limit has to be applied while it is
    // still a float.
    const Case cases[] = {
        {pass("source", "source", 1, 1), {320, 180}},
        {pass("source", "source", 0.5f, 0.5f), {160, 90}},
        {pass("source", "source", 0.499f, 0.001f), {160, 1}}, // rounded, at least 1
        {pass("viewport", "viewport", 1, 0.5f), {640, 240}},
        {pass("absolute", "source", 33.5f, 2), {34, 360}},
        {pass("absolute", "absolute", -5, 0), {1, 1}},
        {pass("absolute", "viewport", 1e30f, 1e9f), {kMaxPresetImageSide, kMaxPresetImageSide}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preset_pass_size(c.pass, {320, 180}, {640, 480}), c.want)
            << c.pass.scale_type_x << " " << c.pass.scale_x;
}

// The longer side decides the count, one level for each halving plus the base: 64 goes 64, 32, 16,
// 8, 4, 2, 1, which is 7, and 5x3 goes 5, 2, 1, which is 3. An empty 0x0 image still counts one
// level.
TEST(PresetChain, AMipChainGoesDownToOnePixel) {
    struct Case {
        uint32_t w, h, want;
    };
    const Case cases[] = {{64, 48, 7}, {1, 1, 1}, {0, 0, 1}, {5, 3, 3}, {1, kMaxPresetImageSide, 14}};
    for (const Case& c : cases) EXPECT_EQ(preset_mip_levels(c.w, c.h), c.want) << c.w << "x" << c.h;
}

TEST(PresetChain, ThePassFormatComesFromTheShaderThenThePreset) {
    PresetPass plain, floating, srgb;
    floating.float_framebuffer = true;
    srgb.srgb_framebuffer = true;
    // A shader whose format stays empty leaves the choice to the preset's two framebuffer flags.
    SlangShader none, half, bogus;
    half.format = "R16G16B16A16_SFLOAT";
    bogus.format = "R9G9B9";
    EXPECT_EQ(*preset_pass_format(plain, none), VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(*preset_pass_format(floating, none), VK_FORMAT_R16G16B16A16_SFLOAT);
    EXPECT_EQ(*preset_pass_format(srgb, none), VK_FORMAT_R8G8B8A8_SRGB);
    // The shader's own format wins over the preset's sRGB flag.
    EXPECT_EQ(*preset_pass_format(srgb, half), VK_FORMAT_R16G16B16A16_SFLOAT);
    // A format name that is not known is an error and does not fall back to the 8-bit default.
    auto refused = preset_pass_format(plain, bogus);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "unknown format \"R9G9B9\"");
}

// The expected values below are worked out from this size. Both sides halve exactly four times
// (64x48 to 4x3), and both fit in a byte, so a shader can write a size divided by 255 and the test
// reads the same number back.
constexpr uint32_t kW = 64, kH = 48;

// Alpha is written as 1 and not inverted, so the result stays opaque. The window test at the end
// uses this shader too.
const std::string kInvert =
    zsupport::slang_pass("layout(set = 0, binding = 2) uniform sampler2D Source;",
                         "vec4 c = texture(Source, vTex); FragColor = vec4(1.0 - c.rgb, 1.0);");

// Each test gets a renderer of its own, so no preset, history or parameter value carries over from
// one test to the next.
class PresetFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
        if (!slang_compiler_available()) GTEST_SKIP() << "this build has no preset compiler";
        // Capturing begins before the renderer exists, so that messages from its construction are
        // counted too.
        validation_.emplace();
        auto palette = zsupport::test_palette();
        auto made = renderer_new_headless(kW, kH, palette);
        ASSERT_TRUE(made) << made.error();
        r_ = std::move(*made);
    }
    void TearDown() override {
        // The renderer goes first so that messages from its destruction are in the capture when it
        // is read. Leaving this to the members' destructors would not do: they run in reverse
        // order, validation_ before r_.
        r_.reset();
        // gtest runs TearDown after a skipped SetUp as well, and then nothing has been captured.
        if (validation_) {
            EXPECT_EQ(validation_->errors(), "");
        }
    }

    // A failed load is recorded as a test failure and gives an empty list, so a caller that
    // indexes the result has to check its size first.
    std::vector<PresetParameter> load(const std::filesystem::path& path) {
        auto params = shader_preset_load(*r_, path);
        EXPECT_TRUE(params) << params.error();
        return params ? *params : std::vector<PresetParameter>{};
    }

    // One frame: one view whose blend colours the whole picture, a green square from the 2D list.
    CapturedFrame frame(std::array<float, 4> blend, uint32_t scope = 0) {
        FrameDesc desc;
        // With alpha 1 the blend replaces the scene's colour completely, so the picture that goes
        // into the preset is known exactly.
        desc.default_view.blend = blend;
        desc.settings.shader_scope = scope;
        // The square covers pixels 4 to 11 on both axes. The tests use (6, 6) as a point inside it
        // and (30, 30) as one outside.
        desc.draw_commands = {DrawFill{4, 4, 8, 8, {0, 1, 0, 1}}};
        auto done = render_frame(*r_, desc);
        EXPECT_TRUE(done) << done.error();
        // No capture is requested beforehand, because a headless renderer reads back without being
        // asked.
        auto shot = renderer_take_capture(*r_);
        EXPECT_TRUE(shot) << shot.error();
        return shot ? *shot : CapturedFrame{};
    }

    // A failed capture has no pixels, and the result is then all zero. Its alpha of 0 matches none
    // of the opaque colours the tests expect, so the failure shows. The check is on the buffer's
    // length alone: an x past the width would read on into the next row.
    static Pixel at(const CapturedFrame& f, uint32_t x, uint32_t y) {
        if (f.pixels.size() < (size_t{y} * f.width + x + 1) * 4) return {};
        const uint8_t* p = &f.pixels[(size_t{y} * f.width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    zsupport::TempDir dir_;
    RendererPtr r_;
    std::optional<zsupport::ValidationCapture> validation_;
};

TEST_F(PresetFrames, TheScopeSendsTheTwoDListThroughThePresetOrOverIt) {
    auto path = zsupport::write_preset(dir_, "invert", {{kInvert, "filter_linear{} = false"}});
    const Pixel red{255, 0, 0, 255}, green{0, 255, 0, 255}, cyan{0, 255, 255, 255}, magenta{255, 0, 255, 255};
    // The baseline without a preset: both points show the colours as they were drawn.
    auto direct = frame({1, 0, 0, 1});
    EXPECT_EQ(at(direct, 30, 30), red);
    EXPECT_EQ(at(direct, 6, 6), green);

    EXPECT_TRUE(load(path).empty());
    auto through = frame({1, 0, 0, 1}, 1);
    EXPECT_EQ(at(through, 30, 30), cyan) << "the scene is inverted";
    EXPECT_EQ(at(through, 6, 6), magenta) << "scope 1: the 2D list is inverted with it";
    // The far corner shows that the preset's last pass reaches the final column and row.
    EXPECT_EQ(at(through, 63, 47), cyan);
    auto over = frame({1, 0, 0, 1}, 0);
    EXPECT_EQ(at(over, 30, 30), cyan);
    EXPECT_EQ(at(over, 6, 6), green) << "scope 0: the 2D list is drawn on top";

    // Loading without a path removes the preset: the next frame is direct again.
    ASSERT_TRUE(shader_preset_load(*r_, std::nullopt));
    // Scope 1 is passed on purpose: without a preset it has no effect on the scene's colour.
    EXPECT_EQ(at(frame({1, 0, 0, 1}, 1), 30, 30), red);
}

// The good preset is loaded first so that the checks after the failure tell "nothing is loaded"
// from "the old one stayed".
TEST_F(PresetFrames, AFailedLoadLeavesNoPresetEvenAfterAGoodOne) {
    auto good = zsupport::write_preset(dir_, "invert", {{kInvert, ""}});
    // Lut is neither a built-in name nor an alias, and the preset lists no textures, so the
    // sampler cannot be resolved.
    auto bad =
        zsupport::write_preset(dir_, "bad",
                               {{zsupport::slang_pass("layout(set = 0, binding = 2) uniform sampler2D Lut;",
                                                      "FragColor = texture(Lut, vTex);"),
                                 ""}});
    load(good);
    auto failed = shader_preset_load(*r_, bad);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("unknown texture \"Lut\""), std::string::npos) << failed.error();
    EXPECT_FALSE(r_->shader_preset.has_value());
    // With no preset there is no parameter to find, so setting one reports false.
    EXPECT_FALSE(shader_preset_set_params(*r_, "Strength", 1.0f));
    EXPECT_EQ(at(frame({1, 0, 0, 1}), 30, 30), (Pixel{255, 0, 0, 255}));
}

TEST_F(PresetFrames, AScaledFloatIntermediateCarriesParametersAndSizes) {
    // Pass 0 (named by its shader) halves the picture into a float image and scales it by a parameter;
    // pass 1 shows it with the sizes it was told in its green and blue channels.
    std::string first = zsupport::slang_pass(
        "layout(push_constant) uniform Push { vec4 SourceSize; float Strength; } params;\n"
        "layout(set = 0, binding = 1) uniform sampler2D Source;\n"
        "#pragma name halved\n"
        "#pragma parameter Strength \"How strong\" 0.5 0.0 1.0 0.05",
        "FragColor = vec4(texture(Source, vTex).rgb * params.Strength, 1.0);");
    // A size divided by 255 comes back from the 8-bit output as the same whole number, so the
    // green and blue bytes can be compared with sizes directly.
    std::string second =
        zsupport::slang_pass("layout(set = 0, binding = 3) uniform sampler2D halved;\n"
                             "layout(set = 0, binding = 4) uniform sampler2D Original;",
                             "FragColor = vec4(texture(halved, vTex).r, global.SourceSize.x / 255.0,"
                             " global.FinalViewportSize.y / 255.0, texture(Original, vTex).a);",
                             "vec4 SourceSize; vec4 FinalViewportSize;");
    auto path =
        zsupport::write_preset(dir_, "two",
                               {{first, "scale_type{} = source\nscale{} = 0.5\nfloat_framebuffer{} = true\n"
                                        "filter_linear{} = false"},
                                {second, "filter_linear{} = false"}},
                               "parameters = \"Strength\"\nStrength = 0.25\n");
    auto params = load(path);
    // An ASSERT, because the lines below index the first entry.
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0].name, "Strength");
    EXPECT_EQ(params[0].description, "How strong");
    EXPECT_EQ(params[0].initial, 0.25f) << "the preset's value";
    EXPECT_EQ(params[0].maximum, 1.0f);

    auto quarter = frame({1, 0, 0, 1});
    // Full red times 0.25 is 63.75 of 255, which rounds to 64; one step of tolerance covers the
    // rounding.
    EXPECT_NEAR(at(quarter, 30, 30)[0], 64, 1);
    EXPECT_EQ(at(quarter, 30, 30)[1], 32) << "pass 1's source is 32 wide";
    EXPECT_EQ(at(quarter, 30, 30)[2], 48) << "the output is 48 high";
    EXPECT_TRUE(shader_preset_set_params(*r_, "Strength", 5.0f)); // clamps to 1
    // Parameter names are matched with their case, and a refused call leaves the earlier value in
    // place.
    EXPECT_FALSE(shader_preset_set_params(*r_, "strength", 1.0f));
    EXPECT_EQ(at(frame({1, 0, 0, 1}), 30, 30)[0], 255);
    // A new value takes effect on the next frame without loading again: 0.5 x 255 = 127.5, so 127
    // and 128 both pass.
    EXPECT_TRUE(shader_preset_set_params(*r_, "Strength", 0.5f));
    EXPECT_NEAR(at(frame({1, 0, 0, 1}), 30, 30)[0], 128, 1);
}

// Each expectation depends on the frame rendered just before it, so these calls cannot be
// reordered, and none can be dropped without changing the next result.
TEST_F(PresetFrames, HistoryAndFeedbackStartBlackOnTheFirstRunOnly) {
    // Pass 1 shows the previous frame's input in red and pass 0's previous output in green.
    std::string copy = zsupport::slang_pass("layout(set = 0, binding = 1) uniform sampler2D Source;",
                                            "FragColor = texture(Source, vTex);");
    std::string echo = zsupport::slang_pass(
        "layout(set = 0, binding = 1) uniform sampler2D OriginalHistory1;\n"
        "layout(set = 0, binding = 2) uniform sampler2D PassFeedback0;",
        "FragColor = vec4(texture(OriginalHistory1, vTex).r, texture(PassFeedback0, vTex).g, 0.0, 1.0);");
    auto path = zsupport::write_preset(
        dir_, "echo", {{copy, "filter_linear{} = false"}, {echo, "filter_linear{} = false"}});
    load(path);
    const Pixel black{0, 0, 0, 255}, yellow{255, 255, 0, 255};
    EXPECT_EQ(at(frame({1, 1, 0, 1}), 30, 30), black) << "the first run clears history and feedback";
    // This frame's own input is blue and has neither red nor green, so both channels must come
    // from the frame before: red through the history, green through pass 0's feedback.
    EXPECT_EQ(at(frame({0, 0, 1, 1}), 30, 30), yellow) << "the yellow frame before";
    // The input is red now, yet the result is black, which shows that the current frame does not
    // leak into either texture.
    EXPECT_EQ(at(frame({1, 0, 0, 1}), 30, 30), black) << "the blue frame before";
    // The frame before was red: history supplies red 1, and the feedback has green 0.
    EXPECT_EQ(at(frame({0, 0, 1, 1}), 30, 30), (Pixel{255, 0, 0, 255}));
    // A load clears them again on its first run.
    load(path);
    EXPECT_EQ(at(frame({0, 0, 1, 1}), 30, 30), black);
}

TEST_F(PresetFrames, MipmapInputSamplesItsSourceAcrossLevels) {
    // A one-pixel checkerboard averages to grey on level 4 (4x3, each side an exact halving of the one
    // before); level 0 keeps the pattern.
    std::string checker = zsupport::slang_pass(
        "", "FragColor = vec4(vec3(float((int(gl_FragCoord.x) + int(gl_FragCoord.y)) & 1)), 1.0);");
    // Red shows level 4 and green level 0, so one pixel tells whether the levels exist and whether
    // the base was left as drawn.
    std::string levels = zsupport::slang_pass("layout(set = 0, binding = 1) uniform sampler2D Source;",
                                              "FragColor = vec4(textureLod(Source, vTex, 4.0).r,"
                                              " textureLod(Source, vTex, 0.0).r, 0.0, 1.0);");
    struct Case {
        const char* options;
        Pixel even, odd; // at (30, 30) and (31, 30)
    };
    // Half the pixels are white, so level 4 holds 0.5, stored as 127 or 128. The second row shows
    // that nearest filtering does not stop the levels from being averaged.
    const Case cases[] = {
        {"mipmap_input{} = true", {128, 0, 0, 255}, {128, 255, 0, 255}},
        {"mipmap_input{} = true\nfilter_linear{} = false", {128, 0, 0, 255}, {128, 255, 0, 255}},
        {"", {0, 0, 0, 255}, {255, 255, 0, 255}}, // one level: every lod reads level 0
    };
    for (const Case& c : cases) {
        // Each case rewrites the preset under the same name, so every load has to take the new
        // options from disk.
        auto path =
            zsupport::write_preset(dir_, "mips", {{checker, "filter_linear{} = false"}, {levels, c.options}});
        load(path);
        auto shot = frame({1, 0, 0, 1});
        // Two neighbouring pixels of the checkerboard: the level 4 value must be equal in both,
        // while the level 0 value must differ.
        for (auto [x, want] : {std::pair{30u, c.even}, std::pair{31u, c.odd}}) {
            Pixel got = at(shot, x, 30);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(got[k], want[k], 1) << c.options << " x " << x << " " << k;
        }
    }
}

TEST_F(PresetFrames, MipmapInputOnTheFirstPassMipmapsThePicture) {
    // The 2D list's green square (4..12 on a red picture) covers a quarter of the first texel of level 3
    // (8x8 pixels each); without mip levels the pass reads the red pixel there.
    std::string level3 = zsupport::slang_pass("layout(set = 0, binding = 1) uniform sampler2D Source;",
                                              "FragColor = vec4(textureLod(Source, vTex, 3.0).rgb, 1.0);");
    const std::string nearest = "filter_linear{} = false";
    load(zsupport::write_preset(dir_, "top", {{level3, nearest + "\nmipmap_input{} = true"}}));
    // Scope 1 is needed here: it puts the 2D list into the picture that the pass reads. Under
    // scope 0 the square would be drawn after the pass and could not enter the average.
    Pixel averaged = at(frame({1, 0, 0, 1}, 1), 2, 2);
    EXPECT_NEAR(averaged[0], 191, 2);
    EXPECT_NEAR(averaged[1], 64, 2);
    EXPECT_EQ(averaged[2], 0);
    load(zsupport::write_preset(dir_, "flat", {{level3, nearest}}));
    // Pixel (2, 2) lies outside the square, so reading level 0 there gives plain red.
    EXPECT_EQ(at(frame({1, 0, 0, 1}, 1), 2, 2), (Pixel{255, 0, 0, 255}));
}

TEST_F(PresetFrames, AScaledLastPassIsStretchedOverTheWholeOutput) {
    // The last pass shows its own size in red and green and where it samples across in blue; a scaled
    // one draws into an image of that size, which covers the whole 64x48 output.
    std::string sizes = zsupport::slang_pass(
        "layout(set = 0, binding = 1) uniform sampler2D Source;",
        "FragColor = vec4(global.OutputSize.x / 255.0, global.OutputSize.y / 255.0, vTex.x,"
        " texture(Source, vTex).a);",
        "vec4 OutputSize;");
    struct Case {
        const char* options;
        uint8_t w, h, left, right; // blue at x = 8 and x = 56
    };
    // Blue is the centre of the texel that covers the pixel. Four texels over 64 pixels are 16
    // pixels each: x = 8 falls in texel 0, (0.5 / 4) x 255 = 32, and x = 56 in texel 3, (3.5 / 4)
    // x 255 = 223. At full size x = 8 gives (8.5 / 64) x 255 = 34.
    const Case cases[] = {
        {"", 64, 48, 34, 225},
        {"scale_type{} = absolute\nscale_x{} = 4\nscale_y{} = 2", 4, 2, 32, 223},
        {"scale_type{} = viewport\nscale{} = 0.5", 32, 24, 36, 227},
        {"scale_type{} = source\nscale{} = 0.25", 16, 12, 40, 231},
    };
    for (const Case& c : cases) {
        std::string options = std::string(c.options) + "\nfilter_linear{} = false";
        load(zsupport::write_preset(dir_, "scaled", {{sizes, options}}));
        auto shot = frame({1, 0, 0, 1});
        // Both points lie outside the green square, which would otherwise hide the pass's output.
        for (auto [x, y] : {std::pair{8u, 30u}, std::pair{56u, 44u}}) {
            Pixel got = at(shot, x, y);
            EXPECT_EQ(got[0], c.w) << c.options;
            EXPECT_EQ(got[1], c.h) << c.options;
            EXPECT_NEAR(got[2], x == 8 ? c.left : c.right, 1) << c.options << " x " << x;
        }
        EXPECT_EQ(at(shot, 6, 6), (Pixel{0, 255, 0, 255})) << "the 2D list still goes on top";
    }
}

TEST_F(PresetFrames, TheLastPassReadsItsOwnPreviousFrame) {
    // The last pass (alias "last") shows this frame's red and, in green, the red it drew a frame before.
    std::string copy = zsupport::slang_pass("layout(set = 0, binding = 1) uniform sampler2D Source;",
                                            "FragColor = texture(Source, vTex);");
    std::string echo = zsupport::slang_pass(
        "layout(set = 0, binding = 1) uniform sampler2D Source;\n"
        "layout(set = 0, binding = 2) uniform sampler2D lastFeedback;",
        "FragColor = vec4(texture(Source, vTex).r, texture(lastFeedback, vTex).r, 0.0, 1.0);");
    auto path = zsupport::write_preset(
        dir_, "echo", {{copy, "filter_linear{} = false"}, {echo, "filter_linear{} = false\nalias{} = last"}});
    load(path);
    const Pixel red{255, 0, 0, 255}, green{0, 255, 0, 255}, yellow{255, 255, 0, 255};
    // The first frame fixes the starting point: red from the input, and no green because the
    // feedback is still black.
    EXPECT_EQ(at(frame({1, 0, 0, 1}), 30, 30), red) << "the first run starts from black";
    EXPECT_EQ(at(frame({0, 0, 1, 1}), 30, 30), green) << "the red frame before";
    // Green follows the red that the pass drew, not the green it drew: the previous output was
    // pure green, so its red is 0 and this frame shows plain red.
    EXPECT_EQ(at(frame({1, 0, 0, 1}), 30, 30), red);
    // Two red frames in a row: the input and the previous output both have red, which gives
    // yellow.
    EXPECT_EQ(at(frame({1, 0, 0, 1}), 30, 30), yellow);
    // The same through its number on a one-pass preset.
    std::string self = zsupport::slang_pass(
        "layout(set = 0, binding = 1) uniform sampler2D Source;\n"
        "layout(set = 0, binding = 2) uniform sampler2D PassFeedback0;",
        "FragColor = vec4(texture(Source, vTex).r, texture(PassFeedback0, vTex).r, 0.0, 1.0);");
    // With a single pass, pass 0 is also the last one, so its feedback is the previous picture on
    // the output.
    load(zsupport::write_preset(dir_, "self", {{self, ""}}));
    EXPECT_EQ(at(frame({1, 0, 0, 1}), 30, 30), red);
    EXPECT_EQ(at(frame({1, 0, 0, 1}), 30, 30), yellow);
}

// A 2x2 PNG: red, green over blue, white.
std::vector<uint8_t> quadrants_png() {
    // Four RGBA bytes a pixel, top row first.
    return zsupport::build_png(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
}

TEST_F(PresetFrames, ThePresetsOwnTexturesAreSampledAsItSays) {
    auto png = quadrants_png();
    // The length is passed explicitly because PNG data contains zero bytes, and a view made from
    // the pointer alone would end at the first one.
    dir_.write("lut.png", std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    // LOD is a placeholder that each case replaces with a number. The search is case-sensitive, so
    // the Lod in textureLod is not taken for it.
    std::string show = zsupport::slang_pass("layout(set = 0, binding = 1) uniform sampler2D Lut;",
                                            "FragColor = vec4(textureLod(Lut, vTex, LOD).rgb, 1.0);");
    const Pixel red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
    struct Case {
        const char* lod;
        const char* options;
        Pixel top_left, centre;
    };
    // Each channel is full in two of the four texels, so an even mix is 127.5, or 128. Level 1 of
    // a 2x2 image is a single texel holding that mean, which is why the whole picture turns grey.
    // Nearest at pixel (32, 24) lands just past the middle, at 32.5 / 64, and so picks the lower
    // right texel, white.
    const Case cases[] = {
        {"0.0", "", red, white},                                   // nearest: the centre picks one texel
        {"0.0", "Lut_linear = true\n", red, {128, 128, 128, 255}}, // the centre mixes all four
        {"1.0", "Lut_mipmap = true\n", {128, 128, 128, 255}, {128, 128, 128, 255}},
        {"1.0", "", red, white}, // no mip levels: every lod reads level 0
    };
    for (const Case& c : cases) {
        std::string shader = show;
        shader.replace(shader.find("LOD"), 3, c.lod);
        auto path = zsupport::write_preset(dir_, "lut", {{shader, ""}},
                                           std::string("textures = Lut\nLut = lut.png\n") + c.options);
        load(path);
        auto shot = frame({0, 0, 0, 1});
        // Pixel 24 of 48 has its centre at 24.5 / 48, which weights the lower row about 0.52
        // instead of 0.5. A linear read gives up to 133 there where 128 is listed, well within the
        // tolerance of 12.
        auto near = [&](Pixel got, Pixel want, const char* where) {
            // The pixels sit a little off the texel centres, so a linear read leans slightly to a neighbour.
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 12) << c.options << c.lod << where << k;
        };
        near(at(shot, 15, 11), c.top_left, " top left ");
        near(at(shot, 32, 24), c.centre, " centre ");
        // In the two rows without options the other quadrants are also pure colours, which shows
        // that the picture is neither flipped nor turned.
        if (!*c.options) {
            EXPECT_EQ(at(shot, 50, 10), green);
            EXPECT_EQ(at(shot, 10, 40), blue);
        }
    }
    // A TGA beside it, with its size in the uniform block as "NAMESize".
    zsupport::TgaSpec tga;
    // Type 2 is uncompressed true colour, so the pixel bytes follow as they are.
    tga.image_type = 2;
    tga.width = 3;
    tga.height = 5;
    tga.depth = 32;
    tga.descriptor = 0x28; // top row first, 8 alpha bits
    // Fifteen pixels fill the 3x5 picture exactly. The file stores blue first, so the 200 has to
    // arrive in the blue channel after loading.
    for (int i = 0; i < 15; ++i) tga.pixels.insert(tga.pixels.end(), {200, 0, 0, 255}); // BGRA
    auto bytes = zsupport::build_tga(tga);
    dir_.write("masks/mask.tga", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    std::string sizes = zsupport::slang_pass(
        "layout(set = 0, binding = 1) uniform sampler2D Mask;\n"
        "layout(set = 0, binding = 2) uniform sampler2D Lut;",
        "FragColor = vec4(global.MaskSize.x / 255.0, global.LutSize.y / 255.0, texture(Mask, vTex).b, 1.0);",
        "vec4 MaskSize; vec4 LutSize;");
    // Two names in one list are separated by a semicolon. The result reads back the mask's width
    // 3, the Lut's height 2 and the mask's blue 200, so swapped textures or sizes would show.
    load(zsupport::write_preset(dir_, "two", {{sizes, ""}},
                                "textures = \"Mask;Lut\"\nMask = masks/mask.tga\nLut = lut.png\n"));
    EXPECT_EQ(at(frame({0, 0, 0, 1}), 30, 30), (Pixel{3, 2, 200, 255}));
}

TEST_F(PresetFrames, ATextureThatCannotBeReadFailsTheLoadAndSaysWhich) {
    dir_.write("bad.png", "not a picture");
    dir_.write("lut.bmp", "BM");
    std::string show = zsupport::slang_pass("layout(set = 0, binding = 1) uniform sampler2D Lut;",
                                            "FragColor = texture(Lut, vTex);");
    struct Case {
        const char* file;
        const char* error;
    };
    // The three rows fail at different points: the file is absent, the extension fits but the
    // contents do not decode, or the kind of picture is not supported.
    const Case cases[] = {
        {"missing.png", "texture Lut: "},
        {"bad.png", "bad.png: damaged, or larger than 4096 pixels a side"},
        {"lut.bmp", "lut.bmp: not a PNG, JPEG or TGA picture"},
    };
    auto good = zsupport::write_preset(dir_, "good", {{kInvert, ""}});
    for (const Case& c : cases) {
        // A working preset is loaded before each case, so the last check shows that the failure
        // removed it.
        load(good);
        auto path = zsupport::write_preset(dir_, "lut", {{show, ""}},
                                           fmt::format("textures = Lut\nLut = {}\n", c.file));
        auto failed = shader_preset_load(*r_, path);
        ASSERT_FALSE(failed) << c.file;
        EXPECT_NE(failed.error().find(c.error), std::string::npos) << failed.error();
        // Whatever the cause, the message also names the texture as the preset calls it.
        EXPECT_NE(failed.error().find("texture Lut: "), std::string::npos) << failed.error();
        EXPECT_FALSE(shader_preset_loaded(*r_));
    }
}

} // namespace

namespace {

TEST(PresetWindow, ThePresetDrawsIntoTheSwapchainImageAndACaptureReadsIt) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    if (!slang_compiler_available()) GTEST_SKIP() << "this build has no preset compiler";
    // This stays outside the inner block so that the renderer, the window and the folder are gone
    // before the errors are read.
    zsupport::ValidationCapture validation;
    {
        zsupport::TempDir dir;
        auto path = zsupport::write_preset(dir, "invert", {{kInvert, "filter_linear{} = false"}});
        // The window is declared before the renderer and is therefore destroyed after it, so the
        // surface's owner outlives its user.
        zsupport::HeadlessWindow window(96, 64);
        auto palette = zsupport::test_palette();
        auto made = renderer_new_windowed(window, palette);
        ASSERT_TRUE(made) << made.error();
        Renderer& r = **made;
        // Reading the picture back copies from the swapchain image, which Vulkan allows only when
        // the image was created with transfer-source usage.
        if (!r.swapchain->transfer_src) GTEST_SKIP() << "swapchain images allow no transfer reads";
        auto loaded = shader_preset_load(r, path);
        ASSERT_TRUE(loaded) << loaded.error();
        // Colours alike in either channel order: magenta inverts to green, the white square stays white
        // over the preset and turns black inside it.
        for (uint32_t scope : {0u, 1u}) {
            FrameDesc desc;
            desc.default_view.blend = {1, 0, 1, 1};
            desc.settings.shader_scope = scope;
            desc.draw_commands = {DrawFill{4, 4, 8, 8, {1, 1, 1, 1}}};
            for (int i = 0; i < 3; ++i) ASSERT_TRUE(render_frame(r, desc));
            // The request has to come before the render that is to be captured; the three frames
            // above run without one.
            renderer_request_capture(r);
            auto done = render_frame(r, desc);
            ASSERT_TRUE(done) << done.error();
            auto shot = renderer_take_capture(r);
            ASSERT_TRUE(shot) << shot.error();
            ASSERT_EQ(shot->width, 96u);
            auto at = [&](uint32_t x, uint32_t y) {
                const uint8_t* p = &shot->pixels[(size_t{y} * shot->width + x) * 4];
                // Alpha is set to 255 here, so these comparisons are about colour alone.
                return Pixel{p[0], p[1], p[2], 255};
            };
            EXPECT_EQ(at(50, 40), (Pixel{0, 255, 0, 255})) << scope;
            EXPECT_EQ(at(6, 6), scope ? (Pixel{0, 0, 0, 255}) : (Pixel{255, 255, 255, 255})) << scope;
        }
    }
    EXPECT_EQ(validation.errors(), "");
}

} // namespace
