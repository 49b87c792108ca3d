// The preset runtime's compiler: one slang shader's stages to SPIR-V with glslang, and what each stage
// declares (uniform block, push block, sampled textures) read back with SPIRV-Cross. Builds without
// those libraries (the Windows build) keep the calls and report that compiling is not available.
//
//   slang_compiler_available       whether this build compiles presets
//   SlangSpirv, slang_compile      the vertex and fragment SPIR-V of a parsed shader
//   SlangStageLayout, slang_reflect    a stage's blocks (sizes, member names, offsets and sizes), its
//                                  textures and its input locations
#pragma once

#include "zcore/result.h"
#include "zrender/preset_file.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zrender {

bool slang_compiler_available();

struct SlangSpirv {
    std::vector<uint32_t> vertex, fragment;
};
zcore::Result<SlangSpirv> slang_compile(const SlangShader& shader, std::string_view name);

struct SlangBlock {
    bool present = false;
    uint32_t set = 0, binding = 0;
    uint64_t size = 0;
    std::vector<std::string> members;
    std::vector<uint32_t> offsets, sizes; // of each member, in bytes
};
struct SlangTexture {
    std::string name;
    uint32_t set = 0, binding = 0;
};
struct SlangStageLayout {
    SlangBlock uniforms, push;
    std::vector<SlangTexture> textures;
    std::vector<uint32_t> inputs; // the locations the stage reads
};
zcore::Result<SlangStageLayout> slang_reflect(const std::vector<uint32_t>& spirv);

} // namespace zrender
