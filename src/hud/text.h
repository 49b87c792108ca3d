// The HUD's one-line text elements: clock, timer, personal best, kills, secrets, speed and the six
// performance readings, as coloured segments; measured with their widest sample texts.
//
//   HudTextSegment, hud_text_segments(e, inputs, measuring)
//   HudTextSegments, hud_text_segments_into(e, inputs, measuring, out)   the same into storage the caller
//                                 keeps, so a steady frame allocates nothing
//   clock_text(h, m, s, format)   "09:03", "09:03:07", "9:03 AM", "1:07:09 PM"
//   hud_pb_label(category, font)  "PB " or "PB no-hit " and the like, translated
//   time_text_or_blank(state, seconds, decimals)
//   digits_to_eights(text)
//   hud_draw_text_element(ctx, pics, e, w, h, inputs)
#pragma once

#include "src/hud/draw.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace zorva::hud {

struct HudTextSegment {
    std::string text;
    HudRgba colour{1, 1, 1, 1};
};

// At most two segments: a label and a value.
struct HudTextSegments {
    std::array<HudTextSegment, 2> items;
    std::size_t count = 0;
    const HudTextSegment* begin() const { return items.data(); }
    const HudTextSegment* end() const { return items.data() + count; }
};
bool hud_text_segments_into(const HudElement& e, const HudDrawInputs* in, bool measuring,
                            HudTextSegments& out);
std::optional<std::vector<HudTextSegment>> hud_text_segments(const HudElement& e, const HudDrawInputs* in,
                                                             bool measuring);
std::string clock_text(int32_t hour, int32_t minute, int32_t second, uint8_t format);
std::string hud_pb_label(uint8_t category, uint8_t font);
std::string time_text_or_blank(uint32_t state, float seconds, uint8_t decimals);
std::string digits_to_eights(std::string_view text);

void hud_draw_text_element(zui::DrawContext& ctx, HudPicCache& pics, const HudElement& e, float w, float h,
                           const HudDrawInputs& in);

} // namespace zorva::hud
