// The video-export progress screen: its figures and texts, and the panel drawn over the dimmed game.
//
//   export_time_text(seconds)           "m:ss" below one hour, else "h:mm:ss" (whole seconds)
//   ExportProgressInput, ExportFigures  what the screen reads of the export; done, total, fraction, time left
//   export_figures(in)                  the figures, or none for the preparing state
//   export_progress_line(f) / export_time_left_line(f)   "1:02 / 2:05   50%", "About 0:40 left"
//   export_screen_draw(ctx, w, h, in, pointer)   the screen into a draw context for a w x h drawable
#pragma once

#include "zui/draw2d.h"
#include "zui/widgets.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace zorva::program {

std::string export_time_text(double seconds);

struct ExportProgressInput {
    bool recording = false;
    double start = 0;
    std::optional<double> end;         // the export's end position
    std::optional<double> demo_length; // the demo's total length
    double position = 0;               // the demo's current position
    double elapsed = 0;                // real time since recording started
    std::string output_path;
    std::optional<std::string> encoder;         // none: frames written as PNG files
    std::optional<zframe::TextureId> preview;   // the export's first frame, shown while recording
    std::optional<zui::GlyphFamily> pad_glyphs; // while a gamepad is in use: Cancel shows its A button
};

struct ExportFigures {
    double done = 0, total = 0, fraction = 1;
    std::optional<double> time_left;
};

std::optional<ExportFigures> export_figures(const ExportProgressInput& in);
std::string export_progress_line(const ExportFigures& f);
std::optional<std::string> export_time_left_line(const ExportFigures& f);

// The UI scale is floor(height / 240) held to 1..8 over the whole drawable; the pointer is in virtual units.
// Whether a point (virtual units of the screen's scale) is on the Cancel button.
bool export_screen_cancel_hit(uint32_t width, uint32_t height, float x, float y);
void export_screen_draw(zui::DrawContext& ctx, uint32_t width, uint32_t height, const ExportProgressInput& in,
                        const std::optional<std::pair<float, float>>& pointer);

} // namespace zorva::program
