/*
 * Draws the crosshair, hit marker, damage bands and bullet time meter into a plain draw context
 * and checks the rectangles that come out. Overlay registers the settings the first two read, runs
 * one draw call after emptying the command list, and turns the fills into text lines, so a failed
 * comparison prints the geometry. The damage and meter tests take no settings and read the
 * commands directly. Expected numbers follow from a 640 by 480 view whose centre is (320, 240).
 */
#include "src/hud/crosshair.h"

#include "tests/support/zui/font_fakes.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zorva::hud {
namespace {

using Lines = std::vector<std::string>;

// The defaults give the smallest drawing: a visible crosshair of size 1 with no outline and no aim
// assist signs. A test then changes just the setting it is about.
struct Overlay {
    zcore::CvarRegistry cvars;
    zui::DrawContext ctx;
    Overlay() {
        ctx.width = 640;
        ctx.height = 480;
        // Settings are registered before any test calls set(): its not-a-number branch
        // dereferences the lookup result directly, so the name has to exist by then.
        for (auto [name, value] : {std::pair{"crosshair", "1"},
                                   {"crosshair_size", "1"},
                                   {"crosshair_shape", "0"},
                                   {"crosshair_outline", "0"},
                                   {"assist_autoaim_indicator", "0"},
                                   {"assist_autoaim", "0"},
                                   {"assist_autoaim_mode", "0"},
                                   {"hitmarker_shape", "1"},
                                   {"hitmarker_size", "1"}})
            zcore::cvar_register(cvars, name, value, 0);
    }
    void set(std::string_view name, std::string_view value) {
        if (value == "nan")
            // No text reads as not-a-number; a value can still hold one.
            cvars.cvars[*zcore::cvar_find(cvars, name)].value = NAN;
        else
            zcore::cvar_set(cvars, name, value);
    }
    // Keeps fills only, in draw order, and of the colour only the alpha. Pictures are dropped, so
    // a test that must prove nothing was drawn looks at ctx.commands as well.
    Lines fills() const {
        Lines out;
        for (const auto& cmd : ctx.commands)
            if (const auto* f = std::get_if<zframe::DrawFill>(&cmd))
                out.push_back(fmt::format("{} {} {} {} a{}", f->x, f->y, f->w, f->h, f->colour[3]));
        return out;
    }
    // Clearing first makes the result belong to this call alone. The commands stay in ctx
    // afterwards, where a test can still count the pictures.
    Lines crosshair(bool locked = false, bool engaged = false) {
        ctx.commands.clear();
        hud_draw_crosshair(ctx, 480, cvars, locked, engaged, {1, 1, 1, 1});
        return fills();
    }
    Lines marker(float strength) {
        ctx.commands.clear();
        hud_draw_hitmarker(ctx, 480, cvars, strength, {1, 1, 1, 1});
        return fills();
    }
};

// The full bars run from 320 - 4 = 316 for 2 x 4 + 1 = 9 pixels. With the gap, the left arm covers
// 316 and 317, and the right one starts at 320 + 1 + 2 = 323.
TEST(Crosshair, ShapesAtScaleOneAndSizeOne) {
    // A 4, T 1, G 2, D 2 around the centre (320, 240).
    const Lines plain{"316 240 9 1 a1", "320 236 1 9 a1"};
    struct Case {
        std::string_view shape;
        Lines fills;
    };
    // "2.7" draws as 2, so the fraction is cut and not rounded. Numbers without a shape of their
    // own, negative ones and not-a-number fall back to the plain cross. In the square, the sides
    // start one pixel below the top bar and stop above the bottom one, so no pixel is filled
    // twice.
    const Case cases[] = {
        {"1", {"316 240 2 1 a1", "323 240 2 1 a1", "320 243 1 2 a1", "320 236 1 2 a1"}},
        {"2", {"319 239 2 2 a1"}},
        {"2.7", {"319 239 2 2 a1"}},
        {"3", {"316 240 2 1 a1", "323 240 2 1 a1", "320 243 1 2 a1", "320 236 1 2 a1", "319 239 2 2 a1"}},
        {"4", {"316 240 2 1 a1", "323 240 2 1 a1", "320 243 1 2 a1", "319 239 2 2 a1"}},
        {"5", {"317 237 7 1 a1", "317 243 7 1 a1", "317 238 1 5 a1", "323 238 1 5 a1"}},
        {"6", plain},
        {"0", plain},
        {"-1", plain},
        {"nan", plain},
    };
    for (const Case& c : cases) {
        Overlay o;
        o.set("crosshair_shape", c.shape);
        EXPECT_EQ(o.crosshair(), c.fills) << c.shape;
    }
}

TEST(Crosshair, OutlineSizeAndScale) {
    Overlay o;
    o.set("crosshair_outline", "1");
    // Both outline bars come before both core bars, or the second outline would darken the first
    // core. Each is its core grown by one pixel on each side: 316 - 1 = 315 and 9 + 2 = 11.
    EXPECT_EQ(o.crosshair(),
              (Lines{"315 239 11 3 a0.85", "319 235 3 11 a0.85", "316 240 9 1 a1", "320 236 1 9 a1"}));
    o.set("crosshair_outline", "0");
    // Not a number reads as the default size; far sizes clamp to 0.5..4.
    const Lines one = o.crosshair();
    o.set("crosshair_size", "nan");
    EXPECT_EQ(o.crosshair(), one);
    o.set("crosshair_size", "10");
    const Lines big = o.crosshair();
    o.set("crosshair_size", "4");
    EXPECT_EQ(o.crosshair(), big);
    // At size 4 the arm is 14 and the thickness 2: 320 - 14 = 306, and 2 x 14 + 2 = 30.
    EXPECT_EQ(big.front(), "306 239 30 2 a1");
    // The scale is pixels for the crosshair and is put back.
    o.ctx.scale = 2;
    o.set("crosshair_size", "1");
    // The bar is 15 = 2 x 7 + 1 pixels wide and still has column 320 in its middle, while its row
    // has moved from 240 to 480.
    EXPECT_EQ(o.crosshair().front(), "313 480 15 1 a1");
    EXPECT_EQ(o.ctx.scale, 2);
}

// The three parts have separate switches: the crosshair setting hides only the cross, the lock
// brackets need the indicator setting and a locked target, and the label needs auto aim in mode 1
// while engaged.
TEST(Crosshair, HiddenCrosshairStillDrawsBracketsAndTheLabel) {
    Overlay o;
    o.ctx.font = zsupport::atlas_with_fakes();
    o.set("crosshair", "0");
    o.set("crosshair_outline", "1");
    EXPECT_EQ(o.crosshair(true, true), Lines{});
    EXPECT_TRUE(o.ctx.commands.empty());
    // The outline setting is still on here, yet exactly eight fills are expected, so the brackets
    // get no outline. With R = 7 the corners are at 313 and 327 across, 233 and 247 down; a
    // right-hand bar starts at 327 - 2 = 325.
    o.set("assist_autoaim_indicator", "1");
    // R = 4 + 3, L = 2: two bars at each corner.
    EXPECT_EQ(o.crosshair(true, false),
              (Lines{"313 233 3 1 a1", "313 233 1 3 a1", "313 247 3 1 a1", "313 245 1 3 a1", "325 233 3 1 a1",
                     "327 233 1 3 a1", "325 247 3 1 a1", "327 245 1 3 a1"}));
    o.set("assist_autoaim", "1");
    o.set("assist_autoaim_mode", "1");
    o.crosshair(false, true);
    std::size_t glyphs = 0;
    for (const auto& cmd : o.ctx.commands) glyphs += std::holds_alternative<zframe::DrawPicture>(cmd);
    EXPECT_EQ(glyphs, 2u * 7u); // "AUTO AIM" and its shadow, the blank not drawn
    o.set("assist_autoaim_mode", "2");
    o.crosshair(false, true);
    EXPECT_TRUE(o.ctx.commands.empty());
}

TEST(HitMarker, NothingWithoutStrength) {
    // Infinity draws nothing, unlike a finite strength above 1, which is cut to 1 in the next
    // test.
    for (float s : {0.0f, -1.0f, NAN, INFINITY}) EXPECT_EQ(Overlay().marker(s), Lines{}) << s;
}

TEST(HitMarker, ShapesSizesAndThickness) {
    // The horizontal extent of the core strokes (white at full alpha).
    auto extent = [](const Overlay& o) {
        // The start values are inverted, so a marker without any core stroke returns a pair that
        // matches no case instead of passing by accident.
        float lo = 1e9f, hi = -1e9f;
        for (const auto& cmd : o.ctx.commands)
            if (const auto* f = std::get_if<zframe::DrawFill>(&cmd); f && f->colour[0] == 1) {
                lo = std::min(lo, f->x);
                hi = std::max(hi, f->x + f->w);
            }
        return std::pair{lo, hi};
    };
    struct Case {
        std::string_view shape;
        std::pair<float, float> extent;
    };
    // Fresh: the long X from 2.5 to 5.5 units, the short one from 2 to 4.5; halves go away from zero.
    const Case cases[] = {{"0", {315, 327}}, {"7", {315, 327}}, {"nan", {316, 326}}, {"1", {316, 326}}};
    for (const Case& c : cases) {
        Overlay o;
        o.set("hitmarker_shape", c.shape);
        o.marker(1);
        EXPECT_EQ(extent(o), c.extent) << c.shape;
    }
    // The square's straight sides show the thickness: core 1 pixel, outline 3.
    Overlay o;
    o.set("hitmarker_shape", "5");
    const Lines l = o.marker(1);
    // Four outline sides, then four core sides, so l[4] is the core of l[0]. The indices below
    // rely on this order.
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[0], "315 233 11 3 a0.85");
    EXPECT_EQ(l[4], "316 234 9 1 a1");
    // Strength above 1 draws as 1; below a third the alpha falls.
    EXPECT_EQ(o.marker(5), l);
    // Cuts out the last field, the alpha, because only that is under test: 0.2 x 3 = 0.6, and from
    // a third upwards the product reaches 1.
    EXPECT_EQ(o.marker(0.2f)[4].substr(o.marker(0.2f)[4].rfind(' ')), " a0.6");
    o.set("hitmarker_size", "nan");
    EXPECT_EQ(o.marker(1), l);
}

TEST(DamageIndicator, BandsFadeInwardFromTheHurtSides) {
    zui::DrawContext ctx;
    ctx.width = 640;
    ctx.height = 480;
    // Returns the number of commands and leaves them in ctx, so the last check can open the first
    // band after a call whose result is ignored.
    auto bands = [&](std::array<float, 4> sides, float intensity, bool enabled = true) {
        ctx.commands.clear();
        hud_draw_damage(sides, ctx, 480, enabled, intensity);
        return ctx.commands.size();
    };
    EXPECT_EQ(bands({0, 0, 0, 0}, 1), 0u);
    EXPECT_EQ(bands({0.85f, 0.85f, 0.85f, 0.85f}, 1, false), 0u);
    const std::size_t all = bands({0.85f, 0.85f, 0.85f, 0.85f}, 1);
    // Four sides of 24 bands make at most 96. The lower bound leaves room for faint inner bands
    // that are not drawn.
    EXPECT_GT(all, 80u);
    EXPECT_LE(all, 96u);
    // Intensity 2 must give as many bands as 1, and a negative one must give none: it is held to
    // the range 0 to 1.
    EXPECT_EQ(bands({0.85f, 0.85f, 0.85f, 0.85f}, 2), all);
    EXPECT_EQ(bands({0.85f, 0.85f, 0.85f, 0.85f}, -1), 0u);
    // Band 0 of the top side lies on the edge, E = 0.12 x 480 deep.
    bands({0.5f, 0, 0, 0}, 1);
    // A reference into ctx.commands, valid only until bands() runs again and clears the list.
    const auto& first = std::get<zframe::DrawFill>(ctx.commands.front());
    EXPECT_EQ(first.y, 0);
    EXPECT_FLOAT_EQ(first.h, 57.6f / 24);
    EXPECT_FLOAT_EQ(first.colour[3], 0.5f);
}

TEST(BulletTimeMeter, FillFollowsTheFraction) {
    zui::DrawContext ctx;
    ctx.width = 640;
    ctx.height = 480;
    hud_draw_bullet_time({1, true, true}, ctx, true);
    ASSERT_GE(ctx.commands.size(), 2u);
    // Command 0 is the back, command 1 the fill. The back starts 60 left of the middle, so centred
    // it is 120 wide, and a full 118 leaves one unit at each end.
    EXPECT_EQ(std::get<zframe::DrawFill>(ctx.commands[1]).w, 118);
    EXPECT_EQ(std::get<zframe::DrawFill>(ctx.commands[0]).x, 260);
    ctx.commands.clear();
    hud_draw_bullet_time({0, false, true}, ctx, true);
    // An empty meter still emits its fill with width 0, so index 1 exists for any fraction.
    EXPECT_EQ(std::get<zframe::DrawFill>(ctx.commands[1]).w, 0);
    ctx.commands.clear();
    hud_draw_bullet_time({1, true, false}, ctx, true);
    // No clearing between these two calls: whatever either of them drew would still be in the list
    // for the one check below.
    hud_draw_bullet_time({1, true, true}, ctx, false);
    EXPECT_TRUE(ctx.commands.empty());
}

} // namespace
} // namespace zorva::hud
