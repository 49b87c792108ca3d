// Input glyph badges (gamepad face buttons, d-pad, button and key labels) and the widgets built on them.
//
//   GlyphFamily                  the badge style (0 Xbox, 1 PlayStation, 2 Nintendo) and the key-name lookup
//   InputGlyph, input_glyph      what a key number shows as
//   glyph_badge_width / draw_glyph_badge     measure and draw a badge of a given height
//   draw_button / draw_button_hints          a badge-and-label row; a row of hints
//   text_ellipsize               a text shortened with "~" to fit a width
#pragma once

#include "zui/draw2d.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zui {

// The key names live with the input code, which this library does not link; the caller hands its lookup in.
using KeyNameFn = std::string (*)(int32_t key);

struct GlyphFamily {
    uint8_t family = 0;
    KeyNameFn key_name = nullptr;
};

struct InputGlyph {
    enum class Kind : uint8_t { face = 0, pad_label = 1, dpad = 2, key_label = 3 };
    Kind kind = Kind::key_label;
    Rgba colour{0, 0, 0, 0};
    std::string label;  // empty for a symbol face
    uint8_t symbol = 0; // 0 cross, 1 ring, 2 square, 3 triangle
    bool up = false, down = false, left = false, right = false;
    bool operator==(const InputGlyph&) const = default;
};

struct ButtonHint {
    int32_t key = 0;
    std::string label; // English
};

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
};

InputGlyph input_glyph(int32_t key, const GlyphFamily& family);
float glyph_badge_width(FontAtlas* font, float scale, int32_t key, const GlyphFamily& family, float height);
float draw_glyph_badge(const GlyphFamily& family, DrawContext& ctx, float x, float y, int32_t key,
                       float height);
void draw_button(const GlyphFamily& family, DrawContext& ctx, const Rect& rect, bool show_glyph, int32_t key,
                 std::string_view label, float size, const Rgba& rgba);
float draw_button_hints(const GlyphFamily& family, DrawContext& ctx, float x, float y,
                        const std::vector<ButtonHint>& hints, bool draw);
std::string text_ellipsize(FontAtlas* font, float scale, std::string_view text, float max_width, float size);

} // namespace zui
