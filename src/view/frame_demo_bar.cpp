/*
 * Lays out, hit-tests and paints the playback bar and the thin strip that stands in for it.
 * demobar_geometry is the one source of button places: demobar_draw calls it afresh from the
 * model's width, height, keepable and gamepad, so a caller that tests the pointer with
 * rect_list_hit must pass the same four values to hit what is on screen. Painting works in window
 * units, and later fills cover earlier ones, so the order of draw calls matters. Nothing is
 * remembered between calls.
 */
#include "src/view/frame_demo_bar.h"

#include "zcore/game_text.h"
#include "zcore/lang.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::view {

namespace {

using zui::Rgba;

constexpr Rgba kPanelFill{0, 0, 0, 0.72f}, kPanelBorder{0.55f, 0.42f, 0.25f, 1};
constexpr Rgba kStatus{0.95f, 0.70f, 0.34f, 1}, kTitle{0.62f, 0.59f, 0.54f, 1}, kTime{0.88f, 0.86f, 0.82f, 1};
constexpr Rgba kMarked{0.30f, 0.55f, 0.95f, 0.45f}, kPlayed{0.85f, 0.65f, 0.30f, 0.95f};
constexpr Rgba kBoundary{1, 1, 1, 0.6f}, kMark{0.45f, 0.70f, 1, 1}, kHead{1, 0.95f, 0.85f, 1};
constexpr Rgba kHoverBox{0, 0, 0, 0.8f}, kButtonHot{0.60f, 0.38f, 0.12f, 0.55f}, kButton{1, 1, 1, 0.08f};
constexpr Rgba kIcon{0.92f, 0.88f, 0.80f, 1}, kHintBox{0, 0, 0, 0.6f};

// Positions are window units; the context adds its centring origin back, so it is taken off here.
struct Pen {
    zui::DrawContext& ctx;
    // The origin is copied when the Pen is made, so a Pen must not be kept across a change of
    // ctx.origin. Calls that bypass these methods have to subtract ox and oy themselves.
    float ox, oy;
    explicit Pen(zui::DrawContext& c) : ctx(c), ox(c.origin[0]), oy(c.origin[1]) {}
    void fill(float x, float y, float w, float h, const Rgba& c) const {
        // Empty, negative and NaN sizes all fail this test, so callers may pass a computed width,
        // such as a played length of 0, unchecked.
        if (w > 0 && h > 0) zui::draw_fill(ctx, x - ox, y - oy, w, h, c);
    }
    void panel(const zui::Rect& r, const Rgba& fill, const Rgba& border) const {
        zui::draw_panel(ctx, r.x - ox, r.y - oy, r.w, r.h, 3, fill, border);
    }
    float width(std::string_view text, float size) const {
        return zui::draw_text_width(ctx.font.get(), ctx.scale, text, size);
    }
    void text(float x, float y, std::string_view s, float size, const Rgba& c) const {
        if (!s.empty()) zui::draw_text(ctx, x - ox, y - oy, s, size, c);
    }
    void text_centred(float cx, float y, std::string_view s, float size, const Rgba& c) const {
        text(std::floor(cx - width(s, size) / 2), y, s, size, c);
    }
};

bool inside(const zui::Rect& r, float x, float y) {
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// Share of total that t makes up, held to 0..1: 30 of 120 gives 0.25, 150 of 120 gives 1. A zero
// or negative total is raised to 0.001 before the division. NaN or an infinite t gives 0, so an
// infinite time lands at the start, not the end.
double fraction(double t, double total) {
    const double f = t / std::max(total, 0.001);
    return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
}

// The first `limit` characters' worth of a text, broken at a blank where one is near.
std::string first_line(std::string_view text, std::size_t limit) {
    // Positions are bytes but the limit counts characters, since utf8_next moves pos past a whole
    // one. The last blank seen wins however far back it lies: with a limit of 8, "The Slipgate"
    // becomes "The", while "Slipgate Complex" is cut at byte 8 to "Slipgate".
    std::size_t pos = 0, count = 0, last_blank = std::string_view::npos;
    while (pos < text.size()) {
        if (count == limit) {
            if (last_blank != std::string_view::npos && last_blank > 0)
                return std::string(text.substr(0, last_blank));
            return std::string(text.substr(0, pos));
        }
        if (text[pos] == ' ') last_blank = pos;
        (void)zcore::utf8_next(text, pos);
        ++count;
    }
    return std::string(text);
}

// A triangle pointing left or right inside (x, y, w, h), in one-unit columns.
void triangle(const Pen& pen, float x, float y, float w, float h, bool right, const Rgba& c) {
    // A width of 5 and a height of 6 give five columns 6, 4.8, 3.6, 2.4 and 1.2 high, each centred
    // vertically, with the tall one at the blunt end. The minimum of 1 keeps n from being 0 in the
    // division.
    const int n = std::max(static_cast<int>(w), 1);
    for (int i = 0; i < n; ++i) {
        const float col_h = h * static_cast<float>(n - i) / static_cast<float>(n);
        const float cx = right ? x + static_cast<float>(i) : x + w - 1 - static_cast<float>(i);
        pen.fill(cx, y + (h - col_h) / 2, 1, col_h, c);
    }
}

void button_icon(const Pen& pen, const DemoBarButtonRect& b, bool playing) {
    // The centre is a fixed 6.5 below the top, half of the 13-unit mouse button. On the 24-unit
    // gamepad button the icon therefore stays in the upper half and leaves the lower one to the
    // key badge.
    const float cx = b.x + b.w / 2, cy = b.y + 6.5f;
    switch (static_cast<DemoBarButton>(b.kind)) {
    case DemoBarButton::to_start:
        pen.fill(cx - 4, cy - 3, 1.5f, 6, kIcon);
        triangle(pen, cx - 2, cy - 3, 5, 6, false, kIcon);
        return;
    case DemoBarButton::scrub_back:
        triangle(pen, cx - 5, cy - 3, 5, 6, false, kIcon);
        triangle(pen, cx, cy - 3, 5, 6, false, kIcon);
        return;
    case DemoBarButton::pause_play:
        if (playing) {
            pen.fill(cx - 3, cy - 3, 2, 6, kIcon);
            pen.fill(cx + 1, cy - 3, 2, 6, kIcon);
        } else {
            triangle(pen, cx - 2.5f, cy - 3, 5, 6, true, kIcon);
        }
        return;
    case DemoBarButton::scrub_forward:
        triangle(pen, cx - 5, cy - 3, 5, 6, true, kIcon);
        triangle(pen, cx, cy - 3, 5, 6, true, kIcon);
        return;
    case DemoBarButton::next_level:
        triangle(pen, cx - 3, cy - 3, 5, 6, true, kIcon);
        pen.fill(cx + 2.5f, cy - 3, 1.5f, 6, kIcon);
        return;
    case DemoBarButton::slower:
        pen.fill(cx - 3, cy - 0.5f, 6, 1.5f, kIcon);
        return;
    case DemoBarButton::faster:
        pen.fill(cx - 3, cy - 0.5f, 6, 1.5f, kIcon);
        pen.fill(cx - 0.75f, cy - 3, 1.5f, 6, kIcon);
        return;
    case DemoBarButton::mark_in:
    case DemoBarButton::mark_out: {
        const bool in = b.kind == static_cast<uint8_t>(DemoBarButton::mark_in);
        const float x = in ? cx - 2 : cx + 1;
        pen.fill(x, cy - 4, 1, 8, kMark);
        pen.fill(in ? x : x - 2, cy - 4, 3, 1, kMark);
        pen.fill(in ? x : x - 2, cy + 3, 3, 1, kMark);
        return;
    }
    default:
        return;
    }
}

// An empty result tells demobar_draw to use button_icon instead, so a new kind must be handled in
// one of the two or its button stays a blank box.
std::string_view button_label(uint8_t kind) {
    switch (static_cast<DemoBarButton>(kind)) {
    case DemoBarButton::back_10:
        return "-10";
    case DemoBarButton::forward_10:
        return "+10";
    case DemoBarButton::clear_marks:
        return "Clear";
    case DemoBarButton::export_clip:
        return "Export";
    case DemoBarButton::keep:
        return "Keep";
    case DemoBarButton::hide:
        return "Hide";
    default:
        return {};
    }
}

void draw_track(const Pen& pen, const DemoBarGeometry& g, const DemoBarModel& m) {
    const zui::Rect& t = g.track;
    const bool hover = m.pointer_present && inside(g.track_hit, m.pointer_x, m.pointer_y);
    pen.fill(t.x, t.y, t.w, t.h, Rgba{1, 1, 1, hover ? 0.28f : 0.18f});
    const double total = std::max(m.length, 0.001);
    const auto at = [&](double time) { return static_cast<float>(fraction(time, total)) * t.w; };
    if (m.mark_in || m.mark_out) {
        // A missing mark is taken as the start or the end of the demo: with only mark_in at 30 of
        // 120 seconds the band covers 30 to 120.
        const double a = m.mark_in.value_or(0), b = m.mark_out.value_or(total);
        const double lo = std::min(a, b), hi = std::max(a, b);
        pen.fill(t.x + at(lo), t.y - 3, std::max(at(hi) - at(lo), 1.0f), t.h + 6, kMarked);
    }
    const float played = at(m.elapsed);
    pen.fill(t.x, t.y, played, t.h, kPlayed);
    for (double b : m.level_marks) pen.fill(std::floor(at(b) + t.x), t.y - 2, 1, t.h + 4, kBoundary);
    for (const auto& mark : {m.mark_in, m.mark_out})
        if (mark) pen.fill(std::floor(t.x + at(*mark)) - 1, t.y - 4, 2, t.h + 8, kMark);
    pen.fill(t.x + played - 1, t.y - 4, 3, t.h + 8, kHead);
    if (!hover) return;
    // track_hit reaches 2 units past the track at both ends, and fraction holds those points to
    // the start and the end. On a track 600 wide, a pointer 150 units in over a 120-second demo
    // reads 0:30.
    const std::string when = demo_bar_clock(total * fraction(m.pointer_x - t.x, t.w));
    const float w = pen.width(when, 8);
    // The inner max keeps the upper bound from falling below the lower one when the text is wider
    // than the track, which std::clamp does not allow.
    const float x = std::clamp(m.pointer_x - w / 2, t.x, std::max(t.x + t.w - w, t.x));
    pen.fill(x - 3, t.y - 14, w + 6, 10, kHoverBox);
    pen.text(x, t.y - 13, when, 8, kTime);
}

// Text pieces joined with " | " into lines no wider than `limit`.
std::vector<std::string> join_lines(const Pen& pen, std::span<const std::string> pieces, float limit) {
    std::vector<std::string> lines;
    for (const std::string& p : pieces) {
        if (!lines.empty()) {
            std::string joined = lines.back() + " | " + p;
            if (pen.width(joined, 8) <= limit) {
                lines.back() = std::move(joined);
                continue;
            }
        }
        lines.push_back(p);
    }
    return lines;
}

void draw_hints(const Pen& pen, const DemoBarGeometry& g, const DemoBarModel& m, const zui::GlyphFamily& gl) {
    const zui::Rect& bar = g.bar;
    // With a gamepad the hints list the buttons that demobar_geometry found no room for, pointer
    // or not. Otherwise they list keys, and only while the pointer is over the bar.
    if (m.gamepad) {
        std::vector<zui::ButtonHint> missing;
        const uint8_t order[] = {11, 12, 13, 14};
        for (uint8_t kind : order) {
            // The layout leaves this kind out when the demo is not keepable, so without the test
            // it would be taken for a button that lacked room.
            if (kind == 13 && !m.keepable) continue;
            const bool shown = std::any_of(g.buttons.begin(), g.buttons.end(),
                                           [&](const DemoBarButtonRect& b) { return b.kind == kind; });
            if (!shown) missing.push_back({demobar_pad_key(kind), std::string(button_label(kind))});
        }
        std::vector<std::vector<zui::ButtonHint>> rows;
        for (auto& h : missing) {
            if (!rows.empty()) {
                auto trial = rows.back();
                trial.push_back(h);
                if (zui::draw_button_hints(gl, pen.ctx, 0, 0, trial, false) <= bar.w - 16) {
                    rows.back() = std::move(trial);
                    continue;
                }
            }
            rows.push_back({h});
        }
        float y = bar.y - 16;
        for (const auto& row : rows) {
            const float w = zui::draw_button_hints(gl, pen.ctx, 0, 0, row, false);
            const float x = std::floor((m.width - w) / 2);
            pen.fill(x - 4, y - 2, w + 8, 17, kHintBox);
            (void)zui::draw_button_hints(gl, pen.ctx, x - pen.ox, y - pen.oy, row, true);
            y -= 17;
        }
        return;
    }
    if (!m.pointer_present || !inside(bar, m.pointer_x, m.pointer_y)) return;
    std::vector<std::string> pieces{
        zcore::tr("Space pause | Left/Right scrub | Up/Down speed | PgUp/PgDn 10 s | I/O mark "
                  "| E export"),
        zcore::tr("H hide")};
    if (m.keepable) pieces.push_back(zcore::tr("K keep"));
    const std::vector<std::string> lines = join_lines(pen, pieces, bar.w);
    const std::size_t n = std::min<std::size_t>(lines.size(), 2);
    for (std::size_t i = 0; i < n; ++i) {
        // Counting from the bottom keeps the reading order: with two lines the first is at bar.y -
        // 22 and the second at bar.y - 12, where a lone line would go.
        const float y = bar.y - 12 - 10 * static_cast<float>(n - 1 - i);
        const float w = pen.width(lines[i], 8);
        const float x = std::floor((m.width - w) / 2);
        pen.fill(x - 4, y, w + 8, 10, kHintBox);
        pen.text(x, y, lines[i], 8, kTitle);
    }
}

} // namespace

// The table is indexed by DemoBarButton values, so its order must follow the enum. Raising
// kDemoBarButtonCount without adding a key here still compiles and leaves the new entry 0.
zinput::KeyNum demobar_pad_key(uint8_t kind) {
    // LTHUMB, LSHOULDER, DPAD_LEFT, ABUTTON, DPAD_RIGHT, RSHOULDER, RTHUMB, DPAD_DOWN, DPAD_UP, LTRIGGER,
    // RTRIGGER, BBUTTON, XBUTTON, YBUTTON, BACK
    static constexpr std::array<zinput::KeyNum, kDemoBarButtonCount> keys{
        209, 211, 215, 217, 216, 212, 210, 214, 213, 221, 222, 218, 219, 220, 208};
    return kind < keys.size() ? keys[kind] : -1;
}

namespace {

// The bar's sizes come from the screen's, which may be no finite number: a count made from one is
// clamped in float first (a conversion of infinity or NaN to an integer is undefined).
constexpr std::size_t kTextLimit = 4096;
std::size_t count_within(float v, std::size_t lo, std::size_t hi) {
    // Written as a negated comparison so that NaN, which fails every such comparison, also ends up
    // at lo.
    if (!(v >= static_cast<float>(lo))) return lo;
    return v >= static_cast<float>(hi) ? hi : static_cast<std::size_t>(v);
}

} // namespace

// In a 640 x 360 window without a gamepad the bar is 624 wide and starts at y = 360 - 46 - 6 =
// 308. The eleven fixed buttons end at x = 236, and the room to their right is shared out among
// the optional ones.
DemoBarGeometry demobar_geometry(float width, float height, bool keepable, bool gamepad) {
    DemoBarGeometry g;
    g.button_h = gamepad ? 24 : 13;
    g.bar_h = gamepad ? 57 : 46;
    const float a = std::max(width - 16, 1.0f);
    const float by = std::floor(height - g.bar_h - 6);
    g.bar = {8, by, a, g.bar_h};
    g.track = {16, by + 17, a - 16, 4};
    g.track_hit = {14, by + 12, a - 12, 14};
    const float y = by + 28;
    static constexpr float xs[] = {16, 34, 52, 70, 88, 106, 124, 148, 182, 202, 220};
    for (uint8_t k = 0; k <= 10; ++k) {
        // The two speed buttons are narrower and are followed by a wider gap, 162 to 182, where
        // demobar_draw centres the speed number at 172.
        const float w = (k == 7 || k == 8) ? 14 : 16;
        g.buttons.push_back({k, xs[k], y, w, g.button_h});
    }
    const float spare = a - 240;
    // Also returns for NaN. Past this point spare holds at least one 32-unit slot, so n is at
    // least 1 and can be divided by.
    if (!(spare >= 32)) return g;
    // Ordered by priority: the first entry gets the rightmost place, and when slots run short the
    // last entries are dropped, clear_marks before the others.
    static constexpr uint8_t keep_order[] = {14, 13, 12, 11}, plain_order[] = {14, 12, 11};
    const std::span<const uint8_t> order = keepable ? std::span<const uint8_t>(keep_order) : plain_order;
    const std::size_t n = count_within(std::floor(spare / 32), 0, order.size());
    // Width 640 leaves 624 - 240 = 384, room for 12 slots, so all the optional buttons fit at the
    // full 46. Width 288 leaves 32: one button, hide, 30 wide from 242 to 272.
    const float w = std::min(spare / static_cast<float>(n) - 2, 46.0f);
    float right = a;
    for (std::size_t i = 0; i < n; ++i) {
        g.buttons.push_back({order[i], right - w, y, w, g.button_h});
        right -= w + 2;
    }
    return g;
}

std::optional<DemoBarButtonRect> rect_list_hit(std::span<const DemoBarButtonRect> buttons, float x, float y) {
    for (const DemoBarButtonRect& b : buttons)
        if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) return b;
    return std::nullopt;
}

// The tab is 13 high from height - 17, so it ends 1 unit above the 3-unit strip that
// demo_strip_draw paints. A width of 640 puts it at x = 260, or 249 when wide.
zui::Rect demo_strip_tab(float width, float height, bool wide) {
    const float t = std::min(width - 16, wide ? 142.0f : 120.0f);
    return {std::floor((width - t) / 2), height - 17, t, 13};
}

std::string demo_bar_clock(double seconds) {
    // Clamped while still a double, because casting a negative or huge value to uint64_t is
    // undefined. Infinity and NaN read 0:00. Fractions are cut off, so 59.9 shows as 0:59.
    const double c = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1e12) : 0.0;
    const auto s = static_cast<uint64_t>(c);
    if (s < 3600) return fmt::format("{}:{:02}", s / 60, s % 60);
    return fmt::format("{}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
}

void demo_bar_centered_text(const zui::Rect& r, zui::DrawContext& ctx, std::string_view text) {
    const Pen pen(ctx);
    // Allows one character per 4 units after a 4-unit margin: a 16-unit button takes 3, just
    // enough for "-10", and a 46-unit one takes 10.
    const std::size_t limit = count_within(std::floor((r.w - 4) / 4), 1, kTextLimit);
    const std::string line = first_line(text, limit);
    pen.text_centred(r.x + r.w / 2, r.y + 2, line, 8, kIcon);
}

void demobar_draw(zui::DrawContext& ctx, const DemoBarModel& m, const zui::GlyphFamily& glyphs) {
    if (m.state == DemoBarState::hidden) return;
    const Pen pen(ctx);
    const DemoBarGeometry g = demobar_geometry(m.width, m.height, m.keepable, m.gamepad);
    const zui::Rect& bar = g.bar;
    pen.panel(bar, kPanelFill, kPanelBorder);
    pen.text(bar.x + 8, bar.y + 3, m.speed_text, 9, kStatus);
    const std::size_t title_chars = count_within(std::floor((bar.w - 180) / 5), 8, kTextLimit);
    pen.text_centred(bar.x + bar.w / 2, bar.y + 3, first_line(m.title, title_chars), 9, kTitle);
    const bool track = m.state != DemoBarState::no_index;
    const std::string time =
        track ? demo_bar_clock(m.elapsed) + " / " + demo_bar_clock(m.length) : zcore::tr("Indexing...");
    pen.text(bar.x + bar.w - 8 - pen.width(time, 9), bar.y + 3, time, 9, kTime);
    // Has to follow the title row: the hover time box starts at bar.y + 3, on that same row, and
    // covers it.
    if (track) draw_track(pen, g, m);
    for (const DemoBarButtonRect& b : g.buttons) {
        // Lit by the program through active_button or by the pointer; the default of 255 matches
        // no button.
        const bool hot = b.kind == m.active_button ||
                         (m.pointer_present && m.pointer_x >= b.x && m.pointer_x < b.x + b.w &&
                          m.pointer_y >= b.y && m.pointer_y < b.y + b.h);
        pen.fill(b.x, b.y, b.w, b.h, hot ? kButtonHot : kButton);
        if (const std::string_view label = button_label(b.kind); !label.empty())
            demo_bar_centered_text({b.x, b.y, b.w, b.h}, ctx,
                                   b.kind >= 11 ? zcore::tr(label) : std::string(label));
        else
            button_icon(pen, b, m.playing);
        if (m.gamepad) {
            const zinput::KeyNum key = demobar_pad_key(b.kind);
            const float w = zui::glyph_badge_width(ctx.font.get(), ctx.scale, key, glyphs, 10);
            (void)zui::draw_glyph_badge(glyphs, ctx, std::floor(b.x + (b.w - w) / 2) - pen.ox,
                                        b.y + 12.5f - pen.oy, key, 10);
        }
        if (b.kind == static_cast<uint8_t>(DemoBarButton::slower))
            pen.text_centred(b.x + 24, b.y + 2, m.speed_number + "x", 8, kTime);
    }
    draw_hints(pen, g, m, glyphs);
}

void demo_strip_draw(zui::DrawContext& ctx, const DemoBarLayout& layout, const DemoBarModel& m,
                     const zui::GlyphFamily& glyphs) {
    if (layout.state == 2) return;
    const Pen pen(ctx);
    const float vw = m.width, vh = m.height;
    pen.fill(0, vh - 3, vw, 3, kHintBox);
    if (layout.state == 1) {
        const float p = std::isfinite(layout.progress) ? std::clamp(layout.progress, 0.0f, 1.0f) : 0.0f;
        pen.fill(0, vh - 3, p * vw, 3, kPlayed);
    }
    const zui::Rect tab = demo_strip_tab(vw, vh, layout.wide);
    pen.panel(tab, layout.highlighted ? kButtonHot : kPanelFill, kPanelBorder);
    // An upward chevron of single dots.
    pen.fill(tab.x + 9, tab.y + 4.5f, 1, 1, kIcon);
    for (int i = 1; i <= 3; ++i) {
        const auto d = static_cast<float>(i);
        pen.fill(tab.x + 9 - d, tab.y + 4.5f + d, 1, 1, kIcon);
        pen.fill(tab.x + 9 + d, tab.y + 4.5f + d, 1, 1, kIcon);
    }
    // draw_button is called past the Pen, so the origin is subtracted by hand here.
    zui::draw_button(glyphs, ctx, {tab.x + 14 - pen.ox, tab.y - pen.oy, tab.w - 16, 13}, layout.wide,
                     zinput::K_BACK, zcore::tr("Show controls"), 8, kIcon);
}

} // namespace zorva::view
