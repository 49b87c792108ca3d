// The shader preset readers on any text: the ".slangp" reader and the slang shader reader with an include
// resolver that answers from the input itself, and what the chain makes of a parsed preset: pass sizes
// within bounds and the texture names its passes read. Errors are texts; nothing hangs on include loops.
#include "zrender/preset_chain.h"
#include "zrender/preset_file.h"

#include "tests/support/fuzz.h"

#include <cmath>
#include <string>

namespace {

// The include named in the third seed is answered with that same text, so it starts an include
// loop from the first run.
zsupport::FuzzSeeds seeds([] {
    auto text = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    return zsupport::FuzzInputs{
        text("shaders = 2\nshader0 = \"a b.slang\"\nscale_type0 = viewport\nscale0 = 2\nshader1 = c.slang\n"
             "parameters = \"G;H\"\nG = 1.5\ntextures = \"L;M;L\"\nL = l.png\nL_linear = true\n"
             "L_mipmap = 1\nL_wrap_mode = repeat\nM = Original\n"),
        text("shaders = 3\nshader0 = a\nalias0 = first\nshader1 = b\nscale_type_x1 = absolute\nscale_x1 = "
             "1e30\n"
             "shader2 = c\ntextures = firstFeedback;PassOutput1\nfirstFeedback = OriginalHistory3\n"
             "PassOutput1 = first\n"),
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
        ZORVA_FUZZ_CHECK(p->textures.size() <= zrender::kMaxPresetTextures);
        std::vector<std::string> aliases, textures;
        for (const auto& pass : p->passes) aliases.push_back(pass.alias);
        for (const auto& t : p->textures) textures.push_back(t.name);
        // The size is carried along the chain: each pass's result is the source of the next, so a
        // scale above 1 compounds from pass to pass and must still be held within the limit.
        std::pair<uint32_t, uint32_t> source{320, 200};
        for (uint32_t i = 0; i < p->passes.size(); ++i) {
            const auto& pass = p->passes[i];
            // A finite scale can still be enormous, like the 1e30 in a seed, so the size has to be
            // bounded separately below.
            ZORVA_FUZZ_CHECK(std::isfinite(pass.scale_x) && std::isfinite(pass.scale_y));
            source = zrender::preset_pass_size(pass, source, {640, 480});
            ZORVA_FUZZ_CHECK(source.first >= 1 && source.first <= zrender::kMaxPresetImageSide);
            ZORVA_FUZZ_CHECK(source.second >= 1 && source.second <= zrender::kMaxPresetImageSide);
            // Every name and texture name of the text read as a texture of this pass.
            for (const auto& t : p->textures) {
                // The path is tried as well as the name because it can itself name a pass or an
                // image, as with "firstFeedback = OriginalHistory3" in a seed.
                for (std::string_view n : {std::string_view(t.name), std::string_view(t.path)}) {
                    auto ref =
                        zrender::preset_texture_ref(n, i, uint32_t(p->passes.size()), aliases, textures);
                    if (!ref) continue;
                    using K = zrender::PresetTextureRef;
                    // A pass can read the output only of passes before it, so pass 0 has none to
                    // read.
                    if (ref->kind == K::PassOutput) ZORVA_FUZZ_CHECK(ref->index < i);
                    // Feedback is the previous frame's image, so any pass qualifies, including
                    // this one and later ones.
                    if (ref->kind == K::PassFeedback) ZORVA_FUZZ_CHECK(ref->index < p->passes.size());
                    if (ref->kind == K::Texture) ZORVA_FUZZ_CHECK(ref->index < textures.size());
                    // History counts from 1.
                    if (ref->kind == K::History)
                        ZORVA_FUZZ_CHECK(ref->index >= 1 && ref->index <= zrender::kMaxPresetHistory);
                }
            }
        }
    }
    int includes = 0;
    // Ignores both names and returns the whole input, so any include line in it includes itself
    // again and only the reader's own limit ends the recursion.
    zrender::SlangInclude include = [&](std::string_view, std::string_view) -> zcore::Result<std::string> {
        ++includes;
        return std::string(text);
    };
    auto shader = zrender::slang_shader_parse("fuzz.slang", text, include);
    // Tested before looking at the result, so it also covers input that was refused. One call
    // beyond the limit is allowed.
    ZORVA_FUZZ_CHECK(includes <= int(zrender::kMaxSlangIncludes) + 1);
    if (shader) {
        for (const auto& param : shader->parameters) {
            float v = zrender::preset_parameter_value(param, 0.5f);
            // The declared start value is accepted even if it lies outside the range. For a
            // parameter with start 2.2 and range 1 to 3, asking for 0.5 may give 2.2 or something
            // from 1 to 3, but not 0.5.
            ZORVA_FUZZ_CHECK(v == param.initial || (v >= param.minimum && v <= param.maximum));
        }
    }
    return 0;
}
