// Slang shader presets as text: the ".slangp" file that lists a chain of passes, and the "#pragma"
// lines of a slang shader (stages, parameters, pass name and format). Bytes in, records or an error out;
// nothing here opens a file, so a fuzz harness drives it from bytes.
//
//   PresetParameter                one tunable: name, description, initial, minimum, maximum, step
//   PresetPass, PresetTexture, PresetFile     a preset's passes, its parameter overrides and its textures
//   preset_file_parse              the ".slangp" text
//   SlangShader, slang_shader_parse    one shader's stage texts and declarations; includes come from
//                                  the caller's resolver, which decides what a path may name
//   preset_parameter_value         the value a parameter takes for a requested one: clamped to its bounds,
//                                  its initial value when the bounds are unusable or the request is NaN
#pragma once

#include "zcore/result.h"
#include "zframe/render_types.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zrender {

using zframe::PresetParameter;

struct PresetPass {
    std::string shader; // as written, relative to the preset's folder
    std::optional<bool> filter_linear;
    std::string scale_type_x = "source", scale_type_y = "source";
    float scale_x = 1.0f, scale_y = 1.0f;
    bool scale_given = false; // the preset set a scale type or a scale for this pass
    std::string alias;
    std::string wrap_mode = "clamp_to_border";
    bool mipmap_input = false, float_framebuffer = false, srgb_framebuffer = false;
    uint32_t frame_count_mod = 0;
};

// A picture the preset names ("textures" list): the name its shaders sample, its file and sampling.
struct PresetTexture {
    std::string name;
    std::string path; // as written, relative to the preset's folder
    bool linear = false;
    std::string wrap_mode = "clamp_to_border";
    bool mipmap = false;
};

struct PresetFile {
    std::vector<PresetPass> passes;
    std::vector<std::pair<std::string, float>> parameter_values; // from the "parameters" list, in its order
    std::vector<PresetTexture> textures;
};

inline constexpr uint32_t kMaxPresetPasses = 64;
// Each texture is a file read and an image on the GPU for as long as the preset is loaded.
inline constexpr uint32_t kMaxPresetTextures = 32;
inline constexpr uint64_t kMaxPresetFileBytes = 1 << 20;

zcore::Result<PresetFile> preset_file_parse(std::string_view text);

struct SlangShader {
    std::string vertex, fragment; // each stage's text, "#pragma stage" lines taken out
    std::vector<PresetParameter> parameters;
    std::string name, format;
};

// Resolves an "#include" path against the including file; the text of the file or an error.
using SlangInclude =
    std::function<zcore::Result<std::string>(std::string_view including, std::string_view path)>;
inline constexpr uint32_t kMaxSlangIncludeDepth = 16;
inline constexpr uint32_t kMaxSlangIncludes = 256;
inline constexpr uint64_t kMaxSlangShaderBytes = 4 << 20;

zcore::Result<SlangShader> slang_shader_parse(std::string_view file_name, std::string_view text,
                                              const SlangInclude& include);

float preset_parameter_value(const PresetParameter& p, float requested);

} // namespace zrender
