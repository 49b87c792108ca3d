/*
 * Checks how HUD elements are drawn, which text they show, how large they are and where they are
 * placed. A layout string is parsed into elements; one element, a rectangle and the game state go
 * to the drawing code, and lines() turns the resulting commands into text to compare. The text,
 * size and placement tests call their functions directly and need no drawing. Coordinates are for
 * a 640 by 360 HUD unless a test sets its own width.
 */
#include "src/hud/draw.h"
#include "src/hud/place.h"
#include "src/hud/text.h"

#include "tests/support/zorva_hud/pic_cache.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorva::hud {
namespace {

// The commands as short lines: pictures by name, fills and characters with their place and colour.
std::vector<std::string> lines(const zui::DrawContext& ctx, const zsupport::LmpPicCache& pics) {
    std::vector<std::string> out;
    for (const auto& cmd : ctx.commands) {
        // Pictures and characters show only their alpha, fills their whole colour, as bars and
        // panels are told apart by it. A command of another kind adds no line.
        if (const auto* p = std::get_if<zframe::DrawPicture>(&cmd))
            out.push_back(fmt::format("pic {} {} {} {} {} a{}", pics.name_of(p->texture), p->x, p->y, p->w,
                                      p->h, p->colour[3]));
        else if (const auto* f = std::get_if<zframe::DrawFill>(&cmd))
            out.push_back(fmt::format("fill {} {} {} {} {} {} {} a{}", f->x, f->y, f->w, f->h, f->colour[0],
                                      f->colour[1], f->colour[2], f->colour[3]));
        else if (const auto* c = std::get_if<zframe::DrawCharacter>(&cmd))
            out.push_back(fmt::format("char {} {} {} {} a{}", static_cast<char>(c->code), c->x, c->y, c->size,
                                      c->colour[3]));
    }
    return out;
}

// The inputs point at the client and frame stored beside them, so a test changes those and the
// next draw sees it. For the same reason a Fixture must not be copied: the copy's inputs would
// still point into the original.
struct Fixture {
    zui::DrawContext ctx;
    zsupport::LmpPicCache pics = zsupport::LmpPicCache::hud_set();
    zclient::ClientState client;
    HudFrame frame;
    HudDrawInputs in;
    Fixture() {
        ctx.width = 640;
        ctx.height = 360;
        client.stats[0] = 100;
        in.client = &client;
        in.frame = &frame;
    }
    // Takes the first parsed element only, since parsing may add message areas behind the ones
    // written. The parsed layout is a temporary that lives until the draw call returns, which is
    // long enough for the reference from front().
    std::vector<std::string> draw(std::string_view layout, HudRect rect, float factor = 1) {
        ctx.commands.clear();
        hud_draw_element(ctx, pics, hud_layout_parse(layout).front(), rect, in, factor);
        return lines(ctx, pics);
    }
};

using Lines = std::vector<std::string>;

// The face takes 24 units and a gap of 4, so digits start at 8 + 24 + 4 = 36. The number has three
// columns and is set to the right: -5 leaves the first one, at 36, blank.
TEST(HudDrawValue, HealthShowsItsLastThreeDigitsBesideTheFace) {
    Fixture f;
    f.client.stats[0] = 1234;
    EXPECT_EQ(f.draw("health@bl", {8, 332, 100, 24}),
              (Lines{"pic face1 8 332 24 24 a1", "pic num_2 36 332 24 24 a1", "pic num_3 60 332 24 24 a1",
                     "pic num_4 84 332 24 24 a1"}));
    f.client.stats[0] = -5;
    EXPECT_EQ(
        f.draw("health@bl", {8, 332, 100, 24}),
        (Lines{"pic face5 8 332 24 24 a1", "pic anum_minus 60 332 24 24 a1", "pic anum_5 84 332 24 24 a1"}));
    f.client.stats[0] = 1234;
    // Option a0 removes the face, and the digits then start at the left edge of the rectangle.
    EXPECT_EQ(f.draw("health@bl,a0", {8, 332, 72, 24}),
              (Lines{"pic num_2 8 332 24 24 a1", "pic num_3 32 332 24 24 a1", "pic num_4 56 332 24 24 a1"}));
    // A right anchor puts the number first and the face after it.
    f.client.stats[0] = 100;
    // Only the position changes with the anchor: three digits end at 72, and after the gap the
    // face sits at 76, but its picture is still the first command.
    EXPECT_EQ(f.draw("health@br", {0, 0, 100, 24}),
              (Lines{"pic face1 76 0 24 24 a1", "pic num_1 0 0 24 24 a1", "pic num_0 24 0 24 24 a1",
                     "pic num_0 48 0 24 24 a1"}));
}

TEST(HudDrawValue, InvulnerabilityShowsTheDiscAndAFullBar) {
    Fixture f;
    // While this item bit is set the armour count of 12 is ignored and 666 is shown in the
    // alternate digits.
    f.client.items = 0x100000;
    f.client.stats[4] = 12;
    EXPECT_EQ(f.draw("armor@bl", {0, 0, 100, 24}),
              (Lines{"pic disc 0 0 24 24 a1", "pic anum_6 28 0 24 24 a1", "pic anum_6 52 0 24 24 a1",
                     "pic anum_6 76 0 24 24 a1"}));
    Lines bar = f.draw("armorbar@bl,a0", {0, 0, 96, 8});
    ASSERT_GE(bar.size(), 2u);
    // A full bar inside a one-unit border: 96 - 2 = 94 wide and 8 - 2 = 6 high.
    EXPECT_EQ(bar[1], "fill 1 1 94 6 0.95 0.7 0.34 a1");
    // Without armour nothing is drawn in play.
    f.client.items = 0;
    EXPECT_TRUE(f.draw("armor@bl", {0, 0, 100, 24}).empty());
    EXPECT_TRUE(f.draw("armorbar@bl", {0, 0, 100, 8}).empty());
}

// Health 150 fills the same 94 units as 100 would, and -20 gives width 0 instead of a negative
// one. The empty fill is still emitted, so the list keeps six entries: back, fill and four border
// lines.
TEST(HudDrawBar, FillIsClampedAndTheOutlineStays) {
    Fixture f;
    f.client.stats[0] = 150;
    Lines full = f.draw("healthbar@bl,a0", {0, 0, 96, 8});
    ASSERT_EQ(full.size(), 6u);
    EXPECT_EQ(full[0], "fill 0 0 96 8 0 0 0 a0.5");
    EXPECT_EQ(full[1], "fill 1 1 94 6 0.85 0.2 0.15 a1");
    f.client.stats[0] = -20;
    Lines empty = f.draw("healthbar@bl,a0", {0, 0, 96, 8});
    ASSERT_EQ(empty.size(), 6u);
    EXPECT_EQ(empty[1], "fill 1 1 0 6 0.85 0.2 0.15 a1");
    EXPECT_EQ(empty[2], "fill 0 0 96 1 0.55 0.42 0.25 a0.9");
}

// The element's opacity and the caller's factor multiply: 0.5 x 0.5 = 0.25. A picture drawn
// without either of them would show a0.5 or a1 and stand out in the loops.
TEST(HudDrawElement, OpacityAndFactorScaleEveryAlphaBackTileIncluded) {
    Fixture f;
    f.ctx.width = 128;
    Lines l = f.draw("statusbar@bc,o0.5", {0, 0, 320, 16}, 0.5f);
    ASSERT_GE(l.size(), 2u); // two back tiles across 128 units, then the bar itself
    EXPECT_EQ(l[0], "pic backtile 0 0 64 16 a0.25");
    EXPECT_EQ(l[1], "pic backtile 64 0 64 16 a0.25");
    for (const std::string& s : l) EXPECT_NE(s.find(" a0.25"), std::string::npos) << s;
    f.client.stats[0] = 7;
    for (const std::string& s : f.draw("health@bl,o0.5", {0, 0, 100, 24}, 0.5f))
        EXPECT_NE(s.find(" a0.25"), std::string::npos) << s;
}

// The areas hold messages that come from elsewhere, so in play this code leaves them empty; the
// editor needs a box to grab. The box keeps the rectangle's 160 by 30 even with s2.
TEST(HudDrawElement, MessageAreasDrawOnlyInTheEditorAndIgnoreScale) {
    Fixture f;
    for (std::string_view k : {"center@mc,s2", "notify@tl", "captions@bc"})
        EXPECT_TRUE(f.draw(k, {0, 0, 240, 30}).empty()) << k;
    f.in.editing = true;
    Lines l = f.draw("captions@bc,s2", {10, 20, 160, 30});
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l[0], "fill 10 20 160 30 0 0 0 a0.3");
}

TEST(HudDrawElement, ElementScaleMovesAndGrowsTheBody) {
    Fixture f;
    f.client.stats[0] = 5;
    // At scale 2 each of the three digit columns is 48 wide, and the single digit goes into the
    // last one.
    Lines l = f.draw("health@bl,s2,a0", {10, 10, 144, 48});
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], "pic anum_5 106 10 48 48 a1"); // (48 + 10) + 48 = 106
}

TEST(HudDrawText, MissingDigitPicturesFallBackToCharacters) {
    zui::DrawContext ctx;
    zsupport::LmpPicCache none;
    // The return value is the width used: two characters of 16. It must be the same with pictures
    // or characters, or text after a missing picture would shift.
    EXPECT_EQ(hud_draw_text(ctx, none, HUD_FONT_DIGITS, 16, 0, 0, "7x", {1, 1, 1, 1}, false), 32);
    Lines l = lines(ctx, none);
    EXPECT_EQ(l, (Lines{"char 7 0 0 16 a1", "char x 16 0 16 a1"}));
    ctx.commands.clear();
    EXPECT_EQ(hud_draw_text(ctx, none, HUD_FONT_CHARSET, 16, 0, 0, "ab", {1, 1, 1, 1}, true), 32);
    EXPECT_EQ(lines(ctx, none), (Lines{"char a 0 0 16 a1", "char b 16 0 16 a1"}));
    // The last argument marks a low value, which replaces the white passed in with the low colour.
    EXPECT_EQ(std::get<zframe::DrawCharacter>(ctx.commands[0]).colour, kHudLowColour);
}

// The last argument picks the format: 3 and 4 are 12-hour, 4 with seconds, and 2 is 24-hour with
// seconds. Hour 0 becomes 12 AM, 13 becomes 1 PM, and only the 24-hour forms pad the hour with a
// zero.
TEST(HudText, ClockFormats) {
    EXPECT_EQ(clock_text(0, 5, 0, 3), "12:05 AM");
    EXPECT_EQ(clock_text(13, 7, 9, 4), "1:07:09 PM");
    EXPECT_EQ(clock_text(9, 3, 7, 2), "09:03:07");
    HudFrame frame;
    frame.clock_hour = 9;
    frame.clock_minute = 3;
    HudDrawInputs in;
    in.frame = &frame;
    auto segs = hud_text_segments(hud_layout_parse("clock@tr,a0").front(), &in, false);
    ASSERT_TRUE(segs);
    EXPECT_EQ(segs->at(0).text, "09:03");
}

TEST(HudText, CountsAndPercentages) {
    struct Case {
        int32_t count, total;
        std::string_view layout, want;
    };
    // A total of 0 counts as complete, and results stay within 0 to 100. The fourth case must be
    // cut to 99, not rounded up: a float cannot tell its two numbers apart, and 2000000000 x 100
    // does not fit in 32 bits, so the sum needs a wider integer.
    const Case cases[] = {{7, 0, "kills@tr,a1", "100%"},
                          {1, 3, "kills@tr,a1", "33%"},
                          {5, 3, "kills@tr,a1", "100%"},
                          {2000000000, 2000000001, "kills@tr,a1", "99%"},
                          {-4, 3, "kills@tr,a1", "0%"}};
    HudFrame frame;
    HudDrawInputs in;
    in.frame = &frame;
    for (const Case& c : cases) {
        frame.level_counts = {c.count, c.total, 0, 0};
        auto segs = hud_text_segments(hud_layout_parse(c.layout).front(), &in, false);
        ASSERT_TRUE(segs);
        // Segment 0 is the label and segment 1 the value; they are separate because their colours
        // differ.
        EXPECT_EQ(segs->at(1).text, c.want) << c.count << " of " << c.total;
    }
    // Kills use the first pair of counts, secrets the second.
    frame.level_counts = {0, 0, 2, 5};
    auto segs = hud_text_segments(hud_layout_parse("secrets@tr").front(), &in, false);
    ASSERT_TRUE(segs);
    EXPECT_EQ(segs->at(0).text + segs->at(1).text, "S 2/5");
    EXPECT_EQ(segs->at(0).colour, kHudLabelColour);
    frame.client_flag = true;
    // With this flag set the function returns no segments at all rather than a text of zeros.
    EXPECT_FALSE(hud_text_segments(hud_layout_parse("secrets@tr").front(), &in, false));
}

TEST(HudText, SamplesAndPersonalBest) {
    // A sample is asked for without any inputs, so that path must not read the pointer. Its digits
    // are 8s, which gives a stable width to measure.
    auto timer = hud_text_segments(hud_layout_parse("timer@tr").front(), nullptr, true);
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->at(0).text, "88:88.88");
    HudFrame frame;
    HudDrawInputs in;
    in.frame = &frame;
    in.pb_colour = kHudPalette[2];
    frame.pb_status = 2;
    // Status 2 has no time to show: nothing in play, but dashes in the editor so that the element
    // can still be seen and moved.
    EXPECT_FALSE(hud_text_segments(hud_layout_parse("pb@tr").front(), &in, false));
    in.editing = true;
    auto pb = hud_text_segments(hud_layout_parse("pb@tr").front(), &in, false);
    ASSERT_TRUE(pb);
    EXPECT_EQ(pb->at(0).text + pb->at(1).text, "PB --:--");
    EXPECT_EQ(pb->at(1).colour, kHudPalette[2]);
    frame.pb_status = 1;
    // The nearest float to 61.05 lies slightly below it, so the hundredths must be rounded;
    // cutting the exact value would show 1:01.04.
    frame.pb_time = 61.05f;
    pb = hud_text_segments(hud_layout_parse("pb@tr").front(), &in, false);
    EXPECT_EQ(pb->at(1).text, "1:01.05");
}

TEST(HudTextElement, RightColumnPanelIsFlushAndNeverWiderThanTheElement) {
    Fixture f;
    f.frame.fps_text = "60";
    Lines l = f.draw("fps@tr", {100, 0, 40, 12});
    ASSERT_FALSE(l.empty());
    // "FPS 60" would need 6 x 8 + 6 = 54 units, so the panel is held to the element's 40 and
    // starts at its left edge.
    EXPECT_EQ(l[0], "fill 100 0 40 12 0 0 0 a0.45");
}

TEST(HudSizes, Table) {
    zui::DrawContext ctx;
    HudMeasureInfo m;
    m.width = 500;
    m.weapon_count = 2;
    HudLayout l = hud_layout_parse("health@bl weapons@br center@mc,z24,s3 statusbar@bc,s1.5 fps@tr face@tl");
    std::vector<HudSize> s = hud_element_sizes(ctx, l, m);
    // Face 24, gap 4 and three digits of 24 make 100.
    EXPECT_EQ(s[0], (HudSize{100, 24}));
    EXPECT_EQ(s[1], (HudSize{78, 40}));
    // A message area spans the whole measured width and does not grow wider with s3.
    EXPECT_EQ(s[2], (HudSize{500, 78}));
    // 320 by 48, grown by 1.5.
    EXPECT_EQ(s[3], (HudSize{480, 72}));
    EXPECT_EQ(s[4], (HudSize{6 + 8 * 8, 12})); // "FPS 8888" in 8-unit cells and the margins
    EXPECT_EQ(s[5], (HudSize{24, 24}));
}

TEST(HudPlace, AnchorsOffsetsAndClamping) {
    const std::vector<HudSize> one{{50, 20}};
    // Places a single 50 by 20 element with none selected, so overlaps play no part in these
    // numbers.
    auto at = [&](std::string_view layout) {
        return hud_layout_place({hud_layout_parse(layout).front()}, one, 640, 360, std::nullopt)[0];
    };
    // Elements keep 8 units from the edges they are anchored to: 360 - 20 - 8 = 332 and 640 - 50 -
    // 8 = 582. A centred axis has no margin: (640 - 50) / 2 = 295.
    EXPECT_EQ(at("health@bl"), (HudRect{8, 332, 50, 20}));
    EXPECT_EQ(at("health@br"), (HudRect{582, 332, 50, 20}));
    EXPECT_EQ(at("health@mc"), (HudRect{295, 170, 50, 20}));
    EXPECT_EQ(at("health@tc,x10"), (HudRect{305, 8, 50, 20}));
    // Offsets may use up the margin but not leave the screen: x stops at 0 on the left and at 640
    // - 50 = 590 on the right.
    EXPECT_EQ(at("health@tl,x-100").x, 0);
    EXPECT_EQ(at("health@br,x100").x, 590);
    auto wide =
        hud_layout_place({hud_layout_parse("health@bl").front()}, {{700, 20}}, 640, 360, std::nullopt);
    // For an element wider than the screen both limits cannot hold; the left edge wins, as 640 -
    // 700 would be -60.
    EXPECT_EQ(wide[0].x, 0);
}

TEST(HudPlace, OverlapsMoveTheLaterOrTheSelectedElement) {
    HudLayout l = hud_layout_parse("health@bl armor@bl");
    // Drops the message areas that parsing appended, so that each element has an entry in sizes.
    l.resize(2);
    const std::vector<HudSize> sizes{{50, 20}, {50, 20}};
    auto r = hud_layout_place(l, sizes, 640, 360, std::nullopt);
    EXPECT_EQ(r[0], (HudRect{8, 332, 50, 20}));
    // Moved up by its height and a gap of 2: 332 - 20 - 2 = 310.
    EXPECT_EQ(r[1], (HudRect{8, 310, 50, 20}));
    // With element 0 selected the roles swap: the selected one gives way, although it comes first
    // in the layout.
    r = hud_layout_place(l, sizes, 640, 360, 0);
    EXPECT_EQ(r[1], (HudRect{8, 332, 50, 20}));
    EXPECT_EQ(r[0], (HudRect{8, 310, 50, 20}));
}

TEST(HudPlace, ADraggedElementPushesTheOtherTowardTheSpaceItLeft) {
    // B sits at mc; A is dragged onto it from the left. B's places left and right of A are equally far;
    // it takes the left one, where A came from.
    HudLayout l = hud_layout_parse("health@mc armor@mc");
    l.resize(2);
    const std::vector<HudSize> sizes{{20, 40}, {20, 40}};
    // The last argument is where A was before the drag. B needs 20 + 2 units to either side, 310 -
    // 22 = 288 or 310 + 22 = 332, so only A's old place can settle the tie.
    auto r = hud_layout_place_drag(l, sizes, 640, 360, 0, {100, 160, 20, 40});
    EXPECT_EQ(r[0], (HudRect{310, 160, 20, 40}));
    EXPECT_EQ(r[1], (HudRect{288, 160, 20, 40}));
    // Dragged from the right, B goes right.
    r = hud_layout_place_drag(l, sizes, 640, 360, 0, {500, 160, 20, 40});
    EXPECT_EQ(r[1], (HudRect{332, 160, 20, 40}));
}

} // namespace
} // namespace zorva::hud
