// The folder browser's drawing.
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_draw.h"
#include "src/menu/menu_folder.h"

#include "src/host/path_text.h"
#include "zcore/lang.h"
#include "zcore/linebreak.h"
#include "zframe/render_types.h"
#include "zinput/keys.h"
#include "zui/unicode.h"

#include <algorithm>
#include <cmath>

namespace zorva::menu {

namespace {

constexpr zui::Rgba kListFrame{0.35f, 0.27f, 0.16f, 0.9f};
constexpr zui::Rgba kError{0.95f, 0.45f, 0.35f, 1};
constexpr zui::Rgba kSelectFill{0.22f, 0.14f, 0.06f, 0.85f};
constexpr zui::Rgba kRestFill{0, 0, 0, 0.7f};

// Measured at the same size the text is drawn with: 9 suits most labels here, and centred passes
// its own size because a width taken at another size would shift the text off centre.
float width(const zui::DrawContext& ctx, std::string_view t, float size = 9) {
    return zui::draw_text_width(ctx.font.get(), ctx.scale, t, size);
}

// The middle is 320, half of the 640-unit screen, and the floor starts the text on a whole unit.
void centred(zui::DrawContext& ctx, float y, std::string_view t, float size, const zui::Rgba& c) {
    zui::draw_text(ctx, std::floor(320 - width(ctx, t, size) / 2), y, t, size, c);
}

// Character starts of a text (the places a clip may cut at).
std::vector<std::size_t> char_starts(std::string_view t) {
    std::vector<std::size_t> out;
    for (std::size_t pos = 0; pos < t.size(); pos = zui::utf8_next_boundary(t, pos)) out.push_back(pos);
    // The end of the text counts as a cut too, so the list is never empty: "ab" gives 0, 1, 2.
    // Both clip functions rely on this when they take size() - 1.
    out.push_back(t.size());
    return out;
}

// Here n picks the label, the glyph and the look. Button 0 keeps its accent label even without the
// cursor, and button 1 has no pad glyph, hence the 0 in kGlyphs.
void bottom_button(const DirBrowserState& b, zui::DrawContext& ctx, const zui::GlyphFamily& family, bool pad,
                   std::size_t n, float x, float w) {
    const bool cursor = b.focus == 1 && b.button == n;
    const zui::Rgba fill = cursor ? MENU_SELECT : (n == 0 ? kSelectFill : kRestFill);
    const zui::Rgba label_colour = cursor || n == 0 ? MENU_ACCENT : MENU_TEXT;
    zui::draw_panel(ctx, x, 296, w, 18, 4, fill, MENU_FRAME);
    static constexpr std::string_view kLabels[4] = {"Select Folder", "Default", "Show Hidden", "Cancel"};
    static constexpr int32_t kGlyphs[4] = {keys::XBUTTON, 0, keys::YBUTTON, keys::BBUTTON};
    const std::string label = zcore::tr(kLabels[n]);
    if (n != 2) {
        zui::draw_button(family, ctx, zui::Rect{x, 296, w, 18}, pad && n != 1, kGlyphs[n], label, 9,
                         label_colour);
        return;
    }
    // "Show Hidden" is a check box.
    float glyph_w = 0;
    if (pad) glyph_w = zui::glyph_badge_width(ctx.font.get(), ctx.scale, kGlyphs[2], family, 10);
    // The 13 is the 9-unit box plus a gap of 4 before the label; a pad glyph adds its own width
    // and 3 more.
    const float content = width(ctx, label) + 13 + (pad ? glyph_w + 3 : 0);
    // Centres the content in 136 units, the width this button is given by dir_browser_draw. A
    // content of 100 starts 18 units in; a long translation starts no closer than 3 units to the
    // edge.
    float start = std::floor(x + std::max((136 - content) / 2, 3.0f));
    if (pad) start += zui::draw_glyph_badge(family, ctx, start, 300, kGlyphs[2], 10) + 3;
    zui::draw_panel(ctx, start, 300.5f, 9, 9, 1.5f, zui::Rgba{0, 0, 0, 0.5f}, MENU_FRAME);
    if (b.show_hidden) zui::draw_panel(ctx, start + 2, 302.5f, 5, 5, 1, MENU_ACCENT, std::nullopt);
    zui::draw_text(ctx, start + 13, 301.085f, label, 9, label_colour);
}

// Needs b.copy_dialog to be set, as it is read here without a test; dir_browser_draw tests it
// before the call.
void copy_dialog_draw(const DirBrowserState& b, zui::DrawContext& ctx, const zui::GlyphFamily& family,
                      bool pad) {
    const DirCopyDialog& d = *b.copy_dialog;
    // The question covers the whole window, not only the 640 x 360 screen: beside it on a window of
    // another shape the page would stay bright.
    zui::draw_push(ctx, zframe::DrawFill{0, 0, ctx.width, ctx.height, zui::Rgba{0, 0, 0, 0.55f}});
    zui::draw_panel(ctx, 120, 112, 400, 136, 5, zui::Rgba{0.06f, 0.05f, 0.04f, 0.98f}, MENU_FRAME);
    centred(ctx, 126, zcore::tr("Copy existing user data?"), 9.9f, MENU_ACCENT);
    const std::string text =
        zcore::tr("Saves, configs, demos and downloaded map packs can be copied to the new folder.");
    // One empty line to begin with, so lines.back() is valid for the first piece.
    std::vector<std::string> lines(1);
    for (const zcore::WrapUnit& piece : zcore::lang_wrap_lines(text)) {
        std::string candidate =
            lines.back().empty() ? std::string(piece.text) : lines.back() + " " + std::string(piece.text);
        // A piece too wide by itself still goes on an empty line, uncut.
        if (!lines.back().empty() && width(ctx, candidate) > 368)
            lines.emplace_back(piece.text);
        else
            lines.back() = std::move(candidate);
    }
    // Three lines at 148, 159 and 170 are the most that fit above the path at 188.
    for (std::size_t i = 0; i < std::min<std::size_t>(lines.size(), 3); ++i)
        centred(ctx, 148 + 11 * static_cast<float>(i), lines[i], 9, MENU_TEXT);
    // Cut at its start, because the end of the path names the folder that would be written to.
    centred(ctx, 188, text_clip_start(ctx, host::path_text(dir_browser_target(d.root)), 368), 9, MENU_DIM);
    static constexpr std::string_view kLabels[3] = {"Copy Data", "Switch Only", "Cancel"};
    for (uint32_t i = 0; i < 3; ++i) {
        const float x = 140 + 124 * static_cast<float>(i);
        const bool cursor = d.cursor == i;
        // Only "Copy Data" can be unavailable. It then stays dim under the cursor, though its
        // panel is still highlighted.
        const bool offered = i != 0 || d.copy_offered;
        zui::draw_panel(ctx, x, 214, 112, 18, 4, cursor ? MENU_SELECT : kRestFill, MENU_FRAME);
        const zui::Rgba colour = cursor && offered ? MENU_ACCENT : MENU_DIM;
        if (i == 2) {
            zui::draw_button(family, ctx, zui::Rect{x, 214, 112, 18}, pad, keys::BBUTTON,
                             zcore::tr(kLabels[i]), 9, colour);
            continue;
        }
        // 106 is the button's 112 less 3 units on either side, the same margin the draw call below
        // keeps on the left.
        const std::string label =
            zui::text_ellipsize(ctx.font.get(), ctx.scale, zcore::tr(kLabels[i]), 106, 9);
        zui::draw_text(ctx, std::max(std::floor(x + (112 - width(ctx, label)) / 2), x + 3), 219.085f, label,
                       9, colour);
    }
}

} // namespace

// Binary search over character starts, so no UTF-8 sequence is split. With room for the dots and
// three letters, "abcdef" tries cuts 3, 1 and 2 and ends as "...def". The empty tail is the
// unmeasured last resort, so a width too small for anything still gives "...".
std::string text_clip_start(const zui::DrawContext& ctx, std::string_view text, float w) {
    if (width(ctx, text) <= w) return std::string(text);
    const std::vector<std::size_t> starts = char_starts(text);
    // The tail from starts[i] shrinks as i grows: find the first i whose tail fits.
    std::size_t lo = 0, hi = starts.size() - 1;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (width(ctx, "..." + std::string(text.substr(starts[mid]))) <= w)
            hi = mid;
        else
            lo = mid + 1;
    }
    return "..." + std::string(text.substr(starts[lo]));
}

std::string text_clip_end(const zui::DrawContext& ctx, std::string_view text, float w) {
    if (width(ctx, text) <= w) return std::string(text);
    const std::vector<std::size_t> starts = char_starts(text);
    std::size_t lo = 0, hi = starts.size() - 1;
    while (lo < hi) {
        // Rounded up, unlike in text_clip_start: with lo 2 and hi 3, rounding down would try 2
        // again, and a fit would leave lo at 2 forever.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (width(ctx, std::string(text.substr(0, starts[mid])) + "...") <= w)
            lo = mid;
        else
            hi = mid - 1;
    }
    return std::string(text.substr(0, starts[lo])) + "...";
}

void dir_browser_draw(const DirBrowserState& b, zui::DrawContext& ctx, bool pad, uint8_t glyph_style) {
    const zui::GlyphFamily family{glyph_style, &zinput::key_name};
    centred(ctx, 18, zcore::tr("Select User Data Directory"), 10.35f, MENU_ACCENT);
    zui::draw_fill(ctx, 64, 38, 512, 16, zui::Rgba{0, 0, 0, 0.65f});
    zui::draw_rect_outline(ctx, 64, 38, 512, 16, MENU_FRAME);
    zui::draw_text(ctx, 70, 42, text_clip_start(ctx, host::path_text(b.path), 500), 9, MENU_ACCENT);
    const std::string label_tmpl = zcore::tr("Data folder: {}");
    // The label is measured with its placeholder blank, and the path gets the rest of 504 units. A
    // label of 60 leaves 444; a very long translation still leaves the path 80.
    const float room = std::max(504 - width(ctx, zcore::lang_format(label_tmpl, {""})), 80.0f);
    const std::string data = text_clip_start(ctx, host::path_text(dir_browser_target(b.path)), room);
    zui::draw_text(ctx, 68, 58, zcore::lang_format(label_tmpl, {data}), 9, MENU_DIM);
    zui::draw_fill(ctx, 64, 74, 512, 203, zui::Rgba{0, 0, 0, 0.58f});
    zui::draw_rect_outline(ctx, 64, 74, 512, 203, kListFrame);
    const std::size_t n = b.entries.size();
    // Thirteen rows of 15 units fill 78 to 273, inside the frame. The min stops at the last entry
    // when fewer remain.
    for (std::size_t row = b.scroll; row < std::min(n, b.scroll + 13); ++row) {
        const float y = 78 + 15 * static_cast<float>(row - b.scroll);
        // The row lights up only while the list has the focus; with focus 1 bottom_button
        // highlights a button instead, so the two never show a cursor together.
        const bool lit = row == b.selection && b.focus == 0;
        if (lit) zui::draw_fill(ctx, 66, y, 502, 15, MENU_SELECT);
        const DirBrowserEntry& e = b.entries[row];
        if (e.parent) {
            zui::draw_text(ctx, 72, y + 3, "..", 9, lit ? MENU_ACCENT : MENU_DIM);
            zui::draw_text(ctx, 92, y + 3, zcore::tr("Parent Folder"), 9, lit ? MENU_ACCENT : MENU_DIM);
        } else {
            // The slash is added before clipping, so a shortened name ends in dots without it.
            zui::draw_text(ctx, 72, y + 3, text_clip_end(ctx, e.name + "/", 488), 9,
                           lit ? MENU_ACCENT : MENU_TEXT);
        }
    }
    // The parent row does not count, so a folder holding only ".." still reports that it has no
    // subfolders.
    const bool no_folder =
        std::none_of(b.entries.begin(), b.entries.end(), [](auto& e) { return !e.parent; });
    if (b.read_failed || no_folder) {
        // Placed just under the last row, at 99 for one row, and held at 261 so that a full list
        // does not push it out of the frame. A read failure takes precedence over the empty
        // message.
        const float y = std::min(15 * static_cast<float>(std::min<std::size_t>(n, 13)) + 84, 261.0f);
        centred(ctx, y, zcore::tr(b.read_failed ? "Unable to read directory" : "No subfolders"), 9, MENU_DIM);
    }
    if (n >= 14) {
        zui::draw_fill(ctx, 571, 78, 3, 195, zui::Rgba{1, 1, 1, 0.12f});
        // 2535 is 13 visible rows times the 195-unit track: 26 entries give a thumb of 97.5. The
        // floor of 10 keeps it visible in huge folders.
        const float h = std::max(2535.0f / static_cast<float>(n), 10.0f);
        // The thumb goes from 78 at scroll 0 to the track's end at scroll n - 13. That divisor is
        // at least 1 because the bar is drawn from 14 entries on.
        const float top = (195 - h) * static_cast<float>(b.scroll) / static_cast<float>(n - 13) + 78;
        zui::draw_fill(ctx, 571, top, 3, h, zui::Rgba{0.85f, 0.65f, 0.3f, b.scroll_drag ? 1.0f : 0.9f});
    }
    if (b.error) centred(ctx, 281, text_clip_end(ctx, *b.error, 512), 9, kError);
    bottom_button(b, ctx, family, pad, 0, 64, 136);
    bottom_button(b, ctx, family, pad, 1, 213, 100);
    bottom_button(b, ctx, family, pad, 2, 327, 136);
    bottom_button(b, ctx, family, pad, 3, 476, 100);
    // Drawn last so that its shade and panel cover the whole page, buttons included.
    if (b.copy_dialog) copy_dialog_draw(b, ctx, family, pad);
}

} // namespace zorva::menu
