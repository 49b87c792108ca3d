// The compiled shader modules, embedded into the program by the build (zrender/shaders/embed.cmake).
//
//   EmbeddedShader             a module's name and its SPIR-V bytes
//   embedded_shaders()         every module, in no particular order
//   embedded_shader(name)      one module's bytes; empty when no module has that name
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zrender {

struct EmbeddedShader {
    std::string_view name;
    std::span<const uint8_t> bytes;
};

std::span<const EmbeddedShader> embedded_shaders();
std::span<const uint8_t> embedded_shader(std::string_view name);

} // namespace zrender
