// What the console's drawing keeps in the console between frames: the values the frame assembly copies
// in before drawing, and the layout the draw writes back for printing, keys and the pointer.
#pragma once

#include <cstdint>
#include <optional>

namespace zui {

struct ConsoleCellPos {
    uint64_t row = 0, column = 0;
    bool operator==(const ConsoleCellPos&) const = default;
};

struct ConsoleView {
    // Copied in by the frame assembly.
    float slide = 0;            // 0..1, advanced by the host frame
    float background_alpha = 1; // scr_conalpha as it stands
    double notify_time = 3;     // max(0, con_notifytime)
    // Written by the modern view.
    float height = 0;
    float text_top = 15;
    float first_row_y = 15; // top of the first drawn row; the rows sit on the bottom of the text area
    float cell_width = 0;
    // The pointer selection, in drawn rows and cells; the cell under the pointer (none off the text), and
    // whether a press of the first mouse button is dragging the selection's second end.
    ConsoleCellPos selection_start, selection_end;
    std::optional<ConsoleCellPos> pointer_cell;
    bool selection_drag = false;
};

} // namespace zui
