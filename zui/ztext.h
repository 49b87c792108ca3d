// Game text (the game's one-byte character set, maybe with UTF-8 typed into it) drawn in the classic
// 8 x 8 cells or, under another language with the UI font loaded, as UI-font runs.
//
//   TextCursor, text_cursor_next(cur)   the walk that tells charset bytes from embedded UTF-8 characters
//   ZtextRun, ztext_runs(text)          game text split into UI-font runs and classic cells
//   ztext_ui_mode(ctx)                  whether game text draws with the UI font
//   ztext_draw / ztext_width            draw and measure game text
//   ztext_draw_colored                  a translated title in the alternate colour
//   level_select_title_width            the width of the translated "Level Select"
//   alternate_colour(rgba)              the charset's high-bit colour
#pragma once

#include "zui/draw2d.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zui {

struct TextCursor {
    std::string_view text;
    std::size_t position = 0;
    std::size_t run_end = 0;
    bool utf8 = false;
};

struct TextItem {
    enum class Kind : uint8_t { end, byte, character };
    Kind kind = Kind::end;
    uint32_t value = 0;
};

TextItem text_cursor_next(TextCursor& cur);

struct ZtextRun {
    bool cell = false; // a classic cell of `byte`; else a text run
    uint8_t byte = 0;
    std::string text; // UTF-8
    bool alternate = false;
    bool operator==(const ZtextRun&) const = default;
};

std::vector<ZtextRun> ztext_runs(std::string_view text);

Rgba alternate_colour(const Rgba& rgba);
bool ztext_ui_mode(const DrawContext& ctx);
float ztext_draw(DrawContext& ctx, float x, float y, std::string_view text, const Rgba& rgba);
float ztext_width(DrawContext& ctx, std::string_view text);
void ztext_draw_colored(DrawContext& ctx, float x, float y, std::string_view english);
float level_select_title_width(DrawContext& ctx);

// One charset cell at virtual (x, y), 8 units square.
void ztext_cell(DrawContext& ctx, float x, float y, uint8_t code, const Rgba& rgba);

} // namespace zui
