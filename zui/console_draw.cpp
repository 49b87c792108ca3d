// The classic console view, the notify area and the centre print.
#include "zui/console_draw.h"

#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zui/text_layout.h"
#include "zui/ztext.h"

#include <algorithm>
#include <cmath>

namespace zui {

namespace {

constexpr Rgba kWhite{1, 1, 1, 1};
// Backing behind notify lines, the chat prompt and the centre print. At 65% it leaves the game
// picture showing through.
constexpr Rgba kShade{0, 0, 0, 0.65f};

// Gives a quarter second on, then a quarter second off: time 0.3 truncates to 1 and is off, time
// 0.5 gives 2 and is on.
bool blink_on(double time) {
    return (static_cast<int64_t>(std::trunc(4 * time)) % 2) == 0;
}

// Sets the area's scale; gives back the old one.
float area_scale(DrawContext& ctx, const ConsoleTextArea& area, float& x, float& y, float& w, float& h) {
    const float s = ctx.scale;
    // The area's own scale is held to 1..3, and the product is rounded to a whole number of at
    // least 1. A scale of 1.5 on a screen scale of 2 gives 3.
    const float ns = std::max(1.0f, std::round(std::clamp(area.scale, 1.0f, 3.0f) * s));
    ctx.scale = ns;
    // Re-expressing the rectangle in the new units keeps it on the same pixels: x = 90 at scale 2
    // is pixel 180, and at scale 3 it becomes 60. The caller must put the returned scale back into
    // ctx on every way out.
    x = area.x * s / ns;
    y = area.y * s / ns;
    w = area.w * s / ns;
    h = area.h * s / ns;
    return s;
}

// Values other than 1 and 2 fall to the left edge. For a text 40 wide in an area at x = 10, w =
// 100, the result is 40 centred and 70 right-aligned.
float aligned_left(uint64_t alignment, float x, float w, float width) {
    if (alignment == 1) return std::floor(std::floor((w - width) * 0.5f) + x);
    if (alignment == 2) return std::floor(x + w - width);
    return std::floor(x);
}

void draw_classic_line(DrawContext& ctx, std::string_view line, float y) {
    const float s = ctx.scale;
    // Includes the font check because the character branch below dereferences ctx.font without
    // testing it again.
    const bool unicode = zcore::lang_current() != zcore::kLangEnglish && ctx.font && font_usable(*ctx.font);
    if (unicode) {
        // A first pass over the line: one complex-script character hands the whole line to
        // ztext_draw instead of the cell-by-cell drawing below.
        TextCursor scan{line, 0, 0, true};
        for (TextItem it = text_cursor_next(scan); it.kind != TextItem::Kind::end;
             it = text_cursor_next(scan))
            if (it.kind == TextItem::Kind::character && is_complex_script(it.value)) {
                ztext_draw(ctx, 8, y, line, kWhite);
                return;
            }
    }
    TextCursor cur{line, 0, 0, unicode};
    float x = 8;
    // The 8-unit step sits in the loop header, so a skipped space or a character without a glyph
    // still takes up its column.
    for (TextItem it = text_cursor_next(cur); it.kind != TextItem::Kind::end;
         it = text_cursor_next(cur), x += 8) {
        if (it.kind == TextItem::Kind::byte) {
            if (it.value != 32) ztext_cell(ctx, x, y, static_cast<uint8_t>(it.value), kWhite);
            continue;
        }
        FontAtlas& atlas = *ctx.font;
        const auto p = static_cast<uint16_t>(std::min(std::max(4.0f, std::round(10 * s)), 65535.0f));
        auto g = font_char_glyph(atlas, it.value, p, true);
        if (!g) continue;
        const float cell = mono_cell_pixels(atlas, p);
        // Centres the font's cell in the 8-unit column. At scale 2 the column is 16 pixels, so a
        // 12-pixel cell starts 2 pixels in.
        const float X = std::round(s * x + 0.5f * (8 * s - cell));
        const float Y = std::round(s * y + 7 * s);
        draw_atlas_glyph(ctx, X + g->left, Y + g->top, *g, kWhite);
    }
}

void draw_classic(Console& con, DrawContext& ctx, std::optional<zframe::TextureId> conback, float W, float H,
                  float hc) {
    // Computed signed so that a very narrow screen cannot wrap: W = 8 gives 1 - 2 = -1, raised to
    // 10. W = 640 gives 78.
    const uint64_t cols =
        static_cast<uint64_t>(std::max<int64_t>(static_cast<int64_t>(std::trunc(W / 8)) - 2, 10));
    con.line_width = cols;
    const float s = ctx.scale;
    if (conback) {
        const float alpha = con.forced ? 1.0f : std::clamp(con.view.background_alpha, 0.0f, 1.0f);
        // The picture keeps full screen height and is shifted up by H - hc, so its lower edge
        // follows the console's edge as it slides.
        if (alpha > 0)
            draw_push(ctx, zframe::DrawPicture{
                               0, (hc - H) * s, W * s, H * s, *conback, 0, 0, 1, 1, {1, 1, 1, alpha}});
    } else {
        draw_fill(ctx, 0, 0, W, hc, Rgba{0, 0, 0, 0.8f});
    }

    const float ye = hc - 16;
    ztext_cell(ctx, 8, ye, ']', kWhite);
    const std::size_t cursor = std::min(con.cursor, con.input_line.size());
    // Scrolls the input sideways to keep the cursor in view. With 78 columns and the cursor at
    // 100, 24 bytes are skipped and the cursor lands in column 76.
    const std::size_t sc = cursor + 2 > cols ? cursor + 2 - cols : 0;
    for (std::size_t i = 0; sc + i < con.input_line.size() && i < cols; ++i) {
        const auto b = static_cast<uint8_t>(con.input_line[sc + i]);
        if (b != 32) ztext_cell(ctx, 16 + 8.0f * static_cast<float>(i), ye, b, kWhite);
    }
    if (blink_on(con.console_time))
        ztext_cell(ctx, 16 + 8.0f * static_cast<float>(cursor - sc), ye, 11, kWhite);

    float y = hc - 24;
    // While scrolled back, the row above the input line holds a marker in every fourth column, and
    // the text starts one row higher.
    if (con.scroll > 0) {
        for (uint64_t i = 0; i < cols / 4; ++i)
            ztext_cell(ctx, 8 + 32.0f * static_cast<float>(i), y, '^', kWhite);
        y -= 8;
    }
    const std::size_t count = con.classic_lines.size();
    // Without this return the unsigned subtraction below would wrap when the scroll reaches past
    // the oldest line.
    if (count <= con.scroll) return;
    // Walks from the newest visible line towards older ones while y moves up: 100 lines with
    // scroll 10 start at index 89.
    for (std::size_t idx = count - 1 - con.scroll + 1; idx-- > 0;) {
        if (y <= -8) break;
        draw_classic_line(ctx, con.classic_lines[idx], y);
        y -= 8;
    }
}

} // namespace

// Notify lines and the centre print appear only while the console has no height. Once it shows,
// one of the two views is drawn instead, and the modern one needs a font, so without it the
// classic view takes over.
void console_draw(Console& con, DrawContext& ctx, std::optional<zframe::TextureId> conback,
                  bool notify_allowed, bool centre_allowed) {
    ctx.origin = {0, 0};
    const float W = ctx.width / ctx.scale, H = ctx.height / ctx.scale;
    const float Hc = con.forced ? H : std::floor(0.5f * H);
    const float hc = std::floor(std::clamp(con.view.slide, 0.0f, 1.0f) * Hc);
    if (!(hc > 0)) {
        if (notify_allowed) console_draw_notify(con, ctx);
        if (centre_allowed && con.centre_end > con.console_time && !con.centre_area.hidden)
            console_draw_centerprint(con, ctx, kNoCharLimit);
        return;
    }
    if (con.modern && ctx.font) {
        console_draw_modern(con, ctx);
        return;
    }
    draw_classic(con, ctx, conback, W, H, hc);
}

void console_draw_notify(Console& con, DrawContext& ctx) {
    const ConsoleTextArea& area = con.notify_area;
    float x, y, w, h;
    const float old = area_scale(ctx, area, x, y, w, h);
    // An unplaced area gets a default strip. These numbers are in the area's new scale, since
    // ctx.scale has already changed.
    if (!(area.w > 0)) {
        x = 8;
        y = 0;
        w = ctx.width / ctx.scale - 16;
        h = 32;
    }
    // Also positions the chat prompt: below the last notify line, or at the area's top when the
    // notify lines are hidden.
    float row = y;
    if (!area.hidden) {
        std::vector<const NotifyLine*> taken;
        const double limit = std::max(0.0, con.view.notify_time);
        for (const NotifyLine& n : con.notify_lines)
            if (con.console_time - n.time <= limit) taken.push_back(&n);
        const float y0 = area.bottom ? y + h - 8.0f * static_cast<float>(taken.size()) : y;
        for (std::size_t i = 0; i < taken.size(); ++i) {
            row = y0 + 8.0f * static_cast<float>(i);
            const std::string& line = taken[i]->line;
            const float width = ztext_width(ctx, line);
            const float left = aligned_left(area.alignment, x, w, width);
            if (area.background && !line.empty()) draw_fill(ctx, left - 2, row - 1, width + 4, 10, kShade);
            ztext_draw(ctx, left, row, line, area.colour);
        }
        row = y0 + 8.0f * static_cast<float>(taken.size());
    }
    if (con.chat_active) {
        const std::string prefix = con.chat_team ? "say_team: " : "say: ";
        // Room left after the prefix and one cell for the cursor, never under 8. With w = 304,
        // "say: " leaves 38 - 6 = 32 characters.
        const int64_t keep = std::max<int64_t>(8, static_cast<int64_t>(std::trunc(w / 8)) -
                                                      static_cast<int64_t>(prefix.size() + 1));
        // The last `keep` characters of the message.
        std::vector<std::size_t> starts;
        // Records where each character begins, so the cut below cannot split a multi-byte
        // sequence.
        for (std::size_t pos = 0; pos < con.chat_text.size();) {
            starts.push_back(pos);
            zcore::utf8_next(con.chat_text, pos);
        }
        const std::size_t from = starts.size() > static_cast<std::size_t>(keep)
                                     ? starts[starts.size() - static_cast<std::size_t>(keep)]
                                     : 0;
        const std::string text = zcore::utf8_to_latin1(prefix + con.chat_text.substr(from));
        const float width = ztext_width(ctx, text);
        // Two units on the left, ten on the right: the extra width covers the 8-unit cursor cell
        // after the text.
        draw_fill(ctx, x - 2, row - 1, width + 12, 10, kShade);
        ztext_draw(ctx, x, row, text, kWhite);
        if (blink_on(con.console_time)) ztext_cell(ctx, x + width, row, 11, kWhite);
    }
    ctx.scale = old;
}

void console_draw_centerprint(Console& con, DrawContext& ctx, uint64_t max_chars) {
    const ConsoleTextArea& area = con.centre_area;
    float x, y, w, h;
    const float old = area_scale(ctx, area, x, y, w, h);
    const float Wp = ctx.width / ctx.scale, Hp = ctx.height / ctx.scale;
    uint64_t alignment = area.alignment;
    if (!(area.w > 0)) {
        x = 0;
        y = std::floor(0.35f * Hp);
        w = Wp;
        h = 32;
        alignment = 1;
    }
    const std::size_t n = con.centre_lines.size();
    const float total = 8.0f * static_cast<float>(n);
    if (area.bottom) y = y + h - total;
    // The upper limit of 4 is applied last, so text taller than the screen keeps its first lines
    // visible and runs off the bottom.
    y = std::floor(std::fmax(4.0f, std::fmin(y, Hp - total - 4)));
    if (n == 0) {
        ctx.scale = old;
        return;
    }
    std::vector<std::string> lines;
    lines.reserve(n);
    for (const std::string& l : con.centre_lines) lines.push_back(zcore::utf8_to_latin1(l));
    if (area.background) {
        float maxw = 0;
        for (const std::string& l : lines) maxw = std::max(maxw, ztext_width(ctx, l));
        const float left = aligned_left(alignment, x, w, maxw);
        draw_fill(ctx, std::floor(left) - 4, y - 3, maxw + 8, total + 6, kShade);
    }
    // One allowance is shared by all lines: with 10 characters and lines of 6 and 8, the second
    // line shows 4.
    uint64_t remaining = max_chars;
    const bool utf8 = zcore::lang_current() != zcore::kLangEnglish;
    for (std::size_t i = 0; i < n && remaining > 0; ++i) {
        const float row = y + 8.0f * static_cast<float>(i);
        // Measured on the full line, so text does not shift sideways while it is being revealed.
        const float left = aligned_left(alignment, x, w, ztext_width(ctx, lines[i]));
        TextCursor cur{lines[i], 0, 0, utf8};
        // The limit is tested before the cursor advances, so cur.position ends exactly after the
        // last revealed character.
        uint64_t taken = 0;
        while (taken < remaining && text_cursor_next(cur).kind != TextItem::Kind::end) ++taken;
        ztext_draw(ctx, left, row, std::string_view(lines[i]).substr(0, cur.position), area.colour);
        remaining -= taken;
    }
    ctx.scale = old;
}

} // namespace zui
