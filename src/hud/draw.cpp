/*
 * Turns one placed HUD element into commands at the end of the context's 2D list. hud_draw_element
 * narrows the context's scale and origin to the element's rectangle, lets hud_draw_element_body
 * pick a drawer by kind, then multiplies the element's opacity into the commands added since it
 * began. Drawers therefore work in local units from 0,0 and know nothing of position or fade. The
 * scale and origin of the context are the shared state: FrameScope changes them for a stretch and
 * puts them back, so drawing order and scope lifetime matter. Numbers and labels go through
 * hud_text_width and hud_draw_text, which must agree on widths for right-aligned text to line up.
 */
#include "src/hud/draw.h"
#include "src/hud/automap_element.h"

#include "src/hud/input_sequence.h"

#include "src/hud/inventory.h"
#include "src/hud/movement.h"
#include "src/hud/sbar.h"
#include "src/hud/text.h"

#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zframe/render_types.h"
#include "zui/ztext.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::hud {

namespace {

// Bits of the client's `items` mask. The armour drawers and the face picture test them.
constexpr uint32_t kInvisibility = 0x80000, kInvulnerability = 0x100000, kQuad = 0x400000;

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
float round_away(float v) {
    return std::round(v);
}

// An index past the end of the stats reads as 0, so callers need no bounds check of their own.
int32_t stat(const zclient::ClientState& c, std::size_t i) {
    return i < c.stats.size() ? c.stats[i] : 0;
}

// The frame's scale and origin for a stretch of drawing, put back when the stretch ends.
class FrameScope {
public:
    // A point lands on screen at (x + origin) * scale. Dividing the shifted origin by the factor
    // cancels the larger scale, so dx and dy count in the outer units while the content grows.
    // With scale 2, origin 10, factor 3 and dx 5, the new scale is 6 and the origin 5; local x 1
    // lands at 36, which is (10 + 5 + 3) * 2. The factor must not be 0.
    FrameScope(zui::DrawContext& ctx, float factor, float dx, float dy)
        : ctx_(ctx), scale_(ctx.scale), origin_(ctx.origin) {
        ctx.scale = scale_ * factor;
        ctx.origin = {(origin_[0] + dx) / factor, (origin_[1] + dy) / factor};
    }
    ~FrameScope() {
        ctx_.scale = scale_;
        ctx_.origin = origin_;
    }
    // A copy would put the saved values back a second time, at the end of its own life.
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

private:
    zui::DrawContext& ctx_;
    float scale_;
    std::array<float, 2> origin_;
};

// Takes local units and emits pixels, so the scale and origin in force at the call are baked into
// the command. `t1` is the lower texture edge: below 1 it cuts off the bottom of the picture
// instead of squashing it.
void pic_rect(zui::DrawContext& ctx, const zui::Pic& pic, float x, float y, float w, float h,
              const HudRgba& colour, float t1 = 1) {
    const float s = ctx.scale;
    zui::draw_push(ctx, zframe::DrawPicture{(x + ctx.origin[0]) * s, (y + ctx.origin[1]) * s, w * s, h * s,
                                            pic.texture, 0, 0, 1, t1, colour});
}

void pic_named(zui::DrawContext& ctx, HudPicCache& pics, std::string_view name, float x, float y, float w,
               float h) {
    if (auto pic = pics.get(name)) pic_rect(ctx, *pic, x, y, w, h, {1, 1, 1, 1});
}

// Mission kind 2 keeps the three armour bits ten places higher (0x2000 becomes 0x800000). The
// tests run from the highest picture number down, so sb_armor3 wins if several bits are set. No
// bit gives nullopt, which callers treat as no armour.
std::optional<std::string_view> armour_picture(uint8_t mission_kind, uint32_t items) {
    const bool rogue = mission_kind == 2;
    if (items & (rogue ? 0x2000000u : 0x8000u)) return "sb_armor3";
    if (items & (rogue ? 0x1000000u : 0x4000u)) return "sb_armor2";
    if (items & (rogue ? 0x800000u : 0x2000u)) return "sb_armor1";
    return std::nullopt;
}

// Keeps the text within the three-digit cell that draw_value reserves: 1234 becomes "234".
std::string last_three(int32_t v) {
    std::string t = fmt::format("{}", v);
    return t.size() > 3 ? t.substr(t.size() - 3) : t;
}

// Needs a non-null `in.client`; hud_draw_element_body checks that before the call.
void draw_value(zui::DrawContext& ctx, HudPicCache& pics, const HudElement& e, const HudDrawInputs& in) {
    const zclient::ClientState& c = *in.client;
    std::string icon;
    int32_t value = 0;
    bool low = false;
    switch (e.kind) {
    case HUD_HEALTH:
        value = stat(c, 0);
        icon = sbar_face_picture(value, c.items, in.face_pain);
        low = value < 26;
        break;
    case HUD_ARMOR:
        if (c.items & kInvulnerability) {
            icon = "disc";
            value = 666;
            low = true;
        } else {
            auto pic = armour_picture(in.mission_kind, c.items);
            // Without armour the element vanishes in play, but the editor still needs something to
            // show and falls back to a stock icon.
            if (!pic && !in.editing) return;
            icon = pic.value_or("sb_armor1");
            value = stat(c, 4);
            low = value < 26;
        }
        break;
    case HUD_AMMO: {
        auto pic = sbar_ammo_picture(in.mission_kind, c.items);
        if (!pic && !in.editing) return;
        icon = pic.value_or("sb_shells");
        value = stat(c, 3);
        low = value < 11;
        break;
    }
    default: {
        static constexpr std::string_view kIcons[] = {"sb_shells", "sb_nails", "sb_rocket", "sb_cells"};
        // Relies on the shells, nails, rockets and cells kinds being consecutive, in the order of
        // the icons; the same index picks stats 6 to 9.
        const std::size_t i = static_cast<std::size_t>(e.kind - HUD_SHELLS);
        icon = kIcons[i];
        value = stat(c, 6 + i);
        break;
    }
    }
    const float z = e.text_size;
    const float gap = std::max(round_away(z / 6), 1.0f);
    // The number is right-aligned in a cell as wide as "888", so the element does not shift as
    // digits come and go. With the digit font at size 24 the gap is 4 and the cell 72. A left or
    // centre anchor puts the icon at 0 and the cell at 28; a right anchor puts the cell at 0 and
    // the icon at 76. Either way the total is 100, and a right-anchored icon sits at the outer
    // edge.
    const float w3 = hud_text_width(ctx, e.font, z, "888");
    const std::string text = last_three(value);
    const bool right = e.anchor % 3 == 2;
    const bool with_icon = e.kind_option != 0;
    const float icon_x = right ? gap + w3 : 0;
    const float start = !with_icon || right ? 0 : z + gap;
    if (with_icon) pic_named(ctx, pics, icon, icon_x, 0, z, z);
    const float tw = hud_text_width(ctx, e.font, z, text);
    hud_draw_text(ctx, pics, e.font, z, start + w3 - tw, 0, text,
                  hud_element_colour(e.text_color, {1, 1, 1, 1}), low);
}

// Like draw_value, it needs a non-null `in.client`. The text size sets the bar's thickness here;
// the number beside it is drawn at size 8 whatever the element says.
void draw_bar(zui::DrawContext& ctx, HudPicCache& pics, const HudElement& e, float h,
              const HudDrawInputs& in) {
    const zclient::ClientState& c = *in.client;
    float value = 0, maximum = 100;
    HudRgba fill{0.85f, 0.2f, 0.15f, 1};
    bool low = false;
    switch (e.kind) {
    case HUD_HEALTHBAR:
        value = static_cast<float>(stat(c, 0));
        low = stat(c, 0) <= 25;
        break;
    case HUD_ARMORBAR:
        if (c.items & kInvulnerability) {
            value = 666;
            // A maximum of 1 makes 666 clamp to a full bar while the number still reads 666.
            maximum = 1;
            fill = {0.95f, 0.7f, 0.34f, 1};
        } else {
            auto pic = armour_picture(in.mission_kind, c.items);
            if (!pic && !in.editing) return;
            const std::string_view p = pic.value_or("sb_armor1");
            if (p == "sb_armor3") {
                maximum = 200;
                fill = {0.85f, 0.25f, 0.15f, 1};
            } else if (p == "sb_armor2") {
                maximum = 150;
                fill = {0.95f, 0.8f, 0.2f, 1};
            } else {
                fill = {0.3f, 0.75f, 0.3f, 1};
            }
            value = static_cast<float>(stat(c, 4));
        }
        break;
    default: {
        auto pic = sbar_ammo_picture(in.mission_kind, c.items);
        if (!pic && !in.editing) return;
        // The full mark follows the ammo in use: 200 for these two pictures, 100 for the others.
        if (pic && (*pic == "sb_nails" || *pic == "vs_ammolava")) maximum = 200;
        fill = {0.95f, 0.65f, 0.2f, 1};
        value = static_cast<float>(stat(c, 3));
        low = stat(c, 3) <= 10;
        break;
    }
    }
    const float z = e.text_size;
    const bool show = e.kind_option != 0;
    const bool right = e.anchor % 3 == 2;
    const float w3 = hud_text_width(ctx, e.font, 8, "888");
    // A right anchor puts the number left of the bar, so the bar moves over by the three-digit
    // cell and a gap of 4.
    const float bx = show && right ? 4 + w3 : 0;
    const float by = std::floor((h - z) / 2);
    const float len = e.bar_length;
    zui::draw_fill(ctx, bx, by, len, z, {0, 0, 0, 0.5f});
    // The clamp keeps negative health at an empty bar and values above the maximum inside the
    // frame.
    const float f = std::clamp(value / maximum, 0.0f, 1.0f);
    // The fill sits one unit inside the frame. A bar 100 long at 50 of 200 gets 98 * 0.25 = 24.5
    // units. The lower bounds keep a very short bar from a negative width and a very thin one from
    // losing its fill.
    zui::draw_fill(ctx, bx + 1, by + 1, std::max((len - 2) * f, 0.0f), std::max(z - 2, 1.0f), fill);
    zui::draw_rect_outline(ctx, bx, by, len, z, {0.55f, 0.42f, 0.25f, 0.9f});
    if (!show) return;
    // The limits keep the text to three characters, the width reserved for it.
    const std::string text = fmt::format("{}", std::clamp(static_cast<int32_t>(value), -99, 999));
    const float tw = hud_text_width(ctx, e.font, 8, text);
    const float tx = right ? w3 - tw : len + 4;
    hud_draw_text(ctx, pics, e.font, 8, tx, std::floor((h - 8) / 2), text,
                  hud_element_colour(e.text_color, {1, 1, 1, 1}), low);
}

void draw_placeholder(zui::DrawContext& ctx, const HudElement& e, float w, float h) {
    zui::draw_fill(ctx, 0, 0, w, h, {0, 0, 0, 0.3f});
    static constexpr std::string_view kNames[] = {"Center Message", "Notify Messages", "Sound Captions"};
    // Indexing needs the centre, notify and captions kinds to be consecutive in this order.
    const std::string name = zcore::lang_translate(zcore::lang_current(), kNames[e.kind - HUD_CENTER]);
    // Whole steps only: text size 16 gives 2, and sizes from 24 up stay at 3.
    const float m = std::clamp(round_away(e.text_size / 8), 1.0f, 3.0f);
    FrameScope scope(ctx, m, 0, 0);
    const float tw = zui::ztext_width(ctx, name);
    const uint8_t column = e.anchor % 3;
    // Inside the scope one unit is `m` outer units, so the width is divided by `m` before
    // aligning. A centred text 60 wide in a 200-wide element at `m` 2 starts at (100 - 60) / 2 =
    // 20.
    const float x = column == 0 ? 0 : column == 1 ? std::floor((w / m - tw) / 2) : w / m - tw;
    HudRgba colour = hud_element_colour(e.text_color, {1, 1, 1, 1});
    colour[3] = 0.9f;
    zui::ztext_draw(ctx, x, 2, name, colour);
    if (e.kind != HUD_CAPTIONS) {
        colour[3] = 0.45f;
        zui::ztext_draw(ctx, x, 12, name, colour);
    }
}

void draw_skull(zui::DrawContext& ctx, const HudDrawInputs& in) {
    // The client may be null while editing, so it is tested before its fields are read.
    const bool hurt = in.client && in.client->damage_taken && in.client->game_type != 1;
    if (!in.editing && !hurt) return;
    constexpr HudRgba dark{0.16f, 0.05f, 0.04f, 1}, bone{1, 0.83f, 0.69f, 1};
    struct Fill {
        float x, y, w, h;
        bool bone;
    };
    // Painted in order on a 14 by 14 grid, later fills over earlier ones: the dark silhouette, the
    // bone one unit inside it, which leaves a dark rim, then the dark holes. Reordering the
    // entries would cover details.
    static constexpr Fill kFills[] = {{2, 0, 10, 11, false}, {0, 2, 14, 8, false}, {3, 10, 8, 4, false},
                                      {3, 1, 8, 9, true},    {1, 3, 12, 6, true},  {4, 9, 6, 4, true},
                                      {3, 5, 3, 3, false},   {8, 5, 3, 3, false},  {6, 8, 2, 2, false},
                                      {6, 11, 2, 2, false}};
    for (const Fill& f : kFills) zui::draw_fill(ctx, f.x, f.y, f.w, f.h, f.bone ? bone : dark);
}

// Only the rectangle's top and height count; the tiles run from x 0 to the right edge of the
// screen.
void back_tile(zui::DrawContext& ctx, HudPicCache& pics, const HudRect& r) {
    auto pic = pics.get("backtile");
    if (!pic) return;
    // A step of at least 1 keeps the loops advancing even for a picture that reports size 0.
    const float tw = std::max(static_cast<float>(pic->width), 1.0f);
    const float th = std::max(static_cast<float>(pic->height), 1.0f);
    const float right = ctx.width / std::max(ctx.scale, 1e-6f);
    const float bottom = r.y + r.h;
    // A screen is a few thousand units at most; the walk stops there even for a giant rectangle.
    int rows = 0;
    for (float y = r.y; y < bottom && rows < 4096; y += th, ++rows) {
        // The last row is cropped, not squashed: a 64-high tile in a 48-high strip is drawn 48
        // high with `t1` 0.75.
        const float rh = std::min(th, bottom - y);
        int cols = 0;
        for (float x = 0; x < right && cols < 4096; x += tw, ++cols)
            pic_rect(ctx, *pic, x, y, tw, rh, {1, 1, 1, 1}, rh / th);
    }
}

// Game text of a UTF-8 text: ASCII is the same bytes, so only other texts are converted.
std::string_view game_text(std::string_view text, std::string& storage) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return text;
    // The returned view now points into the caller's `storage`, which must outlive its use.
    storage = zcore::utf8_to_latin1(text);
    return storage;
}

} // namespace

HudRgba hud_element_colour(uint8_t index, const HudRgba& normal) {
    // Tested before the clamp below, which would turn 255 into 6.
    if (index == 255) return normal;
    return kHudPalette[std::min<uint8_t>(index, 6)];
}

// The digit font gives every code point a square cell, so "-12" at size 24 is 72 wide. The default
// font is measured at its base size of 8 and scaled.
float hud_text_width(zui::DrawContext& ctx, uint8_t font, float size, std::string_view text) {
    switch (font) {
    case HUD_FONT_DIGITS: {
        std::size_t n = 0;
        for (std::size_t pos = 0; pos < text.size(); ++n) zcore::utf8_next(text, pos);
        return size * static_cast<float>(n);
    }
    case HUD_FONT_UI:
        return zui::draw_text_width(ctx.font.get(), ctx.scale, text, size);
    default: {
        std::string storage;
        return zui::ztext_width(ctx, game_text(text, storage)) * size / 8;
    }
    }
}

// `low` acts differently by font: the digit font switches to the "anum_" pictures and keeps
// `colour`, the others replace `colour` with kHudLowColour. The result is the width from
// hud_text_width.
float hud_draw_text(zui::DrawContext& ctx, HudPicCache& pics, uint8_t font, float size, float x, float y,
                    std::string_view text, const HudRgba& colour, bool low) {
    const float width = hud_text_width(ctx, font, size, text);
    switch (font) {
    case HUD_FONT_DIGITS: {
        const std::string_view prefix = low ? "anum_" : "num_";
        std::string name;
        float cx = x;
        for (std::size_t pos = 0; pos < text.size(); cx += size) {
            const char32_t ch = zcore::utf8_next(text, pos);
            std::optional<zui::Pic> pic;
            if ((ch >= '0' && ch <= '9') || ch == '-') {
                name.assign(prefix);
                if (ch == '-')
                    name += "minus";
                else
                    name += static_cast<char>(ch);
                pic = pics.get(name);
            }
            if (pic) {
                // A digit or minus whose picture is missing, like a character that has none, falls
                // back to the character set, with '?' for codes above 255. A space draws nothing
                // but still advances the cell.
                pic_rect(ctx, *pic, cx, y, size, size, colour);
            } else if (ch != ' ') {
                const float s = ctx.scale;
                const auto code = static_cast<uint8_t>(ch < 256 ? ch : '?');
                zui::draw_push(ctx, zframe::DrawCharacter{code, (cx + ctx.origin[0]) * s,
                                                          (y + ctx.origin[1]) * s, size * s, colour});
            }
        }
        return width;
    }
    case HUD_FONT_UI:
        zui::draw_text(ctx, x, y, text, size, low ? kHudLowColour : colour);
        return width;
    default: {
        const float k = size / 8;
        // Written this way round to reject NaN as well as 0 and negatives, since the scope below
        // divides by `k`.
        if (!(k > 0)) return width;
        FrameScope scope(ctx, k, 0, 0);
        std::string storage;
        // The position is divided by `k` because the scope multiplies it again: at size 16, x 10
        // is passed as 5 and lands where 10 would outside. Only the glyphs grow.
        zui::ztext_draw(ctx, x / k, y / k, game_text(text, storage), low ? kHudLowColour : colour);
        return width;
    }
    }
}

// The first set bit in table order wins. The same bit can mean different ammo: 0x100 is nails for
// mission kind 2 and shells otherwise.
std::optional<std::string_view> sbar_ammo_picture(uint8_t mission_kind, uint32_t items) {
    if (mission_kind == 2) {
        static constexpr std::pair<uint32_t, std::string_view> kRogue[] = {
            {0x80, "sb_shells"},          {0x100, "sb_nails"},        {0x200, "sb_rocket"},
            {0x400, "sb_cells"},          {0x4000000, "vs_ammolava"}, {0x8000000, "vs_ammomulti"},
            {0x10000000, "vs_ammoplasma"}};
        for (const auto& [bit, name] : kRogue)
            if (items & bit) return name;
        return std::nullopt;
    }
    static constexpr std::pair<uint32_t, std::string_view> kBase[] = {
        {0x100, "sb_shells"}, {0x200, "sb_nails"}, {0x400, "sb_rocket"}, {0x800, "sb_cells"}};
    for (const auto& [bit, name] : kBase)
        if (items & bit) return name;
    return std::nullopt;
}

// Power-ups outrank health and ignore `pain`; the pair of invisibility and invulnerability must be
// tested first, or a single one would hide it.
std::string sbar_face_picture(int32_t health, uint32_t items, bool pain) {
    if ((items & kInvisibility) && (items & kInvulnerability)) return "face_inv2";
    if (items & kQuad) return "face_quad";
    if (items & kInvisibility) return "face_invis";
    if (items & kInvulnerability) return "face_invul2";
    // Each 20 points is one step, and face 1 is the healthiest: 80 and up give 1, 45 gives 3,
    // below 20 gives 5. Health below 1 is set to 0 first, as -40 would otherwise give index 7.
    const int32_t n = health < 1 ? 0 : health / 20;
    const int32_t index = 5 - std::min(n, 4);
    return fmt::format("face{}{}", pain ? "_p" : "", index);
}

// Expects the element's scope to be in force already; `w` and `h` are in its local units. The null
// checks here stand in for checks in the drawers, some of which dereference the client at once.
void hud_draw_element_body(zui::DrawContext& ctx, HudPicCache& pics, const HudElement& e, float w, float h,
                           const HudDrawInputs& in) {
    switch (e.kind) {
    case HUD_HEALTH:
    case HUD_ARMOR:
    case HUD_AMMO:
    case HUD_SHELLS:
    case HUD_NAILS:
    case HUD_ROCKETS:
    case HUD_CELLS:
        if (in.client) draw_value(ctx, pics, e, in);
        return;
    case HUD_FACE:
        if (in.client)
            pic_named(ctx, pics, sbar_face_picture(stat(*in.client, 0), in.client->items, in.face_pain), 0, 0,
                      24, 24);
        return;
    case HUD_HEALTHBAR:
    case HUD_ARMORBAR:
    case HUD_AMMOBAR:
        if (in.client) draw_bar(ctx, pics, e, h, in);
        return;
    case HUD_CENTER:
    case HUD_NOTIFY:
    case HUD_CAPTIONS:
        // Outside the editor these kinds add nothing here.
        if (in.editing) draw_placeholder(ctx, e, w, h);
        return;
    case HUD_DAMAGESKULL:
        draw_skull(ctx, in);
        return;
    case HUD_AMMOLIST:
        hud_draw_ammolist(ctx, pics, e, w, in);
        return;
    case HUD_WEAPONS:
        hud_draw_weapons(ctx, pics, e, w, in);
        return;
    case HUD_ITEMS:
    case HUD_KEYS:
    case HUD_POWERUPS:
    case HUD_SIGILS:
        hud_draw_item_row(ctx, pics, e, w, in);
        return;
    case HUD_STATUSBAR:
        sbar_draw_statusbar(ctx, pics, e, in);
        return;
    case HUD_STRAFE:
        if (in.editing)
            hud_draw_strafe(ctx, e, w, h, hud_movement_preview(), 1);
        else if (in.movement)
            hud_draw_strafe(ctx, e, w, h, *in.movement, 0);
        return;
    case HUD_INPUTSEQUENCE:
        // The editor passes a null sequence even when a live one exists.
        if (in.editing || in.input_sequence)
            hud_draw_input_sequence(ctx, e, w, h, in.editing ? nullptr : in.input_sequence,
                                    in.input_sequence_style, in.key_name);
        return;
    case HUD_AUTOMAP:
        hud_draw_automap(ctx, e, w, h, in);
        return;
    default:
        // A range test, so the position of a kind in the enumeration decides whether it is drawn
        // as text.
        if (e.kind >= HUD_CLOCK && e.kind <= HUD_VRAM) hud_draw_text_element(ctx, pics, e, w, h, in);
        return;
    }
}

void hud_draw_element(zui::DrawContext& ctx, HudPicCache& pics, const HudElement& e, const HudRect& rect,
                      const HudDrawInputs& in, float factor) {
    // An index, not a pointer, because the list may reallocate as it grows. It is taken before the
    // back tiles so that they fade with the element.
    const std::size_t mark = ctx.commands.size();
    // Runs outside the scope: the rectangle is in outer units and the tiles ignore the element's
    // own scale.
    if (e.kind == HUD_STATUSBAR && e.kind_option2 != 0) back_tile(ctx, pics, rect);
    // Message areas ignore the element's scale; a zero, negative or NaN scale also reads as 1,
    // which keeps the divisions below valid.
    const float s = hud_kind_message_area(e.kind) || !(e.scale > 0) ? 1.0f : e.scale;
    {
        FrameScope scope(ctx, s, rect.x, rect.y);
        // The rectangle already includes the scale, so the body gets the size divided by it: 200
        // wide at scale 2 is 100 local units.
        hud_draw_element_body(ctx, pics, e, rect.w / s, rect.h / s, in);
    }
    // Multiplying keeps the differences within an element: at factor 0.5 and opacity 0.8, alpha 1
    // becomes 0.4 and 0.5 becomes 0.2.
    const float alpha = factor * e.opacity;
    for (std::size_t i = mark; i < ctx.commands.size(); ++i)
        std::visit(
            [&](auto& c) {
                // Command types without a `colour` member are left as they are.
                if constexpr (requires { c.colour; }) c.colour[3] *= alpha;
            },
            ctx.commands[i]);
}

} // namespace zorva::hud
