// The frame's own 2D screens as draw lists: the intermission numbers and pictures, the finale's revealed
// print, the continue line's delay, the equip wheel, the captions and the touch controls.
#include "src/view/screens.h"

#include "tests/support/zui/font_fakes.h"

#include "zui/console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorva::view {
namespace {

// At scale 2 the default 640 by 480 pixels are 320 by 240 units. Without a font, text comes out as
// one DrawCharacter command per glyph, which lets tests count and read it.
zui::DrawContext context(bool font, float width = 640, float height = 480) {
    zui::DrawContext ctx;
    ctx.width = width;
    ctx.height = height;
    ctx.scale = 2;
    if (font) ctx.font = zsupport::atlas_with_fakes();
    return ctx;
}

// Picks one kind of command out of the draw list and keeps the drawing order, so tests can rely on
// positions such as "the first picture".
template <class T> std::vector<T> of_kind(const zui::DrawContext& ctx) {
    std::vector<T> out;
    for (const auto& c : ctx.commands)
        if (const T* t = std::get_if<T>(&c)) out.push_back(*t);
    return out;
}

struct Number {
    float x, y;
    int32_t value, digits;
};

TEST(Intermission, TimeSecretsAndKillsWithAndWithoutPictures) {
    zclient::ClientState cl;
    cl.intermission = 1;
    // 125.4 seconds are 2 minutes and 5 seconds, shown as 2, 0 and 5 with the fraction dropped.
    cl.intermission_time = 125.4;
    // Slots 11 and 12 are the totals for secrets and kills, and 13 and 14 the counts reached. The
    // screen shows 1 of 3 and then 38 of 40.
    cl.stats[11] = 3, cl.stats[12] = 40, cl.stats[13] = 1, cl.stats[14] = 38;
    zcore::CvarRegistry cv;
    for (bool slash : {true, false}) {
        std::vector<Number> numbers;
        std::vector<std::string> asked;
        const ScreenPics pics = [&](std::string_view name) -> std::optional<zui::Pic> {
            asked.emplace_back(name);
            // With the slash picture missing, its two uses are skipped, which takes the pictures
            // from 5 to 3. All seven numbers must still be drawn.
            if (name == "num_slash" && !slash) return std::nullopt;
            return zui::Pic{5, 24, 24};
        };
        // Numbers are recorded here instead of drawn, so they add no pictures to the count below.
        // Positions arrive in units, before scaling.
        const NumberDrawer draw_number = [&](zui::DrawContext&, float x, float y, int32_t v, int32_t d) {
            numbers.push_back({x, y, v, d});
        };
        zui::DrawContext ctx = context(false);
        intermission_overlay_draw(ctx, pics, draw_number, cl, cv, nullptr);
        // The box is centred: (320 - 320) / 2 and (240 - 200) / 2.
        ASSERT_EQ(numbers.size(), 7u);
        EXPECT_EQ(numbers[0].value, 2); // minutes
        EXPECT_EQ(numbers[0].digits, 3);
        EXPECT_EQ(numbers[0].x, 160);
        // The box starts at 20, so the row lies 64 units below its top.
        EXPECT_EQ(numbers[0].y, 84);
        EXPECT_EQ(numbers[1].value, 0); // tens of seconds
        EXPECT_EQ(numbers[2].value, 5); // units
        EXPECT_EQ(numbers[3].value, 1);
        EXPECT_EQ(numbers[4].value, 3);
        EXPECT_EQ(numbers[5].value, 38);
        EXPECT_EQ(numbers[6].value, 40);
        EXPECT_EQ(of_kind<zframe::DrawPicture>(ctx).size(), slash ? 5u : 3u);
    }
}

TEST(Intermission, FinaleRevealsThePrintAtTheSpeed) {
    zui::Console con;
    con.centre_lines = {"abcdefghijklmnopqrstuvwxyz"};
    zclient::ClientState cl;
    cl.intermission = 2;
    cl.intermission_time = 10;
    zcore::CvarRegistry cv;
    // The speed is in characters per second: 1.5 seconds after the finale began at 10, 8 per
    // second reveals 12 of the 26 letters.
    zcore::cvar_register(cv, "scr_printspeed", "8", 0);
    auto characters = [&](double now) {
        cl.time = now;
        zui::DrawContext ctx = context(false);
        intermission_overlay_draw(ctx, nullptr, nullptr, cl, cv, &con);
        return of_kind<zframe::DrawCharacter>(ctx).size();
    };
    EXPECT_EQ(characters(11.5), 12u);
    EXPECT_EQ(characters(9), 0u); // before the completed time: nothing yet
    // With a NaN start the elapsed time is NaN too, and C++ leaves converting that to an integer
    // undefined. It has to be caught before the count is made, and it reveals nothing.
    cl.intermission_time = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(characters(11.5), 0u);
}

TEST(Intermission, ContinueLineWaitsForItsDelay) {
    zclient::ClientState cl;
    cl.intermission = 1;
    cl.intermission_time = 100;
    struct Case {
        bool ranking;
        double now;
        bool drawn;
    };
    // The wait is 2 seconds, or 5 with a ranking, and the line appears exactly when it is reached:
    // 102 and 105 draw. A clock at 50, before the intermission began, gives a negative wait and
    // draws nothing.
    for (Case c : {Case{false, 101.9, false}, Case{false, 102, true}, Case{true, 104, false},
                   Case{true, 105, true}, Case{false, 50, false}}) {
        cl.time = c.now;
        zui::DrawContext ctx = context(false);
        press_to_continue_draw(ctx, cl, c.ranking, false);
        EXPECT_EQ(!ctx.commands.empty(), c.drawn) << c.ranking << " " << c.now;
    }
}

TEST(EquipWheel, PointedOptionTitleAndSelectionsOutOfRange) {
    ScreenInputs in;
    in.wheel_open = true;
    // Goggle 0 is on and goggle 1 is off but pointed at, so both discs have a special colour and
    // the plain one must not appear at all.
    in.goggles = {true, false};
    in.wheel_selected = 1;
    zui::DrawContext ctx = context(true);
    equip_wheel_draw(ctx, in);
    // The top disc has the on colour, the bottom one the pointed colour.
    std::vector<std::array<float, 4>> colours;
    for (const auto& p : of_kind<zframe::DrawPicture>(ctx)) colours.push_back(p.colour);
    auto has = [&](std::array<float, 4> c) {
        return std::find(colours.begin(), colours.end(), c) != colours.end();
    };
    EXPECT_TRUE(has({0.18f, 0.35f, 0.12f, 0.9f}));
    EXPECT_TRUE(has({0.75f, 0.48f, 0.15f, 0.95f}));
    EXPECT_FALSE(has({0.08f, 0.07f, 0.06f, 0.85f}));
    // In the font face the title brings one fill with it. The same wheel without a valid pick must
    // therefore have exactly one fill fewer.
    const std::size_t with_title = of_kind<zframe::DrawFill>(ctx).size();
    // With the character set the title reads as its template filled with the pointed goggle's name.
    zui::DrawContext charset = context(false);
    equip_wheel_draw(charset, in);
    std::string text;
    // The mask removes the high bit, which selects the other colour of the same glyph in the
    // character set. Blanks draw no character, so the title is searched for without its spaces.
    for (const auto& c : of_kind<zframe::DrawCharacter>(charset)) text += static_cast<char>(c.code & 127);
    EXPECT_NE(text.find("ThermalGoggles(turnon)"), std::string::npos) << text;
    // A pick outside 0..1 is no pick: no title, the plain colours.
    in.wheel_selected = 7;
    zui::DrawContext none = context(true);
    equip_wheel_draw(none, in);
    EXPECT_EQ(of_kind<zframe::DrawFill>(none).size(), with_title - 1);
    in.wheel_open = false;
    zui::DrawContext closed = context(true);
    // The closed wheel draws nothing whatever the other inputs hold; the goggles are still set
    // here.
    equip_wheel_draw(closed, in);
    EXPECT_TRUE(closed.commands.empty());
}

hud::HudElement captions_element(uint8_t colour) {
    hud::HudElement e;
    e.kind = hud::HUD_CAPTIONS;
    e.text_color = colour;
    e.text_size = 8;
    return e;
}

TEST(Captions, StyleFromTheElementAndTheSwitch) {
    zcore::CvarRegistry cv;
    // The captions are anchored at the middle of the rectangle's bottom edge: 100 + 40 / 2 is 120
    // and 50 + 20 is 70.
    const std::vector<hud::HudRect> rects = {{100, 50, 40, 20}};
    // The switch is not registered yet, which counts as off.
    EXPECT_FALSE(caption_style_read(std::vector{captions_element(255)}, rects, cv, false).enabled);
    zcore::cvar_register(cv, "cl_captions", "1", 0);
    const CaptionStyle s = caption_style_read(std::vector{captions_element(255)}, rects, cv, false);
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.x, 120);
    EXPECT_EQ(s.y, 70);
    EXPECT_EQ(s.colour, (zui::Rgba{1, 1, 1, 1}));
    // Palette index 9 gives a grey, where 255 above gives white.
    const CaptionStyle p = caption_style_read(std::vector{captions_element(9)}, rects, cv, false);
    EXPECT_EQ(p.colour, (zui::Rgba{0.65f, 0.65f, 0.65f, 1}));
    // The last argument turns the captions off even though the switch is on and the element is
    // there.
    EXPECT_FALSE(caption_style_read(std::vector{captions_element(9)}, rects, cv, true).enabled);
}

TEST(Captions, StackOldestOnTopAndRepeatsInBothFaces) {
    CaptionStyle style;
    style.enabled = true;
    style.x = 160;
    style.y = 200;
    // The repeated caption has two blanks before its x3, and the draw must close them up to one.
    // The width of its box below depends on that.
    const std::vector<ScreenCaption> list = {
        {"[Door]", "[Door]", 1}, {"[Secret found]  x3", "[Secret found]", 3}, {"[Key]", "[Key]", 1}};
    zui::DrawContext charset = context(false);
    captions_draw(charset, list, style);
    const auto fills = of_kind<zframe::DrawFill>(charset);
    // Each caption has one backing fill, in list order, so the fills give the position of each
    // line.
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_LT(fills[0].y, fills[1].y); // the oldest is on top
    EXPECT_LT(fills[1].y, fills[2].y);
    // "[Secret found] x3" with one blank: 17 characters of 8 units, and 8 more either side.
    EXPECT_EQ(fills[1].w, (17 * 8 + 8) * 2);
    zui::DrawContext ui = context(true);
    captions_draw(ui, list, style);
    EXPECT_FALSE(ui.commands.empty());
}

TEST(TouchOverlay, GateSizeAndPlaces) {
    zcore::CvarRegistry cv;
    zinput::InputState input;
    // A value of 1 shows the controls once a touch has been seen, which is why the first draw is
    // empty and the one after touch_active is set is not.
    zcore::cvar_register(cv, "touch_enable", "1", 0);
    zui::DrawContext quiet = context(true, 1280, 720);
    touch_overlay_draw(quiet, input, cv, 0);
    EXPECT_TRUE(quiet.commands.empty()); // no touch seen yet
    input.touch_active = true;
    zcore::cvar_register(cv, "touch_opacity", "0", 0);
    zui::DrawContext ctx = context(true, 1280, 720);
    touch_overlay_draw(ctx, input, cv, 0);
    ASSERT_FALSE(ctx.commands.empty());
    // The FIRE disc: centre 0.17 heights from the right and 0.42 above the bottom (720 px, scale 2).
    const auto pics = of_kind<zframe::DrawPicture>(ctx);
    ASSERT_FALSE(pics.empty());
    // A picture's position is its top left corner, so the radius is taken off the centre: 1280 -
    // 122.4 - 79.2 is 1078.4 and 720 - 302.4 - 79.2 is 338.4.
    const float r = 0.11f * 720;
    EXPECT_NEAR(pics[0].x, 1280 - 0.17f * 720 - r, 1.5f);
    EXPECT_NEAR(pics[0].y, 720 - 0.42f * 720 - r, 1.5f);
    EXPECT_NEAR(pics[0].colour[3], 0.35f * 0.05f, 1e-5); // opacity 0 still draws at 0.05
    // A size of 3 draws exactly as the largest size, 2.
    auto commands_at = [&](const char* size) {
        zcore::cvar_register(cv, "touch_size", size, 0);
        // The set after the register makes each call use its own size, also when the variable
        // exists from an earlier call.
        zcore::cvar_set(cv, "touch_size", size);
        zui::DrawContext c = context(true, 1280, 720);
        touch_overlay_draw(c, input, cv, 0);
        std::vector<std::array<float, 4>> places;
        for (const auto& p : of_kind<zframe::DrawPicture>(c)) places.push_back({p.x, p.y, p.w, p.h});
        return places;
    };
    EXPECT_EQ(commands_at("3"), commands_at("2"));
    // Size 1.5 must differ from 2; otherwise 3 and 2 could be equal just because the size is
    // ignored.
    EXPECT_NE(commands_at("1.5"), commands_at("2"));
    // A last argument of 1 hides the overlay even though touch is active and enabled.
    zui::DrawContext during = context(true, 1280, 720);
    touch_overlay_draw(during, input, cv, 1);
    EXPECT_TRUE(during.commands.empty());
}

TEST(TouchOverlay, KnobStaysOnItsRing) {
    zcore::CvarRegistry cv;
    // A value of 2 shows the controls without waiting for a touch; touch_active stays unset in
    // this test.
    zcore::cvar_register(cv, "touch_enable", "2", 0);
    zinput::InputState input;
    zinput::TouchPoint stick;
    stick.kind = zinput::TouchPoint::stick;
    // Places are fractions of the screen. The finger is 0.7 * 1280 = 896 pixels from where it went
    // down, while the ring's radius is 0.12 * 720 = 86.4, so the knob must stop at 256 + 86.4 =
    // 342.4.
    stick.start_x = 0.2f, stick.start_y = 0.5f, stick.x = 0.9f, stick.y = 0.5f;
    input.touch.points.push_back(stick);
    zui::DrawContext ctx = context(true, 1280, 720);
    touch_overlay_draw(ctx, input, cv, 0);
    // The knob's fill (opacity 0.5): its centre is r0 (0.12 heights) from the ring's centre.
    float min_x = 1e9f, max_x = -1e9f;
    // The opacity variable is not registered here, so its fallback of 0.5 applies.
    const std::array<float, 4> knob{1, 1, 1, 0.35f * 0.5f};
    // The knob may be made of several pictures in this colour, so its centre is taken from the
    // outermost edges of them all.
    for (const auto& p : of_kind<zframe::DrawPicture>(ctx))
        if (p.colour == knob) {
            min_x = std::min(min_x, p.x);
            max_x = std::max(max_x, p.x + p.w);
        }
    const float centre = (min_x + max_x) / 2;
    EXPECT_NEAR(centre, 0.2f * 1280 + 0.12f * 720, 2.0f);
}

TEST(SpeedText, CentredAndKeptOnScreen) {
    zcore::CvarRegistry cv;
    zcore::cvar_register(cv, "scr_showspeed_ofs", "0", 0);
    struct Case {
        const char* offset;
        float y; // pixels, at scale 2 on a 480-pixel screen
    };
    // Offset 0 puts the text 4 units below the middle: 124 * 2 is 248. Large offsets stop at the
    // edges, and the lower limit is 480 less one 16-pixel character, which is 464.
    for (Case c : {Case{"0", 248}, Case{"-1000", 0}, Case{"1000", 464}}) {
        zcore::cvar_set(cv, "scr_showspeed_ofs", c.offset);
        zui::DrawContext ctx = context(false);
        speed_text_draw(ctx, "320", cv);
        const auto chars = of_kind<zframe::DrawCharacter>(ctx);
        ASSERT_EQ(chars.size(), 3u) << c.offset;
        EXPECT_EQ(chars[0].y, c.y) << c.offset;
        EXPECT_EQ(chars[0].x, (160 - 12) * 2) << c.offset; // three 8-unit cells centred on 160
    }
}

} // namespace
} // namespace zorva::view
