// Shader presets: the ".slangp" and slang readers, parameter values, and the renderer's load, parameter
// and run calls over a recording runtime; the built-in runtime on tiny presets in a temporary folder.
#include "zrender/preset_file.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"
#include "zrender/shader_preset.h"
#include "zrender/slang_compile.h"

#include "tests/support/temp_dir.h"
#include "tests/support/zrender/render_support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

using zrender::PresetParameter;

// NaN serves here both as a requested value and as a bound. It equals nothing, itself included, so
// the cases that use it expect a finite fallback and can still compare with EXPECT_EQ.
const float kNan = std::numeric_limits<float>::quiet_NaN();

// The log that the fake runtime and its chains write and the tests read. They hold it by
// reference, so it must outlive the renderer that owns them.
struct Record {
    std::vector<std::pair<std::string, float>> set;
    // Grows together with frames, one entry for each run, so the same index in both lists
    // describes the same run.
    std::vector<bool> clear_history;
    std::vector<uint64_t> frames;
    std::vector<std::filesystem::path> loads;
    // While this is set, each run is still logged but then fails with this text; resetting it lets
    // runs succeed again.
    std::optional<std::string> run_error;
};

// A chain that draws nothing. It ignores the command buffer and both images, which is why the
// tests may run it with null handles and an empty image.
class RecordingChain final : public zrender::PresetChain {
public:
    RecordingChain(Record& rec, std::vector<PresetParameter> params)
        : rec_(rec), params_(std::move(params)) {}
    std::vector<PresetParameter> preset_parameters() const override { return params_; }
    // Logs the value as the renderer hands it over, so a test sees the result of clamping and not
    // the number it asked for. The parameter list is left untouched.
    void preset_set_parameter(std::string_view name, float value) override {
        rec_.set.emplace_back(std::string(name), value);
    }
    zcore::Result<void> preset_record(VkCommandBuffer, const zrender::PresetImage&,
                                      const zrender::PresetImage&, uint64_t frame_count,
                                      const zrender::PresetRunOptions& options) override {
        // Logged before the error check, so a failing run leaves its entry too.
        rec_.clear_history.push_back(options.clear_history);
        rec_.frames.push_back(frame_count);
        if (rec_.run_error) return zcore::Error{*rec_.run_error};
        return zcore::ok();
    }

private:
    Record& rec_;
    std::vector<PresetParameter> params_;
};

// Loads succeed for paths ending in ".slangp" and fail otherwise.
class RecordingRuntime final : public zrender::PresetRuntime {
public:
    explicit RecordingRuntime(Record& rec) : rec_(rec) {}
    zcore::Result<std::unique_ptr<zrender::PresetChain>>
    preset_load(const std::filesystem::path& path, zrender::DeviceContext&, uint32_t frames) override {
        // Logged before the extension is looked at, so refused paths count as loads as well.
        rec_.loads.push_back(path);
        // A non-fatal check, because the ASSERT macros return without a value and cannot be used
        // in a function that returns one.
        EXPECT_EQ(frames, 2u);
        if (path.extension() != ".slangp") return zcore::Error{"cannot read " + path.string()};
        // One parameter for each path of the value rule: a normal range of 1 to 3, a minimum of 2
        // above a maximum of 1, and a minimum that is NaN. After the name and description come the
        // initial value, the minimum and the maximum.
        std::vector<PresetParameter> params = {{"Gamma", "gamma", 2.2f, 1.0f, 3.0f, 0.1f},
                                               {"Broken", "crossed bounds", 0.5f, 2.0f, 1.0f, 0.1f},
                                               {"NanBound", "no bound", 0.25f, kNan, 1.0f, 0.1f}};
        return std::unique_ptr<zrender::PresetChain>(std::make_unique<RecordingChain>(rec_, params));
    }

private:
    Record& rec_;
};

// Runs the renderer's own load, parameter and run calls on a 16 x 16 headless renderer while the
// recording runtime takes the place of the shader work. No shader is read or compiled in these
// tests.
class ShaderPreset : public ::testing::Test {
protected:
    void SetUp() override {
        ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
        auto palette = zsupport::test_palette();
        auto made = zrender::renderer_new_headless(16, 16, palette);
        // A fatal failure in SetUp keeps the test body from running, so r() has a renderer to
        // dereference whenever a test calls it.
        ASSERT_TRUE(made) << made.error();
        r_ = std::move(*made);
        // Swapped in before the first load, so the presets of these tests all come from the
        // recording runtime.
        r_->preset_runtime = std::make_unique<RecordingRuntime>(rec_);
    }
    zrender::Renderer& r() { return *r_; }
    // Declared before r_, and so destroyed after it: the renderer's runtime and chain hold
    // references to this record until they are gone.
    Record rec_;
    zrender::RendererPtr r_;
};

TEST_F(ShaderPreset, ParametersNeedALoadedPresetAndTheExactName) {
    EXPECT_FALSE(zrender::shader_preset_set_params(r(), "Gamma", 2.0f));
    auto params = zrender::shader_preset_load(r(), std::filesystem::path("crt.slangp"));
    ASSERT_TRUE(params) << params.error();
    ASSERT_EQ(params->size(), 3u);
    EXPECT_EQ((*params)[0].name, "Gamma");
    // Names match by exact spelling: a different case or a trailing space is refused, and the
    // refusal comes before the chain is called, as the empty log below shows.
    EXPECT_FALSE(zrender::shader_preset_set_params(r(), "gamma", 2.0f));
    EXPECT_FALSE(zrender::shader_preset_set_params(r(), "Gamma ", 2.0f));
    EXPECT_TRUE(rec_.set.empty());

    struct Case {
        const char* name;
        float value, want;
    };
    // Gamma runs from 1 to 3, so 2.5 passes, 9 becomes 3 and -1 becomes 1, while NaN gives the
    // initial 2.2. Broken and NanBound have no usable range, so even a plausible request such as
    // 1.5 or 0.75 yields their initial 0.5 and 0.25.
    for (Case c : {Case{"Gamma", 2.5f, 2.5f}, Case{"Gamma", 9.0f, 3.0f}, Case{"Gamma", -1.0f, 1.0f},
                   Case{"Gamma", kNan, 2.2f}, Case{"Broken", 1.5f, 0.5f}, Case{"NanBound", 0.75f, 0.25f}}) {
        // Emptied for each case, so the single entry checked below belongs to this call.
        rec_.set.clear();
        // True means that the name was found. It does not mean that the requested value was used:
        // the fallback cases return true as well.
        EXPECT_TRUE(zrender::shader_preset_set_params(r(), c.name, c.value)) << c.name;
        ASSERT_EQ(rec_.set.size(), 1u);
        EXPECT_EQ(rec_.set[0].first, c.name);
        EXPECT_EQ(rec_.set[0].second, c.want) << c.name << " " << c.value;
    }
    // The list keeps the declared values.
    EXPECT_EQ(r().shader_preset->parameters[0].initial, 2.2f);
}

TEST_F(ShaderPreset, AFailedLoadLeavesNoPresetAndNoPathUnloads) {
    ASSERT_TRUE(zrender::shader_preset_load(r(), std::filesystem::path("a.slangp")));
    EXPECT_TRUE(r().shader_preset.has_value());
    // The failure also discards the preset that was loaded before it; a.slangp does not stay
    // active.
    auto failed = zrender::shader_preset_load(r(), std::filesystem::path("missing.txt"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "cannot read missing.txt") << "the runtime's text unchanged";
    EXPECT_FALSE(r().shader_preset.has_value());
    EXPECT_FALSE(zrender::shader_preset_set_params(r(), "Gamma", 2.0f));

    ASSERT_TRUE(zrender::shader_preset_load(r(), std::filesystem::path("b.slangp")));
    // No path means unload, which succeeds with an empty parameter list and does not reach the
    // runtime. That is why four load calls in this test leave three logged paths.
    auto none = zrender::shader_preset_load(r(), std::nullopt);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_FALSE(r().shader_preset.has_value());
    // The runtime was asked for exactly the paths given.
    ASSERT_EQ(rec_.loads.size(), 3u);
    EXPECT_EQ(rec_.loads[2], std::filesystem::path("b.slangp"));
}

TEST_F(ShaderPreset, OnlyTheFirstRunAfterALoadClearsHistory) {
    ASSERT_TRUE(zrender::shader_preset_load(r(), std::filesystem::path("a.slangp")));
    // Refers into the renderer's optional state, so it must not be used after the next load
    // replaces that state.
    zrender::ShaderPresetState& state = *r().shader_preset;
    // Without its input image a run does nothing.
    EXPECT_TRUE(zrender::shader_preset_run(state, VK_NULL_HANDLE, VK_NULL_HANDLE, VK_FORMAT_B8G8R8A8_UNORM,
                                           16, 16, 1));
    // The run above reported success without calling the chain. It did not use up the history
    // clear either: frame 5, the first to reach the chain, still gets it.
    EXPECT_TRUE(rec_.frames.empty());
    // An empty image is enough to count as present, since the recording chain does not look at it.
    state.input = zrender::GpuImage{};
    for (uint64_t f : {5u, 6u, 7u})
        ASSERT_TRUE(zrender::shader_preset_run(state, VK_NULL_HANDLE, VK_NULL_HANDLE,
                                               VK_FORMAT_B8G8R8A8_UNORM, 16, 16, f));
    EXPECT_EQ(rec_.clear_history, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(rec_.frames, (std::vector<uint64_t>{5, 6, 7}));
    rec_.run_error = "pass 2 failed";
    auto failed = zrender::shader_preset_run(state, VK_NULL_HANDLE, VK_NULL_HANDLE, VK_FORMAT_B8G8R8A8_UNORM,
                                             16, 16, 8);
    ASSERT_FALSE(failed);
    // The run call puts "slang: " before the chain's own text, unlike a failed load, whose text
    // passes unchanged.
    EXPECT_EQ(failed.error(), "slang: pass 2 failed");
    state.input.reset(); // not a real image: nothing for the release to destroy

    // A new load clears history again.
    ASSERT_TRUE(zrender::shader_preset_load(r(), std::filesystem::path("a.slangp")));
    // The load built a new state without an input image, so one has to be set again before a run
    // reaches the chain.
    r().shader_preset->input = zrender::GpuImage{};
    rec_.run_error.reset();
    ASSERT_TRUE(zrender::shader_preset_run(*r().shader_preset, VK_NULL_HANDLE, VK_NULL_HANDLE,
                                           VK_FORMAT_B8G8R8A8_UNORM, 16, 16, 9));
    // The log still holds the four earlier runs, for frames 5 to 8, so the last entry is the one
    // to look at.
    EXPECT_TRUE(rec_.clear_history.back());
    r().shader_preset->input.reset();
}

TEST_F(ShaderPreset, TheFrameMakesTheInputImageAndTheFirstRunClearsHistory) {
    zsupport::ValidationCapture validation;
    ASSERT_TRUE(zrender::shader_preset_load(r(), std::filesystem::path("a.slangp")));
    EXPECT_FALSE(r().shader_preset->input.has_value()) << "absent after loading";
    // An empty frame description is enough: the image takes its size and format from the
    // renderer's target, not from any view.
    ASSERT_TRUE(zrender::render_frame(r(), {}));
    ASSERT_TRUE(r().shader_preset->input.has_value());
    EXPECT_EQ(r().shader_preset->input->width, 16u);
    EXPECT_EQ(r().shader_preset->input_format, r().target_format);
    // The handle is copied out, so the check after the second frame compares with the old value
    // and would notice a recreated image.
    VkImage first = r().shader_preset->input->image;
    ASSERT_TRUE(zrender::render_frame(r(), {}));
    EXPECT_EQ(r().shader_preset->input->image, first) << "the same size keeps the image";
    // Each frame ran the chain once, with the count of frames completed before it.
    EXPECT_EQ(rec_.clear_history, (std::vector<bool>{true, false}));
    ASSERT_EQ(rec_.frames.size(), 2u);
    // Compared with each other rather than with fixed numbers, so the test does not depend on the
    // count at which the first frame starts.
    EXPECT_EQ(rec_.frames[1], rec_.frames[0] + 1);
    // Unloading drops the image with the chain.
    ASSERT_TRUE(zrender::shader_preset_load(r(), std::nullopt));
    // One more frame after the unload, so that validation would report a use of the dropped image.
    ASSERT_TRUE(zrender::render_frame(r(), {}));
    EXPECT_EQ(validation.errors(), "");
}

TEST_F(ShaderPreset, AFailingRunIsPrintedEveryFrameAndTheFrameGoesOn) {
    zsupport::ValidationCapture validation;
    ASSERT_TRUE(zrender::shader_preset_load(r(), std::filesystem::path("a.slangp")));
    rec_.run_error = "pass 2 failed";
    zrender::FrameDesc desc;
    // A blue rectangle from the 2D list. Pixel (3, 3) lies inside it and (12, 12) outside, so the
    // two reads below tell the list from its background.
    desc.draw_commands = {zrender::DrawFill{2, 2, 4, 4, {0, 0, 1, 1}}};
    for (int frame = 0; frame < 2; ++frame) {
        testing::internal::CaptureStderr();
        auto done = zrender::render_frame(r(), desc);
        // Ends the capture before the assertions, which may leave the test early; gtest allows one
        // stderr capture at a time.
        std::string printed = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(done) << done.error();
        // The whole output is compared, so the message appears exactly once in a frame, and the
        // second pass of the loop shows that a repeated error is printed again.
        EXPECT_EQ(printed, "slang: pass 2 failed\n");
        auto shot = zrender::renderer_take_capture(r());
        ASSERT_TRUE(shot) << shot.error();
        auto at = [&](uint32_t x, uint32_t y) {
            // Rows follow each other at four bytes a pixel: in a 16-pixel-wide frame, (3, 3)
            // starts at byte (3 * 16 + 3) * 4 = 204.
            const uint8_t* p = &shot->pixels[(size_t{y} * shot->width + x) * 4];
            return std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]};
        };
        EXPECT_EQ(at(3, 3), (std::array<uint8_t, 4>{0, 0, 255, 255})) << "the 2D list is still drawn";
        EXPECT_EQ(at(12, 12), (std::array<uint8_t, 4>{0, 0, 0, 255})) << "over black";
    }
    EXPECT_EQ(validation.errors(), "");
}

TEST(ShaderPresetInput, SizeFollowsTheTargetOrTheSmallerSide) {
    using P = std::pair<uint32_t, uint32_t>;
    // With true the first size is the result. With false each side is the smaller of the two on
    // its own, so 2560 x 300 against 1280 x 720 gives 1280 x 300 and the proportions may change.
    EXPECT_EQ(zrender::shader_preset_input_size({640, 360}, {1280, 720}, true), (P{640, 360}));
    EXPECT_EQ(zrender::shader_preset_input_size({640, 360}, {1280, 720}, false), (P{640, 360}));
    EXPECT_EQ(zrender::shader_preset_input_size({2560, 1440}, {1280, 720}, false), (P{1280, 720}));
    EXPECT_EQ(zrender::shader_preset_input_size({2560, 300}, {1280, 720}, false), (P{1280, 300}));
    // Empty sizes are raised to one pixel a side, because a Vulkan image cannot have a zero
    // extent.
    EXPECT_EQ(zrender::shader_preset_input_size({0, 0}, {0, 0}, false), (P{1, 1}));
}

TEST(PresetFile, PassesParametersAndTextures) {
    auto p = zrender::preset_file_parse("# a preset\n"
                                        "shaders = 3\n"
                                        "shader0 = \"shaders/first pass.slang\"\n"
                                        "filter_linear0 = true\n"
                                        "scale_type0 = viewport\r\n"
                                        "scale0 = 0.5\n"
                                        "shader1 = shaders/b.slang # trailing comment\n"
                                        "scale_type_y1 = absolute\n"
                                        "scale_y1 = 240\n"
                                        "alias1 = Final\n"
                                        "frame_count_mod1 = 2\n"
                                        "shader2 = c.slang\n"
                                        "mipmap_input2 = true\n"
                                        "parameters = \"Gamma;Unset\"\n"
                                        "Gamma = 1.8\n"
                                        "textures = \"LUT;Mask;LUT\"\n"
                                        "LUT = lut.png\n"
                                        "LUT_linear = true\n"
                                        "LUT_wrap_mode = repeat\n"
                                        "LUT_mipmap = 1\n"
                                        "Mask = masks/m.tga\n");
    ASSERT_TRUE(p) << p.error();
    ASSERT_EQ(p->passes.size(), 3u);
    // The quotes are dropped and the space between them is kept.
    EXPECT_EQ(p->passes[0].shader, "shaders/first pass.slang");
    EXPECT_EQ(p->passes[0].filter_linear, true);
    // This line of the preset ends in a carriage return, which must be stripped or the value would
    // not compare equal.
    EXPECT_EQ(p->passes[0].scale_type_x, "viewport");
    // The preset gives only scale0, without an axis, and that sets the vertical scale as well.
    EXPECT_EQ(p->passes[0].scale_y, 0.5f);
    EXPECT_EQ(p->passes[1].shader, "shaders/b.slang");
    // Only the y key was given for this pass, so x stays at its default.
    EXPECT_EQ(p->passes[1].scale_type_x, "source");
    EXPECT_EQ(p->passes[1].scale_type_y, "absolute");
    EXPECT_EQ(p->passes[1].scale_y, 240.0f);
    EXPECT_EQ(p->passes[1].alias, "Final");
    EXPECT_EQ(p->passes[1].frame_count_mod, 2u);
    // Only a pass with some scale key is scaled on purpose (a last pass without one fills the output).
    EXPECT_TRUE(p->passes[0].scale_given);
    EXPECT_TRUE(p->passes[1].scale_given);
    EXPECT_FALSE(p->passes[2].scale_given);
    EXPECT_TRUE(p->passes[2].mipmap_input);
    EXPECT_FALSE(p->passes[1].mipmap_input);
    // "Unset" is listed under parameters but has no line with a value, so it gets no entry and is
    // no error.
    ASSERT_EQ(p->parameter_values.size(), 1u);
    EXPECT_EQ(p->parameter_values[0], (std::pair<std::string, float>{"Gamma", 1.8f}));
    ASSERT_EQ(p->textures.size(), 2u) << "a name listed twice is one texture";
    EXPECT_EQ(p->textures[0].name, "LUT");
    EXPECT_EQ(p->textures[0].path, "lut.png");
    EXPECT_TRUE(p->textures[0].linear);
    EXPECT_EQ(p->textures[0].wrap_mode, "repeat");
    // Written as 1 in the preset: flags accept that as well as true.
    EXPECT_TRUE(p->textures[0].mipmap);
    EXPECT_EQ(p->textures[1].path, "masks/m.tga");
    EXPECT_FALSE(p->textures[1].linear) << "nearest unless the preset says otherwise";
    EXPECT_EQ(p->textures[1].wrap_mode, "clamp_to_border");
    EXPECT_FALSE(p->textures[1].mipmap);
}

TEST(PresetFile, BadPresetsSayWhy) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "preset names no shaders"},
        {"shaders = 0\n", "bad shader count \"0\""},
        {"shaders = 65\n", "bad shader count \"65\""},
        {"shaders = two\n", "bad shader count \"two\""},
        {"shaders = 2\nshader0 = a.slang\n", "shader1 is missing"},
        {"shaders = 1\nshader0 = a.slang\nscale0 = nan\n", "scale0: \"nan\" is no finite number"},
        {"shaders = 1\nshader0 = a.slang\nscale_type0 = huge\n", "shader0: unknown scale type \"huge\""},
        {"shaders = 1\nshader0\n", "line 2: expected key = value"},
        {"#reference \"other.slangp\"\n", "line 1: #reference is not supported"},
        {"shaders = 1\nshader0 = a.slang\nparameters = G\nG = x\n", "parameter G: \"x\" is no number"},
        {"shaders = 1\nshader0 = a.slang\ntextures = L\n", "texture L names no file"},
    };
    for (const Case& c : cases) {
        auto p = zrender::preset_file_parse(c.text);
        ASSERT_FALSE(p) << c.text;
        EXPECT_EQ(p.error(), c.error) << c.text;
    }
    // Every texture is a picture on the GPU: a list longer than the cap is refused.
    std::string many = "shaders = 1\nshader0 = a.slang\ntextures = ";
    // The loop includes the cap itself, so it lists one name too many: T0 to T32, 33 names for a
    // cap of 32.
    for (uint32_t i = 0; i <= zrender::kMaxPresetTextures; ++i) many += fmt::format("T{};", i);
    many += "\n";
    // Each name also gets a file, so the refusal can only come from the count and not from a
    // texture without a file.
    for (uint32_t i = 0; i <= zrender::kMaxPresetTextures; ++i) many += fmt::format("T{} = t.png\n", i);
    auto refused = zrender::preset_file_parse(many);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "at most 32 textures");
}

TEST(SlangShader, StagesParametersAndIncludes) {
    // Counts the calls to the reader below over the whole test; the last check uses it to show
    // that the include limit really stops the reading.
    int includes = 0;
    zrender::SlangInclude include = [&](std::string_view,
                                        std::string_view path) -> zcore::Result<std::string> {
        ++includes;
        if (path == "common.inc")
            return std::string("#pragma parameter Gamma \"Gamma\" 2.2 1.0 3.0 0.1\nshared();\n");
        // Includes itself without end, so only the limit on nesting can stop it.
        if (path == "loop.inc") return std::string("#include \"loop.inc\"\n");
        if (path == "leaf.inc") return std::string();
        if (path == "wide.inc") {
            std::string many;
            // Many includes of an empty file keep the nesting shallow while the total grows, which
            // tests the limit on the count apart from the limit on depth.
            for (int i = 0; i < 300; ++i) many += "#include \"leaf.inc\"\n";
            return many;
        }
        return zcore::Error{"no file " + std::string(path)};
    };
    // Text before the first stage line belongs to both stages, and an include is expanded where it
    // stands. The second Gamma, inside the fragment stage, must be accepted and ignored; it also
    // has no fourth number, so the step may be left out.
    auto s = zrender::slang_shader_parse("a.slang",
                                         "#version 450\n"
                                         "#pragma name First\n"
                                         "#pragma format R8G8B8A8_SRGB\n"
                                         "#pragma parameter Mask \"Mask strength\" 0.5 0.0 1.0\n"
                                         "#include \"common.inc\"\n"
                                         "#pragma stage vertex\n"
                                         "void main() { vert(); }\n"
                                         "#pragma stage fragment\n"
                                         "#pragma parameter Gamma \"again\" 1 1 1\n"
                                         "void main() { frag(); }\n",
                                         include);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->name, "First");
    EXPECT_EQ(s->format, "R8G8B8A8_SRGB");
    ASSERT_EQ(s->parameters.size(), 2u);
    EXPECT_EQ(s->parameters[0].name, "Mask");
    EXPECT_EQ(s->parameters[0].description, "Mask strength");
    EXPECT_EQ(s->parameters[0].maximum, 1.0f);
    EXPECT_EQ(s->parameters[1].initial, 2.2f) << "the first declaration counts";
    EXPECT_NE(s->vertex.find("#version 450"), std::string::npos);
    EXPECT_NE(s->vertex.find("shared();"), std::string::npos);
    EXPECT_NE(s->vertex.find("vert();"), std::string::npos);
    // Neither stage may contain the other's lines: two main functions in one stage would not
    // compile.
    EXPECT_EQ(s->vertex.find("frag();"), std::string::npos);
    EXPECT_NE(s->fragment.find("frag();"), std::string::npos);
    EXPECT_EQ(s->fragment.find("vert();"), std::string::npos);

    struct Case {
        const char* text;
        const char* error;
    };
    const Case bad[] = {
        {"#pragma stage vertex\nvoid main(){}\n", "a.slang: needs a vertex and a fragment stage"},
        {"#pragma stage geometry\n", "a.slang:1: unknown stage \"geometry\""},
        {"#pragma parameter X \"x\" 1 0\n",
         "a.slang:1: #pragma parameter needs a name, a description and three values"},
        {"#pragma parameter X \"x\" 1 zero 2\n", "a.slang:1: parameter X: a value is no number"},
        {"#include \"nothing.inc\"\n", "a.slang:1: no file nothing.inc"},
        {"#include \"loop.inc\"\n", "loop.inc: includes nest too deep"},
        {"#include <sys.h>\n", "a.slang:1: bad #include"},
        {"#include \"wide.inc\"\n", "wide.inc:256: too many includes"},
    };
    for (const Case& c : bad) {
        auto e = zrender::slang_shader_parse("a.slang", c.text, include);
        ASSERT_FALSE(e) << c.text;
        EXPECT_EQ(e.error(), c.error) << c.text;
    }
    // Reading wide.inc to its end would alone take 301 calls, so a total below 300 proves that
    // parsing stopped at the limit.
    EXPECT_LT(includes, 300);
}

TEST(PresetFile, ParameterValuesClampOrFallBackToTheInitialValue) {
    struct Case {
        PresetParameter p;
        float requested, want;
    };
    // For a range of 0 to 1, 0.7 stays, 7 becomes 1 and -7 becomes 0. Crossed bounds, a NaN in
    // either bound or a NaN request give the initial 0.5 instead, so NaN does not get through to a
    // shader.
    const Case cases[] = {
        {{"a", "", 0.5f, 0.0f, 1.0f, 0.1f}, 0.7f, 0.7f},  {{"a", "", 0.5f, 0.0f, 1.0f, 0.1f}, 7.0f, 1.0f},
        {{"a", "", 0.5f, 0.0f, 1.0f, 0.1f}, -7.0f, 0.0f}, {{"a", "", 0.5f, 1.0f, 0.0f, 0.1f}, 0.7f, 0.5f},
        {{"a", "", 0.5f, kNan, 1.0f, 0.1f}, 0.7f, 0.5f},  {{"a", "", 0.5f, 0.0f, kNan, 0.1f}, 0.7f, 0.5f},
        {{"a", "", 0.5f, 0.0f, 1.0f, 0.1f}, kNan, 0.5f},
    };
    for (const Case& c : cases) EXPECT_EQ(zrender::preset_parameter_value(c.p, c.requested), c.want);
}

// Uses no fixture, because the renderer must keep the runtime it was made with.
TEST(ShaderPresetBuiltin, ReadsOnlyTheGivenPath) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    // Made before the renderer and so removed after it, which keeps the files in place for as long
    // as the renderer lives.
    zsupport::TempDir dir;
    // The shader path is relative to the preset's own folder: it names
    // presets/shaders/invert.slang.
    dir.write("presets/invert.slangp", "shaders = 1\nshader0 = shaders/invert.slang\n");
    dir.write("presets/shaders/invert.slang", "#version 450\n#pragma stage vertex\nvoid main(){}\n"
                                              "#pragma stage fragment\nvoid main(){}\n");
    dir.write("presets/broken.slangp", "shaders = 1\nshader0 = shaders/missing.slang\n");
    dir.write("presets/typo.slangp", "shaders = 1\nshader0 = shaders/typo.slang\n");
    // Both stages are present, so the text parses; the undeclared nope() fails only when the
    // fragment stage is compiled.
    dir.write("presets/shaders/typo.slang", "#version 450\n#pragma stage vertex\nvoid main(){}\n"
                                            "#pragma stage fragment\nvoid main(){ nope(); }\n");
    auto palette = zsupport::test_palette();
    auto made = zrender::renderer_new_headless(16, 16, palette);
    ASSERT_TRUE(made) << made.error();
    zrender::Renderer& r = **made;

    // Expected with or without a compiler, so the shader files must be read before a missing
    // compiler is reported.
    auto missing = zrender::shader_preset_load(r, dir / "presets/broken.slangp");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("missing.slang"), std::string::npos) << missing.error();
    // A bare name is not looked for anywhere: it names a file beside the working folder or nothing.
    auto bare = zrender::shader_preset_load(r, std::filesystem::path("invert.slangp"));
    ASSERT_FALSE(bare);
    EXPECT_NE(bare.error().find("invert.slangp"), std::string::npos);
    // The mistake is found by compiling, so this part makes sense only in a build that has the
    // compiler.
    if (zrender::slang_compiler_available()) {
        auto typo = zrender::shader_preset_load(r, dir / "presets/typo.slangp");
        ASSERT_FALSE(typo);
        EXPECT_NE(typo.error().find("typo.slang (fragment)"), std::string::npos) << typo.error();
    }
    auto good = zrender::shader_preset_load(r, dir / "presets/invert.slangp");
    // Without a compiler even a valid preset is refused with a fixed text and leaves no state
    // behind, and the test ends there.
    if (!zrender::slang_compiler_available()) {
        ASSERT_FALSE(good);
        EXPECT_EQ(good.error(), "shader presets are not available in this build");
        EXPECT_FALSE(r.shader_preset.has_value());
        return;
    }
    ASSERT_TRUE(good) << good.error();
    EXPECT_TRUE(r.shader_preset.has_value());
}

} // namespace
