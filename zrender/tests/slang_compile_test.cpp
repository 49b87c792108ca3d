// The preset compiler: a tiny slang shader's two stages to SPIR-V and what they declare; compile errors
// come back as the compiler's log.
#include "zrender/preset_file.h"
#include "zrender/slang_compile.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Parses short shader texts, compiles them to SPIR-V and reads back what the stages declare. Data
// runs from slang_shader_parse through slang_compile to slang_reflect, and a step needs the result
// of the one before it, so success is asserted before a result is dereferenced. The first test
// follows this valid shader down the whole path; the second breaks a fragment stage to look at the
// error text. Both skip when the build has no compiler.
constexpr const char* kInvert = R"(#version 450
layout(set = 0, binding = 0, std140) uniform UBO { mat4 MVP; vec4 OutputSize; } global;
layout(push_constant) uniform Push { vec4 SourceSize; uint FrameCount; float Strength; } params;
#pragma parameter Strength "Inversion strength" 1.0 0.0 1.0 0.05
#pragma stage vertex
layout(location = 0) in vec4 Position;
layout(location = 1) in vec2 TexCoord;
layout(location = 0) out vec2 vTexCoord;
void main() { gl_Position = global.MVP * Position; vTexCoord = TexCoord; }
#pragma stage fragment
layout(location = 0) in vec2 vTexCoord;
layout(location = 0) out vec4 FragColor;
layout(set = 0, binding = 2) uniform sampler2D Source;
void main() {
    vec4 c = texture(Source, vTexCoord);
    FragColor = vec4(mix(c.rgb, 1.0 - c.rgb, params.Strength), c.a);
}
)";

TEST(SlangCompile, AShaderCompilesAndDeclaresItsBlocksAndTextures) {
    auto shader = zrender::slang_shader_parse("invert.slang", kInvert, {});
    ASSERT_TRUE(shader) << shader.error();
    ASSERT_EQ(shader->parameters.size(), 1u);
    auto spirv = zrender::slang_compile(*shader, "invert.slang");
    // Asked after the parse and the compile, so a build without the compiler still checks that
    // parsing works and that compiling fails with this exact text.
    if (!zrender::slang_compiler_available()) {
        ASSERT_FALSE(spirv);
        EXPECT_EQ(spirv.error(), "shader preset compiling is not available in this build");
        GTEST_SKIP() << "this build has no preset compiler";
    }
    ASSERT_TRUE(spirv) << spirv.error();
    ASSERT_FALSE(spirv->vertex.empty());
    EXPECT_EQ(spirv->vertex[0], 0x07230203u) << "SPIR-V magic";
    auto vertex = zrender::slang_reflect(spirv->vertex);
    ASSERT_TRUE(vertex) << vertex.error();
    EXPECT_TRUE(vertex->uniforms.present);
    // In std140 the mat4 takes 64 bytes and the vec4 after it 16: 64 + 16 = 80.
    EXPECT_EQ(vertex->uniforms.size, 80u);
    // The vertex code reads MVP alone, yet OutputSize is expected too: members count as declared,
    // used or not.
    EXPECT_EQ(vertex->uniforms.members, (std::vector<std::string>{"MVP", "OutputSize"}));
    auto fragment = zrender::slang_reflect(spirv->fragment);
    ASSERT_TRUE(fragment) << fragment.error();
    EXPECT_TRUE(fragment->push.present);
    // The vec4 fills bytes 0 to 15, the uint 16 to 19 and the float 20 to 23, so the size is 24,
    // not rounded up to 32.
    EXPECT_EQ(fragment->push.size, 24u);
    EXPECT_EQ(fragment->push.members, (std::vector<std::string>{"SourceSize", "FrameCount", "Strength"}));
    ASSERT_EQ(fragment->textures.size(), 1u);
    EXPECT_EQ(fragment->textures[0].name, "Source");
    EXPECT_EQ(fragment->textures[0].binding, 2u);
}

TEST(SlangCompile, ACompileErrorNamesTheShaderAndTheStage) {
    if (!zrender::slang_compiler_available()) GTEST_SKIP() << "this build has no preset compiler";
    auto shader = zrender::slang_shader_parse("bad.slang",
                                              "#version 450\n#pragma stage vertex\nvoid main() {}\n#pragma "
                                              "stage fragment\nvoid main() { x = 1; }\n",
                                              {});
    ASSERT_TRUE(shader) << shader.error();
    auto spirv = zrender::slang_compile(*shader, "bad.slang");
    ASSERT_FALSE(spirv);
    // The vertex stage is valid, so the prefix must name the fragment stage.
    EXPECT_TRUE(spirv.error().starts_with("bad.slang (fragment): ")) << spirv.error();
    EXPECT_NE(spirv.error().find("'x'"), std::string::npos) << spirv.error();
    // Three words are fewer than the five of a SPIR-V header, and the first is not the magic
    // number.
    EXPECT_FALSE(zrender::slang_reflect({1, 2, 3}));
}

} // namespace
