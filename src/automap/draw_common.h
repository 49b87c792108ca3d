// What the automap's drawing files share: a line in virtual units, the compass and the view label.
#pragma once

#include "src/automap/automap.h"

namespace zorva::automap {

void draw_segment(zui::DrawContext& ctx, const ScreenSegment& s, float width, const zui::Rgba& rgba);
void draw_segment(zui::DrawContext& ctx, float x0, float y0, float x1, float y1, float width,
                  const zui::Rgba& rgba);
// The north needle at C, k long, its "N" j out; yaw is the camera's.
void draw_compass(zui::DrawContext& ctx, float cx, float cy, float k, float j, float yaw, float alpha);
float line_width_for_scale(float ui_scale);

inline constexpr zui::Rgba kPanelFill{0.03f, 0.04f, 0.06f, 0.78f};
inline constexpr zui::Rgba kPanelBorder{0.75f, 0.58f, 0.30f, 0.75f};

} // namespace zorva::automap
