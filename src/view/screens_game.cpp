/*
 * Draws the intermission and finale screens, the line that asks for a key and the speed read-out.
 * The client's intermission value picks the screen: 1 the level's statistics, 2 the finale picture
 * with text that appears gradually, 3 the centre print in full. The statistics and the continue
 * line are laid out on a 320 by 200 area centred in the window, with pictures and digits drawn
 * through the caller's callbacks. No state is kept, so what is revealed follows from the client's
 * clock alone.
 */
#include "src/view/screens.h"

#include "src/view/frame_aids_perf.h"
#include "src/view/view_settings.h"

#include "zcore/lang.h"
#include "zcore/mathlib.h"
#include "zui/console_draw.h"
#include "zui/ztext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorva::view {

namespace {

// Indices into the client's stats; the statistics screen shows each count to the left of its
// total.
constexpr std::size_t kStatTotalSecrets = 11, kStatTotalMonsters = 12, kStatSecrets = 13, kStatMonsters = 14;

float virtual_width(const zui::DrawContext& ctx) {
    return ctx.width / std::max(ctx.scale, 1.0f);
}
float virtual_height(const zui::DrawContext& ctx) {
    return ctx.height / std::max(ctx.scale, 1.0f);
}

// Both an empty callback and a name without a picture draw nothing, so callers need no checks of
// their own.
void pic_at(zui::DrawContext& ctx, const ScreenPics& pics, std::string_view name, float x, float y) {
    if (!pics) return;
    if (auto pic = pics(name)) zui::draw_pic(ctx, x, y, pic);
}

// Seconds since the level was completed; a time that is not a number counts as none, and a clock
// that went back as 0.
double since_completed(const zclient::ClientState& cl) {
    const double d = cl.time - cl.intermission_time;
    return std::isfinite(d) && d > 0 ? d : 0;
}

// Drops the fraction. The clamp comes before the cast because converting a double outside the
// int32_t range is undefined; NaN passes through a clamp, so it is caught first.
int32_t whole_seconds(double t) {
    if (std::isnan(t)) return 0;
    return static_cast<int32_t>(
        std::clamp(t, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

} // namespace

void intermission_overlay_draw(zui::DrawContext& ctx, const ScreenPics& pics, const NumberDrawer& numbers,
                               const zclient::ClientState& cl, const zcore::CvarRegistry& cvars,
                               zui::Console* console) {
    // A 640-wide virtual screen gives an offset of 160. Flooring keeps the area on whole units,
    // and a screen narrower than 320 gives a negative offset.
    const float ox = std::floor((virtual_width(ctx) - 320) / 2);
    const float oy = std::floor((virtual_height(ctx) - 200) / 2);
    auto num = [&](float x, float y, int32_t value, int32_t digits) {
        if (numbers) numbers(ctx, ox + x, oy + y, value, digits);
    };
    switch (cl.intermission) {
    case 1: {
        pic_at(ctx, pics, "gfx/complete.lmp", ox + 64, oy + 24);
        pic_at(ctx, pics, "gfx/inter.lmp", ox, oy + 56);
        // The completion time is shown as minutes and two separate digits: 125 gives 2, then 0 and
        // 5.
        const int32_t t = whole_seconds(cl.intermission_time);
        num(160, 64, t / 60, 3);
        pic_at(ctx, pics, "num_colon", ox + 234, oy + 64);
        // The remainder takes the sign of t, so abs keeps a minus out of the seconds digits: -65
        // gives -1 minutes and 5 seconds.
        const int32_t s = std::abs(t % 60);
        num(246, 64, s / 10, 1);
        num(266, 64, s % 10, 1);
        num(160, 104, cl.stats[kStatSecrets], 3);
        pic_at(ctx, pics, "num_slash", ox + 232, oy + 104);
        num(240, 104, cl.stats[kStatTotalSecrets], 3);
        num(160, 144, cl.stats[kStatMonsters], 3);
        pic_at(ctx, pics, "num_slash", ox + 232, oy + 144);
        num(240, 144, cl.stats[kStatTotalMonsters], 3);
        return;
    }
    case 2: {
        if (pics)
            if (auto pic = pics("gfx/finale.lmp"))
                zui::draw_pic(ctx, std::floor((virtual_width(ctx) - static_cast<float>(pic->width)) / 2), 16,
                              pic);
        // The picture above needs no console; only the text does.
        if (!console) return;
        // Characters revealed so far: 3 seconds at a scr_printspeed of 8 gives 24.
        const double n = (cl.time - cl.intermission_time) * cvar_number(cvars, "scr_printspeed", 8);
        // A NaN or negative count shows no characters. One too large for uint64_t keeps the
        // no-limit value, since casting it would be undefined.
        uint64_t limit = zui::kNoCharLimit;
        if (std::isnan(n) || n <= 0)
            limit = 0;
        else if (n < 18446744073709549568.0)
            limit = static_cast<uint64_t>(n);
        zui::console_draw_centerprint(*console, ctx, limit);
        return;
    }
    case 3:
        if (console) zui::console_draw_centerprint(*console, ctx, zui::kNoCharLimit);
        return;
    default:
        return;
    }
}

void press_to_continue_draw(zui::DrawContext& ctx, const zclient::ClientState& cl, bool ranking,
                            bool gamepad) {
    // A clock that stands before the completion time counts as zero seconds, so the line then
    // stays hidden.
    if (cl.intermission != 1 || since_completed(cl) < (ranking ? 5.0 : 2.0)) return;
    const float ox = std::floor((virtual_width(ctx) - 320) / 2);
    const float oy = std::floor((virtual_height(ctx) - 200) / 2);
    const std::string_view english =
        gamepad ? "Press any button to continue..." : "Press any key to continue...";
    const std::string text = zcore::lang_translate(zcore::lang_current(), english);
    const float w = zui::ztext_width(ctx, text);
    // Centred inside the 320-wide area: a text 220 wide starts at 50, and the backing reaches 6
    // units past it on both sides.
    const float x = std::floor((320 - w) / 2);
    zui::draw_fill(ctx, ox + x - 6, oy + 185, w + 12, 14, {0, 0, 0, 0.6f});
    zui::ztext_draw_colored(ctx, ox + x, oy + 188, english);
}

void speed_text_draw(zui::DrawContext& ctx, std::string_view text, const zcore::CvarRegistry& cvars) {
    const std::string t = zcore::lang_translate(zcore::lang_current(), text);
    const float w = zui::ztext_width(ctx, t);
    const float vh = virtual_height(ctx);
    // The height on screen is left to speed_text_y, which gets the virtual height and the
    // settings; only the horizontal centring happens here.
    const float y = speed_text_y(vh, cvars);
    const float x = std::floor(virtual_width(ctx) / 2 - w / 2);
    zui::ztext_draw(ctx, x, y, t, {1, 1, 1, 1});
}

} // namespace zorva::view
