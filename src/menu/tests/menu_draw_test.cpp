// The menu's drawing frame, the Back button and the hint bar, the picture pages and the dialogs, compared
// as draw-command lists (no font: texts measure characters x size x 0.6 and draw nothing).
#include "src/menu/menu_buttons.h"
#include "src/menu/menu_draw.h"
#include "src/menu/menu_input.h"

#include "tests/support/zui/font_fakes.h"

#include <gtest/gtest.h>

namespace zorva::menu {
namespace {

// The size is in pixels. Scale and origin keep their defaults until a menu frame function sets
// them, and no font is set; tests that need panel shapes or glyphs add one.
zui::DrawContext context(float w, float h) {
    zui::DrawContext ctx;
    ctx.width = w;
    ctx.height = h;
    return ctx;
}

// Keeps the fills in drawing order and drops the other commands.
std::vector<zframe::DrawFill> fills(const zui::DrawContext& ctx) {
    std::vector<zframe::DrawFill> out;
    for (const auto& c : ctx.commands)
        if (auto* f = std::get_if<zframe::DrawFill>(&c)) out.push_back(*f);
    return out;
}

// The floats are compared exactly, so callers must give the final position with the frame's origin
// already added.
bool has_fill(const zui::DrawContext& ctx, float x, float y, const zui::Rgba& rgba) {
    for (const auto& f : fills(ctx))
        if (f.x == x && f.y == y && f.colour == rgba) return true;
    return false;
}

TEST(MenuFrame, ClosedDrawsNothing) {
    MenuState s;
    zcore::CvarRegistry reg;
    // A fresh state counts as closed, so not even the dimming fill may appear.
    auto ctx = context(1280, 1024);
    menu_draw(s, ctx, {}, reg, 0);
    EXPECT_TRUE(ctx.commands.empty());
}

TEST(MenuFrame, ScaleAndOrigins) {
    auto ctx = context(1280, 1024);
    menu_frame_modern(ctx);
    // The scale is the largest whole number that fits 640 x 360 into the window: 1280 / 640 is 2
    // and 1024 / 360 is 2.8, so 2. The window is then 512 units high, and centring 360 in it
    // leaves 76 above.
    EXPECT_EQ(ctx.scale, 2);
    EXPECT_EQ(ctx.origin, (std::array<float, 2>{0, 76}));
    menu_frame_classic(ctx);
    // The classic frame centres 320 x 200 at the same scale: (640 - 320) / 2 = 160 units, or 320
    // pixels, across, and (512 - 200) / 2 = 156 units, or 312 pixels, down.
    EXPECT_EQ((0 + ctx.origin[0]) * ctx.scale, 320);
    EXPECT_EQ((0 + ctx.origin[1]) * ctx.scale, 312);
    // A window smaller than 640 x 360 still gets scale 1, never 0.
    auto small = context(500, 300);
    menu_frame_modern(small);
    EXPECT_EQ(small.scale, 1);
    auto huge = context(6000, 4000);
    // 6000 / 640 would allow a scale of 9, so this shows the upper limit of 8.
    menu_frame_modern(huge);
    EXPECT_EQ(huge.scale, 8);
}

TEST(MenuFrame, TheOpenMenuDimsTheWindowAndKeepsTheCallersScale) {
    MenuState s;
    s.page = kPageMain;
    zcore::CvarRegistry reg;
    auto ctx = context(1280, 1024);
    // Differs from the scale of 2 that the menu picks for this window, so the last check fails if
    // the menu leaves its own scale behind.
    ctx.scale = 3;
    menu_draw(s, ctx, {}, reg, 0);
    ASSERT_FALSE(ctx.commands.empty());
    // The dimming must be the first command, as it would darken whatever was painted before it. It
    // covers the window in pixels, not just the centred 640 x 360 area.
    const auto& dim = std::get<zframe::DrawFill>(ctx.commands.front());
    EXPECT_EQ((std::array<float, 4>{dim.x, dim.y, dim.w, dim.h}), (std::array<float, 4>{0, 0, 1280, 1024}));
    EXPECT_EQ(dim.colour, MENU_SHADE);
    EXPECT_EQ(ctx.scale, 3);
}

TEST(MenuHints, WhichHintsTheBarShows) {
    using H = std::vector<zui::ButtonHint>;
    // No hints at all and an empty list of hints both come out empty here, so the case where the
    // bar must be missing tests the optional itself.
    auto labels = [](const std::optional<H>& h) {
        std::vector<std::string> out;
        if (h)
            for (const auto& x : *h) out.push_back(x.label);
        return out;
    };
    MenuState s;
    // This page has a Back button on screen, so the bar offers Search and needs no Back hint.
    s.page = kPageOptionsRoot;
    EXPECT_EQ(labels(menu_hints_for(s)), (std::vector<std::string>{"Select", "Search"}));
    s.page = kPageMain; // no Back button
    EXPECT_EQ(labels(menu_hints_for(s)), (std::vector<std::string>{"Select", "Back"}));
    s.page = kPageQuit;
    EXPECT_EQ(labels(menu_hints_for(s)), (std::vector<std::string>{"Confirm"}));
    s.page = kPageSinglePlayer;
    // An open popup decides the hints ahead of the page beneath it.
    s.popup = SkillChoice{};
    EXPECT_EQ(labels(menu_hints_for(s)), (std::vector<std::string>{"Select", "Cancel"}));
    s.popup = NewGameOptions{};
    EXPECT_FALSE(menu_hints_for(s)) << "the popup draws its own";
    s.popup = std::monostate{};
    s.page = kPageFolderBrowser;
    EXPECT_EQ(labels(menu_hints_for(s)), (std::vector<std::string>{"Select", "Parent Folder"}));
    s.folder_browser.copy_dialog = DirCopyDialog{};
    EXPECT_EQ(labels(menu_hints_for(s)), (std::vector<std::string>{"Select"})) << "the copy question";
}

// Pages that draw their own bar, or none, draw no general bar; without a gamepad there is no bar at all.
// The bar's panel is the only thing drawn at y 341 (a 640 x 360 window: scale 1, no origin).
TEST(MenuHints, TheBarOnlyWithAGamepadAndNotOnSomePages) {
    zcore::CvarRegistry reg;
    // Draws a whole menu page and returns the number of corner pictures at the bar's height: 0 for
    // no bar, 4 for one. Used as a condition, any number above 0 means that there is a bar.
    auto bar = [&](MenuPage page, bool pad) {
        MenuState s;
        s.page = page;
        s.gamepad_hints = pad;
        auto ctx = context(640, 360);
        ctx.font = zsupport::atlas_with_fakes(); // panels are drawn with the font's shapes
        menu_draw(s, ctx, {}, reg, 0);
        int corners = 0; // a bar panel has four top corners at y 341: its fill's and its border's
        for (const auto& c : ctx.commands)
            if (auto* p = std::get_if<zframe::DrawPicture>(&c); p && p->y == 341) ++corners;
        return corners;
    };
    EXPECT_FALSE(bar(61, true));
    // The weapon-priority and add-on pages draw their own bar instead of the general one.
    for (MenuPage page : {MenuPage{17}, MenuPage{31}, MenuPage{32}}) {
        // The exact count matters: if the general bar were drawn on top of the page's own, there
        // would be 8 corners.
        EXPECT_EQ(bar(page, true), 4) << int(page);
        EXPECT_FALSE(bar(page, false)) << int(page);
    }
    EXPECT_TRUE(bar(kPageOptionsRoot, true));
    EXPECT_TRUE(bar(kPageMain, true));
    EXPECT_FALSE(bar(kPageOptionsRoot, false));
}

TEST(MenuButtons, BackButtonRectangles) {
    struct Case {
        MenuPage page;
        std::optional<BackButtonRect> rect;
    };
    // On option pages the y is 12 x rows + 72 + gap. Page 28 with two rows gives 24 + 72 + 58 =
    // 154. Page 3 is at the limit of 20 shown rows and gives 240 + 72 + 30 = 342. Pages without a
    // button expect no rectangle.
    const Case cases[] = {
        {kPageSinglePlayer, BackButtonRect{232, 200}},
        {kPageMultiplayer, BackButtonRect{232, 180}},
        {kPageSave, BackButtonRect{80, 342}},
        {kPageOptionsRoot, BackButtonRect{136, 184}},
        {kPageLevels, BackButtonRect{40, 342}},
        {kPageDemos, BackButtonRect{40, 324}},
        // Option pages: under their rows (12 each, at most 20 shown, from y 72) by the page's gap.
        {0, BackButtonRect{136, 12 * 17 + 72 + 38}},
        {28, BackButtonRect{136, 12 * 2 + 72 + 58}},
        {52, BackButtonRect{136, 12 * 3 + 72 + 84}},
        {3, BackButtonRect{136, 12 * 20 + 72 + 30}},
        {17, BackButtonRect{152, 260}},
        {31, BackButtonRect{20, 266}},
        {kPageMain, std::nullopt},
        {kPageQuit, std::nullopt},
        {kPageFolderBrowser, std::nullopt},
        {kPageHelp, std::nullopt},
    };
    for (const auto& c : cases) {
        MenuState s;
        s.page = c.page;
        EXPECT_EQ(menu_back_button_rect(s), c.rect) << int(c.page);
        if (auto r = menu_back_button_rect(s)) {
            EXPECT_LE(r->y, 344) << int(c.page);
        }
    }
    MenuState s;
    s.page = kPageSinglePlayer;
    // The same page without a popup has its button at (232, 200), so the popup alone takes it
    // away.
    s.popup = Confirm{};
    EXPECT_FALSE(menu_back_button_rect(s)) << "none under a popup";
}

// A Back button at the bottom edge lies on the status bar's digits: its panel gets an opaque base there,
// and nowhere else.
TEST(MenuButtons, ABackButtonOnTheStatusLineHasABase) {
    // The number is how many panel-coloured fills must lie on the same spot: two where the base is
    // under the panel, one where the panel stands alone. The demos page's button, at y 324, is
    // high enough to need no base.
    for (const auto& [page, layers] :
         {std::pair{kPageSave, 2}, std::pair{kPageLoad, 2}, std::pair{kPageDemos, 1}}) {
        MenuState s;
        s.page = page;
        zcore::CvarRegistry reg;
        auto ctx = context(640, 360);
        ctx.font = zsupport::atlas_with_fakes();
        menu_draw(s, ctx, {}, reg, 0);
        const auto r = menu_back_button_rect(s);
        ASSERT_TRUE(r);
        // Counts only the button's full-width middle band, which starts 4 units below its top and
        // is 8 units shorter than it. The strips beside the rounded corners have other sizes and
        // don't count.
        int n = 0;
        for (const auto& f : fills(ctx))
            n += f.colour == MENU_PANEL && f.x == r->x && f.y == r->y + 4 && f.w == r->w && f.h == r->h - 8;
        EXPECT_EQ(n, layers) << int(page);
    }
}

TEST(MenuButtons, ADisabledButtonNeverHovers) {
    for (bool enabled : {true, false}) {
        MenuState s;
        s.pointer_known = true;
        // The point (110, 105) is inside the 80 x 16 button at (100, 100) in both passes, so only
        // the enabled flag can decide about the hover fill.
        s.pointer_x = 110;
        s.pointer_y = 105;
        auto ctx = context(640, 360);
        ctx.font = zsupport::atlas_with_fakes();
        menu_frame_modern(ctx);
        menu_button_draw(s, ctx, zui::Rect{100, 100, 80, 16}, "Join", false, 0, false, enabled);
        bool hover_fill = false;
        for (const auto& f : fills(ctx)) hover_fill = hover_fill || f.colour == MENU_SELECT;
        EXPECT_EQ(hover_fill, enabled);
    }
}

// Six frames numbered from 1, ten a second: 0.35 s is step 3 and so frame 4, and at 0.6 s the
// cycle starts again at 1. A time that is not a number gives frame 1, and a negative one counts
// back from the end, so -0.1 gives 6.
TEST(MenuPictures, CursorFrames) {
    EXPECT_EQ(menu_cursor_frame(0.35), 4u);
    EXPECT_EQ(menu_cursor_frame(0.6), 1u);
    EXPECT_EQ(menu_cursor_frame(std::nan("")), 1u);
    EXPECT_EQ(menu_cursor_frame(-0.1), 6u);
}

TEST(MenuPictures, TheThirdAddedMainRowOnlyInACustomGame) {
    for (bool custom : {false, true}) {
        MenuState s;
        s.page = kPageMain;
        s.custom_game_running = custom;
        auto ctx = context(640, 360);
        // main_page_draw relies on the frame already being set; the classic one brings the origin
        // of (160, 80) that the expected positions include.
        menu_frame_classic(ctx);
        main_page_draw(s, ctx, {}, 0);
        // Boxes at classic y 134, 154 and 174, moved by the classic frame (160, 80).
        EXPECT_TRUE(has_fill(ctx, 232, 214, zui::Rgba{0, 0, 0, 0.55f}));
        EXPECT_TRUE(has_fill(ctx, 232, 234, zui::Rgba{0, 0, 0, 0.55f}));
        EXPECT_EQ(has_fill(ctx, 232, 254, zui::Rgba{0, 0, 0, 0.55f}), custom);
    }
}

TEST(MenuPictures, TheOptionsRootListHasTheOptionPagesFrameAndBar) {
    MenuState s;
    s.page = kPageOptionsRoot;
    // Row 2 puts the bar at y 64 + 24 = 88, away from the first row, so a bar that ignored the
    // cursor would be noticed.
    s.options_root_cursor = 2;
    zcore::CvarRegistry reg;
    auto ctx = context(640, 360);
    options_root_draw(s, ctx, {}, reg, 0);
    // Nine rows from y 64: the frame 4 units above them, the bar on the cursor's row.
    EXPECT_TRUE(has_fill(ctx, 136, 60, zui::Rgba{0, 0, 0, 0.55f}));
    bool frame = false;
    // Position, width and height must belong to one fill: nine rows of 12 plus 4 units above and
    // below make 116.
    for (const auto& f : fills(ctx))
        frame = frame || (f.x == 136 && f.y == 60 && f.w == 368 && f.h == 9 * 12 + 8);
    EXPECT_TRUE(frame);
    EXPECT_TRUE(has_fill(ctx, 138, 64 + 12 * 2, MENU_SELECT));
}

TEST(MenuDialogs, QuitAndDeathBoxes) {
    MenuState s;
    // Choice 1 is the right-hand button, at x 328. The left one, at x 248, must then have no
    // selection fill.
    s.quit_choice = 1;
    auto ctx = context(640, 360);
    menu_frame_modern(ctx);
    quit_page_draw(s, ctx);
    EXPECT_TRUE(has_fill(ctx, 224, 144, zui::Rgba{0.05f, 0.04f, 0.03f, 0.92f}));
    EXPECT_TRUE(has_fill(ctx, 328, 178, MENU_SELECT)) << "No is selected";
    EXPECT_FALSE(has_fill(ctx, 248, 178, MENU_SELECT));
    // A second context keeps the quit page's selection fill out of the checks on the death page.
    auto death = context(640, 360);
    menu_frame_modern(death);
    s.death_choice = 2;
    death_page_draw(s, death);
    EXPECT_TRUE(has_fill(death, 160, 188, MENU_SELECT)) << "the bar spans x 160 to 480";
    // Also catches a second selection bar of another width elsewhere on the page.
    for (const auto& f : fills(death)) {
        if (f.colour == MENU_SELECT) {
            EXPECT_EQ(f.w, 320);
        }
    }
}

TEST(MenuDialogs, APopupDimsTheWindowAgain) {
    MenuState s;
    zcore::CvarRegistry reg;
    s.popup = Confirm{{"a", "b", "c"}, "x\n", "OK", false, false};
    auto ctx = context(640, 360);
    // The frame is set by the caller here as well, yet the dimming below must still start at the
    // window's corner and cover it whole.
    menu_frame_modern(ctx);
    popup_draw(s, ctx, reg);
    ASSERT_FALSE(ctx.commands.empty());
    // The popup's own dimming comes before its box. Within an open menu it is laid over the page
    // already drawn, which sets the page back behind the question.
    const auto& dim = std::get<zframe::DrawFill>(ctx.commands.front());
    EXPECT_EQ((std::array<float, 4>{dim.x, dim.y, dim.w, dim.h}), (std::array<float, 4>{0, 0, 640, 360}));
    EXPECT_EQ(dim.colour, MENU_SHADE);
}

} // namespace
} // namespace zorva::menu
