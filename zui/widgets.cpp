/*
 * Turns a key number into a badge description, then measures and draws it, alone or in rows with
 * text. Measuring and drawing both start from input_glyph, and draw_glyph_badge returns the same
 * width that glyph_badge_width gives, so a layout measured first matches what is drawn later.
 * Labels stay untranslated in the glyph and go through zcore::tr at the moment of measuring or
 * drawing. Sizes are in unscaled units; the scale matters only for text measurement, legibility
 * and outline thickness. Nothing is remembered between calls.
 */
#include "zui/widgets.h"

#include "zcore/game_text.h"
#include "zcore/lang.h"

#include <algorithm>
#include <cmath>

namespace zui {

namespace {

// Doubles as a marker: draw_glyph_badge compares a face's colour with this value to pick the muted
// border and label colour, so a face given exactly this colour takes the grey style.
constexpr Rgba kGrey{0.36f, 0.36f, 0.40f, 0.95f};
constexpr Rgba kLabelText{0.79f, 0.82f, 0.85f, 1};

Rgba rgb255(int r, int g, int b) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, 1};
}

InputGlyph label(InputGlyph::Kind kind, std::string text) {
    InputGlyph g;
    g.kind = kind;
    g.label = std::move(text);
    return g;
}

// Leaving the text empty makes draw_glyph_badge draw the symbol as a shape instead of a letter.
InputGlyph face(Rgba colour, std::string text, uint8_t symbol = 0) {
    InputGlyph g;
    g.kind = InputGlyph::Kind::face;
    g.colour = colour;
    g.label = std::move(text);
    g.symbol = symbol;
    return g;
}

// Expects the key as the caller passed it, so the range also covers 229 to 248, which input_glyph
// folds down only in its own copy.
bool is_pad_key(int32_t key) {
    return key >= 207 && key <= 248;
}

} // namespace

// Resolves a key in three stages: pad keys by family, then keys with a fixed short name, then the
// caller's key_name lookup. Without a lookup, a key that reaches the last stage gets an empty
// label.
InputGlyph input_glyph(int32_t key, const GlyphFamily& fam) {
    // A family number above 2 falls back to style 0.
    const uint8_t f = fam.family > 2 ? 0 : fam.family;
    // A second block of pad numbers shares the glyphs of the first: 237 becomes 217 and 229
    // becomes 209. This has to happen before the switch, which knows only the lower numbers.
    if (key >= 229 && key <= 248) key -= 20;
    auto pick = [&](const char* a, const char* b, const char* c) {
        return label(InputGlyph::Kind::pad_label, f == 0 ? a : f == 1 ? b : c);
    };
    switch (key) {
    case 207:
        return pick("Menu", "Options", "+");
    case 208:
        return pick("View", "Share", "-");
    case 209:
        return pick("LS", "L3", "LS");
    case 210:
        return pick("RS", "R3", "RS");
    case 211:
        return pick("LB", "L1", "L");
    case 212:
        return pick("RB", "R1", "R");
    case 213:
    case 214:
    case 215:
    case 216: {
        InputGlyph g;
        g.kind = InputGlyph::Kind::dpad;
        g.up = key == 213;
        g.down = key == 214;
        g.left = key == 215;
        g.right = key == 216;
        return g;
    }
    case 217:
        return f == 0   ? face(rgb255(60, 160, 60), "A")
               : f == 1 ? face(rgb255(90, 140, 220), "", 0)
                        : face(kGrey, "B");
    case 218:
        return f == 0   ? face(rgb255(200, 60, 60), "B")
               : f == 1 ? face(rgb255(220, 90, 90), "", 1)
                        : face(kGrey, "A");
    case 219:
        return f == 0   ? face(rgb255(47, 108, 200), "X")
               : f == 1 ? face(rgb255(200, 110, 200), "", 2)
                        : face(kGrey, "Y");
    case 220:
        return f == 0   ? face(rgb255(200, 160, 30), "Y")
               : f == 1 ? face(rgb255(50, 180, 150), "", 3)
                        : face(kGrey, "X");
    case 221:
        return pick("LT", "L2", "ZL");
    case 222:
        return pick("RT", "R2", "ZR");
    case 223:
        return pick("Share", "Mic", "Capture");
    case 224:
        return pick("P1", "P1", "P1");
    case 225:
        return pick("P2", "P2", "P2");
    case 226:
        return pick("P3", "P3", "P3");
    case 227:
        return pick("P4", "P4", "P4");
    case 228:
        return pick("Touch", "Touchpad", "Touch");
    default:
        break;
    }
    const char* fixed = nullptr;
    switch (key) {
    case 13:
        fixed = "Enter";
        break;
    case 27:
        fixed = "Esc";
        break;
    case 32:
        fixed = "Space";
        break;
    case 127:
        fixed = "Bksp";
        break;
    case 128:
        fixed = "Up";
        break;
    case 129:
        fixed = "Down";
        break;
    case 130:
        fixed = "Left";
        break;
    case 131:
        fixed = "Right";
        break;
    case 200:
        fixed = "LMB";
        break;
    case 201:
        fixed = "RMB";
        break;
    case 202:
        fixed = "MMB";
        break;
    case 205:
        fixed = "Wheel Up";
        break;
    case 206:
        fixed = "Wheel Dn";
        break;
    default:
        break;
    }
    if (fixed) return label(InputGlyph::Kind::key_label, fixed);
    std::string name = fam.key_name ? fam.key_name(key) : std::string();
    // Only a lone ASCII letter is raised, so "a" shows as "A" while longer names keep the lookup's
    // spelling.
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z')
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return label(InputGlyph::Kind::key_label, std::move(name));
}

namespace {

// A label of five pixels is a smudge: at the smallest UI scales it is drawn at 8 pixels, as far as the
// badge's height allows.
float badge_label_size(const FontAtlas* font, float scale, float H) {
    // At H 10 this is about 5.4. With scale 1 the minimum below is min(8, 9) = 8 and wins; with
    // scale 2 it is 4, so 5.4 stays.
    const float ls = H * 13.0f / 24.0f;
    // Written as a negation so that a NaN scale is caught along with zero and negative ones, ahead
    // of the division.
    if (!font || !(scale > 0)) return ls;
    return std::max(ls, std::min(8.0f / scale, 0.9f * H));
}

} // namespace

// Faces and d-pads are squares of side H. A text badge adds 14/24 of H as padding and is at least
// H wide: at H 24, a label 20 wide gives 34 and one 5 wide gives 24.
float glyph_badge_width(FontAtlas* font, float scale, int32_t key, const GlyphFamily& family, float H) {
    const InputGlyph g = input_glyph(key, family);
    if (g.kind == InputGlyph::Kind::face || g.kind == InputGlyph::Kind::dpad) return H;
    const float w = draw_text_width(font, scale, zcore::tr(g.label), badge_label_size(font, scale, H));
    return std::max(H, w + H * 14.0f / 24.0f);
}

// The caller's slot is W by H, but the badge is drawn at nine tenths of the height and centred in
// it: at H 10 it is 9 high with 0.5 free above and below. The result is the slot's width, which
// callers advance their pen by.
float draw_glyph_badge(const GlyphFamily& family, DrawContext& ctx, float x, float y, int32_t key, float H) {
    const InputGlyph g = input_glyph(key, family);
    const float W = glyph_badge_width(ctx.font.get(), ctx.scale, key, family, H);
    const float h = 0.9f * H;
    // Measured again at the reduced height, because the minimum label size can keep the width from
    // shrinking in proportion.
    const float w = glyph_badge_width(ctx.font.get(), ctx.scale, key, family, h);
    const float bx = x + (W - w) / 2, by = y + (H - h) / 2;
    const float ls = badge_label_size(ctx.font.get(), ctx.scale, h);
    const float ty = by + h / 2 - 0.435f * ls;
    switch (g.kind) {
    case InputGlyph::Kind::face: {
        const bool grey = g.colour == kGrey;
        draw_panel(ctx, bx, by, h, h, h / 2, g.colour,
                   grey ? Rgba{0.79f, 0.82f, 0.85f, 0.2f} : Rgba{1, 1, 1, 0.2f});
        if (!g.label.empty()) {
            const std::string t = zcore::tr(g.label);
            const float tw = draw_text_width(ctx.font.get(), ctx.scale, t, ls);
            draw_text(ctx, bx + h / 2 - tw / 2, ty, t, ls, grey ? kLabelText : Rgba{1, 1, 1, 1});
        } else {
            // Rounded to whole pixels and held at one or more, so the outline does not vanish at
            // small scales. The cap comes before the cast because converting a float outside
            // uint16_t's range is undefined.
            const float thick = std::max(std::round(0.1f * h * ctx.scale), 1.0f);
            const auto t16 = static_cast<uint16_t>(std::min(thick, 65535.0f));
            // Symbols 0 to 3 become Shape values 2 to 5 by plain arithmetic, so those enumerators
            // must keep the order of the symbol numbers. A larger symbol draws as 3.
            draw_shape(ctx, bx, by, h, h,
                       ShapeKind{static_cast<Shape>(2 + std::min<uint8_t>(g.symbol, 3)), 0, t16},
                       Rgba{1, 1, 1, 1});
        }
        break;
    }
    case InputGlyph::Kind::dpad: {
        // Five cells of a 3 by 3 grid form the cross; at h 9 each cell is 3 wide. The centre cell
        // stays dark whichever direction is lit.
        const float N = h / 3;
        const float r = std::max(h / 16, 0.34f);
        const Rgba lit{0.85f, 0.60f, 0.20f, 1}, dark{0.30f, 0.31f, 0.35f, 0.95f},
            border{0.79f, 0.82f, 0.85f, 0.35f};
        draw_panel(ctx, bx + N, by, N, N, r, g.up ? lit : dark, border);
        draw_panel(ctx, bx + N, by + 2 * N, N, N, r, g.down ? lit : dark, border);
        draw_panel(ctx, bx, by + N, N, N, r, g.left ? lit : dark, border);
        draw_panel(ctx, bx + 2 * N, by + N, N, N, r, g.right ? lit : dark, border);
        draw_panel(ctx, bx + N, by + N, N, N, r, dark, border);
        break;
    }
    default: {
        const bool pad = is_pad_key(key);
        draw_panel(ctx, bx, by, w, h, h / 4, pad ? kGrey : Rgba{0.12f, 0.10f, 0.08f, 0.95f},
                   pad ? Rgba{0.79f, 0.82f, 0.85f, 0.2f} : Rgba{0.60f, 0.60f, 0.62f, 0.90f});
        const std::string t = zcore::tr(g.label);
        const float tw = draw_text_width(ctx.font.get(), ctx.scale, t, ls);
        draw_text(ctx, bx + w / 2 - tw / 2, ty, t, ls, kLabelText);
        break;
    }
    }
    return W;
}

void draw_button(const GlyphFamily& family, DrawContext& ctx, const Rect& r, bool show_glyph, int32_t key,
                 std::string_view label_text, float size, const Rgba& rgba) {
    float gh = 0, gw = 0, gap = 0;
    if (show_glyph) {
        gh = std::clamp(r.h - 2, 7.0f, 10.0f);
        gw = glyph_badge_width(ctx.font.get(), ctx.scale, key, family, gh);
        gap = 3;
    }
    // Reserves a margin of 3 on both sides, plus the badge and its gap. In a button 60 wide with a
    // badge 10 wide, the text may take 60 - 6 - 13 = 41.
    const float room = show_glyph ? std::max(r.w - 6 - (gw + 3), 0.0f) : std::max(r.w - 6, 0.0f);
    const std::string text = text_ellipsize(ctx.font.get(), ctx.scale, label_text, room, size);
    const float tw = draw_text_width(ctx.font.get(), ctx.scale, text, size);
    const float cw = tw + gw + gap;
    // Badge and text are centred as one group; a group too wide for the button starts at the left
    // margin instead of spilling out on the left.
    const float x0 = std::floor(std::max(r.x + (r.w - cw) / 2, r.x + 3));
    float lx = x0;
    if (show_glyph) {
        draw_glyph_badge(family, ctx, x0, r.y + (r.h - gh) / 2, key, gh);
        lx = x0 + gw + 3;
    }
    if (!text.empty()) draw_text(ctx, lx, r.y + r.h / 2 - 0.435f * size, text, size, rgba);
}

// With draw false it takes the same steps and only measures, so a caller can learn the row's width
// before placing it. The gap of 14 goes between hints, not before the first or after the last.
float draw_button_hints(const GlyphFamily& family, DrawContext& ctx, float x, float y,
                        const std::vector<ButtonHint>& hints, bool draw) {
    if (hints.empty()) return 0;
    float pen = x;
    for (std::size_t i = 0; i < hints.size(); ++i) {
        if (i > 0) pen += 14;
        const float bw = draw ? draw_glyph_badge(family, ctx, pen, y, hints[i].key, 13)
                              : glyph_badge_width(ctx.font.get(), ctx.scale, hints[i].key, family, 13);
        const float lx = pen + bw + 5;
        const std::string t = zcore::tr(hints[i].label);
        // 3.915 is 0.435 times the text size 9, the centring used for badge labels, taken around
        // the middle of the 13-unit badge.
        if (draw) draw_text(ctx, lx, y + 6.5f - 3.915f, t, 9, Rgba{0.86f, 0.84f, 0.80f, 1});
        const float lw = draw_text_width(ctx.font.get(), ctx.scale, t, 9);
        pen = lx + lw;
    }
    return pen - x;
}

// Grows a prefix one code point at a time and measures it with the "~" attached, so the mark
// counts against the limit. If not even one character fits beside the mark, the result is empty,
// not a bare "~".
std::string text_ellipsize(FontAtlas* font, float scale, std::string_view text, float max_width, float size) {
    if (text.empty()) return {};
    if (draw_text_width(font, scale, text, size) <= max_width) return std::string(text);
    std::string prefix;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        zcore::utf8_next(text, pos);
        std::string candidate = prefix;
        candidate.append(text.substr(start, pos - start));
        if (draw_text_width(font, scale, candidate + "~", size) > max_width)
            return prefix.empty() ? std::string() : prefix + "~";
        prefix = std::move(candidate);
    }
    return prefix + "~";
}

} // namespace zui
