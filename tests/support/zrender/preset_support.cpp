/*
 * Fills a shader template and writes presets to disk, with one shader file per pass and a preset
 * text that refers to them by bare file name. File names are made from the preset's name and the
 * pass number, so presets sharing a folder need different names.
 */
#include "tests/support/zrender/preset_support.h"

#include <fmt/format.h>

namespace zsupport {

std::string slang_pass(std::string_view fragment_decls, std::string_view fragment_body,
                       std::string_view extra_ubo) {
    // Doubled braces come out as single ones. The arguments are inserted untouched, so shader code
    // passed in keeps its own braces single.
    return fmt::format("#version 450\n"
                       "layout(std140, set = 0, binding = 0) uniform UBO {{\n"
                       "    mat4 MVP;\n"
                       "    {}\n"
                       "}} global;\n"
                       "#pragma stage vertex\n"
                       "layout(location = 0) in vec4 Position;\n"
                       "layout(location = 1) in vec2 TexCoord;\n"
                       "layout(location = 0) out vec2 vTex;\n"
                       "void main() {{ gl_Position = global.MVP * Position; vTex = TexCoord; }}\n"
                       "#pragma stage fragment\n"
                       "layout(location = 0) in vec2 vTex;\n"
                       "layout(location = 0) out vec4 FragColor;\n"
                       "{}\n"
                       "void main() {{ {} }}\n",
                       extra_ubo, fragment_decls, fragment_body);
}

std::filesystem::path write_preset(const TempDir& dir, std::string_view name,
                                   const std::vector<PresetPassText>& passes, std::string_view extra) {
    std::string text = fmt::format("shaders = {}\n", passes.size());
    for (size_t i = 0; i < passes.size(); ++i) {
        std::string shader = fmt::format("{}_pass{}.slang", name, i);
        dir.write(shader, passes[i].shader);
        text += fmt::format("shader{} = {}\n", i, shader);
        std::string options = passes[i].options;
        // The search restarts each time and ends because the digits put in hold no braces. In pass
        // 1, "scale{} = 2.0" becomes "scale1 = 2.0".
        for (size_t at = options.find("{}"); at != std::string::npos; at = options.find("{}"))
            options.replace(at, 2, std::to_string(i));
        text += options;
        // Without this line break the next key would run on from the last option.
        if (!options.empty() && options.back() != '\n') text += '\n';
    }
    text += extra;
    return dir.write(fmt::format("{}.slangp", name), text);
}

} // namespace zsupport
