// The console on screen: the classic and modern views, the notify lines, the chat prompt and the centre
// print, drawn into a frame's DrawContext; the modern view's pointer mapping and selection text.
//
//   console_draw(con, ctx, conback, notify_allowed, centre_allowed)   the console's part of one frame
//   console_draw_notify(con, ctx)                  notify lines and chat prompt while the console is up
//   console_draw_centerprint(con, ctx, max_chars)  the centre print; max_chars limits the revealed characters
//   console_draw_modern(con, ctx)                  the modern view (console_draw picks it)
//   console_lines_draw / console_scrollbar_draw    one grid row; the scroll bar
//   console_cell_at(con, x, y)                     the drawn grid cell under a pointer in virtual units
//   console_selection_text(con)                    the selected text as the user sees it, or none
//   console_pointer_move(con, x, y)                the cell under the pointer kept; a drag's second end
//   console_pointer_press(con)                     a selection started on the cell under the pointer
//   console_pointer_release(con)                   the drag ended: the text to copy, or none
//   console_list_clear(con)                        empties the completion list
#pragma once

#include "zui/console.h"
#include "zui/draw2d.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zui {

inline constexpr uint64_t kNoCharLimit = std::numeric_limits<uint64_t>::max();

void console_draw(Console& con, DrawContext& ctx, std::optional<zframe::TextureId> conback,
                  bool notify_allowed, bool centre_allowed);
void console_draw_notify(Console& con, DrawContext& ctx);
void console_draw_centerprint(Console& con, DrawContext& ctx, uint64_t max_chars);
void console_draw_modern(Console& con, DrawContext& ctx);

struct ConsoleSelection {
    bool active = false;
    ConsoleCellPos a, b;
};
void console_lines_draw(DrawContext& ctx, float y, uint64_t row, const std::vector<ConsoleCell>& cells,
                        uint64_t columns, float cw, const ConsoleSelection& selection);
void console_scrollbar_draw(Console& con, DrawContext& ctx, float right, float track, uint64_t rows);

std::optional<ConsoleCellPos> console_cell_at(const Console& con, float x, float y);
std::optional<std::string> console_selection_text(const Console& con);
void console_pointer_move(Console& con, float x, float y);
bool console_pointer_press(Console& con);
std::optional<std::string> console_pointer_release(Console& con);
void console_list_clear(Console& con);

} // namespace zui
