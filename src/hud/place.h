// Element sizes and placement: each element's natural size, then one screen rectangle per element in
// HUD pixels, hung from its anchor 8 pixels in from the edge, kept on screen and moved off the elements
// placed before it.
//
//   HudSize, hud_element_sizes(ctx, elements, measure)      sizes independent of the game state
//   hud_anchor_point(anchor, W, H)                          the anchor's point on a W x H HUD
//   hud_layout_place(elements, sizes, W, H, select)         the selected element is placed last
//   hud_layout_place_drag(elements, sizes, W, H, dragged, origin)   the editor's drag: the others make way
#pragma once

#include "src/hud/draw.h"

#include <optional>
#include <utility>
#include <vector>

namespace zorva::hud {

using HudSize = std::pair<float, float>; // width, height

std::vector<HudSize> hud_element_sizes(zui::DrawContext& ctx, const std::vector<HudElement>& elements,
                                       const HudMeasureInfo& measure);
// The same into a list the caller keeps, so a steady frame allocates nothing.
void hud_element_sizes_into(zui::DrawContext& ctx, const std::vector<HudElement>& elements,
                            const HudMeasureInfo& measure, std::vector<HudSize>& out,
                            HudTextSegments* scratch = nullptr);

std::pair<float, float> hud_anchor_point(HudAnchor anchor, float width, float height);

std::vector<HudRect> hud_layout_place(const std::vector<HudElement>& elements,
                                      const std::vector<HudSize>& sizes, float width, float height,
                                      std::optional<std::size_t> select);
std::vector<HudRect> hud_layout_place_drag(const std::vector<HudElement>& elements,
                                           const std::vector<HudSize>& sizes, float width, float height,
                                           std::size_t dragged, const HudRect& origin);

} // namespace zorva::hud
