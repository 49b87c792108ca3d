/*
 * Loads a shader preset from disk into a chain of passes, keeps the image that chain reads its
 * picture from, and records the chain into a command buffer. Loading first releases the previous
 * preset, then builds a new chain through the renderer's preset runtime and stores it with its
 * parameters. The input image is not made by the load: shader_preset_input_ensure must run before
 * shader_preset_run, and again when sizes or the target format change. Both the chain and the
 * input live in the renderer's optional shader_preset state, whose absence means that no preset is
 * loaded.
 */
#include "zrender/shader_preset.h"

#include "zcore/platform_fs.h"
#include "zpart/textures.h"
#include "zrender/preset_chain.h"
#include "zrender/renderer_state.h"
#include "zrender/slang_compile.h"

#include <fmt/format.h>

#include <algorithm>

namespace zrender {

namespace {

// Goes through u8string so the bytes are taken as UTF-8 on every platform; a path built from a
// plain narrow string would use the system code page on Windows.
std::filesystem::path utf8_path(std::string_view s) {
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

// The reverse of utf8_path, with forward slashes as separators, so the text can be turned back
// into the same path when includes are resolved.
std::string path_text(const std::filesystem::path& p) {
    auto u8 = p.generic_u8string();
    return std::string(u8.begin(), u8.end());
}

// A file of exactly `limit` bytes still passes. Errors carry the path, so callers hand them on
// without adding it again.
zcore::Result<std::string> read_text(const std::filesystem::path& path, uint64_t limit) {
    auto bytes = zcore::read_whole_file(path);
    if (!bytes) return zcore::Error{fmt::format("{}: {}", path_text(path), bytes.error())};
    if (bytes->size() > limit) return zcore::Error{fmt::format("{}: file too large", path_text(path))};
    return std::string(bytes->begin(), bytes->end());
}

// The preset's own pictures: PNG, JPEG and TGA, decoded by the particle library's checked readers.
constexpr uint64_t kMaxPresetTextureBytes = 64 << 20;

zcore::Result<ChainTextureSource> read_texture(const std::filesystem::path& folder, const PresetTexture& t) {
    std::filesystem::path path = folder / utf8_path(t.path);
    auto fail = [&](std::string_view what) {
        return zcore::Error{fmt::format("texture {}: {}: {}", t.name, path_text(path), what)};
    };
    std::string ext = path_text(path.extension());
    // extension() keeps its dot: "Wall.PNG" gives ".PNG", which becomes "PNG" here and "png" after
    // the loop. The folding covers ASCII letters only and so does not depend on the locale.
    if (!ext.empty()) ext.erase(0, 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (ext != "png" && ext != "jpg" && ext != "jpeg" && ext != "tga")
        return fail("not a PNG, JPEG or TGA picture");
    // Sized before it is read, so a huge file is refused without holding it in memory.
    std::error_code ec;
    // When the size can't be queried, the check is passed over and the read below reports the
    // failure.
    if (auto size = std::filesystem::file_size(path, ec); !ec && size > kMaxPresetTextureBytes)
        return fail("file too large");
    auto bytes = zcore::read_whole_file(path);
    if (!bytes) return fail(bytes.error());
    // Checked again on the bytes actually held, since the size query may have failed or the file
    // may have grown in between.
    if (bytes->size() > kMaxPresetTextureBytes) return fail("file too large");
    auto image = zpart::part_decode_image(*bytes, ext, std::nullopt, false);
    if (!image)
        return fail(fmt::format("damaged, or larger than {} pixels a side", zpart::kMaxParticleImageSide));
    return ChainTextureSource{t, image->width, image->height, std::move(image->pixels)};
}

// Reads the preset and every shader it names (includes beside the file that includes them), compiles and
// reflects each stage, and builds the chain's pipelines for the device. Nothing but the given path and
// the files it names is read.
class BuiltinRuntime final : public PresetRuntime {
public:
    // Works in the order preset, shaders, textures, chain, and the first failure ends the load
    // with its message. The device context is used only by the last step, so an earlier error
    // leaves no device objects to free. Names in the preset are relative to its own folder:
    // "presets/a.slangp" naming "shaders/b.slang" reads "presets/shaders/b.slang".
    zcore::Result<std::unique_ptr<PresetChain>>
    preset_load(const std::filesystem::path& path, DeviceContext& ctx, uint32_t frames_in_flight) override {
        auto text = read_text(path, kMaxPresetFileBytes);
        if (!text) return zcore::Error{text.error()};
        auto preset = preset_file_parse(*text);
        if (!preset) return zcore::Error{fmt::format("{}: {}", path_text(path), preset.error())};
        std::filesystem::path folder = path.parent_path();
        std::vector<ChainPassSource> passes;
        for (const PresetPass& pass : preset->passes) {
            std::filesystem::path shader_path = folder / utf8_path(pass.shader);
            auto source = read_text(shader_path, kMaxPresetFileBytes);
            if (!source) return zcore::Error{source.error()};
            // Resolves against the folder of the including file, not the preset's, so nested
            // includes work: "shaders/b.slang" including "lib/c.inc" reads "shaders/lib/c.inc".
            // The size limit applies to each included file separately.
            SlangInclude include = [&](std::string_view including, std::string_view name) {
                std::filesystem::path base = utf8_path(including).parent_path();
                return read_text(base / utf8_path(name), kMaxPresetFileBytes);
            };
            auto shader = slang_shader_parse(path_text(shader_path), *source, include);
            if (!shader) return zcore::Error{shader.error()};
            // Tested after parsing, so an unreadable or malformed shader reports its own error
            // even in a build without the compiler.
            if (!slang_compiler_available())
                return zcore::Error{"shader presets are not available in this build"};
            auto spirv = slang_compile(*shader, path_text(shader_path));
            if (!spirv) return zcore::Error{spirv.error()};
            ChainPassSource entry{pass, std::move(*shader), std::move(*spirv), {}, {}};
            // Elements of an initializer list are const copies, so pointers are paired here to let
            // the reflected layouts land in `entry` itself. This has to follow the move of the
            // SPIR-V into `entry`.
            for (auto [words, layout] : {std::pair{&entry.spirv.vertex, &entry.vertex},
                                         std::pair{&entry.spirv.fragment, &entry.fragment}}) {
                auto reflected = slang_reflect(*words);
                if (!reflected)
                    return zcore::Error{fmt::format("{}: {}", path_text(shader_path), reflected.error())};
                *layout = std::move(*reflected);
            }
            passes.push_back(std::move(entry));
        }
        std::vector<ChainTextureSource> textures;
        for (const PresetTexture& t : preset->textures) {
            auto read = read_texture(folder, t);
            if (!read) return zcore::Error{read.error()};
            textures.push_back(std::move(*read));
        }
        auto chain =
            preset_chain_create(ctx, *preset, std::move(passes), std::move(textures), frames_in_flight);
        if (!chain) return zcore::Error{fmt::format("{}: {}", path_text(path), chain.error())};
        return chain;
    }
};

} // namespace

std::unique_ptr<PresetRuntime> preset_runtime_builtin() {
    return std::make_unique<BuiltinRuntime>();
}

// Without shader_scale each axis is limited separately to the drawable: a target of 2560x1440 on a
// 1920x1080 drawable gives 1920x1080, and 1280x1440 gives 1280x1080. With it the target size is
// kept, 2560x1440 in the first case. The floor of 1 is there because Vulkan does not allow images
// with a zero extent.
std::pair<uint32_t, uint32_t> shader_preset_input_size(std::pair<uint32_t, uint32_t> target,
                                                       std::pair<uint32_t, uint32_t> drawable,
                                                       bool shader_scale) {
    if (shader_scale) return {std::max(target.first, 1u), std::max(target.second, 1u)};
    return {std::max(std::min(target.first, drawable.first), 1u),
            std::max(std::min(target.second, drawable.second), 1u)};
}

// Cheap to call repeatedly: an input that already has the wanted size and format is kept. Without
// scene targets, the renderer's own size stands in for the render size.
zcore::Result<void> shader_preset_input_ensure(Renderer& r, bool shader_scale) {
    if (!r.shader_preset || !r.ctx) return zcore::ok();
    ShaderPresetState& state = *r.shader_preset;
    std::pair<uint32_t, uint32_t> target{r.width, r.height};
    if (r.targets) target = {r.targets->render_width, r.targets->render_height};
    auto [w, h] = shader_preset_input_size(target, {r.width, r.height}, shader_scale);
    if (state.input && state.input->width == w && state.input->height == h &&
        state.input_format == r.target_format)
        return zcore::ok();
    if (state.input) {
        // The other frame in flight may still read the old image.
        r.ctx->fns.vkDeviceWaitIdle(r.ctx->device);
        gpu_destroy_image(*r.ctx, *state.input);
        // Emptied before the new image is requested, so if creation fails the state holds no
        // destroyed image and shader_preset_run records nothing.
        state.input.reset();
    }
    ImageDesc desc;
    desc.width = w;
    desc.height = h;
    desc.format = r.target_format;
    desc.usage =
        VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    auto image = gpu_create_image(*r.ctx, desc);
    if (!image) return zcore::Error{image.error()};
    state.input = *image;
    state.input_format = r.target_format;
    return zcore::ok();
}

void shader_preset_release(Renderer& r) {
    if (!r.shader_preset) return;
    // Moving out of an optional leaves it engaged, so the reset below is what makes the renderer
    // report no preset. The local state then owns the chain and the input until the device is
    // idle.
    ShaderPresetState state = std::move(*r.shader_preset);
    r.shader_preset.reset();
    if (r.ctx && r.ctx->device) {
        r.ctx->fns.vkDeviceWaitIdle(r.ctx->device);
        if (state.input && state.input->image) gpu_destroy_image(*r.ctx, *state.input);
    }
    // Comes after the wait, as command buffers still in flight may use the chain's objects.
    state.chain.reset();
}

// The old preset is gone whatever happens next, so a failed load leaves none active. No path means
// unload, and succeeds with an empty parameter list.
zcore::Result<std::vector<PresetParameter>> shader_preset_load(Renderer& r,
                                                               std::optional<std::filesystem::path> path) {
    shader_preset_release(r);
    if (!path) return std::vector<PresetParameter>{};
    if (!r.ctx) return zcore::Error{"shader presets need a started device"};
    // A runtime already set on the renderer is kept; the built-in one only fills an empty slot.
    if (!r.preset_runtime) r.preset_runtime = preset_runtime_builtin();
    auto chain = r.preset_runtime->preset_load(*path, *r.ctx, kFrameSlots);
    if (!chain) return zcore::Error{chain.error()};
    if (!*chain) return zcore::Error{"shader preset runtime returned no chain"};
    ShaderPresetState state;
    state.parameters = (*chain)->preset_parameters();
    state.chain = std::move(*chain);
    // A fresh chain has no earlier frames to draw on, so its first recorded run is told to clear
    // its history.
    state.clear_history = true;
    std::vector<PresetParameter> out = state.parameters;
    r.shader_preset = std::move(state);
    return out;
}

bool shader_preset_loaded(const Renderer& r) {
    return r.shader_preset.has_value();
}

// Returns false when no preset is loaded or it has no parameter of that exact name. The new value
// goes to the chain only; the list in the state stays as it was loaded.
bool shader_preset_set_params(Renderer& r, std::string_view name, float value) {
    if (!r.shader_preset || r.shader_preset->parameters.empty()) return false;
    const auto& params = r.shader_preset->parameters;
    auto it =
        std::find_if(params.begin(), params.end(), [&](const PresetParameter& p) { return p.name == name; });
    if (it == params.end()) return false;
    r.shader_preset->chain->preset_set_parameter(it->name, preset_parameter_value(*it, value));
    return true;
}

zcore::Result<void> shader_preset_run(ShaderPresetState& state, VkCommandBuffer cmd, VkImageView output_view,
                                      VkFormat output_format, uint32_t width, uint32_t height,
                                      uint64_t frame_count) {
    // Returning here leaves clear_history set, so the request waits for the first run that has
    // both an input and a chain.
    if (!state.input || !state.chain) return zcore::ok();
    PresetImage input{state.input->image, state.input->view, state.input_format, state.input->width,
                      state.input->height};
    // Only a view of the output is passed in, so its image handle stays null.
    PresetImage output{VK_NULL_HANDLE, output_view, output_format, width, height};
    PresetRunOptions options;
    options.clear_history = state.clear_history;
    state.clear_history = false;
    auto done = state.chain->preset_record(cmd, input, output, frame_count, options);
    if (!done) return zcore::Error{"slang: " + done.error()};
    return zcore::ok();
}

} // namespace zrender
