// Drawing the add-on pages: the list, the preview or demonstration, the description, the detail rows
// with their bound keys, the focus frame and the notes.
#include "src/menu/menu_addon_pages.h"

#include "src/menu/menu_bindings.h"
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_draw.h"
#include "src/menu/menu_items.h"

#include "zcore/lang.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::menu {

namespace {

// Measures at the context's scale and font; callers halve the result to centre text.
float width_of(const zui::DrawContext& ctx, std::string_view text, float size) {
    return zui::draw_text_width(ctx.font.get(), ctx.scale, text, size);
}

// A one-pixel rounded outline, the rectangle rounded to whole pixels and the radius kept to half its side.
void focus_frame(zui::DrawContext& ctx, float x, float y, float w, float h, float radius) {
    // Both edges are rounded to pixels and the size is their difference, so the far edge lands
    // where it would if rounded alone. At scale 1.33 with no origin, x = 216 and width 404 give
    // edges 287 and 825, hence 538 pixels, while rounding the width by itself would give 537.
    const float s = ctx.scale;
    const float px = std::round((x + ctx.origin[0]) * s), py = std::round((y + ctx.origin[1]) * s);
    const float pw = std::round((x + w + ctx.origin[0]) * s) - px,
                ph = std::round((y + h + ctx.origin[1]) * s) - py;
    // Written as a negated comparison so that NaN sizes are dropped along with those below one
    // pixel.
    if (!(pw >= 1) || !(ph >= 1)) return;
    const float r =
        std::max(std::min({std::round(radius * s), std::floor(pw / 2), std::floor(ph / 2)}), 0.0f);
    zui::draw_rounded_rect(ctx, px, py, pw, ph, r,
                           zui::ShapeKind{zui::Shape::rounded_border, static_cast<uint16_t>(r), 1},
                           MENU_ACCENT, true, 1);
}

void demonstration(zui::DrawContext& ctx, const AddonInfo& info, double t) {
    zui::draw_text(ctx, 224, 58, zcore::tr("DEMONSTRATION"), 7, MENU_DIM);
    for (int lane = 0; lane < 2; ++lane) {
        const double u = lane == 0 ? t : 0.2 * t;
        const float Y = lane == 0 ? 90.0f : 135.0f;
        zui::draw_fill(ctx, 236, Y + 12, 364, 1, MENU_FRAME);
        zui::draw_fill(ctx, 240, Y - 5, 18, 15, zui::Rgba{0.5f, 0.6f, 0.65f, 1});
        zui::draw_fill(ctx, 572, Y - 9, 14, 20, zui::Rgba{0.6f, 0.3f, 0.2f, 1});
        // fmod of an infinite value is NaN, so a time that is not finite shows the start of the
        // flight. A negative time leaves a negative remainder, which is shifted back into the 1.5
        // second range.
        double m = std::isfinite(u) ? std::fmod(u, 1.5) : 0;
        if (m < 0) m += 1.5;
        const auto p = static_cast<float>(m / 1.5);
        // Halfway through, x is 262 + 152 = 414 and e is 2.5, so the outer pellets are 5 units off
        // the centre line. At the end the leading pellet reaches 571, just short of the target at
        // 572.
        const float x = 262 + 304 * p, e = 1 + 3 * p;
        const zui::Rgba pellet{0.9f, 0.75f, 0.35f, 1};
        const float px[5] = {x - 4, x - 2, x, x - 2, x - 4}, py[5] = {Y - 2 * e, Y - e, Y, Y + e, Y + 2 * e};
        for (int i = 0; i < 5; ++i) zui::draw_fill(ctx, px[i], py[i], 5, 1.5f, pellet);
        const std::string_view label = lane == 0                  ? "NORMAL SPEED"
                                       : info.key == "bullettime" ? "BULLET TIME: 20%"
                                                                  : "SLOW MOTION: PHYSICAL PELLETS";
        zui::draw_text(ctx, 266, Y - 19, zcore::tr(label), 7, MENU_DIM);
    }
}

// Plays 48 numbered pictures at 12 a second, a loop of four seconds: at 5 seconds the count is 60,
// which gives frame 012. A missing picture leaves the panel with a short text in its place.
void preview(zui::DrawContext& ctx, const draw::PicSource& pics, const AddonInfo& info, double t) {
    zui::draw_panel(ctx, 216, 50, 404, 116, 2, zui::Rgba{0.015f, 0.012f, 0.01f, 1}, MENU_FRAME);
    const double frames = std::isfinite(t) ? std::floor(std::max(t, 0.0) * 12) : 0;
    // The cap keeps the count below 2^53, where a double still holds every whole number, so the
    // remainder is exact and the conversion stays in range.
    const auto frame = static_cast<int64_t>(std::fmod(std::min(frames, 9.0e15), 48.0));
    const auto pic = pics.get(fmt::format("addons/previews/{}/{:03}.tga", info.key, frame));
    if (!pic) {
        const std::string t2 = zcore::tr("Preview unavailable");
        zui::draw_text(ctx, 418 - width_of(ctx, t2, 9) / 2, 108, t2, 9, MENU_DIM);
        return;
    }
    // A zero size is replaced by 1 to keep the divisions below valid.
    const float w = pic->width == 0 ? 1.0f : static_cast<float>(pic->width);
    const float h = pic->height == 0 ? 1.0f : static_cast<float>(pic->height);
    // Taking the smaller ratio fits the whole picture without distortion. One of 320 by 180 is
    // limited by height, 116 / 180, and comes out about 206 wide, centred in the 404.
    const float c = std::min(404 / w, 116 / h);
    zui::draw_pic_sized(ctx, 216 + (404 - w * c) / 2, 50 + (116 - h * c) / 2, w * c, h * c, pic);
    zui::draw_text(ctx, 222, 56, zcore::tr("GAMEPLAY"), 7, MENU_DIM);
    zui::draw_text(ctx, 222, 154, zcore::tr("LOOP"), 7, MENU_DIM);
}

// The drawing uses this to dim the add-on names and to choose the note; on the New Game path,
// outside a running game, it is false.
bool addons_fixed(const MenuState& s, const zcore::CvarRegistry& reg) {
    return s.in_game && !cvar_on(reg, "custom_active") && !s.customize_flag;
}

} // namespace

// The state is const here, so selection and scroll offsets are clamped into locals with the same
// limits the key code uses. Positions match addon_page_hit_test and must be changed in both.
void addon_page_draw(const MenuState& s, zui::DrawContext& ctx, const draw::PicSource& pics,
                     const zcore::CvarRegistry& reg, double time, MenuPage page) {
    const uint32_t sel = std::min<uint32_t>(s.addon_selected, 12);
    const AddonInfo& info = kAddons[sel];
    const bool fixed = addons_fixed(s, reg);
    const uint32_t first = std::min<uint32_t>(s.addon_first_visible, 5);
    const uint32_t last = addon_last_detail_row(sel);
    zui::draw_text(ctx, 24, 25, zcore::tr(menu_page_title(page)), 14, MENU_ACCENT);
    // The list.
    zui::draw_panel(ctx, 20, 50, 180, 208, 3, zui::Rgba{0, 0, 0, 0.7f}, MENU_FRAME);
    // The first row is at most 5, so first + 7 never goes past index 12.
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t a = first + i;
        const float top = 58 + 20 * static_cast<float>(i);
        if (a == sel) zui::draw_fill(ctx, 22, top, 176, 19, MENU_SELECT);
        zui::draw_rect_outline(ctx, 28, top + 6, 9, 9, MENU_FRAME);
        if (cvar_on(reg, kAddons[a].enable_cvar)) zui::draw_fill(ctx, 30, top + 8, 5, 5, MENU_ACCENT);
        zui::draw_text(ctx, 44, top + 6, zcore::tr(kAddons[a].display_name), 9, fixed ? MENU_DIM : MENU_TEXT);
    }
    zui::draw_fill(ctx, 194, 58, 2, 160, zui::Rgba{1, 1, 1, 0.12f});
    // The bar is 160 high and eight of thirteen rows show, so the thumb is 160 * 8 / 13 = 98.46
    // high and has 61.54 left to travel, covered in five steps.
    zui::draw_fill(ctx, 194, 58 + static_cast<float>(first) / 5 * 61.53846f, 2, 98.46154f, MENU_ACCENT);
    const auto family = menu_glyphs(s);
    if (s.gamepad_hints) {
        zui::draw_button_hints(family, ctx, 28, 224,
                               {{keys::ABUTTON, "Toggle"}, {keys::RSHOULDER, "Details"}}, true);
    } else {
        zui::draw_text(ctx, 28, 224, zcore::tr("Enter or click the box: toggle"), 8, MENU_DIM);
        zui::draw_text(ctx, 28, 238, zcore::tr("Right / Tab / click: details"), 8, MENU_DIM);
    }
    if (page == 32) {
        zui::draw_panel(ctx, 24, 264, 172, 22, 2, MENU_SELECT, MENU_FRAME);
        zui::draw_button(family, ctx, zui::Rect{24, 264, 172, 22}, s.gamepad_hints, keys::YBUTTON,
                         zcore::tr("Play"), 9, MENU_ACCENT);
    }
    // The preview, or the two-lane demonstration.
    if (info.key == "bullettime" || info.key == "projectileshotguns") {
        zui::draw_panel(ctx, 216, 50, 404, 116, 2, zui::Rgba{0.025f, 0.035f, 0.045f, 1}, MENU_FRAME);
        demonstration(ctx, info, time);
    } else {
        preview(ctx, pics, info, time);
    }
    // The description.
    zui::draw_panel(ctx, 216, 174, 404, 58, 2, zui::Rgba{0, 0, 0, 0.75f}, MENU_FRAME);
    const auto lines = addon_description_lines(s);
    const auto n = static_cast<uint32_t>(lines.size());
    // The stored offset may exceed the limit of this text, so it is capped before it is used as a
    // line index.
    const uint32_t f = std::min(s.addon_description_scroll, n > 4 ? n - 4 : 0);
    for (uint32_t i = 0; i < 4 && f + i < n; ++i)
        zui::draw_text(ctx, 224, 180 + 11 * static_cast<float>(i), lines[f + i], 8.5f, MENU_TEXT);
    if (n >= 5) {
        const float nf = static_cast<float>(n);
        // The thumb takes 4 / n of a track 46 high. Eight lines give a thumb of 23 that travels
        // the other 23. Having at least five lines keeps the divisor above zero.
        zui::draw_fill(ctx, 614, 180 + static_cast<float>(f) / (nf - 4) * (46 - 184 / nf), 2, 184 / nf,
                       MENU_ACCENT);
    }
    // The detail panel.
    zui::draw_panel(ctx, 216, 236, 404, 86, 2, zui::Rgba{0, 0, 0, 0.8f}, MENU_FRAME);
    const float m = addon_detail_scroll_max(sel);
    const float d = std::min(s.addon_detail_scroll, m);
    if (m > 0) {
        // 6880 is the track height of 80 times the panel height of 86, divided by the full content
        // height. A scroll range of 12 gives a thumb of about 70. The enclosing test for a
        // positive range also guards the division by m.
        const float h = 6880 / (m + 86);
        zui::draw_fill(ctx, 616, 239 + d / m * (80 - h), 2, h, MENU_ACCENT);
    }
    const bool weapon = sel < 8;
    // The heading goes once the scroll passes 2, as it would then stick out above the panel.
    if (weapon && 238 - d >= 236) zui::draw_text(ctx, 220, 238 - d, zcore::tr("Weapon Slot"), 8, MENU_DIM);
    if (weapon || info.key == "goggles" || info.key == "dodge" || info.key == "bullettime") {
        // For weapons the heading sits at 270, in the gap between the slot row and Fire; for
        // equipment it takes the place above the first row. Projectile Shotguns and Hitstop have
        // no bindings and so no heading.
        const float yh = weapon ? 252 + 18 * (info.slot ? 1.0f : 0.0f) - d : 238 - d;
        if (yh >= 236 && yh + 8 <= 322) {
            zui::draw_text(ctx, 220, yh, zcore::tr("Input Remapping"), 8, MENU_DIM);
            zui::draw_text(ctx, 425, yh, zcore::tr("Keyboard"), 8, MENU_DIM);
            zui::draw_text(ctx, 525, yh, zcore::tr("Controller"), 8, MENU_DIM);
        }
    }
    const auto rows = addon_detail_rows(sel);
    for (uint32_t k = 0; k < rows.size(); ++k) {
        const float y = addon_detail_content_y(sel, k) - d;
        // Partly visible rows are left out whole rather than cut. With Alt Fire the Configure row
        // is hidden at scroll 0, ending at 334, and fits exactly at scroll 12, ending at 322.
        if (y < 236 || y + 16 > 322) continue;
        if (s.addon_focus == k + 2) zui::draw_fill(ctx, 216, y, 404, 16, MENU_SELECT);
        const AddonDetailRow& row = rows[k];
        // A row with neither a command nor a slot is the Configure row, which gets its own tint
        // and has no value column.
        if (!row.command && !row.slot_setting) {
            zui::draw_fill(ctx, 216, y, 404, 16, zui::Rgba{0.85f, 0.6f, 0.25f, 0.1f});
            zui::draw_text(ctx, 224, y + 3, zcore::tr(row.label), 9, MENU_ACCENT);
            continue;
        }
        zui::draw_text(ctx, 224, y + 3, zcore::tr(row.label), 9, MENU_TEXT);
        if (row.command) {
            // The cells start at 425 and 525, under the Keyboard and Controller headings.
            binding_cells_draw(s, ctx, *row.command, y + 2, {425, 515, 525, 615}, false, false);
        } else {
            // Slot 10 is shown as 0; the stored value stays 10.
            const int32_t slot = addon_slot_value(reg, *row.slot_setting) % 10;
            zui::draw_text(ctx, 425, y + 3, zcore::tr(fmt::format("< {} >", slot)), 9, MENU_ACCENT);
        }
    }
    // The focus frame.
    if (s.addon_focus == 0)
        focus_frame(ctx, 20, 50, 180, 208, 3);
    else if (s.addon_focus == 1)
        focus_frame(ctx, 216, 174, 404, 58, 2);
    else if (s.addon_focus > last)
        focus_frame(ctx, 24, 264, 172, 22, 2);
    else
        focus_frame(ctx, 216, 236, 404, 86, 2);
    // The note under the panels.
    std::string_view note = "Customized games save as .zsa files, which need this source port.";
    // The fixed case is tested first because it also holds in a running game, where the note below
    // would promise that changes apply.
    if (fixed)
        note = "This game started without Customize, so its add-ons are fixed. Customize a new game instead.";
    else if (page == 31 && s.in_game)
        note = "Changes apply now and are saved with this game (.zsa).";
    const std::string t = zcore::tr(note);
    zui::draw_text(ctx, 320 - width_of(ctx, t, 8) / 2, 327, t, 8, MENU_DIM);
    if (!s.gamepad_hints) return;
    std::vector<zui::ButtonHint> hints;
    const auto command = addon_row_command(s);
    // A pending capture or conflict comes first: the focus still rests on a binding row then, and
    // its usual hints would not fit.
    if (s.bind_capture.armed || s.addon_capture || s.conflict.present) {
        hints = {{keys::kFirstPadKey, "Cancel binding"}};
    } else if (command) {
        hints = {{keys::ABUTTON, "Remap"}, {keys::XBUTTON, "Clear pad"}};
    } else {
        std::string_view label = "Configure";
        if (s.addon_focus == 0)
            label = "Toggle";
        else if (s.addon_focus == 1)
            label = "Settings";
        else if (s.addon_focus > last)
            label = "Play";
        else if (rows[std::min<std::size_t>(s.addon_focus - 2, rows.size() - 1)].slot_setting)
            label = "Change slot";
        hints = {{keys::ABUTTON, std::string(label)}};
    }
    menu_draw_hint_bar(s, ctx, hints);
}

} // namespace zorva::menu
