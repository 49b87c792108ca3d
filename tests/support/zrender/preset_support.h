// Tiny slang shader presets for tests, written into a temporary folder.
//
//   slang_pass(fragment_decls, fragment_body)   a whole slang shader: the usual vertex stage (MVP from
//                                  the uniform block at binding 0) and a fragment stage with the given
//                                  declarations and main body, reading vTex and writing FragColor
//   PresetPassText, write_preset   a ".slangp" with its shaders beside it; returns the preset's path
#pragma once

#include "tests/support/temp_dir.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zsupport {

// The uniform block is `global` at binding 0 and always holds MVP first; `extra_ubo` adds members
// after it (for example "vec4 SourceSize;").
std::string slang_pass(std::string_view fragment_decls, std::string_view fragment_body,
                       std::string_view extra_ubo = "");

struct PresetPassText {
    std::string shader;  // the slang text
    std::string options; // extra ".slangp" lines for this pass; "{}" stands for its number
};

std::filesystem::path write_preset(const TempDir& dir, std::string_view name,
                                   const std::vector<PresetPassText>& passes, std::string_view extra = "");

} // namespace zsupport
