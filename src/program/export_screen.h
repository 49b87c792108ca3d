// The video-export progress screen: its figures and texts, and the panel drawn over the dimmed game.
//
//   export_time_text(seconds)           "m:ss" below one hour, else "h:mm:ss" (whole seconds)
//   ExportProgressInput, ExportFigures  what the screen reads of the export; done, total, fraction, time left
//   export_figures(in)                  the figures, or none for the preparing state
//   export_progress_line(f) / export_time_left_line(f)   "1:02 / 2:05   50%", "About 0:40 left"
//   export_screen_draw(ctx, in, pointer)   the layout of the screen into a draw context (virtual units)
#pragma once

#include "zui/draw2d.h"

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
    std::optional<std::string> encoder; // none: frames written as PNG files
};

struct ExportFigures {
    double done = 0, total = 0, fraction = 1;
    std::optional<double> time_left;
};

std::optional<ExportFigures> export_figures(const ExportProgressInput& in);
std::string export_progress_line(const ExportFigures& f);
std::optional<std::string> export_time_left_line(const ExportFigures& f);

void export_screen_draw(zui::DrawContext& ctx, const ExportProgressInput& in,
                        const std::optional<std::pair<float, float>>& pointer);

} // namespace zorva::program
