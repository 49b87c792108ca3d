// SPIR-V checks, the embedded modules and the pipeline set in every build variant.
#include "zrender/pipelines.h"
#include "zrender/renderer_state.h"
#include "zrender/shader_blobs.h"

#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <set>
#include <span>

namespace {

// The shift picks byte i of a word: 8 * i puts the least significant byte first, 24 - 8 * i the
// most significant. 0x07230203 becomes 03 02 23 07 unswapped and 07 23 02 03 swapped.
std::vector<uint8_t> words_to_bytes(std::initializer_list<uint32_t> words, bool swapped) {
    std::vector<uint8_t> out;
    for (uint32_t w : words) {
        for (int i = 0; i < 4; ++i) {
            int shift = swapped ? 24 - 8 * i : 8 * i;
            out.push_back(static_cast<uint8_t>(w >> shift));
        }
    }
    return out;
}

TEST(Spirv, WordsInEitherByteOrderAndTheTwoErrors) {
    auto native = zrender::spirv_words(words_to_bytes({0x07230203u, 0x00010600u, 7}, false));
    ASSERT_TRUE(native);
    auto swapped = zrender::spirv_words(words_to_bytes({0x07230203u, 0x00010600u, 7}, true));
    ASSERT_TRUE(swapped);
    EXPECT_EQ(*native, *swapped);
    // The last word shows that the whole stream is turned round, not just the magic number: left
    // alone, the swapped 7 would read as 0x07000000.
    EXPECT_EQ((*swapped)[2], 7u);

    auto truncated = words_to_bytes({0x07230203u, 1}, false);
    // Seven bytes are left with the magic number still intact, so the length is the only thing
    // that can be refused.
    truncated.pop_back();
    auto r = zrender::spirv_words(truncated);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "spv: input length not divisible by 4");
    // An empty input has a length divisible by 4, so it passes the length check and fails for want
    // of a first word.
    for (auto bytes : {words_to_bytes({0x12345678u}, false), std::vector<uint8_t>{}}) {
        auto bad = zrender::spirv_words(bytes);
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error(), "spv: input missing SPIR-V magic number");
    }
}

// The capabilities a module declares (OpCapability, opcode 17).
std::set<uint32_t> spirv_capabilities(std::span<const uint32_t> words) {
    std::set<uint32_t> out;
    // A SPIR-V module starts with a five-word header, so the first instruction is at word 5.
    for (size_t at = 5; at < words.size();) {
        const uint32_t count = words[at] >> 16;
        // An instruction's count includes its own first word, so zero is malformed; stepping by it
        // would loop for ever.
        if (count == 0) break;
        // The low half of the first word is the opcode, and the capability is the operand after
        // it. The bound on at + 1 keeps a cut-off last instruction from being read past the end.
        if ((words[at] & 0xFFFF) == 17 && count >= 2 && at + 1 < words.size()) out.insert(words[at + 1]);
        at += count;
    }
    return out;
}

// The builds of the culling and lightmap passes for a device without subgroup votes and ballots ask for
// no subgroup operation at all (GroupNonUniform is capability 61, its operations 62 to 68).
TEST(Spirv, TheCullingAndLightmapPassesHaveBuildsWithoutSubgroupOperations) {
    constexpr uint32_t kVote = 62;
    for (std::string_view name : {"cull_cs", "lightmap_cs"}) {
        auto words = zrender::spirv_words(zrender::embedded_shader(name));
        ASSERT_TRUE(words) << name;
        // Finding the vote capability in the ordinary builds proves that the scan works; without
        // this, the loop below could pass merely because nothing was ever found.
        EXPECT_TRUE(spirv_capabilities(*words).count(kVote)) << name;
    }
    for (std::string_view name : {"cull_plain_cs", "lightmap_plain_cs"}) {
        auto words = zrender::spirv_words(zrender::embedded_shader(name));
        ASSERT_TRUE(words) << name;
        for (uint32_t c : spirv_capabilities(*words)) EXPECT_FALSE(c >= 61 && c <= 68) << name << " " << c;
    }
}

TEST(Spirv, EveryModuleIsEmbeddedAsSpirv16) {
    // A set, so that two modules sharing a name would count once and make the total below come out
    // short.
    std::set<std::string_view> names;
    for (const auto& s : zrender::embedded_shaders()) {
        names.insert(s.name);
        auto words = zrender::spirv_words(s.bytes);
        ASSERT_TRUE(words) << s.name;
        // Word 1 is the version, with the major number in bits 16 to 23 and the minor in bits 8 to
        // 15: 0x00010600 is 1.6.
        EXPECT_EQ((*words)[1], 0x00010600u) << s.name;
    }
    EXPECT_EQ(names.size(), 44u); // with the culling and lightmap passes built without subgroup operations
    for (std::string_view name : zrender::pipeline_module_order(true))
        EXPECT_FALSE(zrender::embedded_shader(name).empty()) << name;
    // The flag adds three modules to the order. Both lists and the embedded total are pinned, so a
    // new shader has to be entered here as well.
    EXPECT_EQ(zrender::pipeline_module_order(true).size(), 42u);
    EXPECT_EQ(zrender::pipeline_module_order(false).size(), 39u);
    EXPECT_EQ(zrender::pipeline_module_order(false).front(), "lightmap_cs");
    EXPECT_EQ(zrender::pipeline_module_order(false).back(), "cull_cs");
    // An unknown name gives an empty span instead of an error, which is why the lookups above test
    // for emptiness.
    EXPECT_TRUE(zrender::embedded_shader("no_such_fs").empty());
}

TEST(VertexLayouts, StridesAndAttributes) {
    struct Case {
        zrender::VertexKind kind;
        uint32_t stride;
        size_t attributes;
        VkVertexInputRate rate;
    };
    // Strides are in bytes and must match the vertex structures written to the buffers. The
    // particle row alone advances per instance, so all vertices of one particle read the same
    // 16-byte record.
    const Case cases[] = {
        {zrender::VertexKind::World, 52, 5, VK_VERTEX_INPUT_RATE_VERTEX},
        {zrender::VertexKind::Alias, 12, 2, VK_VERTEX_INPUT_RATE_VERTEX},
        {zrender::VertexKind::Mesh, 20, 2, VK_VERTEX_INPUT_RATE_VERTEX},
        {zrender::VertexKind::Particle, 16, 2, VK_VERTEX_INPUT_RATE_INSTANCE},
        {zrender::VertexKind::Ui, 24, 4, VK_VERTEX_INPUT_RATE_VERTEX},
        {zrender::VertexKind::Line, 24, 3, VK_VERTEX_INPUT_RATE_VERTEX},
    };
    for (const Case& c : cases) {
        auto l = zrender::vertex_layout(c.kind);
        ASSERT_EQ(l.bindings.size(), 1u);
        EXPECT_EQ(l.bindings[0].stride, c.stride);
        EXPECT_EQ(l.bindings[0].inputRate, c.rate);
        EXPECT_EQ(l.attributes.size(), c.attributes);
    }
    EXPECT_TRUE(zrender::vertex_layout(zrender::VertexKind::None).bindings.empty());
}

using ModuleLoad = zsupport::DeviceTest;

TEST_F(ModuleLoad, AByteSwappedModuleLoadsLikeTheNativeOne) {
    auto bytes = zrender::embedded_shader("fullscreen_vs");
    ASSERT_FALSE(bytes.empty());
    // A copy, because the embedded bytes are loaded unchanged as well.
    std::vector<uint8_t> swapped(bytes.begin(), bytes.end());
    // Exchanging the outer and the inner pair reverses each word: b0 b1 b2 b3 becomes b3 b2 b1 b0.
    for (size_t i = 0; i + 3 < swapped.size(); i += 4) {
        std::swap(swapped[i], swapped[i + 3]);
        std::swap(swapped[i + 1], swapped[i + 2]);
    }
    std::vector<VkShaderModule> modules;
    for (std::span<const uint8_t> module : {bytes, std::span<const uint8_t>(swapped)}) {
        auto made = zrender::shader_module_load(ctx(), module, modules);
        ASSERT_TRUE(made) << made.error();
    }
    EXPECT_EQ(modules.size(), 2u);
    // Cutting two bytes from a whole number of words leaves a remainder of 2, which has to be
    // refused before any module is made.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 2);
    auto truncated = zrender::shader_module_load(ctx(), cut, modules);
    ASSERT_FALSE(truncated);
    EXPECT_EQ(truncated.error(), "spv: input length not divisible by 4");
    // The failed load appended nothing, so the list still holds just the two valid handles.
    EXPECT_EQ(modules.size(), 2u);
    // The loads hand the modules over through the list, and Vulkan wants them destroyed before
    // their device.
    for (VkShaderModule m : modules) ctx().fns.vkDestroyShaderModule(ctx().device, m, nullptr);
}

// Counts the graphics pipelines that exist, going by non-null handles. The variants test compares
// such counts with each other, so it need not know the size of the basic set.
size_t built(zrender::PipelineSet& set) {
    size_t n = 0;
    for (VkPipeline* p : zrender::pipeline_set_graphics(set)) n += *p != VK_NULL_HANDLE;
    return n;
}

struct PipelineVariant {
    bool ray_tracing;
    uint32_t samples;
};

// Test names may hold only letters, digits and underscores here, and must differ between cases:
// {true, 4} gives rt_samples4.
std::string pipeline_variant_name(const ::testing::TestParamInfo<PipelineVariant>& info) {
    return std::string(info.param.ray_tracing ? "rt" : "plain") + "_samples" +
           std::to_string(info.param.samples);
}

// A renderer of each kind (with and without ray queries) is built once per sample count; its set is rebuilt
// per variant of that count (each set takes seconds on the CPU device, so the counts run as cases of
// their own).
class PipelineVariants : public ::testing::TestWithParam<PipelineVariant> {};

TEST_P(PipelineVariants, BuildForSamplesBloomAndWireframe) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    const auto [ray_tracing, samples] = GetParam();
    // Declared outside the renderer's block so that it outlives the renderer and also catches
    // messages from its destruction.
    zsupport::ValidationCapture validation;
    // Has to be in place before the renderer is made, since the context's ray_queries is already
    // settled when it is checked below.
    zsupport::ScopedEnv no_rt("ZRENDER_NO_RT", ray_tracing ? nullptr : "1");
    auto palette = zsupport::test_palette();
    {
        auto made = zrender::renderer_new_headless(32, 32, palette);
        ASSERT_TRUE(made) << made.error();
        zrender::Renderer& r = **made;
        ASSERT_EQ(r.ctx->ray_queries, ray_tracing);
        zrender::PipelineSet& set = r.pipelines;
        // Built at start-up: single-sample without bloom, so the destination copy is left empty.
        EXPECT_TRUE(set.single_sample.empty());
        EXPECT_EQ(set.rt_world_opaque != VK_NULL_HANDLE, ray_tracing);
        EXPECT_EQ(set.rt_vertex_cs != VK_NULL_HANDLE, ray_tracing);
        EXPECT_EQ(set.layouts.ray_query != VK_NULL_HANDLE, ray_tracing);
        // The start-up set has neither copy nor wireframe pipelines, so it is the baseline for the
        // counts below.
        size_t base = built(set);

        for (bool bloom : {false, true}) {
            // After a pass with wireframe comes one without it, whose count would be too high if a
            // rebuild kept the earlier wireframe pipelines.
            for (bool wire : {false, true}) {
                set.second_attachment = bloom;
                set.wireframe_wanted = wire;
                auto rebuilt = zrender::pipelines_create(set, *r.ctx, VK_FORMAT_B8G8R8A8_UNORM, samples);
                ASSERT_TRUE(rebuilt) << rebuilt.error();
                EXPECT_EQ(set.samples, samples);
                EXPECT_EQ(set.colour_format, VK_FORMAT_B8G8R8A8_UNORM);
                // Either multisampling or bloom calls for the single-sample copy of the pipelines.
                bool copy = samples > 1 || bloom;
                EXPECT_EQ(set.single_sample.empty(), !copy) << samples << bloom;
                // With 4 samples, no bloom and wireframe on, this is base + 28 + 6 = base + 34. A
                // device without non-solid fill gets no wireframe pipelines even when they are
                // wanted.
                size_t want = base + (copy ? 28 : 0) + (wire && r.ctx->non_solid_fill ? 6 : 0);
                EXPECT_EQ(built(set), want) << samples << bloom << wire;
            }
        }
        // The single-sample case, whose own builds are the cheapest, goes on to the multisampled changes.
        if (samples == 1) {
            // Sample-rate shading, for the lines too with high particle quality.
            set.sample_shading = true;
            set.particle_quality_high = true;
            ASSERT_TRUE(zrender::pipelines_create(set, *r.ctx, VK_FORMAT_R8G8B8A8_UNORM, 4));
            set.sample_shading = false;
            set.particle_quality_high = false;
            // Wireframe stays wanted once it was, and a request of 2 samples becomes one the device has.
            set.second_attachment = false;
            ASSERT_TRUE(zrender::pipelines_create(set, *r.ctx, VK_FORMAT_R8G8B8A8_UNORM, 2));
            // Each sample count is its own bit in the mask, 4 being bit value 4, so the overlap is
            // non-zero just when the chosen count is supported. The test does not fix which count
            // replaces 2.
            EXPECT_TRUE(r.ctx->sample_counts & set.samples);
            EXPECT_NE(set.wireframe[zrender::kWireMesh], VK_NULL_HANDLE);
        }
    }
    // Read after the block has closed, when the renderer and its pipelines are gone.
    EXPECT_EQ(validation.errors(), "");
}

// One and four samples cover both sides of the copy condition; the one-sample cases also run the
// extra rebuilds.
INSTANTIATE_TEST_SUITE_P(RayTracing, PipelineVariants,
                         ::testing::Values(PipelineVariant{false, 1}, PipelineVariant{false, 4},
                                           PipelineVariant{true, 1}, PipelineVariant{true, 4}),
                         pipeline_variant_name);

} // namespace
