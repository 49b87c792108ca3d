// The Weapon Priority page: keys, the drag and what the page draws (no font: panels and shapes are fills).
#include "src/menu/menu_input.h"
#include "src/menu/menu_pointer.h"
#include "src/menu/menu_weapon_priority.h"

#include "tests/support/zui/font_fakes.h"

#include "zcore/cvar.h"

#include <gtest/gtest.h>

namespace zorva::menu {
namespace {

// Drives the Weapon Priority page through keys and pointer moves and compares the order written to
// its cvar. Rig opens the page from the row that links to it, so that leaving can be checked as
// well. The pointer has to be placed before MOUSE1, because the press picks up the row under it;
// later moves then carry that row and report a sound when it changes places. The drawing tests
// look for panels by colour and position among the recorded commands.
struct Rig {
    MenuState s;
    zcore::CvarRegistry reg;
    explicit Rig(bool with_cvar = true) {
        if (with_cvar) zcore::cvar_register(reg, "cl_weaponpriority", "8 7 5 6 3 4 2 1", 0);
        s.page = 0;
        s.option_cursor = 10; // the Gameplay page's "Weapon Priority" row
        // Page and cursor are set before this call because it remembers them as the place Escape
        // goes back to.
        menu_enter_submenu(s, 17);
    }
    MenuActions key(int32_t k) { return menu_key_dispatch(s, k, reg, false); }
    // Needs the registered cvar: cvar_get gives null without it, so a Rig(false) must not call
    // this.
    std::string order() const { return zcore::cvar_get(reg, "cl_weaponpriority")->text; }
};

TEST(WeaponPriority, DraggingTheTopRowPastTheBottomWritesEachRowCrossed) {
    Rig r;
    menu_mouse(r.s, 300, 90, r.reg);
    ASSERT_EQ(r.key(keys::MOUSE1), MenuActions{MenuAction::sound(kSoundEnter)});
    ASSERT_TRUE(r.s.weapon_priority.dragging);
    std::vector<std::string> written;
    int sounds = 0;
    // Steps of 7 are smaller than a row, so no single move jumps over two. Moves that stay within
    // a row do not give the move sound and are not recorded.
    for (float y = 90; y <= 300; y += 7) {
        if (menu_mouse(r.s, 300, y, r.reg) == std::optional<std::string_view>(kSoundMove)) {
            ++sounds;
            written.push_back(r.order());
        }
    }
    // Eight rows mean seven crossings from top to bottom. The first swaps 8 and 7, and after the
    // seventh the 8 is last.
    EXPECT_EQ(sounds, 7);
    EXPECT_EQ(written.front(), "7 8 5 6 3 4 2 1");
    EXPECT_EQ(r.order(), "7 5 6 3 4 2 1 8");
    EXPECT_EQ(r.s.weapon_priority.cursor, 7u);
    // The order is written while dragging, so the release only ends the drag.
    menu_pointer_release(r.s);
    EXPECT_FALSE(r.s.weapon_priority.dragging);
}

TEST(WeaponPriority, AMissingSettingShowsTheDefaultAndADragWritesNothing) {
    Rig r(false);
    menu_mouse(r.s, 300, 90, r.reg);
    r.key(keys::MOUSE1);
    // The move still reports a sound, so the page works from an order of its own when the cvar is
    // missing, and the drag does not create the cvar.
    EXPECT_TRUE(menu_mouse(r.s, 300, 160, r.reg));
    EXPECT_EQ(zcore::cvar_get(r.reg, "cl_weaponpriority"), nullptr);
}

TEST(WeaponPriority, KeysMoveResetAndCancel) {
    Rig r;
    r.key(keys::UPARROW);
    // The weapon rows are 0 to 7; Up from the first wraps to position 8 behind them, and Down
    // wraps back.
    EXPECT_EQ(r.s.weapon_priority.cursor, 8u);
    r.key(keys::DOWNARROW);
    EXPECT_EQ(r.s.weapon_priority.cursor, 0u);
    // Three swaps, then Escape puts the order back.
    r.key(keys::ENTER);
    ASSERT_TRUE(r.s.weapon_priority.moving);
    EXPECT_TRUE(r.key(keys::UPARROW).empty()); // the top row cannot go higher
    for (int i = 0; i < 3; ++i) r.key(keys::DOWNARROW);
    // The 8 goes down one place a press: 7 8 5 6, then 7 5 8 6, then 7 5 6 8.
    EXPECT_EQ(r.order(), "7 5 6 8 3 4 2 1");
    // While a row is being moved, Escape only cancels the move: order and cursor are restored and
    // the page stays open.
    EXPECT_EQ(r.key(keys::ESCAPE), MenuActions{MenuAction::sound(kSoundBack)});
    EXPECT_EQ(r.order(), "8 7 5 6 3 4 2 1");
    EXPECT_EQ(r.s.weapon_priority.cursor, 0u);
    EXPECT_EQ(r.s.page, 17);
    // A different order is set first, because the cancelled move has already left the default in
    // place and a reset would not show.
    zcore::cvar_set(r.reg, "cl_weaponpriority", "1 2 3 4 5 6 7 8");
    r.key(keys::YBUTTON);
    EXPECT_EQ(r.order(), "8 7 5 6 3 4 2 1");
    // Escape leaves to the row that opened the page.
    r.key(keys::ESCAPE);
    EXPECT_EQ(r.s.page, 0);
    EXPECT_EQ(r.s.option_cursor, 10u);
}

TEST(WeaponPriority, TheLiftedRowStaysInsideTheList) {
    for (float y : {-500.0f, 400.0f}) {
        Rig r;
        menu_mouse(r.s, 300, 240, r.reg);
        r.key(keys::MOUSE1);
        menu_mouse(r.s, 300, y, r.reg);
        zui::DrawContext ctx;
        ctx.font = zsupport::atlas_with_fakes();
        weapon_priority_page_draw(r.s, ctx, draw::PicSource{}, r.reg);
        // The lifted row's shadow is the 336 x 19 panel 3 units below it; its top left corner says where.
        float shadow = 1e9f;
        // A panel is drawn in several pictures, so the smallest y is its top edge. If no shadow is
        // found the value stays at 1e9 and fails the upper limit.
        for (const auto& c : ctx.commands)
            if (auto* p = std::get_if<zframe::DrawPicture>(&c);
                p && p->colour == std::array<float, 4>{0, 0, 0, 0.55f} && p->x == 154)
                shadow = std::min(shadow, p->y);
        EXPECT_GE(shadow, 78 + 3) << y;
        EXPECT_LE(shadow, 233 + 3) << y;
    }
}

TEST(WeaponPriority, TheAxeAndAMissingPictureShowTheBadge) {
    for (uint8_t weapon : {1, 2, 8}) {
        zui::DrawContext ctx;
        ctx.font = zsupport::atlas_with_fakes();
        weapon_priority_row_draw(ctx, draw::PicSource{}, 0, weapon, 82, false, false, false);
        // The badge is known by its place and fill colour. It may take several pictures, so the
        // test asks for at least one and not for an exact number.
        int badges = 0;
        for (const auto& c : ctx.commands)
            if (auto* p = std::get_if<zframe::DrawPicture>(&c);
                p && p->x == 184 && p->colour == std::array<float, 4>{0.18f, 0.15f, 0.12f, 0.9f})
                ++badges;
        EXPECT_GT(badges, 0) << int{weapon};
    }
}

} // namespace
} // namespace zorva::menu
