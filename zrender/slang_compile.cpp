/*
 * Turns the GLSL text of a parsed preset shader into SPIR-V with glslang, and reads a module's
 * interface back with SPIRV-Cross. slang_compile sends both stages through compile_stage, while
 * slang_reflect takes the words of a single stage, so a whole shader needs one call per stage.
 * Nothing is kept between calls except glslang's process-wide start. A failure comes back as error
 * text that names the shader and stage, or the reflection step that stopped. Without
 * ZRENDER_HAVE_SLANG_COMPILER the same functions exist, but compiling and reflecting return an
 * error.
 */
#include "zrender/slang_compile.h"

#include <fmt/format.h>

#ifdef ZRENDER_HAVE_SLANG_COMPILER
#include <glslang/Include/glslang_c_interface.h>
#include <glslang/Public/resource_limits_c.h>
#include <spirv_cross/spirv_cross_c.h>

#include <memory>
#include <mutex>
#endif

namespace zrender {

#ifdef ZRENDER_HAVE_SLANG_COMPILER

namespace {

// glslang keeps process-wide tables: started once, for the life of the program.
void glslang_start() {
    static std::once_flag once;
    // Callers that arrive during the first start wait here until it has finished, so compile_stage
    // can call this for every stage.
    std::call_once(once, [] { glslang_initialize_process(); });
}

struct ShaderDeleter {
    void operator()(glslang_shader_t* s) const { glslang_shader_delete(s); }
};
struct ProgramDeleter {
    void operator()(glslang_program_t* p) const { glslang_program_delete(p); }
};

std::string log_text(const char* log) {
    // A null log counts as empty. Trailing newlines and spaces go, so "ERROR: x\n\n" ends an error
    // message as "ERROR: x".
    std::string s = log ? log : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Compiles and links one stage as a program of its own, so a mismatch between the vertex outputs
// and fragment inputs is not found here. The name and stage_name only label errors.
zcore::Result<std::vector<uint32_t>> compile_stage(const std::string& text, glslang_stage_t stage,
                                                   std::string_view name, std::string_view stage_name) {
    glslang_start();
    glslang_input_t input{};
    input.language = GLSLANG_SOURCE_GLSL;
    input.stage = stage;
    input.client = GLSLANG_CLIENT_VULKAN;
    input.client_version = GLSLANG_TARGET_VULKAN_1_3;
    input.target_language = GLSLANG_TARGET_SPV;
    input.target_language_version = GLSLANG_TARGET_SPV_1_6;
    // Borrowed, not copied: text has to stay alive and unchanged until parsing is done.
    input.code = text.c_str();
    // Applies to text that has no #version line of its own.
    input.default_version = 450;
    input.default_profile = GLSLANG_NO_PROFILE;
    input.messages =
        static_cast<glslang_messages_t>(GLSLANG_MSG_SPV_RULES_BIT | GLSLANG_MSG_VULKAN_RULES_BIT);
    input.resource = glslang_default_resource();
    std::unique_ptr<glslang_shader_t, ShaderDeleter> shader(glslang_shader_create(&input));
    if (!shader) return zcore::Error{fmt::format("{}: the {} stage could not be set up", name, stage_name)};
    // Preprocessing has to come first, because glslang's C interface parses the preprocessed text.
    // The || stops at the step that failed, so the log read below belongs to it.
    if (!glslang_shader_preprocess(shader.get(), &input) || !glslang_shader_parse(shader.get(), &input))
        return zcore::Error{fmt::format("{} ({}): {}", name, stage_name,
                                        log_text(glslang_shader_get_info_log(shader.get())))};
    // Declared after shader and so destroyed before it: the program refers to the shader that is
    // added to it.
    std::unique_ptr<glslang_program_t, ProgramDeleter> program(glslang_program_create());
    glslang_program_add_shader(program.get(), shader.get());
    if (!glslang_program_link(program.get(), input.messages))
        return zcore::Error{fmt::format("{} ({}): {}", name, stage_name,
                                        log_text(glslang_program_get_info_log(program.get())))};
    // Generation returns no status, so an empty result is what reveals a failure. The size is
    // counted in 32-bit words, not bytes, and fits the vector as it is.
    glslang_program_SPIRV_generate(program.get(), stage);
    size_t words = glslang_program_SPIRV_get_size(program.get());
    std::vector<uint32_t> out(words);
    if (words) glslang_program_SPIRV_get(program.get(), out.data());
    if (out.empty()) return zcore::Error{fmt::format("{} ({}): no code was generated", name, stage_name)};
    return out;
}

// The context owns all that SPIRV-Cross hands out from it (parsed code, compiler, resource lists,
// names), so freeing it is the only clean-up slang_reflect needs.
struct ContextDeleter {
    void operator()(spvc_context_s* c) const { spvc_context_destroy(c); }
};

} // namespace

bool slang_compiler_available() {
    return true;
}

zcore::Result<SlangSpirv> slang_compile(const SlangShader& shader, std::string_view name) {
    SlangSpirv out;
    auto vertex = compile_stage(shader.vertex, GLSLANG_STAGE_VERTEX, name, "vertex");
    // A vertex error ends the call before the fragment stage is tried, so one call reports at most
    // one stage.
    if (!vertex) return zcore::Error{vertex.error()};
    auto fragment = compile_stage(shader.fragment, GLSLANG_STAGE_FRAGMENT, name, "fragment");
    if (!fragment) return zcore::Error{fragment.error()};
    out.vertex = std::move(*vertex);
    out.fragment = std::move(*fragment);
    return out;
}

// Strings are copied into the result, because the names SPIRV-Cross returns die with the context
// when this function ends.
zcore::Result<SlangStageLayout> slang_reflect(const std::vector<uint32_t>& spirv) {
    spvc_context raw = nullptr;
    if (spvc_context_create(&raw) != SPVC_SUCCESS) return zcore::Error{"reflection: no context"};
    std::unique_ptr<spvc_context_s, ContextDeleter> ctx(raw);
    auto failed = [&](const char* what) {
        return zcore::Error{
            fmt::format("reflection: {}: {}", what, spvc_context_get_last_error_string(ctx.get()))};
    };
    spvc_parsed_ir ir = nullptr;
    if (spvc_context_parse_spirv(ctx.get(), spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS)
        return failed("unreadable code");
    spvc_compiler compiler = nullptr;
    // The compiler takes over ir, which must not be used after this call. No output language is
    // needed for reflection, hence the NONE backend.
    if (spvc_context_create_compiler(ctx.get(), SPVC_BACKEND_NONE, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                     &compiler) != SPVC_SUCCESS)
        return failed("no compiler");
    spvc_resources resources = nullptr;
    if (spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS)
        return failed("no resources");
    SlangStageLayout out;
    // Fills b from the only block of the given kind. A stage without one is no error: b keeps
    // present == false and its zero defaults.
    auto block = [&](spvc_resource_type type, SlangBlock& b) -> zcore::Result<void> {
        const spvc_reflected_resource* list = nullptr;
        size_t count = 0;
        if (spvc_resources_get_resource_list_for_type(resources, type, &list, &count) != SPVC_SUCCESS)
            return failed("no resource list");
        if (count > 1) return zcore::Error{"reflection: more than one block of a kind"};
        if (count == 0) return zcore::ok();
        b.present = true;
        // A push block carries neither decoration, and SPIRV-Cross answers 0 for an absent one, so
        // set and binding mean something for the uniform block only.
        b.set = spvc_compiler_get_decoration(compiler, list[0].id, SpvDecorationDescriptorSet);
        b.binding = spvc_compiler_get_decoration(compiler, list[0].id, SpvDecorationBinding);
        spvc_type t = spvc_compiler_get_type_handle(compiler, list[0].base_type_id);
        size_t size = 0;
        if (spvc_compiler_get_declared_struct_size(compiler, t, &size) != SPVC_SUCCESS)
            return failed("no block size");
        b.size = size;
        unsigned members = spvc_type_get_num_member_types(t);
        for (unsigned i = 0; i < members; ++i) {
            const char* n = spvc_compiler_get_member_name(compiler, list[0].base_type_id, i);
            // The names, offsets and sizes are parallel lists. A std140 block of a mat4, a vec4
            // and a float gives offsets 0, 64, 80 and sizes 64, 16, 4, with a block size of 84.
            b.members.emplace_back(n ? n : "");
            unsigned offset = 0;
            size_t member_size = 0;
            if (spvc_compiler_type_struct_member_offset(compiler, t, i, &offset) != SPVC_SUCCESS ||
                spvc_compiler_get_declared_struct_member_size(compiler, t, i, &member_size) != SPVC_SUCCESS)
                return failed("no member layout");
            b.offsets.push_back(offset);
            b.sizes.push_back(static_cast<uint32_t>(member_size));
        }
        return zcore::ok();
    };
    if (auto u = block(SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, out.uniforms); !u) return zcore::Error{u.error()};
    if (auto p = block(SPVC_RESOURCE_TYPE_PUSH_CONSTANT, out.push); !p) return zcore::Error{p.error()};
    const spvc_reflected_resource* images = nullptr;
    size_t count = 0;
    // This list holds combined image samplers such as sampler2D; separately declared textures and
    // samplers are in other lists and do not appear.
    if (spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &images,
                                                  &count) != SPVC_SUCCESS)
        return failed("no texture list");
    for (size_t i = 0; i < count; ++i)
        out.textures.push_back(
            {images[i].name ? images[i].name : "",
             spvc_compiler_get_decoration(compiler, images[i].id, SpvDecorationDescriptorSet),
             spvc_compiler_get_decoration(compiler, images[i].id, SpvDecorationBinding)});
    const spvc_reflected_resource* inputs = nullptr;
    if (spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, &inputs,
                                                  &count) != SPVC_SUCCESS)
        return failed("no input list");
    // Built-in inputs such as gl_VertexIndex are not in this list, so each entry has a real
    // location.
    for (size_t i = 0; i < count; ++i)
        out.inputs.push_back(spvc_compiler_get_decoration(compiler, inputs[i].id, SpvDecorationLocation));
    return out;
}

#else

// Callers can ask this first instead of relying on the errors the two stubs below return.
bool slang_compiler_available() {
    return false;
}

zcore::Result<SlangSpirv> slang_compile(const SlangShader&, std::string_view) {
    return zcore::Error{"shader preset compiling is not available in this build"};
}

zcore::Result<SlangStageLayout> slang_reflect(const std::vector<uint32_t>&) {
    return zcore::Error{"shader preset reflection is not available in this build"};
}

#endif

} // namespace zrender
