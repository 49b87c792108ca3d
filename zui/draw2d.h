// The 2D drawing layer: one frame's list of draw commands in pixels, built from virtual units with an
// integer UI scale and an origin, cut to an optional vertical clip range.
//
//   DrawContext, Pic, Rgba              the frame's context; a picture handle
//   draw_update_scale(ctx)              scale and origin of the centred 640 x 360 UI frame
//   draw_push(ctx, cmd)                 appends a pixel command, cut to the clip range
//   draw_commands_translate(cmds, first, dx, dy)   moves commands already made
//   draw_fill / draw_pic / draw_rect_outline / draw_shape / draw_rounded_rect / draw_panel
//   draw_text / draw_text_mono / draw_text_width      UI-font text (zui/text_layout.h lays it out)
//   draw_text_translated / draw_text_centered / menu_draw_label_right   translated texts
#pragma once

#include "zframe/render_types.h"
#include "zui/console.h"
#include "zui/font_atlas.h"

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace zui {

struct Pic {
    zframe::TextureId texture = 0;
    uint32_t width = 0, height = 0;
};

struct DrawContext {
    std::vector<zframe::DrawCmd> commands;
    std::shared_ptr<FontAtlas> font;
    std::optional<std::pair<float, float>> clip; // top, bottom in pixels
    float width = 0, height = 0;
    float scale = 1;
    std::array<float, 2> origin{0, 0};
};

// round() of the layer: halves away from zero.
inline float round_half_away(float v) {
    return std::round(v);
}

void draw_update_scale(DrawContext& ctx);
void draw_push(DrawContext& ctx, const zframe::DrawCmd& cmd);
// Moves every position of the commands from `first` on by (dx, dy) pixels; a line moves both its points.
void draw_commands_translate(std::vector<zframe::DrawCmd>& cmds, std::size_t first, float dx, float dy);
void draw_fill(DrawContext& ctx, float x, float y, float w, float h, const Rgba& rgba);
void draw_pic(DrawContext& ctx, float x, float y, const std::optional<Pic>& pic);
// The whole picture stretched to w by h virtual units.
void draw_pic_sized(DrawContext& ctx, float x, float y, float w, float h, const std::optional<Pic>& pic);
void draw_rect_outline(DrawContext& ctx, float x, float y, float w, float h, const Rgba& rgba);
void draw_shape(DrawContext& ctx, float x, float y, float w, float h, ShapeKind shape, const Rgba& rgba);
void draw_rounded_rect(DrawContext& ctx, float x, float y, float w, float h, float radius, ShapeKind shape,
                       const Rgba& rgba, bool border, float border_width);
void draw_panel(DrawContext& ctx, float x, float y, float w, float h, float radius, const Rgba& fill,
                const std::optional<Rgba>& border);
float draw_text(DrawContext& ctx, float x, float y, std::string_view text, float size, const Rgba& rgba);
void draw_text_mono(DrawContext& ctx, float x, float y, std::string_view text, float size, const Rgba& rgba);
float draw_text_width(FontAtlas* font, float scale, std::string_view text, float size);
float draw_text_translated(DrawContext& ctx, float x, float y, std::string_view english, const Rgba& rgba);
float draw_text_centered(DrawContext& ctx, float y, std::string_view english, float size, const Rgba& rgba);
void menu_draw_label_right(DrawContext& ctx, float y, std::string_view english);

// The monospaced face's cell width in pixels at pixel size p (at least 1).
float mono_cell_pixels(const FontAtlas& atlas, uint16_t p);
// One atlas glyph as a quad with its top-left at (x, y) in pixels.
void draw_atlas_glyph(DrawContext& ctx, float x, float y, const GlyphEntry& g, const Rgba& rgba);

} // namespace zui
