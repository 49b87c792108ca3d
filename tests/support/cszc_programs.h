// Client-side programs (csprogs.dat) for tests, fuzz harnesses, benchmarks and the sample game.
//
//   client_program_builder()          system defs, the host-written and trace globals, the client fields
//   CallArg::f(v) / ::v(x, y, z) / ::s(text)   constant arguments of a builtin call
//   emit_builtin_call(b, name, number, args, result_to)   inside an open function: call a builtin
//       (declared once under that name and number) with constant arguments; the result word is copied to
//       `result_to` when given
//   hud_fill_program(x, y, w, h, rgb)  CSZC_DrawHud fills that rectangle of the virtual screen
//   view_program(render, fov, mask, draws)  CSZC_UpdateView clears the scene, adds the engine's entities of
//                                      `mask` (1 world, 2 view models), sets the fov and renders or not;
//                                      with `draws`, fills a 4 x 4 square at the top left
#pragma once

#include "tests/support/program_builder.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zsupport {

ProgramBuilder client_program_builder();

struct CallArg {
    enum class Kind : uint8_t { Float, Vector, String } kind = Kind::Float;
    std::array<float, 3> v{};
    std::string text;
    static CallArg f(float x) { return {Kind::Float, {x, 0, 0}, {}}; }
    static CallArg vec(float x, float y, float z) { return {Kind::Vector, {x, y, z}, {}}; }
    static CallArg s(std::string text) { return {Kind::String, {}, std::move(text)}; }
};

void emit_builtin_call(ProgramBuilder& b, std::string_view name, int32_t number,
                       const std::vector<CallArg>& args, std::optional<uint16_t> result_to = std::nullopt);

std::vector<uint8_t> hud_fill_program(float x, float y, float w, float h, std::array<float, 3> rgb);
std::vector<uint8_t> view_program(bool render, float fov, float mask, bool draws = false);

} // namespace zsupport
