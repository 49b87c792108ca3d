/*
 * Runs a chain of full-screen shader passes that turns one input image into one output image,
 * recorded into the caller's command buffer. preset_chain_create has BuiltinChain::build resolve
 * shader names to indexes once and make the pipelines, samplers, buffers and descriptor sets. Each
 * preset_record then has ensure_images fit the pass images to the current sizes and draws the
 * passes in order, with fill_block writing the shader blocks and resolve picking the views to
 * sample. Carried from run to run are the ring position, the two alternating images of each
 * feedback pass and the ring of past inputs.
 */
#include "zrender/preset_chain.h"

#include "zrender/check.h"
#include "zrender/gpu_memory.h"
#include "zrender/numeric.h"
#include "zrender/pipelines.h"
#include "zrender/text_numbers.h"
#include "zrender/upload.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <span>

namespace zrender {

namespace {

// Covers level 0 only. A barrier that uses this range leaves the other levels of a mipmapped image
// alone; generate_mips moves those itself.
constexpr VkImageSubresourceRange kColour{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
// The descriptor layouts, the push constant range and vkCmdPushConstants share this mask. Vulkan
// wants a push to name all the stages of the range it overlaps, so these uses have to change
// together.
constexpr VkShaderStageFlags kStages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
constexpr uint32_t kQuadStride = 24; // vec4 position, vec2 texture coordinate

// The number behind `prefix` when the whole rest of `name` is a decimal number.
std::optional<uint32_t> numbered(std::string_view name, std::string_view prefix) {
    // A bare prefix counts as no number: "PassOutput" alone gives nothing, so the caller goes on
    // to look it up as an alias, while "PassOutput3" gives 3.
    if (!name.starts_with(prefix) || name.size() == prefix.size()) return std::nullopt;
    return read_u32_decimal(name.substr(prefix.size()));
}

// Passes without an alias keep an empty entry, so that an index in this list is also the pass
// index. Empty entries are skipped; otherwise the name "Feedback", which is an empty alias plus
// its suffix, would match the first pass without a name.
std::optional<uint32_t> alias_index(std::string_view name, const std::vector<std::string>& aliases) {
    for (uint32_t i = 0; i < aliases.size(); ++i)
        if (!aliases[i].empty() && aliases[i] == name) return i;
    return std::nullopt;
}

// What one member of a uniform or push block carries, decided once at load.
struct Member {
    enum Kind : uint8_t {
        None,
        Mvp,
        OutputSize,
        SourceSize,
        OriginalSize,
        FinalViewportSize,
        FrameCount,
        FrameDirection,
        TotalSubFrames,
        CurrentSubFrame,
        PassSize,
        TextureSize,
        Parameter,
    } kind = None;
    // What it indexes depends on the kind: params_ and values_ for Parameter, textures_ for
    // TextureSize, passes_ for PassSize. The other kinds leave it 0.
    uint32_t index = 0;
    // Byte range inside the block. merge_block checks that it ends within the block, and put
    // relies on that when it writes without a check of its own.
    uint32_t offset = 0, size = 0;
};

// The union of the vertex and the fragment stage's view of one block. A size of 0 means that
// neither stage has the block; for a push block, no range is then declared and nothing is pushed.
struct Block {
    uint32_t size = 0;
    std::vector<Member> members;
};

// A texture binding of a pass with its name already resolved. The view behind it can differ from
// run to run, so resolve looks it up again at each recording.
struct Binding {
    uint32_t binding = 0;
    PresetTextureRef ref;
};

// An image of the chain with the few facts needed to reuse it. Plain handles without a destructor:
// destroy_image must be called before one is dropped or overwritten.
struct PassImage {
    GpuImage image;
    // Level 0 alone, which a pass draws into when the image has a mip chain (else the image's view).
    VkImageView level0 = VK_NULL_HANDLE;
    // Compared with the input's format in ensure_images, so that the mipmapped copy of the input
    // is made again when only the format changes.
    VkFormat format = VK_FORMAT_UNDEFINED;
    bool cleared = false; // holds defined contents (feedback images are read before they are drawn)

    VkImageView target() const { return level0 ? level0 : image.view; }
};

// The copy pass that ends a chain whose last preset pass draws into an image of its own.
constexpr std::string_view kFinalCopy = R"(#version 450
layout(std140, set = 0, binding = 0) uniform UBO { mat4 MVP; } global;
#pragma stage vertex
layout(location = 0) in vec4 Position;
layout(location = 1) in vec2 TexCoord;
layout(location = 0) out vec2 vTex;
void main() { gl_Position = global.MVP * Position; vTex = TexCoord; }
#pragma stage fragment
layout(location = 0) in vec2 vTex;
layout(location = 0) out vec4 FragColor;
layout(set = 0, binding = 1) uniform sampler2D Source;
void main() { FragColor = texture(Source, vTex); }
)";

// One pass with all it owns on the device. build_pass fills in the shaders, layouts, blocks and
// references; build adds the descriptor sets, the uniform offset and the mipmap flag;
// ensure_images sets the size and, for passes before the last, the images.
struct ChainPass {
    PresetPass pass;
    VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
    VkShaderModule vertex = VK_NULL_HANDLE, fragment = VK_NULL_HANDLE;
    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE; // intermediate passes; the last pass keeps one per output format
    std::vector<std::pair<VkFormat, VkPipeline>> output_pipelines;
    // Empty when neither stage declares a uniform block; the pass then takes no room in the
    // uniform buffer and gets no uniform descriptor.
    std::optional<uint32_t> ubo_binding;
    Block ubo, push;
    std::vector<Binding> textures;
    std::vector<VkDescriptorSet> sets; // one per ring entry
    uint64_t ubo_offset = 0;           // of ring entry 0 in the chain's uniform buffer
    // Its output: one image, two when a pass reads its previous frame.
    std::array<std::optional<PassImage>, 2> images;
    // Set while the passes are built, possibly by a pass other than this one. It decides whether
    // ensure_images makes one image or two and whether preset_record alternates them.
    bool feedback = false;
    bool mipmapped = false; // the next pass reads it with `mipmap_input`: a full mip chain
    // Index of the image drawn in this run. It stays 0 for a pass without feedback; with feedback
    // it flips once per run, and 1 - current is then the previous run's picture.
    uint32_t current = 0;
    // The size of the last run. For the chain's last pass it is the size of the output, whatever
    // scale the pass carries.
    uint32_t width = 0, height = 0;
};

// The chain as an object: build is called once, then preset_record once per run. Device objects
// are released in destroy, which copes with a half-built chain, so an early return from build
// needs no cleanup of its own.
class BuiltinChain final : public PresetChain {
public:
    BuiltinChain(DeviceContext& ctx, uint32_t ring) : ctx_(ctx), ring_(ring) {}
    ~BuiltinChain() override { destroy(); }
    BuiltinChain(const BuiltinChain&) = delete;
    BuiltinChain& operator=(const BuiltinChain&) = delete;

    std::vector<PresetParameter> preset_parameters() const override { return params_; }

    // Stores the value as given; fill_block brings it within the declared bounds when it is
    // written to a block. A name that no pass declares is ignored, and a change shows from the
    // next recording on.
    void preset_set_parameter(std::string_view name, float value) override {
        for (size_t i = 0; i < params_.size(); ++i)
            if (params_[i].name == name) values_[i] = value;
    }

    zcore::Result<void> build(const PresetFile& preset, std::vector<ChainPassSource>& sources,
                              std::vector<ChainTextureSource>& textures);
    zcore::Result<void> upload_textures(std::vector<ChainTextureSource>& textures);
    zcore::Result<void> preset_record(VkCommandBuffer cmd, const PresetImage& input,
                                      const PresetImage& output, uint64_t frame_count,
                                      const PresetRunOptions& options) override;

private:
    zcore::Result<void> build_pass(uint32_t index, ChainPassSource& source,
                                   const std::vector<std::string>& aliases);
    zcore::Result<Block> merge_block(const SlangBlock& a, const SlangBlock& b,
                                     const std::vector<std::string>& aliases, uint32_t passes);
    zcore::Result<VkPipeline> pipeline_for(ChainPass& p, VkFormat format);
    zcore::Result<void> add_final_copy(std::vector<ChainPassSource>& sources,
                                       const std::vector<std::string>& aliases);
    zcore::Result<void> ensure_images(const PresetImage& input, const PresetImage& output);
    zcore::Result<PassImage> make_image(uint32_t w, uint32_t h, VkFormat format, uint32_t levels,
                                        VkImageUsageFlags usage);
    void destroy_image(PassImage& image);
    void clear_image(VkCommandBuffer cmd, GpuImage& image);
    // Levels 1.. from level 0, which is in `from`; every level ends shader-readable.
    void generate_mips(VkCommandBuffer cmd, const GpuImage& image, VkImageLayout from, VkFilter filter);
    bool blit_filterable(VkFormat format) const;
    void fill_block(const Block& block, uint8_t* out, uint32_t pass, const PresetImage& input,
                    const PresetImage& output, uint64_t frame_count, const PresetRunOptions& options) const;
    std::pair<uint32_t, uint32_t> pass_size(uint32_t pass, const PresetImage& input) const;
    // The image and size a texture of `pass` reads this frame.
    std::pair<VkImageView, std::pair<uint32_t, uint32_t>> resolve(const PresetTextureRef& ref, uint32_t pass,
                                                                  const PresetImage& input) const;
    void destroy();

    // Held by reference, so the context has to outlive the chain: the destructor still calls
    // through its function table.
    DeviceContext& ctx_;
    // How many copies there are of each descriptor set and of the uniform data, so that a new run
    // does not overwrite what an earlier frame may still be reading.
    uint32_t ring_;
    // Counts the runs that got past ensure_images; its remainder by ring_ picks the ring entry.
    uint64_t runs_ = 0;
    std::vector<ChainPass> passes_;
    // Bounds the passes a texture name may refer to. passes_ can hold one more, the final copy,
    // which no shader can name as a texture.
    uint32_t preset_passes_ = 0; // the preset's own passes; a final copy may follow them
    // In the same order as textures_, since an index found in this list is used on the other. It
    // is filled before any name is resolved, while the images follow later.
    std::vector<std::string> texture_names_;
    struct Texture {
        PresetTexture texture;
        PassImage image;
    };
    std::vector<Texture> textures_;
    std::vector<PresetParameter> params_;
    // Parallel to params_: values_[i] is the current value of params_[i].
    std::vector<float> values_;
    // Nearest then linear, each by wrap mode; the second eight sample across mip levels.
    std::array<VkSampler, 16> samplers_{};
    GpuBuffer quad_, uniforms_;
    uint64_t ubo_stride_ = 0; // one ring entry of every pass
    VkDescriptorPool pool_ = VK_NULL_HANDLE;
    // The largest history index any pass asks for, gathered by build_pass. A chain that reads up
    // to OriginalHistory3 keeps three old inputs; one that reads none keeps none and copies
    // nothing.
    uint32_t history_depth_ = 0;
    std::vector<PassImage> history_;
    uint32_t history_head_ = 0; // the entry the next copy of the input goes to
    // Size and format shared by all the history entries. The size is set to 0 while the entries
    // are being made, so that a failure halfway makes the next run start them again.
    uint32_t history_width_ = 0, history_height_ = 0;
    VkFormat history_format_ = VK_FORMAT_UNDEFINED;
    // A mipmapped copy of the input, for a first pass with `mipmap_input`.
    std::optional<PassImage> original_mips_;
    // Only histories copy images and only mip chains blit; the renderer's own table has no use for either.
    PFN_vkCmdCopyImage copy_image_ = nullptr;
    // Loaded in build only when a pass asks for `mipmap_input`; the chain's blits all depend on
    // that same setting. copy_image_ is likewise loaded only when there is a history.
    PFN_vkCmdBlitImage blit_image_ = nullptr;
};

// The number is the last digit of an index into samplers_ and must keep the order of kModes in
// build. For example, a mipmapped linear "repeat" sampler is 8 + 4 + 2 = 14.
uint32_t wrap_index(std::string_view wrap) {
    if (wrap == "clamp_to_edge") return 1;
    if (wrap == "repeat") return 2;
    if (wrap == "mirrored_repeat") return 3;
    return 0; // clamp_to_border, and anything unknown
}

// Turns a block member's name into what to write there. The order of the tests is the precedence:
// built-in names first, then the chain's parameters, then the sizes of history, preset textures,
// numbered passes and aliased passes. A parameter that shares its name with a built-in is
// therefore not reached.
Member member_kind(std::string_view name, const std::vector<PresetParameter>& params,
                   const std::vector<std::string>& aliases, const std::vector<std::string>& textures,
                   uint32_t passes) {
    Member m;
    static const std::pair<std::string_view, Member::Kind> kFixed[] = {
        {"MVP", Member::Mvp},
        {"OutputSize", Member::OutputSize},
        {"SourceSize", Member::SourceSize},
        {"OriginalSize", Member::OriginalSize},
        {"FinalViewportSize", Member::FinalViewportSize},
        {"FrameCount", Member::FrameCount},
        {"FrameDirection", Member::FrameDirection},
        {"TotalSubFrames", Member::TotalSubFrames},
        {"CurrentSubFrame", Member::CurrentSubFrame},
    };
    for (const auto& [n, k] : kFixed)
        if (name == n) {
            m.kind = k;
            return m;
        }
    // Tested before the size rules, so a parameter whose name happens to end in "Size" still gets
    // its own value.
    for (uint32_t i = 0; i < params.size(); ++i)
        if (params[i].name == name) return {Member::Parameter, i};
    // Every history level has the input's size.
    if (auto n = numbered(name, "OriginalHistorySize"); n && *n <= kMaxPresetHistory)
        return {Member::OriginalSize, 0};
    // Preset textures come before passes: if a texture and a pass alias share a name, the "Size"
    // member describes the texture, in line with the order in preset_texture_ref.
    if (name.ends_with("Size"))
        for (uint32_t i = 0; i < textures.size(); ++i)
            if (name.substr(0, name.size() - 4) == textures[i]) return {Member::TextureSize, i};
    // The number ends the name, as in "PassOutputSize2". A number beyond the passes falls through,
    // and unless a later rule takes the name the member stays zero; for a size this is no load
    // error, unlike for a texture.
    if (auto n = numbered(name, "PassOutputSize"); n && *n < passes) return {Member::PassSize, *n};
    if (auto n = numbered(name, "PassFeedbackSize"); n && *n < passes) return {Member::PassSize, *n};
    // "FeedbackSize" is 12 characters, so "BlurFeedbackSize" leaves the alias "Blur". Both images
    // of a feedback pass have the same size, so this gives the same kind as the plain size.
    if (name.ends_with("FeedbackSize"))
        if (auto a = alias_index(name.substr(0, name.size() - 12), aliases)) return {Member::PassSize, *a};
    if (name.ends_with("Size"))
        if (auto a = alias_index(name.substr(0, name.size() - 4), aliases)) return {Member::PassSize, *a};
    return m; // an unknown member reads zeros
}

// Packs width, height and their reciprocals, the form in which shaders get sizes: 320 x 240 gives
// {320, 240, 0.003125, 0.0041667}. A side of 0 counts as 1 to keep the division defined.
std::array<float, 4> size_vec(std::pair<uint32_t, uint32_t> s) {
    float w = float(std::max(s.first, 1u)), h = float(std::max(s.second, 1u));
    return {w, h, 1.0f / w, 1.0f / h};
}

// Writes no more than the shader declared. A size declared as a vec2 has 8 bytes and gets width
// and height without the reciprocals; a member larger than the value keeps zeros in the rest,
// because fill_block clears the block first.
void put(uint8_t* out, const Member& m, const void* value, uint32_t size) {
    std::memcpy(out + m.offset, value, std::min(size, m.size));
}

} // namespace

// Resolves a sampler name to what it reads, as seen from `pass`. Fixed names come first, then the
// preset's textures, then numbered passes, then aliases, so a preset texture hides a pass alias of
// the same name. An unknown name is an error, since a descriptor has to point at some image.
zcore::Result<PresetTextureRef> preset_texture_ref(std::string_view name, uint32_t pass, uint32_t passes,
                                                   const std::vector<std::string>& aliases,
                                                   const std::vector<std::string>& textures) {
    using K = PresetTextureRef::Kind;
    if (name == "Original") return PresetTextureRef{K::Original, 0};
    if (name == "Source") return PresetTextureRef{K::Source, 0};
    if (auto n = numbered(name, "OriginalHistory")) {
        // History 0 is the current input itself, which needs no stored copy and so does not add to
        // the history depth.
        if (*n == 0) return PresetTextureRef{K::Original, 0};
        if (*n > kMaxPresetHistory)
            return zcore::Error{fmt::format("{}: at most {} frames of history", name, kMaxPresetHistory)};
        return PresetTextureRef{K::History, *n};
    }
    for (uint32_t i = 0; i < textures.size(); ++i)
        if (textures[i] == name) return PresetTextureRef{K::Texture, i};
    // An output can be read only after it was drawn in the same run. Seen from pass 2, PassOutput1
    // resolves and PassOutput2 is refused, as a pass cannot sample the image it is drawing into.
    auto earlier = [&](uint32_t n) -> zcore::Result<PresetTextureRef> {
        if (n >= pass)
            return zcore::Error{fmt::format("{}: pass {} is not drawn before pass {}", name, n, pass)};
        return PresetTextureRef{K::PassOutput, n};
    };
    // Feedback reads the previous run's image, so the pass itself and later passes are allowed
    // here; only the number of passes limits it.
    auto feedback = [&](uint32_t n) -> zcore::Result<PresetTextureRef> {
        if (n >= passes) return zcore::Error{fmt::format("{}: there is no pass {}", name, n)};
        return PresetTextureRef{K::PassFeedback, n};
    };
    if (auto n = numbered(name, "PassOutput")) return earlier(*n);
    if (auto n = numbered(name, "PassFeedback")) return feedback(*n);
    if (auto a = alias_index(name, aliases)) return earlier(*a);
    // Tried after the full name, so an alias that itself ends in "Feedback" is found as that
    // pass's output first.
    if (name.ends_with("Feedback"))
        if (auto a = alias_index(name.substr(0, name.size() - 8), aliases)) return feedback(*a);
    return zcore::Error{fmt::format("unknown texture \"{}\"", name)};
}

// Each axis has its own scale type. From a source 320 wide, a scale of 2 gives 640; for a viewport
// 1920 wide, "viewport" with 0.5 gives 960; "absolute" takes the scale itself as the number of
// pixels.
std::pair<uint32_t, uint32_t> preset_pass_size(const PresetPass& pass, std::pair<uint32_t, uint32_t> source,
                                               std::pair<uint32_t, uint32_t> viewport) {
    auto side = [](const std::string& type, float scale, uint32_t src, uint32_t vp) {
        // Any type other than "absolute" and "viewport" scales the source, so an unknown or empty
        // type does as well.
        double base = type == "absolute" ? 1.0 : type == "viewport" ? double(vp) : double(src);
        double v = std::round(base * double(scale));
        // The lower bound keeps a tiny scale from asking for an image without pixels: 0.001 of 320
        // rounds to 0 and becomes 1. The upper bound limits sizes that grow from pass to pass.
        return std::clamp(saturate_u32(v), 1u, kMaxPresetImageSide);
    };
    return {side(pass.scale_type_x, pass.scale_x, source.first, viewport.first),
            side(pass.scale_type_y, pass.scale_y, source.second, viewport.second)};
}

// Length of a full chain down to 1 x 1, driven by the longer side: 256 x 64 gives 9 levels, and 5
// x 3 gives 3 (5, 2, 1). Sides of 0 count as 1 and give a single level.
uint32_t preset_mip_levels(uint32_t width, uint32_t height) {
    uint32_t side = std::max({width, height, 1u}), levels = 1;
    while (side >>= 1) ++levels;
    return levels;
}

std::optional<VkFormat> preset_format_from_name(std::string_view name) {
    static const std::pair<std::string_view, VkFormat> kFormats[] = {
        {"R8_UNORM", VK_FORMAT_R8_UNORM},
        {"R8G8_UNORM", VK_FORMAT_R8G8_UNORM},
        {"R8G8B8A8_UNORM", VK_FORMAT_R8G8B8A8_UNORM},
        {"R8G8B8A8_SRGB", VK_FORMAT_R8G8B8A8_SRGB},
        {"A2B10G10R10_UNORM_PACK32", VK_FORMAT_A2B10G10R10_UNORM_PACK32},
        {"R16_SFLOAT", VK_FORMAT_R16_SFLOAT},
        {"R16G16_SFLOAT", VK_FORMAT_R16G16_SFLOAT},
        {"R16G16B16A16_SFLOAT", VK_FORMAT_R16G16B16A16_SFLOAT},
        {"R32_SFLOAT", VK_FORMAT_R32_SFLOAT},
        {"R32G32_SFLOAT", VK_FORMAT_R32G32_SFLOAT},
        {"R32G32B32A32_SFLOAT", VK_FORMAT_R32G32B32A32_SFLOAT},
    };
    for (const auto& [n, f] : kFormats)
        if (n == name) return f;
    return std::nullopt;
}

// A format named in the shader wins over the preset's framebuffer flags, and the float flag wins
// over the sRGB one. A name that is not in the table is an error rather than a fall back to 8
// bits.
zcore::Result<VkFormat> preset_pass_format(const PresetPass& pass, const SlangShader& shader) {
    if (!shader.format.empty()) {
        auto f = preset_format_from_name(shader.format);
        if (!f) return zcore::Error{fmt::format("unknown format \"{}\"", shader.format)};
        return *f;
    }
    if (pass.float_framebuffer) return VK_FORMAT_R16G16B16A16_SFLOAT;
    if (pass.srgb_framebuffer) return VK_FORMAT_R8G8B8A8_SRGB;
    return VK_FORMAT_R8G8B8A8_UNORM;
}

// Joins the two stages' reflections of one block into a single write list, so that one filled
// buffer serves both. It needs params_ and texture_names_ complete, because the members are
// resolved against them here.
zcore::Result<Block> BuiltinChain::merge_block(const SlangBlock& a, const SlangBlock& b,
                                               const std::vector<std::string>& aliases, uint32_t passes) {
    Block out;
    for (const SlangBlock* s : {&a, &b}) {
        if (!s->present) continue;
        if (s->members.size() != s->offsets.size() || s->members.size() != s->sizes.size())
            return zcore::Error{"reflection: incomplete block layout"};
        // The larger of the two declarations counts, since one stage may see fewer members than
        // the other.
        out.size =
            std::max<uint32_t>(out.size, static_cast<uint32_t>(std::min<uint64_t>(s->size, UINT32_MAX)));
        for (size_t i = 0; i < s->members.size(); ++i) {
            Member m = member_kind(s->members[i], params_, aliases, texture_names_, passes);
            m.offset = s->offsets[i];
            m.size = s->sizes[i];
            // Added in 64 bits, because an offset near the 32-bit limit plus a size would wrap
            // round and pass the test.
            if (uint64_t{m.offset} + m.size > s->size)
                return zcore::Error{"reflection: a member lies outside its block"};
            // A member that both stages declare is listed twice; fill_block then writes the same
            // value twice, which does no harm.
            out.members.push_back(m);
        }
    }
    return out;
}

// Checks one pass against what the chain can feed it and makes its device objects. Beyond its own
// entry it also touches shared state: it raises history_depth_ and marks other passes as feedback,
// so passes_ must already have its full size and the sizes that depend on either are taken after
// all the passes are built.
zcore::Result<void> BuiltinChain::build_pass(uint32_t index, ChainPassSource& source,
                                             const std::vector<std::string>& aliases) {
    const DeviceFns& f = ctx_.fns;
    const uint32_t count = static_cast<uint32_t>(passes_.size());
    ChainPass& p = passes_[index];
    p.pass = source.pass;
    auto fail = [&](const std::string& what) {
        return zcore::Error{fmt::format("{}: {}", source.pass.shader, what)};
    };
    auto format = preset_pass_format(source.pass, source.shader);
    if (!format) return fail(format.error());
    p.format = *format;
    // The last pass is left out: it draws into the output, whose format is known only at a run, so
    // its own format is not used.
    if (index + 1 < count) {
        VkFormatProperties props{};
        ctx_.instance_fns.vkGetPhysicalDeviceFormatProperties(ctx_.physical, p.format, &props);
        VkFormatFeatureFlags need =
            VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
        if ((props.optimalTilingFeatures & need) != need)
            return fail(fmt::format("format \"{}\" cannot be drawn into on this device",
                                    source.shader.format.empty() ? "of the pass" : source.shader.format));
    }
    for (const SlangStageLayout* stage : {&source.vertex, &source.fragment}) {
        if (stage->uniforms.present && stage->uniforms.set != 0)
            return fail("uniform blocks must be in set 0");
        for (const SlangTexture& t : stage->textures)
            if (t.set != 0) return fail(fmt::format("texture \"{}\" must be in set 0", t.name));
    }
    // The quad supplies location 0, the position, and location 1, the texture coordinate. An input
    // at any other location would have no attribute behind it in the pipeline.
    for (uint32_t location : source.vertex.inputs)
        if (location > 1) return fail(fmt::format("vertex input location {} is not fed", location));

    // The uniform block: both stages must agree on its binding.
    const SlangBlock &vu = source.vertex.uniforms, &fu = source.fragment.uniforms;
    // The set layout has a single uniform binding that both stages see, so one buffer descriptor
    // must serve them both.
    if (vu.present && fu.present && vu.binding != fu.binding)
        return fail("the two stages put the uniform block at different bindings");
    if (vu.present || fu.present) p.ubo_binding = vu.present ? vu.binding : fu.binding;
    auto ubo = merge_block(vu, fu, aliases, count);
    if (!ubo) return fail(ubo.error());
    p.ubo = *ubo;
    if (p.ubo.size > ctx_.properties.limits.maxUniformBufferRange) return fail("uniform block too large");
    auto push = merge_block(source.vertex.push, source.fragment.push, aliases, count);
    if (!push) return fail(push.error());
    p.push = *push;
    if (p.push.size > ctx_.properties.limits.maxPushConstantsSize) return fail("push block too large");

    // Textures by binding, the same name in both stages.
    std::map<uint32_t, std::string> by_binding;
    for (const SlangStageLayout* stage : {&source.vertex, &source.fragment})
        for (const SlangTexture& t : stage->textures) {
            // emplace leaves an existing entry alone and returns it, so the second stage either
            // confirms the name at this binding or is refused. The map also removes duplicates:
            // one binding used by both stages gives one descriptor.
            auto [it, added] = by_binding.emplace(t.binding, t.name);
            if (!added && it->second != t.name)
                return fail(fmt::format("textures \"{}\" and \"{}\" share binding {}", it->second, t.name,
                                        t.binding));
        }
    for (const auto& [binding, name] : by_binding) {
        // One binding of a set has one descriptor type; it cannot be a uniform buffer and a
        // sampled image at once.
        if (p.ubo_binding && *p.ubo_binding == binding)
            return fail(fmt::format("texture \"{}\" shares the uniform block's binding", name));
        // Only the preset's own passes have names; the final copy has none.
        auto ref = preset_texture_ref(name, index, preset_passes_, aliases, texture_names_);
        if (!ref) return fail(ref.error());
        if (ref->kind == PresetTextureRef::History) history_depth_ = std::max(history_depth_, ref->index);
        // The marked pass may be built already or come later. Both work, because the flag is first
        // read when images are made. It is never the chain's last pass, which owns no images:
        // add_final_copy puts another pass behind a preset's last pass that is read this way.
        if (ref->kind == PresetTextureRef::PassFeedback) passes_[ref->index].feedback = true;
        p.textures.push_back({binding, *ref});
    }

    std::vector<VkDescriptorSetLayoutBinding> bindings;
    if (p.ubo_binding)
        bindings.push_back({*p.ubo_binding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, kStages, nullptr});
    for (const Binding& b : p.textures)
        bindings.push_back({b.binding, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, kStages, nullptr});
    auto set_info =
        vk_struct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    set_info.bindingCount = static_cast<uint32_t>(bindings.size());
    set_info.pBindings = bindings.data();
    ZRENDER_VK_TRY(f.vkCreateDescriptorSetLayout(ctx_.device, &set_info, nullptr, &p.set_layout));
    // `range` is filled in even for an empty push block, but the count below is then 0 and Vulkan
    // does not read it; a range of size 0 would not be valid.
    VkPushConstantRange range{kStages, 0, p.push.size};
    auto layout_info = vk_struct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    layout_info.setLayoutCount = 1;
    layout_info.pSetLayouts = &p.set_layout;
    layout_info.pushConstantRangeCount = p.push.size ? 1 : 0;
    layout_info.pPushConstantRanges = &range;
    ZRENDER_VK_TRY(f.vkCreatePipelineLayout(ctx_.device, &layout_info, nullptr, &p.layout));

    auto module = [&](const std::vector<uint32_t>& words, VkShaderModule& into) -> zcore::Result<void> {
        auto bytes = std::as_bytes(std::span(words));
        auto made = shader_module_from_spirv(
            ctx_, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        if (!made) return std::move(made).take_error();
        into = *made;
        return zcore::ok();
    };
    if (auto m = module(source.spirv.vertex, p.vertex); !m) return fail(m.error());
    if (auto m = module(source.spirv.fragment, p.fragment); !m) return fail(m.error());
    // Passes before the last have a fixed target format and get their pipeline at load, so errors
    // show up here. The last pass gets its pipelines in preset_record, one for each output format
    // it meets.
    if (index + 1 < count) {
        auto pipeline = pipeline_for(p, p.format);
        if (!pipeline) return fail(pipeline.error());
        p.pipeline = *pipeline;
    }
    return zcore::ok();
}

// Builds a pipeline for drawing the quad into one colour format. With dynamic rendering the format
// is part of the pipeline, so a new output format needs a new pipeline. The caller stores the
// handle for destroy to release.
zcore::Result<VkPipeline> BuiltinChain::pipeline_for(ChainPass& p, VkFormat format) {
    // These descriptions must match the corner data in build: four position floats at byte 0, two
    // coordinate floats at byte 16, 24 bytes in all.
    static const VkVertexInputBindingDescription kBinding{0, kQuadStride, VK_VERTEX_INPUT_RATE_VERTEX};
    static const VkVertexInputAttributeDescription kAttributes[] = {
        {0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0},
        {1, 0, VK_FORMAT_R32G32_SFLOAT, 16},
    };
    GraphicsPipelineDesc d;
    d.vertex_bindings = &kBinding;
    d.vertex_binding_count = 1;
    d.vertex_attributes = kAttributes;
    d.vertex_attribute_count = 2;
    d.vertex_module = p.vertex;
    d.fragment_module = p.fragment;
    d.colour_format = format;
    d.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    return graphics_pipeline_create(ctx_, p.layout, d);
}

// One-time setup, in an order that matters: texture names, parameters and aliases first, since
// names are resolved against them; then the optional final copy, which changes the number of
// passes; then the passes, which determine history and feedback; and last the buffers, sets and
// history sized from those results.
zcore::Result<void> BuiltinChain::build(const PresetFile& preset, std::vector<ChainPassSource>& sources,
                                        std::vector<ChainTextureSource>& textures) {
    const DeviceFns& f = ctx_.fns;
    // Later steps count on at least one pass: passes_[0] is read without a check, and the index of
    // the last pass is the count minus one.
    if (sources.empty() || sources.size() != preset.passes.size())
        return zcore::Error{"preset has no passes"};
    if (textures.size() != preset.textures.size()) return zcore::Error{"preset textures were not all read"};
    for (const ChainTextureSource& t : textures) texture_names_.push_back(t.texture.name);
    // The chain's parameters: every pass's declarations once, in order; the preset's values stand in
    // for the declared initial values.
    for (const ChainPassSource& s : sources)
        for (const PresetParameter& p : s.shader.parameters)
            if (std::none_of(params_.begin(), params_.end(),
                             [&](const PresetParameter& q) { return q.name == p.name; }))
                params_.push_back(p);
    // A value for a parameter that no shader declares has no effect. If a name occurs more than
    // once, the last value holds.
    for (const auto& [name, value] : preset.parameter_values)
        for (PresetParameter& p : params_)
            if (p.name == name) p.initial = preset_parameter_value(p, value);
    for (const PresetParameter& p : params_) values_.push_back(p.initial);

    // A pass without an alias in the preset takes its shader's "#pragma name".
    std::vector<std::string> aliases;
    for (ChainPassSource& s : sources) {
        if (s.pass.alias.empty()) s.pass.alias = s.shader.name;
        // Aliases are compared after the shader's own name has been filled in, so two unnamed
        // passes that use the same named shader are refused too. Passes that remain without a name
        // do not clash.
        if (!s.pass.alias.empty() && alias_index(s.pass.alias, aliases))
            return zcore::Error{fmt::format("alias \"{}\" names two passes", s.pass.alias)};
        aliases.push_back(s.pass.alias);
    }
    // Taken before add_final_copy, which uses this count and may then make `sources` one longer.
    preset_passes_ = static_cast<uint32_t>(sources.size());
    ZRENDER_TRY(add_final_copy(sources, aliases));
    ZRENDER_TRY(upload_textures(textures));
    // Sized once before any pass is built: build_pass keeps a reference to its own entry while it
    // marks others.
    passes_.resize(sources.size());
    for (uint32_t i = 0; i < sources.size(); ++i) ZRENDER_TRY(build_pass(i, sources[i], aliases));
    // The input needs a mipmapped copy when the first pass asks for it. Together with the passes
    // checked below, this decides whether the blit function is loaded.
    bool blits = passes_[0].pass.mipmap_input;
    for (uint32_t i = 0; i + 1 < passes_.size(); ++i) {
        ChainPass& p = passes_[i];
        // The setting sits on the reading pass, but the levels belong to the image that the pass
        // before it draws, so it is moved back by one. The last pass has no reader and is not
        // looked at.
        p.mipmapped = passes_[i + 1].pass.mipmap_input;
        if (!p.mipmapped) continue;
        blits = true;
        VkFormatProperties props{};
        ctx_.instance_fns.vkGetPhysicalDeviceFormatProperties(ctx_.physical, p.format, &props);
        VkFormatFeatureFlags need = VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT;
        if ((props.optimalTilingFeatures & need) != need)
            return zcore::Error{
                fmt::format("{}: its output cannot be mipmapped on this device", sources[i].pass.shader)};
    }

    // Makes all 16 combinations, so that recording can index by settings alone: mips * 8 + linear
    // * 4 + wrap, with wrap numbered as in wrap_index.
    for (uint32_t mips = 0; mips < 2; ++mips)
        for (uint32_t linear = 0; linear < 2; ++linear)
            for (uint32_t wrap = 0; wrap < 4; ++wrap) {
                static const VkSamplerAddressMode kModes[] = {
                    VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
                    VK_SAMPLER_ADDRESS_MODE_REPEAT, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT};
                auto info = vk_struct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
                info.magFilter = info.minFilter = linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
                // Trilinear for a linear pass, the nearest level for a nearest one; without
                // `mipmap_input` only level 0 is read.
                info.mipmapMode =
                    mips && linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
                info.maxLod = mips ? VK_LOD_CLAMP_NONE : 0.0f;
                info.addressModeU = info.addressModeV = info.addressModeW = kModes[wrap];
                info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
                ZRENDER_VK_TRY(
                    f.vkCreateSampler(ctx_.device, &info, nullptr, &samplers_[mips * 8 + linear * 4 + wrap]));
            }

    auto quad =
        gpu_create_buffer(ctx_, 4 * kQuadStride, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, MemoryLocation::CpuToGpu);
    if (!quad) return std::move(quad).take_error();
    quad_ = *quad;
    if (!quad_.allocation.mapped) return zcore::Error{"preset quad buffer is not mapped"};
    // Positions 0..1 with the texture coordinates alike; MVP maps them onto the output.
    const float corners[4][6] = {
        {0, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 1, 0}, {0, 1, 0, 1, 0, 1}, {1, 1, 0, 1, 1, 1}};
    std::memcpy(quad_.allocation.mapped, corners, sizeof(corners));

    // A uniform descriptor's offset must be a multiple of the device's alignment, so each pass's
    // share is rounded up to it. With an alignment of 64, blocks of 80 and 200 bytes take 128 and
    // 256, which makes one ring entry 384 bytes.
    uint64_t align = std::max<uint64_t>(ctx_.properties.limits.minUniformBufferOffsetAlignment, 16);
    for (ChainPass& p : passes_) {
        // The offset within an entry is the sum of the passes before it. In that example the
        // second pass of ring entry 2 starts at 2 * 384 + 128 = 896.
        p.ubo_offset = ubo_stride_;
        if (p.ubo_binding) ubo_stride_ += (std::max<uint64_t>(p.ubo.size, 16) + align - 1) / align * align;
    }
    if (ubo_stride_) {
        auto buffer = gpu_create_buffer(ctx_, ubo_stride_ * ring_, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                                        MemoryLocation::CpuToGpu);
        if (!buffer) return std::move(buffer).take_error();
        uniforms_ = *buffer;
        if (!uniforms_.allocation.mapped) return zcore::Error{"preset uniform buffer is not mapped"};
    }

    uint32_t ubos = 0, images = 0;
    for (const ChainPass& p : passes_) {
        ubos += p.ubo_binding ? 1 : 0;
        images += static_cast<uint32_t>(p.textures.size());
    }
    // A pool size with a count of 0 is not valid in Vulkan, so a descriptor type that no pass uses
    // is left out.
    std::vector<VkDescriptorPoolSize> sizes;
    if (ubos) sizes.push_back({VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, ubos * ring_});
    if (images) sizes.push_back({VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, images * ring_});
    auto pool = vk_struct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    pool.maxSets = static_cast<uint32_t>(passes_.size()) * ring_;
    pool.poolSizeCount = static_cast<uint32_t>(sizes.size());
    pool.pPoolSizes = sizes.data();
    ZRENDER_VK_TRY(f.vkCreateDescriptorPool(ctx_.device, &pool, nullptr, &pool_));
    for (ChainPass& p : passes_) {
        // Allocation wants one layout handle per set, so the pass's layout is repeated for each
        // ring entry.
        std::vector<VkDescriptorSetLayout> layouts(ring_, p.set_layout);
        p.sets.resize(ring_);
        auto alloc = vk_struct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
        alloc.descriptorPool = pool_;
        alloc.descriptorSetCount = ring_;
        alloc.pSetLayouts = layouts.data();
        ZRENDER_VK_TRY(f.vkAllocateDescriptorSets(ctx_.device, &alloc, p.sets.data()));
    }
    // Entries start out empty; ensure_images makes their images at the first run, when the input's
    // size and format are known.
    history_.resize(history_depth_);
    if (history_depth_) {
        copy_image_ = reinterpret_cast<PFN_vkCmdCopyImage>(
            ctx_.instance_fns.vkGetDeviceProcAddr(ctx_.device, "vkCmdCopyImage"));
        if (!copy_image_) return zcore::Error{"vulkan: vkCmdCopyImage is missing"};
    }
    if (blits) {
        blit_image_ = reinterpret_cast<PFN_vkCmdBlitImage>(
            ctx_.instance_fns.vkGetDeviceProcAddr(ctx_.device, "vkCmdBlitImage"));
        if (!blit_image_) return zcore::Error{"vulkan: vkCmdBlitImage is missing"};
    }
    return zcore::ok();
}

namespace {

// Each level from the one above by 2x2 averages (an odd last row or column is repeated).
std::vector<std::vector<uint8_t>> rgba_mip_chain(uint32_t width, uint32_t height,
                                                 std::vector<uint8_t> pixels) {
    std::vector<std::vector<uint8_t>> levels;
    levels.push_back(std::move(pixels));
    uint32_t w = width, h = height;
    // Halves each side until both are 1, with a side that reaches 1 staying there: 8 x 2 goes to 4
    // x 1, 2 x 1 and 1 x 1. That is as many levels as preset_mip_levels counts, which
    // upload_textures needs for its image.
    while (w > 1 || h > 1) {
        uint32_t nw = std::max(w / 2, 1u), nh = std::max(h / 2, 1u);
        const std::vector<uint8_t>& src = levels.back();
        std::vector<uint8_t> dst(size_t{nw} * nh * 4);
        for (uint32_t y = 0; y < nh; ++y)
            for (uint32_t x = 0; x < nw; ++x)
                for (uint32_t c = 0; c < 4; ++c) {
                    uint32_t sum = 0;
                    for (uint32_t dy = 0; dy < 2; ++dy)
                        for (uint32_t dx = 0; dx < 2; ++dx) {
                            // For a side that is down to 1, the second sample would lie at index
                            // 1; the clamp brings it back to 0, so the one row or column is
                            // counted twice.
                            uint32_t sx = std::min(2 * x + dx, w - 1), sy = std::min(2 * y + dy, h - 1);
                            sum += src[(size_t{sy} * w + sx) * 4 + c];
                        }
                    // Adding 2 before dividing rounds to nearest: a sum of 10 gives 3 instead of
                    // 2. The largest sum, 4 * 255, still gives 255.
                    dst[(size_t{y} * nw + x) * 4 + c] = static_cast<uint8_t>((sum + 2) / 4);
                }
        levels.push_back(std::move(dst));
        w = nw;
        h = nh;
    }
    return levels;
}

} // namespace

// Makes one sampled image per preset texture, in the preset's order, and waits for each upload
// before it goes on. The pixels are moved out of the sources, which are not usable as pictures
// afterwards.
zcore::Result<void> BuiltinChain::upload_textures(std::vector<ChainTextureSource>& textures) {
    // One upload each, so that the staging copies of large pictures do not pile up.
    for (ChainTextureSource& t : textures) {
        auto fail = [&](const std::string& what) {
            return zcore::Error{fmt::format("texture {} (\"{}\"): {}", t.texture.name, t.texture.path, what)};
        };
        // The pixel count is checked against four bytes per pixel, multiplied in size_t, because
        // the mip code and the upload read by width and height.
        if (!t.width || !t.height || t.width > kMaxPresetImageSide || t.height > kMaxPresetImageSide ||
            t.pixels.size() != size_t{t.width} * t.height * 4)
            return fail("the picture has no usable size");
        uint32_t levels = t.texture.mipmap ? preset_mip_levels(t.width, t.height) : 1;
        ImageDesc desc;
        desc.width = t.width;
        desc.height = t.height;
        desc.levels = levels;
        desc.format = VK_FORMAT_R8G8B8A8_UNORM;
        desc.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        auto made = gpu_create_image(ctx_, desc);
        if (!made) return fail(made.error());
        // Entered in textures_ before the upload starts, so that destroy releases the image if a
        // later step fails.
        Texture& entry = textures_.emplace_back();
        entry.texture = t.texture;
        entry.image.image = *made;
        entry.image.format = desc.format;
        auto chain = t.texture.mipmap ? rgba_mip_chain(t.width, t.height, std::move(t.pixels))
                                      : std::vector<std::vector<uint8_t>>{std::move(t.pixels)};
        // The spans point into `chain`, which therefore has to live until the upload calls below
        // are done.
        std::vector<std::span<const uint8_t>> spans(chain.begin(), chain.end());
        auto batch = upload_begin(ctx_);
        if (!batch) return fail(batch.error());
        if (auto done = upload_image_data(ctx_, *batch, entry.image.image, spans); !done)
            return fail(done.error());
        if (auto done = upload_submit_wait(ctx_, std::move(*batch)); !done) return fail(done.error());
    }
    return zcore::ok();
}

// Decides whether the last preset pass may draw straight into the output, and appends a compiled
// copy pass when it may not. It runs before passes_ is sized, and it may change the scale settings
// of the last pass.
zcore::Result<void> BuiltinChain::add_final_copy(std::vector<ChainPassSource>& sources,
                                                 const std::vector<std::string>& aliases) {
    // The last pass draws straight into the output unless its own size differs from it (a scale in the
    // preset) or a pass reads its previous frame, which the output does not keep: then it draws into
    // an image of its own like any other pass, and the copy shows that image over the whole output.
    const uint32_t last = preset_passes_ - 1;
    PresetPass& pass = sources[last].pass;
    bool read_back = false;
    for (uint32_t i = 0; i < sources.size() && !read_back; ++i)
        for (const SlangStageLayout* stage : {&sources[i].vertex, &sources[i].fragment})
            for (const SlangTexture& t : stage->textures) {
                // A name that does not resolve is passed over here; build_pass resolves it again
                // and reports the error with the shader's name.
                auto ref = preset_texture_ref(t.name, i, preset_passes_, aliases, texture_names_);
                if (ref && ref->kind == PresetTextureRef::PassFeedback && ref->index == last)
                    read_back = true;
            }
    if (!pass.scale_given && !read_back) return zcore::ok();
    // Only feedback brought us here, so the pass gets an image as large as the output and the copy
    // neither stretches nor shrinks it.
    if (!pass.scale_given) {
        // Unscaled, the last pass keeps the output's size.
        pass.scale_type_x = pass.scale_type_y = "viewport";
        pass.scale_x = pass.scale_y = 1.0f;
    }
    if (!slang_compiler_available()) return zcore::Error{"shader presets are not available in this build"};
    ChainPassSource copy;
    copy.pass.shader = "the final copy";
    // Stretched with the last pass's own filter, so a nearest pass keeps sharp pixels.
    copy.pass.filter_linear = pass.filter_linear.value_or(true);
    // With a border mode, linear sampling of a stretched picture would mix the transparent border
    // into its outermost pixels.
    copy.pass.wrap_mode = "clamp_to_edge";
    copy.pass.scale_type_x = copy.pass.scale_type_y = "viewport";
    auto shader = slang_shader_parse("final_copy.slang", kFinalCopy, SlangInclude{});
    if (!shader) return zcore::Error{shader.error()};
    copy.shader = std::move(*shader);
    auto spirv = slang_compile(copy.shader, "final_copy.slang");
    if (!spirv) return zcore::Error{spirv.error()};
    copy.spirv = std::move(*spirv);
    auto vertex = slang_reflect(copy.spirv.vertex);
    if (!vertex) return zcore::Error{vertex.error()};
    auto fragment = slang_reflect(copy.spirv.fragment);
    if (!fragment) return zcore::Error{fragment.error()};
    copy.vertex = std::move(*vertex);
    copy.fragment = std::move(*fragment);
    // `pass` refers into this vector and may dangle once it grows, so it is not used after this
    // point.
    sources.push_back(std::move(copy));
    return zcore::ok();
}

// Size of a pass in the current run, valid once ensure_images has set it. An index beyond the
// chain gives the input's size.
std::pair<uint32_t, uint32_t> BuiltinChain::pass_size(uint32_t pass, const PresetImage& input) const {
    if (pass >= passes_.size()) return {input.width, input.height};
    return {passes_[pass].width, passes_[pass].height};
}

// Fills every level with transparent black and leaves the image readable by shaders. The barrier
// starts from the undefined layout, so it works for a new image and a used one alike, and drops
// whatever the image held.
void BuiltinChain::clear_image(VkCommandBuffer cmd, GpuImage& image) {
    const DeviceFns& f = ctx_.fns;
    const VkImageSubresourceRange all{VK_IMAGE_ASPECT_COLOR_BIT, 0, std::max(image.levels, 1u), 0, 1};
    upload_image_barrier(f, cmd, image.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                         all);
    VkClearColorValue black{{0, 0, 0, 0}};
    f.vkCmdClearColorImage(cmd, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &all);
    upload_image_barrier(f, cmd, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                         VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, all);
}

// Vulkan allows a linear blit only from formats that support linear filtering, which 32-bit float
// formats need not do. Callers fall back to nearest, so that the levels can still be made.
bool BuiltinChain::blit_filterable(VkFormat format) const {
    VkFormatProperties props{};
    ctx_.instance_fns.vkGetPhysicalDeviceFormatProperties(ctx_.physical, format, &props);
    return props.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
}

// Blits each level from the one above, so only level 0 has to hold a picture. It leaves the whole
// image shader-readable, and callers must not add a layout change of their own afterwards. It must
// be recorded outside a rendering, as blits are not allowed inside one.
void BuiltinChain::generate_mips(VkCommandBuffer cmd, const GpuImage& image, VkImageLayout from,
                                 VkFilter filter) {
    const DeviceFns& f = ctx_.fns;
    auto level = [](uint32_t l) { return VkImageSubresourceRange{VK_IMAGE_ASPECT_COLOR_BIT, l, 1, 0, 1}; };
    upload_image_barrier(f, cmd, image.image, from, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, level(0));
    int32_t w = static_cast<int32_t>(image.width), h = static_cast<int32_t>(image.height);
    for (uint32_t l = 1; l < image.levels; ++l) {
        int32_t nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
        // The old contents of this level are about to be overwritten in full, so starting from the
        // undefined layout is enough and works whatever state the last run left it in.
        upload_image_barrier(f, cmd, image.image, VK_IMAGE_LAYOUT_UNDEFINED,
                             VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, level(l));
        VkImageBlit blit{};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, l - 1, 0, 1};
        blit.srcOffsets[1] = {w, h, 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, l, 0, 1};
        blit.dstOffsets[1] = {nw, nh, 1};
        blit_image_(cmd, image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image.image,
                    VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, filter);
        // This level is the source of the next blit. The last level gets the same change, so that
        // all levels share one layout for the barrier after the loop.
        upload_image_barrier(f, cmd, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                             VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, level(l));
        w = nw;
        h = nh;
    }
    upload_image_barrier(f, cmd, image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                         VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                         {VK_IMAGE_ASPECT_COLOR_BIT, 0, image.levels, 0, 1});
}

// Makes an image and, if it is both drawn into and mipmapped, a second view of level 0 alone. The
// image's own view remains the one to sample through.
zcore::Result<PassImage> BuiltinChain::make_image(uint32_t w, uint32_t h, VkFormat format, uint32_t levels,
                                                  VkImageUsageFlags usage) {
    ImageDesc desc;
    desc.width = w;
    desc.height = h;
    desc.format = format;
    desc.levels = levels;
    // Levels are blitted from one another within the image, so a mipmapped image must be both
    // source and destination of transfers.
    desc.usage = usage | (levels > 1 ? VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT : 0);
    auto made = gpu_create_image(ctx_, desc);
    if (!made) return std::move(made).take_error();
    PassImage out;
    out.image = *made;
    out.format = format;
    if (levels > 1 && (usage & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT)) {
        // A colour attachment names a single level.
        auto view = vk_struct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        view.image = out.image.image;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = format;
        view.subresourceRange = kColour;
        VkResult r = ctx_.fns.vkCreateImageView(ctx_.device, &view, nullptr, &out.level0);
        if (r != VK_SUCCESS) {
            // `out` has not reached the caller yet, so nobody else could release the image.
            gpu_destroy_image(ctx_, out.image);
            return vk_error(r);
        }
    }
    return out;
}

// Releases the image and its extra view, then resets the entry. The reset also drops the `cleared`
// flag, and a second call on the same entry does nothing. The caller must make sure that the
// device no longer uses the image.
void BuiltinChain::destroy_image(PassImage& image) {
    if (image.level0) ctx_.fns.vkDestroyImageView(ctx_.device, image.level0, nullptr);
    if (image.image.image) gpu_destroy_image(ctx_, image.image);
    image = PassImage{};
}

zcore::Result<void> BuiltinChain::ensure_images(const PresetImage& input, const PresetImage& output) {
    // Sizes follow the input and the output; a change waits for the device once, since a frame in flight
    // may still read the old images. An image that failed to be made is made again by the next run.
    bool waited = false;
    auto wait = [&] {
        if (!waited) ctx_.fns.vkDeviceWaitIdle(ctx_.device);
        waited = true;
    };
    std::pair<uint32_t, uint32_t> source{input.width, input.height}, viewport{output.width, output.height};
    for (uint32_t i = 0; i + 1 < passes_.size(); ++i) {
        ChainPass& p = passes_[i];
        auto [w, h] = preset_pass_size(p.pass, source, viewport);
        // Each pass scales the result of the one before: an input of 320 x 240 with two passes at
        // twice the source gives 640 x 480, then 1280 x 960. This runs even for a pass whose
        // images can stay.
        source = {w, h};
        const uint32_t count = p.feedback ? 2u : 1u;
        // Size and presence are enough to compare, since the format, the feedback flag and the
        // mipmap setting are fixed at load.
        bool ready = p.width == w && p.height == h;
        for (uint32_t k = 0; k < count; ++k) ready = ready && p.images[k].has_value();
        if (ready) continue;
        // Goes over both slots rather than `count`, so that whatever is left from an earlier
        // attempt is released.
        for (auto& img : p.images)
            if (img) {
                wait();
                destroy_image(*img);
                img.reset();
            }
        p.width = w;
        p.height = h;
        for (uint32_t k = 0; k < count; ++k) {
            auto made = make_image(w, h, p.format, p.mipmapped ? preset_mip_levels(w, h) : 1,
                                   VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                       VK_IMAGE_USAGE_TRANSFER_DST_BIT);
            if (!made) return std::move(made).take_error();
            p.images[k] = *made;
        }
    }
    if (!passes_.empty()) {
        // The last pass has no image, but the rendering area, the viewport and its OutputSize are
        // read from these fields, so they follow the output on each run.
        passes_.back().width = output.width;
        passes_.back().height = output.height;
    }
    auto stale = [&](const std::optional<PassImage>& img) {
        return !img || img->image.width != input.width || img->image.height != input.height ||
               img->format != input.format;
    };
    // Needed only when the first pass asks for mips: the input belongs to the caller and need not
    // have any levels beyond the first.
    if (passes_[0].pass.mipmap_input && stale(original_mips_)) {
        if (original_mips_) {
            wait();
            destroy_image(*original_mips_);
            original_mips_.reset();
        }
        VkFormatProperties props{};
        ctx_.instance_fns.vkGetPhysicalDeviceFormatProperties(ctx_.physical, input.format, &props);
        VkFormatFeatureFlags need = VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT;
        if ((props.optimalTilingFeatures & need) != need)
            return zcore::Error{"the picture's format cannot be mipmapped on this device"};
        auto made = make_image(input.width, input.height, input.format,
                               preset_mip_levels(input.width, input.height), VK_IMAGE_USAGE_SAMPLED_BIT);
        if (!made) return std::move(made).take_error();
        original_mips_ = *made;
    }
    bool history_ready =
        history_width_ == input.width && history_height_ == input.height && history_format_ == input.format;
    // Entries can be empty on the first run or after a failed attempt, and matching sizes alone
    // would not show that.
    for (const PassImage& h : history_) history_ready = history_ready && h.image.image;
    if (history_depth_ && !history_ready) {
        for (PassImage& h : history_)
            if (h.image.image) {
                wait();
                destroy_image(h);
            }
        history_width_ = history_height_ = 0;
        for (PassImage& h : history_) {
            auto made = make_image(input.width, input.height, input.format, 1,
                                   VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
            if (!made) return std::move(made).take_error();
            h = *made;
        }
        history_width_ = input.width;
        history_height_ = input.height;
        history_format_ = input.format;
        // The new entries are not marked as cleared, so preset_record turns them black; past
        // frames are lost when the input's size or format changes.
        history_head_ = 0;
    }
    return zcore::ok();
}

// Finds the view for a reference at recording time. It depends on the feedback flip already done
// for this run, and on the images that ensure_images made.
std::pair<VkImageView, std::pair<uint32_t, uint32_t>>
BuiltinChain::resolve(const PresetTextureRef& ref, uint32_t pass, const PresetImage& input) const {
    std::pair<VkImageView, std::pair<uint32_t, uint32_t>> original{input.view, {input.width, input.height}};
    // A first pass with `mipmap_input` reads the input through its mipmapped copy.
    if (pass == 0 && original_mips_) original.first = original_mips_->image.view;
    auto output_of = [&](uint32_t n, bool previous) -> std::pair<VkImageView, std::pair<uint32_t, uint32_t>> {
        const ChainPass& p = passes_[n];
        // A pass without feedback has one image, so asking for its previous picture gives the
        // current one.
        uint32_t k = previous && p.feedback ? 1 - p.current : p.current;
        return {p.images[k]->image.view, {p.width, p.height}};
    };
    switch (ref.kind) {
    case PresetTextureRef::Original:
        return original;
    case PresetTextureRef::Source:
        return pass == 0 ? original : output_of(pass - 1, false);
    case PresetTextureRef::History: {
        // history_head_ is the slot to be written next, so the newest entry lies just before it.
        // With depth 3 and head 1, index 1 reads slot (1 + 3 - 1) % 3 = 0 and index 3 reads slot
        // 1, the oldest, which this run overwrites once its passes are drawn. Adding d keeps the
        // unsigned subtraction from wrapping.
        uint32_t d = history_depth_;
        // index is 1..depth: the entry written that many runs ago.
        const PassImage& h = history_[(history_head_ + d - std::min(ref.index, d)) % d];
        return {h.image.view, {history_width_, history_height_}};
    }
    case PresetTextureRef::PassOutput:
        return output_of(ref.index, false);
    case PresetTextureRef::PassFeedback:
        return output_of(ref.index, true);
    case PresetTextureRef::Texture: {
        const GpuImage& t = textures_[ref.index].image.image;
        return {t.view, {t.width, t.height}};
    }
    }
    return original;
}

// Writes one block for one pass from its member list; uniform and push blocks share this path.
// `out` must have room for block.size bytes. It reads the pass sizes, so ensure_images has to come
// first.
void BuiltinChain::fill_block(const Block& block, uint8_t* out, uint32_t pass, const PresetImage& input,
                              const PresetImage& output, uint64_t frame_count,
                              const PresetRunOptions& options) const {
    // The buffer still holds an older run's data; clearing it makes unknown members and padding
    // read as zero.
    std::memset(out, 0, block.size);
    const ChainPass& p = passes_[pass];
    for (const Member& m : block.members) {
        switch (m.kind) {
        case Member::None:
            break;
        case Member::Mvp: {
            // Column-major: (0, 0) to the upper left of clip space, (1, 1) to the lower right.
            const float mvp[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};
            put(out, m, mvp, sizeof(mvp));
            break;
        }
        case Member::OutputSize: {
            auto v = size_vec({p.width, p.height});
            put(out, m, v.data(), sizeof(v));
            break;
        }
        case Member::SourceSize: {
            // The source of the first pass is the chain's input; for a later pass it is the output
            // of the pass before it.
            auto v = size_vec(pass == 0 ? std::pair{input.width, input.height} : pass_size(pass - 1, input));
            put(out, m, v.data(), sizeof(v));
            break;
        }
        case Member::OriginalSize: {
            auto v = size_vec({input.width, input.height});
            put(out, m, v.data(), sizeof(v));
            break;
        }
        case Member::FinalViewportSize: {
            auto v = size_vec({output.width, output.height});
            put(out, m, v.data(), sizeof(v));
            break;
        }
        case Member::FrameCount: {
            // A modulus of 0 means none. With a modulus of 60, frame 125 is given to the shader as
            // 5. The remainder is taken in 64 bits, before the count is cut down to the shader's
            // 32.
            uint64_t n = p.pass.frame_count_mod ? frame_count % p.pass.frame_count_mod : frame_count;
            uint32_t v = static_cast<uint32_t>(n);
            put(out, m, &v, sizeof(v));
            break;
        }
        case Member::FrameDirection:
            put(out, m, &options.frame_direction, sizeof(options.frame_direction));
            break;
        case Member::TotalSubFrames:
            put(out, m, &options.total_subframes, sizeof(options.total_subframes));
            break;
        case Member::CurrentSubFrame:
            put(out, m, &options.current_subframe, sizeof(options.current_subframe));
            break;
        case Member::PassSize: {
            auto v = size_vec(pass_size(m.index, input));
            put(out, m, v.data(), sizeof(v));
            break;
        }
        case Member::TextureSize: {
            const GpuImage& t = textures_[m.index].image.image;
            auto v = size_vec({t.width, t.height});
            put(out, m, v.data(), sizeof(v));
            break;
        }
        case Member::Parameter: {
            // The value set last, within the declared bounds.
            float v = preset_parameter_value(params_[m.index], values_[m.index]);
            put(out, m, &v, sizeof(v));
            break;
        }
        }
    }
}

// Records one run of the chain. The input must be shader-readable and is left that way; the output
// must already be a colour attachment, since no barrier here touches it. The call must lie outside
// a rendering, because each pass opens its own.
zcore::Result<void> BuiltinChain::preset_record(VkCommandBuffer cmd, const PresetImage& input,
                                                const PresetImage& output, uint64_t frame_count,
                                                const PresetRunOptions& options) {
    const DeviceFns& f = ctx_.fns;
    if (!input.view || !output.view || !input.width || !input.height || !output.width || !output.height)
        return zcore::Error{"the chain needs an input and an output"};
    // Comes before anything is recorded: it may wait for the device and destroy images, which must
    // not happen to images that this command buffer already names.
    ZRENDER_TRY(ensure_images(input, output));
    // The ring entry of this run: at most two frames are in flight, so the entry used three runs ago is
    // free to be written again.
    uint32_t entry = static_cast<uint32_t>(runs_++ % ring_);

    // Feedback images are read before they are first drawn (the others are drawn first), so like the
    // history they start black, and again whenever a run asks for a clear history.
    for (ChainPass& p : passes_)
        for (auto& img : p.images)
            if (img && p.feedback && (options.clear_history || !img->cleared)) {
                clear_image(cmd, img->image);
                img->cleared = true;
            }
    for (PassImage& h : history_)
        if (options.clear_history || !h.cleared) {
            clear_image(cmd, h.image);
            h.cleared = true;
        }
    // Flipped once, before any pass is drawn, so that all passes of a run agree on which image is
    // new. After the flip, 1 - current is what the last run drew, also for a pass that reads the
    // feedback of a later one.
    for (ChainPass& p : passes_)
        if (p.feedback) p.current = 1 - p.current;
    // Copies the input into level 0 and builds the rest from it. The input is put back into its
    // shader-readable layout right away, because passes may still sample it directly.
    if (original_mips_) {
        VkImageBlit copy{};
        copy.srcSubresource = copy.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.srcOffsets[1] = copy.dstOffsets[1] = {int32_t(input.width), int32_t(input.height), 1};
        const GpuImage& mips = original_mips_->image;
        upload_image_barrier(f, cmd, input.image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                             VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, kColour);
        upload_image_barrier(f, cmd, mips.image, VK_IMAGE_LAYOUT_UNDEFINED,
                             VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, kColour);
        // Both sides have the same extent, so the blit is one pixel to one pixel, and nearest
        // filtering keeps the values.
        blit_image_(cmd, input.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, mips.image,
                    VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy, VK_FILTER_NEAREST);
        upload_image_barrier(f, cmd, input.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, kColour);
        generate_mips(cmd, mips, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                      blit_filterable(input.format) ? VK_FILTER_LINEAR : VK_FILTER_NEAREST);
    }

    const uint32_t last = static_cast<uint32_t>(passes_.size()) - 1;
    for (uint32_t i = 0; i <= last; ++i) {
        ChainPass& p = passes_[i];
        VkPipeline pipeline = p.pipeline;
        VkImageView target = output.view;
        if (i == last) {
            // A linear search over the formats met so far. A format seen for the first time costs
            // a pipeline creation in the middle of recording, and the pipeline is then kept until
            // the chain is destroyed.
            auto it = std::find_if(p.output_pipelines.begin(), p.output_pipelines.end(),
                                   [&](const auto& e) { return e.first == output.format; });
            if (it == p.output_pipelines.end()) {
                auto made = pipeline_for(p, output.format);
                if (!made) return std::move(made).take_error();
                p.output_pipelines.emplace_back(output.format, *made);
                pipeline = *made;
            } else {
                pipeline = it->second;
            }
        } else {
            GpuImage& image = p.images[p.current]->image;
            target = p.images[p.current]->target();
            // The undefined old layout drops the previous contents, which the clear below would
            // overwrite anyway. With feedback this is the picture from two runs ago; the last
            // run's picture lies in the other image and is kept.
            upload_image_barrier(f, cmd, image.image, VK_IMAGE_LAYOUT_UNDEFINED,
                                 VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, kColour);
        }

        std::vector<VkWriteDescriptorSet> writes;
        // Sized in full beforehand, because the writes keep pointers to its elements until
        // vkUpdateDescriptorSets; growing it in the loop could move them. buffer_info stands
        // outside the block below for the same reason.
        std::vector<VkDescriptorImageInfo> image_infos(p.textures.size());
        VkDescriptorBufferInfo buffer_info{};
        VkDescriptorSet set = p.sets[entry];
        if (p.ubo_binding) {
            // Same ring entry as the descriptor set, so that a set and the bytes it points at come
            // free for reuse together.
            uint64_t offset = entry * ubo_stride_ + p.ubo_offset;
            fill_block(p.ubo, uniforms_.allocation.mapped + offset, i, input, output, frame_count, options);
            // The range is at least 16 bytes, the same minimum that build reserved, because a
            // descriptor range of 0 is not valid.
            buffer_info = {uniforms_.buffer, offset, std::max<uint64_t>(p.ubo.size, 16)};
            auto w = vk_struct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
            w.dstSet = set;
            w.dstBinding = *p.ubo_binding;
            w.descriptorCount = 1;
            w.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
            w.pBufferInfo = &buffer_info;
            writes.push_back(w);
        }
        // A pass that does not set a filter samples linearly. The pass's settings hold for all its
        // inputs apart from the preset's own textures.
        bool linear = p.pass.filter_linear.value_or(true);
        VkSampler sampler =
            samplers_[(p.pass.mipmap_input ? 8 : 0) + (linear ? 4 : 0) + wrap_index(p.pass.wrap_mode)];
        for (size_t t = 0; t < p.textures.size(); ++t) {
            const PresetTextureRef& ref = p.textures[t].ref;
            VkSampler use = sampler;
            if (ref.kind == PresetTextureRef::Texture) {
                // The preset's textures sample as the preset says for each, whatever the pass.
                const PresetTexture& lut = textures_[ref.index].texture;
                use = samplers_[(lut.mipmap ? 8 : 0) + (lut.linear ? 4 : 0) + wrap_index(lut.wrap_mode)];
            }
            // Images sampled here have to be in this layout by now: the input on entry, earlier
            // passes through the barrier or generate_mips after their draw, and feedback and
            // history images from their clear or an earlier run.
            image_infos[t] = {use, resolve(ref, i, input).first, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
            auto w = vk_struct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
            w.dstSet = set;
            w.dstBinding = p.textures[t].binding;
            w.descriptorCount = 1;
            w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
            w.pImageInfo = &image_infos[t];
            writes.push_back(w);
        }
        if (!writes.empty())
            f.vkUpdateDescriptorSets(ctx_.device, static_cast<uint32_t>(writes.size()), writes.data(), 0,
                                     nullptr);

        auto colour = vk_struct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
        colour.imageView = target;
        colour.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // Starts from opaque black, so pixels that the shader discards do not show undefined
        // contents.
        colour.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        colour.clearValue.color = {{0, 0, 0, 1}};
        auto info = vk_struct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
        info.renderArea = {{0, 0}, {p.width, p.height}};
        info.layerCount = 1;
        info.colorAttachmentCount = 1;
        info.pColorAttachments = &colour;
        f.vkCmdBeginRendering(cmd, &info);
        VkViewport viewport{0, 0, float(p.width), float(p.height), 0, 1};
        VkRect2D scissor{{0, 0}, {p.width, p.height}};
        f.vkCmdSetViewport(cmd, 0, 1, &viewport);
        f.vkCmdSetScissor(cmd, 0, 1, &scissor);
        f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        f.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p.layout, 0, 1, &set, 0, nullptr);
        if (p.push.size) {
            // A temporary buffer is enough, since vkCmdPushConstants copies the bytes into the
            // command buffer while recording.
            std::vector<uint8_t> push(p.push.size);
            fill_block(p.push, push.data(), i, input, output, frame_count, options);
            f.vkCmdPushConstants(cmd, p.layout, kStages, 0, p.push.size, push.data());
        }
        VkDeviceSize zero = 0;
        f.vkCmdBindVertexBuffers(cmd, 0, 1, &quad_.buffer, &zero);
        f.vkCmdDraw(cmd, 4, 1, 0, 0);
        f.vkCmdEndRendering(cmd);
        // The next pass samples this image, so it has to become shader-readable here.
        // generate_mips does that for all levels; without a mip chain a single barrier does. The
        // output keeps its attachment layout for the caller.
        if (i != last && p.mipmapped)
            generate_mips(cmd, p.images[p.current]->image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                          blit_filterable(p.format) ? VK_FILTER_LINEAR : VK_FILTER_NEAREST);
        else if (i != last)
            upload_image_barrier(f, cmd, p.images[p.current]->image.image,
                                 VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                 VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, kColour);
    }

    // Done after the passes, because the slot being written is the oldest entry, which a pass of
    // this run may just have read. An input given as a view without its image cannot be copied and
    // leaves the history as it is.
    if (history_depth_ && input.image && copy_image_) {
        // This frame's input becomes the newest history entry.
        PassImage& h = history_[history_head_];
        upload_image_barrier(f, cmd, input.image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                             VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, kColour);
        upload_image_barrier(f, cmd, h.image.image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                             VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, kColour);
        VkImageCopy region{};
        region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.dstSubresource = region.srcSubresource;
        region.extent = {input.width, input.height, 1};
        copy_image_(cmd, input.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, h.image.image,
                    VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        upload_image_barrier(f, cmd, h.image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, kColour);
        upload_image_barrier(f, cmd, input.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, kColour);
        history_head_ = (history_head_ + 1) % history_depth_;
    }
    return zcore::ok();
}

// Releases all that build and the runs made. Each handle is tested first, as a build that failed
// may have left some of them null. It does not wait for the device, so the caller must be sure
// that no submitted frame still uses the chain.
void BuiltinChain::destroy() {
    if (!ctx_.device) return;
    const DeviceFns& f = ctx_.fns;
    for (ChainPass& p : passes_) {
        for (auto& img : p.images)
            if (img) destroy_image(*img);
        if (p.pipeline) f.vkDestroyPipeline(ctx_.device, p.pipeline, nullptr);
        for (auto& [format, pipeline] : p.output_pipelines)
            f.vkDestroyPipeline(ctx_.device, pipeline, nullptr);
        if (p.layout) f.vkDestroyPipelineLayout(ctx_.device, p.layout, nullptr);
        if (p.set_layout) f.vkDestroyDescriptorSetLayout(ctx_.device, p.set_layout, nullptr);
        if (p.vertex) f.vkDestroyShaderModule(ctx_.device, p.vertex, nullptr);
        if (p.fragment) f.vkDestroyShaderModule(ctx_.device, p.fragment, nullptr);
    }
    passes_.clear();
    for (PassImage& h : history_) destroy_image(h);
    history_.clear();
    if (original_mips_) destroy_image(*original_mips_);
    original_mips_.reset();
    for (Texture& t : textures_) destroy_image(t.image);
    textures_.clear();
    // Destroying the pool frees the descriptor sets taken from it, so the sets are not released
    // one by one.
    if (pool_) f.vkDestroyDescriptorPool(ctx_.device, pool_, nullptr);
    pool_ = VK_NULL_HANDLE;
    for (VkSampler& s : samplers_)
        if (s) f.vkDestroySampler(ctx_.device, s, nullptr);
    samplers_ = {};
    if (quad_.buffer) gpu_destroy_buffer(ctx_, quad_);
    if (uniforms_.buffer) gpu_destroy_buffer(ctx_, uniforms_);
}

zcore::Result<std::unique_ptr<PresetChain>> preset_chain_create(DeviceContext& ctx, const PresetFile& preset,
                                                                std::vector<ChainPassSource> passes,
                                                                std::vector<ChainTextureSource> textures,
                                                                uint32_t frames_in_flight) {
    // The ring has one entry more than the frames in flight, and at least two: 2 frames give a
    // ring of 3, so the entry being written is not one that either of the two runs before it used.
    auto chain = std::make_unique<BuiltinChain>(ctx, std::max(frames_in_flight, 1u) + 1);
    // A failed build releases what it made with the chain.
    ZRENDER_TRY(chain->build(preset, passes, textures));
    return std::unique_ptr<PresetChain>(std::move(chain));
}

} // namespace zrender
