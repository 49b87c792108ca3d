#include "zui/draw2d.h"

#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zui/text_layout.h"
#include "zui/ztext.h"

#include <algorithm>
#include <cmath>

namespace zui {

namespace {

// min()/max() of the layer: a NaN operand gives way to the other.
float fmin_(float a, float b) {
    return std::fmin(a, b);
}
float fmax_(float a, float b) {
    return std::fmax(a, b);
}

uint16_t to_u16(float v) {
    if (!(v > 0)) return 0;
    return static_cast<uint16_t>(std::min(v, 65535.0f));
}

std::size_t code_points(std::string_view text) {
    std::size_t n = 0, pos = 0;
    while (pos < text.size()) {
        zcore::utf8_next(text, pos);
        ++n;
    }
    return n;
}

float px_size(float size, float scale) {
    return std::max(round_half_away(size * scale), 4.0f);
}

} // namespace

void draw_update_scale(DrawContext& ctx) {
    const float m = fmin_(ctx.width / 640.0f, ctx.height / 360.0f);
    float s = std::floor(m);
    if (!(s >= 1)) s = 1;
    s = std::min(s, 8.0f);
    ctx.scale = s;
    ctx.origin = {std::floor((ctx.width / s - 640.0f) * 0.5f), std::floor((ctx.height / s - 360.0f) * 0.5f)};
}

void draw_push(DrawContext& ctx, const zframe::DrawCmd& cmd) {
    if (!ctx.clip) {
        ctx.commands.push_back(cmd);
        return;
    }
    const float T = ctx.clip->first, B = ctx.clip->second;
    if (const auto* q = std::get_if<zframe::DrawPicture>(&cmd)) {
        if (!(q->h > 0)) return;
        const float top = fmax_(q->y, T), bottom = fmin_(q->y + q->h, B);
        if (!(bottom > top)) return;
        zframe::DrawPicture c = *q;
        c.t0 = (top - q->y) / q->h * (q->t1 - q->t0) + q->t0;
        c.t1 = (bottom - q->y) / q->h * (q->t1 - q->t0) + q->t0;
        c.y = top;
        c.h = bottom - top;
        ctx.commands.push_back(c);
    } else if (const auto* f = std::get_if<zframe::DrawFill>(&cmd)) {
        const float top = fmax_(f->y, T), bottom = fmin_(f->y + f->h, B);
        if (!(bottom > top)) return;
        zframe::DrawFill c = *f;
        c.y = top;
        c.h = bottom - top;
        ctx.commands.push_back(c);
    } else if (const auto* ch = std::get_if<zframe::DrawCharacter>(&cmd)) {
        if (T <= ch->y && ch->y + ch->size <= B) ctx.commands.push_back(cmd);
    } else {
        ctx.commands.push_back(cmd);
    }
}

void draw_fill(DrawContext& ctx, float x, float y, float w, float h, const Rgba& rgba) {
    const float s = ctx.scale;
    draw_push(ctx, zframe::DrawFill{(x + ctx.origin[0]) * s, (y + ctx.origin[1]) * s, w * s, h * s, rgba});
}

void draw_pic(DrawContext& ctx, float x, float y, const std::optional<Pic>& pic) {
    if (!pic) return;
    const float s = ctx.scale;
    draw_push(ctx, zframe::DrawPicture{
                       (x + ctx.origin[0]) * s, (y + ctx.origin[1]) * s, static_cast<float>(pic->width) * s,
                       static_cast<float>(pic->height) * s, pic->texture, 0, 0, 1, 1, Rgba{1, 1, 1, 1}});
}

void draw_commands_translate(std::vector<zframe::DrawCmd>& cmds, std::size_t first, float dx, float dy) {
    for (std::size_t i = first; i < cmds.size(); ++i) {
        std::visit(
            [&](auto& c) {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, zframe::DrawLine>) {
                    c.x0 += dx;
                    c.y0 += dy;
                    c.x1 += dx;
                    c.y1 += dy;
                } else {
                    c.x += dx;
                    c.y += dy;
                }
            },
            cmds[i]);
    }
}

void draw_pic_sized(DrawContext& ctx, float x, float y, float w, float h, const std::optional<Pic>& pic) {
    if (!pic) return;
    const float s = ctx.scale;
    draw_push(ctx, zframe::DrawPicture{(x + ctx.origin[0]) * s, (y + ctx.origin[1]) * s, w * s, h * s,
                                       pic->texture, 0, 0, 1, 1, Rgba{1, 1, 1, 1}});
}

void draw_rect_outline(DrawContext& ctx, float x, float y, float w, float h, const Rgba& rgba) {
    draw_fill(ctx, x, y, w, 1, rgba);
    draw_fill(ctx, x, y + h - 1, w, 1, rgba);
    draw_fill(ctx, x, y + 1, 1, h - 2, rgba);
    draw_fill(ctx, x + w - 1, y + 1, 1, h - 2, rgba);
}

void draw_atlas_glyph(DrawContext& ctx, float x, float y, const GlyphEntry& g, const Rgba& rgba) {
    constexpr float A = static_cast<float>(kAtlasSize);
    draw_push(ctx, zframe::DrawPicture{x, y, static_cast<float>(g.width), static_cast<float>(g.height),
                                       ctx.font && ctx.font->texture ? *ctx.font->texture : 0, g.x / A,
                                       g.y / A, (g.x + g.width) / A, (g.y + g.height) / A, rgba});
}

void draw_shape(DrawContext& ctx, float x, float y, float w, float h, ShapeKind shape, const Rgba& rgba) {
    if (!ctx.font) {
        draw_fill(ctx, x, y, w, h, rgba);
        return;
    }
    if (!font_usable(*ctx.font)) return;
    const float s = ctx.scale;
    const float pw = std::clamp(std::max(round_half_away(w * s), 1.0f), 0.0f, 65535.0f);
    const float ph = std::clamp(std::max(round_half_away(h * s), 1.0f), 0.0f, 65535.0f);
    auto e = font_shape_glyph(*ctx.font, shape, static_cast<uint16_t>(pw), static_cast<uint16_t>(ph));
    if (!e) return;
    constexpr float A = static_cast<float>(kAtlasSize);
    draw_push(ctx,
              zframe::DrawPicture{round_half_away((x + ctx.origin[0]) * s),
                                  round_half_away((y + ctx.origin[1]) * s), pw, ph, *ctx.font->texture,
                                  e->x / A, e->y / A, (e->x + e->width) / A, (e->y + e->height) / A, rgba});
}

void draw_rounded_rect(DrawContext& ctx, float x, float y, float w, float h, float r, ShapeKind shape,
                       const Rgba& rgba, bool border, float t) {
    if (r >= 1) {
        if (!ctx.font) return;
        if (font_usable(*ctx.font)) {
            const uint16_t d = to_u16(2 * r);
            if (auto e = font_shape_glyph(*ctx.font, shape, d, d)) {
                constexpr float A = static_cast<float>(kAtlasSize);
                const zframe::TextureId tex = *ctx.font->texture;
                const float u0 = e->x / A, v0 = e->y / A, um = (e->x + r) / A, vm = (e->y + r) / A;
                const float ue = (e->x + e->width) / A, ve = (e->y + e->height) / A;
                draw_push(ctx, zframe::DrawPicture{x, y, r, r, tex, u0, v0, um, vm, rgba});
                draw_push(ctx, zframe::DrawPicture{x + w - r, y, r, r, tex, um, v0, ue, vm, rgba});
                draw_push(ctx, zframe::DrawPicture{x, y + h - r, r, r, tex, u0, vm, um, ve, rgba});
                draw_push(ctx, zframe::DrawPicture{x + w - r, y + h - r, r, r, tex, um, vm, ue, ve, rgba});
            }
        }
    }
    if (border) {
        if (w - 2 * r > 0 && t > 0) {
            draw_push(ctx, zframe::DrawFill{x + r, y, w - 2 * r, t, rgba});
            draw_push(ctx, zframe::DrawFill{x + r, y + h - t, w - 2 * r, t, rgba});
        }
        if (h - 2 * r > 0 && t > 0) {
            draw_push(ctx, zframe::DrawFill{x, y + r, t, h - 2 * r, rgba});
            draw_push(ctx, zframe::DrawFill{x + w - t, y + r, t, h - 2 * r, rgba});
        }
    } else {
        if (r > 0 && w - 2 * r > 0) draw_push(ctx, zframe::DrawFill{x + r, y, w - 2 * r, r, rgba});
        if (w > 0 && h - 2 * r > 0) draw_push(ctx, zframe::DrawFill{x, y + r, w, h - 2 * r, rgba});
        if (r > 0 && w - 2 * r > 0) draw_push(ctx, zframe::DrawFill{x + r, y + h - r, w - 2 * r, r, rgba});
    }
}

void draw_panel(DrawContext& ctx, float x, float y, float w, float h, float radius, const Rgba& fill,
                const std::optional<Rgba>& border) {
    const float s = ctx.scale;
    const float X = (x + ctx.origin[0]) * s, Y = (y + ctx.origin[1]) * s;
    const float px = round_half_away(X), py = round_half_away(Y);
    const float pw = round_half_away(X + w * s) - px, ph = round_half_away(Y + h * s) - py;
    if (!(pw >= 1) || !(ph >= 1)) return;
    float r = round_half_away(s * radius);
    r = fmin_(r, std::floor(pw * 0.5f));
    r = fmin_(r, std::floor(ph * 0.5f));
    r = fmax_(r, 0.0f);
    const uint16_t r16 = to_u16(r);
    draw_rounded_rect(ctx, px, py, pw, ph, r, ShapeKind{Shape::rounded_fill, r16, 0}, fill, false, 0);
    if (border)
        draw_rounded_rect(ctx, px, py, pw, ph, r, ShapeKind{Shape::rounded_border, r16, 1}, *border, true,
                          1.0f);
}

float draw_text(DrawContext& ctx, float x, float y, std::string_view text, float size, const Rgba& rgba) {
    if (!ctx.font || !font_usable(*ctx.font)) return 0;
    FontAtlas& atlas = *ctx.font;
    const float s = ctx.scale;
    const float px = px_size(size, s);
    const TextLayout layout = text_layout(atlas, text, px);
    const float baseline = round_half_away((y + ctx.origin[1]) * s + 0.8f * px);
    const float x0 = round_half_away((x + ctx.origin[0]) * s);
    const uint16_t p16 = to_u16(px);
    const FontFace* primary = nullptr;
    for (const LayoutGlyph& item : layout.items) {
        std::optional<GlyphEntry> g;
        float gx = 0;
        if (item.tag == 1) {
            if (!primary) primary = font_primary_face(atlas);
            const float xq = round_half_away(item.x * 4) * 0.25f;
            const float ix = std::floor(xq);
            const auto sub = static_cast<uint8_t>(std::clamp((xq - ix) * 4, 0.0f, 255.0f));
            const bool not_primary = primary != atlas.primary.get();
            const GlyphKey key =
                glyph_key_shaped(item.face, sub, not_primary, static_cast<uint16_t>(item.code), p16);
            if (auto it = atlas.glyphs.find(key); it != atlas.glyphs.end()) {
                g = it->second;
            } else if (item.face < kFallbackCount && atlas.faces.fallback[item.face]) {
                const FontFace& face = *atlas.faces.fallback[item.face];
                const double K = item.face <= 2 ? px : font_em_matched_size(face, *primary, px);
                g = font_rasterize_glyph(atlas, key, face, item.code, K, sub * 0.25);
            }
            gx = ix;
        } else {
            if (item.code == U' ') continue;
            g = font_char_glyph(atlas, item.code, p16, false);
            gx = item.x;
        }
        if (!g) continue;
        draw_atlas_glyph(ctx, gx + x0 + g->left, item.y + baseline + g->top, *g, rgba);
    }
    return layout.width / s;
}

float mono_cell_pixels(const FontAtlas& atlas, uint16_t p) {
    const FontFace* mono = atlas.faces.mono.get();
    if (!mono) return 1;
    const double extent = mono->ascent() - mono->descent();
    if (!(extent > 0)) return 1;
    const double adv = mono->advance(mono->glyph_index(U'M'));
    return static_cast<float>(std::max(std::ceil(adv * p / extent), 1.0));
}

void draw_text_mono(DrawContext& ctx, float x, float y, std::string_view text, float size, const Rgba& rgba) {
    if (!ctx.font) {
        ztext_draw(ctx, x, y, zcore::utf8_to_latin1(text), Rgba{1, 1, 1, 1});
        return;
    }
    if (!font_usable(*ctx.font)) return;
    FontAtlas& atlas = *ctx.font;
    const float s = ctx.scale;
    const uint16_t p = to_u16(px_size(size, s));
    const float cell = mono_cell_pixels(atlas, p);
    const float baseline = round_half_away((y + ctx.origin[1]) * s + 0.8f * p);
    const float x0 = round_half_away((x + ctx.origin[0]) * s);
    std::size_t pos = 0, i = 0;
    for (; pos < text.size(); ++i) {
        const char32_t c = zcore::utf8_next(text, pos);
        if (c == U' ') continue;
        if (auto g = font_char_glyph(atlas, c, p, true))
            draw_atlas_glyph(ctx, x0 + static_cast<float>(i) * cell + g->left, baseline + g->top, *g, rgba);
    }
}

float draw_text_width(FontAtlas* font, float scale, std::string_view text, float size) {
    if (!font) return size * static_cast<float>(code_points(text)) * 0.6f;
    const float px = px_size(size, scale);
    return text_layout(*font, text, px).width / scale;
}

float draw_text_translated(DrawContext& ctx, float x, float y, std::string_view english, const Rgba& rgba) {
    const std::string t = zcore::lang_translate(zcore::lang_current(), english);
    return draw_text(ctx, x, y, t, 9, rgba);
}

float draw_text_centered(DrawContext& ctx, float y, std::string_view english, float size, const Rgba& rgba) {
    const std::string t = zcore::lang_translate(zcore::lang_current(), english);
    const float w = draw_text_width(ctx.font.get(), ctx.scale, t, size);
    return draw_text(ctx, 320 - w / 2, y, t, size, rgba);
}

void menu_draw_label_right(DrawContext& ctx, float y, std::string_view english) {
    const std::string t = zcore::lang_translate(zcore::lang_current(), english);
    const float w = draw_text_width(ctx.font.get(), ctx.scale, t, 9);
    draw_text(ctx, 304 - w, y, t, 9, Rgba{0.62f, 0.59f, 0.54f, 1});
}

} // namespace zui
