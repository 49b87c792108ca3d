// The font files built into the program (zui/fonts/manifest.cmake lists them).
//
//   EmbeddedFont        one role: its name, the file's bytes and the face index inside the file
//   embedded_fonts()    every role in manifest order
//   embedded_font(role) the row of one role, or none
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zui {

struct EmbeddedFont {
    std::string_view role;
    std::span<const uint8_t> bytes;
    uint32_t face_index = 0;
};

std::vector<EmbeddedFont> embedded_fonts();
std::optional<EmbeddedFont> embedded_font(std::string_view role);

} // namespace zui
