/*
 * Draws and measures game text in one of two modes chosen by ztext_ui_mode. Classic mode places
 * one 8-unit cell per byte. UI mode splits the text with ztext_runs, which walks it through
 * text_cursor_next, and advances by the font's widths for text runs and by 8 for cells. ztext_draw
 * and ztext_width branch on the same test, so their layouts change mode together.
 */
#include "zui/ztext.h"

#include "zcore/game_text.h"
#include "zcore/lang.h"

namespace zui {

// Start a cursor with position and run_end at 0 and let only this function move them. A run of
// bytes from 0x80 up is judged as a whole: if it is valid UTF-8, run_end remembers that and its
// characters follow one by one, otherwise all its bytes come out raw.
TextItem text_cursor_next(TextCursor& cur) {
    const std::string_view t = cur.text;
    if (cur.position >= t.size()) return {TextItem::Kind::end, 0};
    const auto b = static_cast<uint8_t>(t[cur.position]);
    auto raw = [&]() {
        ++cur.position;
        return TextItem{TextItem::Kind::byte, b};
    };
    if (b < 0x80 || !cur.utf8) return raw();
    if (cur.position >= cur.run_end) {
        // Validation happens only at a run's first byte. Later bytes of a rejected run see a high
        // byte before them and stay raw, so a valid-looking tail is not decoded by itself.
        const bool starts = cur.position == 0 || static_cast<uint8_t>(t[cur.position - 1]) < 0x80;
        if (!starts) return raw();
        std::size_t end = cur.position;
        while (end < t.size() && static_cast<uint8_t>(t[end]) >= 0x80) ++end;
        if (!zcore::is_valid_utf8(t.substr(cur.position, end - cur.position))) return raw();
        cur.run_end = end;
    }
    // The lead byte gives the sequence length: 0xC3 makes 2, 0xE2 makes 3.
    const std::size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
    char32_t c = U'?';
    const std::string_view seq = t.substr(cur.position, std::min(len, t.size() - cur.position));
    if (zcore::utf8_decode(seq, c) != seq.size() || seq.size() != len) c = U'?';
    cur.position += seq.size();
    return {TextItem::Kind::character, static_cast<uint32_t>(c)};
}

std::vector<ZtextRun> ztext_runs(std::string_view text) {
    std::vector<ZtextRun> out;
    TextCursor cur{text, 0, 0, true};
    auto add_char = [&](char32_t c, bool alt) {
        // A new run opens after a cell or when the colour changes; otherwise the character joins
        // the last run.
        if (out.empty() || out.back().cell || out.back().alternate != alt) out.push_back({false, 0, {}, alt});
        zcore::utf8_append(out.back().text, c);
    };
    for (;;) {
        const TextItem it = text_cursor_next(cur);
        if (it.kind == TextItem::Kind::end) break;
        if (it.kind == TextItem::Kind::character) {
            add_char(it.value, false);
            continue;
        }
        const uint32_t b = it.value;
        const uint32_t low = b & 127;
        // The low seven bits pick the character and the high bit the colour: 0xC1 becomes an
        // alternate "A", while 0x8D has low bits 13 and stays a cell.
        if (low >= 32 && low <= 126)
            add_char(low, b >= 128);
        else
            out.push_back({true, static_cast<uint8_t>(b), {}, false});
    }
    return out;
}

Rgba alternate_colour(const Rgba& c) {
    return {c[0] * 0.92f, c[1] * 0.70f, c[2] * 0.40f, c[3]};
}

bool ztext_ui_mode(const DrawContext& ctx) {
    return zcore::lang_current() != zcore::kLangEnglish && ctx.font && font_usable(*ctx.font);
}

void ztext_cell(DrawContext& ctx, float x, float y, uint8_t code, const Rgba& rgba) {
    const float s = ctx.scale;
    // The origin is added before scaling, as both it and x, y are in virtual units.
    draw_push(ctx,
              zframe::DrawCharacter{code, (x + ctx.origin[0]) * s, (y + ctx.origin[1]) * s, 8 * s, rgba});
}

float ztext_draw(DrawContext& ctx, float x, float y, std::string_view text, const Rgba& rgba) {
    if (!ztext_ui_mode(ctx)) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto b = static_cast<uint8_t>(text[i]);
            // A space draws nothing but still takes its 8 units, since x comes from the byte
            // index.
            if (b != 32) ztext_cell(ctx, x + 8.0f * static_cast<float>(i), y, b, rgba);
        }
        return 8.0f * static_cast<float>(text.size());
    }
    float pen = x;
    for (const ZtextRun& run : ztext_runs(text)) {
        if (run.cell) {
            if (run.byte != 32) ztext_cell(ctx, pen, y, run.byte, rgba);
            pen += 8;
        } else {
            // Size 9 text is raised by 0.5 to centre it on the 8-unit cell height.
            pen += draw_text(ctx, pen, y - 0.5f, run.text, 9, run.alternate ? alternate_colour(rgba) : rgba);
        }
    }
    return pen - x;
}

float ztext_width(DrawContext& ctx, std::string_view text) {
    if (!ztext_ui_mode(ctx)) return 8.0f * static_cast<float>(text.size());
    float w = 0;
    for (const ZtextRun& run : ztext_runs(text))
        w += run.cell ? 8.0f : draw_text_width(ctx.font.get(), ctx.scale, run.text, 9);
    return w;
}

void ztext_draw_colored(DrawContext& ctx, float x, float y, std::string_view english) {
    const std::string t = zcore::lang_translate(zcore::lang_current(), english);
    if (ztext_ui_mode(ctx)) {
        // The colour is given directly here, because setting high bits would corrupt any UTF-8 in
        // the translation. It equals alternate_colour applied to white.
        ztext_draw(ctx, x, y, t, Rgba{0.92f, 0.70f, 0.40f, 1});
        return;
    }
    std::string high = t;
    // Spaces keep their value because ztext_draw skips only byte 32.
    for (char& ch : high)
        if (ch != ' ') ch = static_cast<char>(static_cast<uint8_t>(ch) | 0x80);
    ztext_draw(ctx, x, y, high, Rgba{1, 1, 1, 1});
}

float level_select_title_width(DrawContext& ctx) {
    return ztext_width(ctx, zcore::lang_translate(zcore::lang_current(), "Level Select"));
}

} // namespace zui
