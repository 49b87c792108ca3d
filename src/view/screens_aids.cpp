/*
 * Draws the equip wheel, the live captions and the touch controls as layers over the frame, each
 * call reading plain inputs and emitting zui shapes and text into the context it is given. Nothing
 * is kept between calls. Positions are in virtual units, the context's size divided by its scale.
 * Captions take two steps: caption_style_read turns the HUD layout into an anchor, colour and
 * scale, and captions_draw stacks the lines above that anchor. Without a UI font captions_draw
 * changes the context's scale for a while and puts it back before it returns.
 */
#include "src/view/frame_overlay.h"
#include "src/view/screens.h"
#include "src/view/view_settings.h"

#include "zcore/lang.h"
#include "zcore/mathlib.h"
#include "zinput/keys.h"
#include "zinput/touch.h"
#include "zui/widgets.h"
#include "zui/ztext.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::view {

namespace {

// Size in virtual units: 1920 wide at scale 3 gives 640. A scale below 1 counts as 1, which also
// keeps the division away from zero.
float virtual_width(const zui::DrawContext& ctx) {
    return ctx.width / std::max(ctx.scale, 1.0f);
}
float virtual_height(const zui::DrawContext& ctx) {
    return ctx.height / std::max(ctx.scale, 1.0f);
}
// A square panel whose corner radius is half its side, so it comes out as a circle centred on (cx,
// cy).
void disc(zui::DrawContext& ctx, float cx, float cy, float r, const zui::Rgba& fill,
          const std::optional<zui::Rgba>& border) {
    zui::draw_panel(ctx, cx - r, cy - r, 2 * r, 2 * r, r, fill, border);
}

} // namespace

void equip_wheel_draw(zui::DrawContext& ctx, const ScreenInputs& in) {
    if (!in.wheel_open) return;
    static constexpr std::string_view kShort[2] = {"NV", "IR"};
    static constexpr std::string_view kLong[2] = {"Night Vision Goggles", "Thermal Goggles"};
    const zui::Rgba pointed{0.75f, 0.48f, 0.15f, 0.95f}, on_colour{0.18f, 0.35f, 0.12f, 0.9f},
        normal{0.08f, 0.07f, 0.06f, 0.85f};
    const float cx = std::floor(virtual_width(ctx) / 2), cy = std::floor(virtual_height(ctx) / 2);
    // The state's writer keeps the pick in 0..1; anything else points at nothing.
    // A plain index, 2 for none (GCC 12 at -O2 misreads a copied optional as uninitialised).
    const uint64_t sel = in.wheel_selected && *in.wheel_selected <= 1 ? *in.wheel_selected : 2;
    disc(ctx, cx, cy, 83, {0, 0, 0, 0.45f}, std::nullopt);
    for (uint64_t i = 0; i < 2; ++i) {
        // Half a turn per option, measured from straight up: option 0 sits 56 units above the
        // centre, option 1 56 units below it.
        const float a = static_cast<float>(i) * 3.14159265f;
        const float px = std::floor(cx + std::sin(a) * 56), py = std::floor(cy - std::cos(a) * 56);
        const bool on = in.goggles[i];
        // The pointed colour wins over the on colour, so for the pointed option only the ON/OFF
        // text below still tells whether the goggles are on.
        const zui::Rgba fill = sel == i ? pointed : (on ? on_colour : normal);
        disc(ctx, px, py, 21, fill, std::nullopt);
        const std::string label = zcore::tr(kShort[i]);
        zui::ztext_draw(ctx, px - zui::ztext_width(ctx, label) / 2, py - 9, label, {1, 1, 1, 1});
        const std::string state = zcore::tr(on ? "ON" : "OFF");
        zui::ztext_draw(ctx, px - zui::ztext_width(ctx, state) / 2, py + 2, state,
                        on ? zui::Rgba{0.5f, 1, 0.4f, 1} : zui::Rgba{0.6f, 0.6f, 0.6f, 1});
    }
    // The title names what a release will do, so it is the opposite of the present state: goggles
    // that are on read "(turn off)". With no option pointed at (2) there is no title, and neither
    // array is indexed.
    if (sel <= 1) {
        const bool on = in.goggles[sel];
        const std::string title =
            zcore::lang_format(zcore::tr(on ? "{} (turn off)" : "{} (turn on)"), {zcore::tr(kLong[sel])});
        const float w = zui::ztext_width(ctx, title);
        // The backing starts at cy - 95 and is 12 high, so it ends at cy - 83, exactly on the rim
        // of the big disc.
        const float x = cx - w / 2, y = cy - 93;
        zui::draw_fill(ctx, x - 4, y - 2, w + 8, 12, {0, 0, 0, 0.6f});
        zui::ztext_draw_colored(ctx, x, y, title);
    }
    const float y = cy + 85;
    if (in.gamepad) {
        const zui::GlyphFamily family{in.glyph_style, &zinput::key_name};
        const std::vector<zui::ButtonHint> hints = {
            {209, "/"}, {210, "Select"}, {in.equip_wheel_key, "Release to toggle"}};
        // The hints go through twice: this pass supplies the width for the backing, and the second
        // comes after the fill so that the hints lie on top of it.
        const float w = zui::draw_button_hints(family, ctx, 0, y, hints, false);
        zui::draw_fill(ctx, cx - w / 2 - 6, y - 3, w + 12, 16, {0, 0, 0, 0.7f});
        zui::draw_button_hints(family, ctx, std::floor(cx - w / 2), y, hints, true);
    } else {
        const std::string text = zcore::tr("Move mouse to select, release to toggle");
        const float w = zui::ztext_width(ctx, text);
        const float x = cx - w / 2;
        zui::draw_fill(ctx, x - 6, y - 3, w + 12, 16, {0, 0, 0, 0.7f});
        zui::ztext_draw(ctx, x, y + 1, text, {1, 1, 1, 1});
    }
}

// Rects and layout are parallel arrays, so one index serves both and the search stops at the
// shorter one. The first captions element counts; without one the style stays disabled, as it does
// with the HUD editor open.
CaptionStyle caption_style_read(std::span<const hud::HudElement> layout, std::span<const hud::HudRect> rects,
                                const zcore::CvarRegistry& cvars, bool editor_open) {
    CaptionStyle s;
    const std::size_t n = std::min(layout.size(), rects.size());
    std::size_t i = 0;
    while (i < n && layout[i].kind != hud::HUD_CAPTIONS) ++i;
    // A cl_captions that is not registered counts as off, the same as a value of 0.
    if (i == n || !zcore::cvar_get(cvars, "cl_captions") || cvar_number(cvars, "cl_captions") == 0 ||
        editor_open)
        return s;
    const hud::HudElement& e = layout[i];
    const hud::HudRect& r = rects[i];
    s.enabled = true;
    // A rect at x 100, y 300, 200 wide and 40 high puts the anchor at (200, 340).
    s.x = r.x + r.w / 2;
    s.y = r.y + r.h;
    // 255 leaves the default white; other values index the palette, with anything above 6 taken as
    // 6.
    if (e.text_color != 255) s.colour = kCrosshairPalette[std::min<uint8_t>(e.text_color, 6)];
    // Eight units of text size make one step, rounded and then held to 1..3: 20 gives 2.5 and so
    // 3, 3 gives 0 and so 1, 40 gives 5 and so 3. A size that is not finite gives 1.
    const float z = std::isfinite(e.text_size) ? std::round(e.text_size / 8) : 1;
    s.scale = std::clamp(z, 1.0f, 3.0f);
    return s;
}

// The stack's height is worked out first and its top placed that far above the anchor, so more
// captions grow it upwards and the last in the span stays lowest.
void captions_draw(zui::DrawContext& ctx, std::span<const ScreenCaption> captions,
                   const CaptionStyle& style) {
    if (!style.enabled || captions.empty()) return;
    const zui::Rgba back{0, 0, 0, 0.65f};
    const auto n = static_cast<float>(captions.size());
    if (ctx.font) {
        const float z8 = 8 * style.scale;
        // The corner radius is scaled by the context, unlike the other sizes here: z8 = 8 at scale
        // 2 gives 5.6, rounded to 6. The clamp keeps it in range for the uint16_t cast below.
        const float r = std::clamp(std::round(0.35f * z8 * ctx.scale), 1.0f, 65535.0f);
        // At z8 = 8 the padding is 2.4, the box 12.8 and the step 14.8, which leaves a gap of 2
        // under each box, the last one included.
        const float p = 0.3f * z8, bh = z8 + 2 * p, step = bh + 0.25f * z8;
        float top = style.y - n * step;
        for (const ScreenCaption& c : captions) {
            const std::string text = zcore::tr(c.text);
            const float w = zui::draw_text_width(ctx.font.get(), ctx.scale, text, z8);
            zui::draw_shape(ctx, style.x - w / 2 - 0.6f * z8, top, w + 1.2f * z8, bh,
                            zui::ShapeKind{zui::Shape::rounded_fill, static_cast<uint16_t>(r), 0}, back);
            zui::draw_text(ctx, style.x - w / 2, top + p, text, z8, style.colour);
            top += step;
        }
        return;
    }
    // The scale is replaced for the whole loop because ztext has no size argument here; the
    // caller's value has to be restored at the end or whatever is drawn next with this context
    // changes size.
    const float saved = ctx.scale;
    const float c = std::max(1.0f, std::round(style.scale * saved));
    ctx.scale = c;
    // The anchor was given in units of the old scale. With saved 2 and style scale 2, c is 4 and x
    // = 200 becomes 100, the same point on screen.
    const float ax = style.x * saved / c;
    float top = style.y * saved / c - n * 12;
    for (const ScreenCaption& cap : captions) {
        std::string text = cap.plain;
        // This path starts from the plain text and adds the count itself, from 2 upwards: "Door"
        // with count 3 becomes "Door x3".
        if (cap.count >= 2) text = zcore::tr(fmt::format("{} x{}", cap.plain, cap.count));
        const float w = zui::ztext_width(ctx, text);
        const float x = std::floor(ax - w / 2);
        zui::draw_fill(ctx, x - 4, top - 2, w + 8, 12, back);
        zui::ztext_draw(ctx, x, top, text, style.colour);
        // The backing is 12 high as well, so consecutive rows meet without a gap or an overlap.
        top += 12;
    }
    ctx.scale = saved;
}

void touch_overlay_draw(zui::DrawContext& ctx, const zinput::InputState& input,
                        const zcore::CvarRegistry& cvars, uint8_t intermission) {
    const int32_t enable = zcore::float_to_int(cvar_number(cvars, "touch_enable", 1));
    // Nothing is drawn during an intermission or with touch_enable 0. With 1 the controls appear
    // only while touch is active; other values show them regardless.
    if (intermission != 0 || enable == 0 || (enable == 1 && !input.touch_active)) return;
    const float o = std::clamp(cvar_number(cvars, "touch_opacity", 0.5f), 0.05f, 1.0f);
    const float z = std::clamp(cvar_number(cvars, "touch_size", 1), 0.5f, 2.0f);
    const float vw = virtual_width(ctx), vh = virtual_height(ctx);
    // Written as a negation so that a NaN size is turned away too, before the division below.
    if (!(vw > 0 && vh > 0)) return;
    const float aspect = vw / vh;
    const zui::Rgba border{1, 1, 1, 0.6f * o};
    // Labels fade less than the discs: at opacity 0.05 they still get 0.9 * 0.5 = 0.45.
    const zui::Rgba label{1, 1, 1, 0.9f * std::max(o, 0.5f)};
    for (std::size_t i = 0; i < zinput::kTouchButtonCount; ++i) {
        const zinput::TouchPlacement at = zinput::touch_button_layout(i, aspect, z);
        // The radius is a fraction of the height on both axes, so a button stays round on a wide
        // window; only its centre follows the width.
        const float px = vw * at.x, py = vh * at.y, r = at.radius * vh;
        const bool pressed =
            std::any_of(input.touch.points.begin(), input.touch.points.end(), [&](const auto& p) {
                return p.kind == zinput::TouchPoint::button && p.button_index == i;
            });
        disc(ctx, px, py, r, pressed ? zui::Rgba{1, 0.85f, 0.5f, 0.45f * o} : zui::Rgba{0, 0, 0, 0.35f * o},
             border);
        const std::string text = zcore::tr(zinput::kTouchButtons[i].label);
        const float ts = std::clamp(0.42f * r, 6.0f, 14.0f);
        const float w = zui::draw_text_width(ctx.font.get(), ctx.scale, text, ts);
        zui::draw_text(ctx, px - w / 2, py - ts / 2, text, ts, label);
    }
    const float r0 = 0.12f * z;
    // While a stick touch exists, the base is drawn where the finger went down and the knob
    // follows the finger. Otherwise a fainter disc marks the resting place.
    if (auto stick = zinput::touch_stick_point(input.touch)) {
        const float ox = stick->start_x, oy = stick->start_y;
        disc(ctx, ox * vw, oy * vh, r0 * vh, {0, 0, 0, 0.25f * o}, border);
        // The horizontal offset is multiplied by the aspect so that both parts are in window
        // heights, the unit of r0.
        const float d = std::hypot((stick->x - ox) * aspect, stick->y - oy);
        // Pulls the knob back to the rim of the base: with r0 = 0.12 and a finger 0.24 away, k is
        // 0.5. Inside the rim k stays 1, and the tiny floor avoids dividing by zero when the
        // finger has not moved.
        const float k = std::isfinite(d) ? std::min(r0 / std::max(d, 0.000001f), 1.0f) : 0.0f;
        disc(ctx, (ox + (stick->x - ox) * k) * vw, (oy + (stick->y - oy) * k) * vh, 0.45f * r0 * vh,
             {1, 1, 1, 0.35f * o}, border);
    } else {
        // The horizontal place is in heights too, so the disc's left edge keeps 0.1 of the height
        // from the window's edge at any aspect.
        disc(ctx, (0.1f + r0) * vh, 0.62f * vh, r0 * vh, {0, 0, 0, 0.12f * o}, zui::Rgba{1, 1, 1, 0.25f * o});
    }
}

} // namespace zorva::view
