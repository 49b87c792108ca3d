// The shader preset readers on any text: the ".slangp" reader and the slang shader reader with an include
// resolver that answers from the input itself. Errors are texts; nothing hangs on include loops.
#include "zrender/preset_file.h"

#include "tests/support/fuzz.h"

#include <cmath>
#include <string>

namespace {

zsupport::FuzzSeeds seeds([] {
    auto text = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    return zsupport::FuzzInputs{
        text("shaders = 2\nshader0 = \"a b.slang\"\nscale_type0 = viewport\nscale0 = 2\nshader1 = c.slang\n"
             "parameters = \"G;H\"\nG = 1.5\ntextures = L\nL = l.png\n"),
        text("#version 450\n#pragma parameter G \"Gamma\" 2.2 1 3 0.1\n#include \"self\"\n#pragma stage "
             "vertex\n"
             "void main(){}\n#pragma stage fragment\nvoid main(){}\n"),
        text("#reference \"x.slangp\"\n"),
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto p = zrender::preset_file_parse(text)) {
        ZORVA_FUZZ_CHECK(!p->passes.empty() && p->passes.size() <= zrender::kMaxPresetPasses);
        for (const auto& pass : p->passes)
            ZORVA_FUZZ_CHECK(std::isfinite(pass.scale_x) && std::isfinite(pass.scale_y));
    }
    int includes = 0;
    zrender::SlangInclude include = [&](std::string_view, std::string_view) -> zcore::Result<std::string> {
        ++includes;
        return std::string(text);
    };
    auto shader = zrender::slang_shader_parse("fuzz.slang", text, include);
    ZORVA_FUZZ_CHECK(includes <= int(zrender::kMaxSlangIncludes) + 1);
    if (shader) {
        for (const auto& param : shader->parameters) {
            float v = zrender::preset_parameter_value(param, 0.5f);
            ZORVA_FUZZ_CHECK(v == param.initial || (v >= param.minimum && v <= param.maximum));
        }
    }
    return 0;
}
