// The add-on pages: the table's rows and their layout, the focus steps, clicks and the slot rows.
#include "src/menu/menu_addon_pages.h"
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_input.h"
#include "src/menu/menu_pointer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zorva::menu {
namespace {

struct Rig {
    MenuState s;
    zcore::CvarRegistry reg;
    explicit Rig(MenuPage page) {
        for (auto name : kAddonSwitches) zcore::cvar_register(reg, name, "0", 0);
        s.page = page;
    }
    MenuActions key(int32_t k) { return menu_key_dispatch(s, k, reg, false); }
    MenuActions click(float x, float y) {
        menu_mouse(s, x, y, reg);
        return key(keys::MOUSE1);
    }
};

TEST(AddonPages, TheListWrapsAndPage32GoesOnToPlay) {
    for (MenuPage page : {MenuPage{31}, MenuPage{32}}) {
        Rig r(page);
        r.key(keys::UPARROW);
        EXPECT_EQ(kAddons[r.s.addon_selected].display_name, "Hitstop");
        r.key(keys::DOWNARROW);
        if (page == 31) {
            EXPECT_EQ(r.s.addon_selected, 0u);
            EXPECT_EQ(r.s.addon_focus, 0u);
        } else {
            EXPECT_EQ(r.s.addon_focus, addon_last_row(12, 32)); // the Play button
        }
    }
    Rig r(32);
    r.key(keys::LSHOULDER);
    EXPECT_EQ(r.s.addon_focus, addon_last_row(0, 32));
    r.key(keys::RSHOULDER);
    EXPECT_EQ(r.s.addon_focus, 0u);
}

TEST(AddonPages, DetailRowsAndTheirScroll) {
    // Portal gun: slot, Fire, Alt Fire, Configure.
    const auto rows = addon_detail_rows(0);
    ASSERT_EQ(rows.size(), 4u);
    const float want[] = {250, 282, 300, 318};
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(addon_detail_content_y(0, k), want[k]);
    EXPECT_EQ(addon_detail_scroll_max(0), 12);
    EXPECT_EQ(addon_detail_scroll_max(4), 0); // the railgun has no Alt Fire
    EXPECT_EQ(addon_detail_rows(4).size(), 3u);
    for (uint32_t a : {11u, 12u}) {
        EXPECT_EQ(addon_detail_rows(a).size(), 1u);
        EXPECT_EQ(addon_last_detail_row(a), 2u);
    }
    EXPECT_EQ(addon_detail_rows(9)[0].command, std::optional<std::string_view>("+dodge"));
    EXPECT_EQ(addon_last_detail_row(9), 3u);
}

TEST(AddonPages, SlotRowsReadAndWrapInOneToTen) {
    Rig r(31);
    struct Case {
        std::optional<std::string_view> text;
        int32_t shown;
    } cases[] = {{std::nullopt, 1}, {"10", 0}, {"3.6", 4}, {"-7", 1}, {"nan", 1}, {"1e999", 1}, {"99", 0}};
    for (const auto& c : cases) {
        zcore::CvarRegistry reg;
        if (c.text) zcore::cvar_register(reg, "addon_portalgun_slot", *c.text, 0);
        EXPECT_EQ(addon_slot_value(reg, "addon_portalgun_slot") % 10, c.shown) << c.text.value_or("missing");
    }
    zcore::cvar_register(r.reg, "addon_portalgun_slot", "10", 0);
    r.s.addon_focus = 2;
    r.key(keys::RIGHTARROW);
    EXPECT_EQ(zcore::cvar_get(r.reg, "addon_portalgun_slot")->text, "1");
    r.key(keys::LEFTARROW);
    EXPECT_EQ(zcore::cvar_get(r.reg, "addon_portalgun_slot")->text, "10");
}

TEST(AddonPages, TheBoxTogglesAndTheNameSelects) {
    Rig r(31);
    r.click(60, 58 + 20 * 2 + 5);
    EXPECT_EQ(r.s.addon_selected, 2u);
    EXPECT_EQ(zcore::cvar_get(r.reg, "addon_sticky")->text, "0");
    r.click(30, 58 + 20 * 3 + 5);
    EXPECT_EQ(r.s.addon_selected, 3u);
    EXPECT_EQ(zcore::cvar_get(r.reg, "addon_hookshot")->text, "1");
    // A click on a binding row starts the capture for its command.
    r.click(300, 282 + 4);
    EXPECT_EQ(r.s.addon_capture, std::optional<std::string>("+attack"));
    r.key(keys::ESCAPE); // cancels the capture only
    EXPECT_EQ(r.s.page, 31);
    EXPECT_FALSE(r.s.addon_capture);
    r.key(keys::ESCAPE);
    EXPECT_EQ(r.s.page, 28);
    EXPECT_EQ(r.s.option_cursor, 1u);
}

TEST(AddonPages, TheCableDescriptionFitsFourLines) {
    MenuState s;
    s.addon_selected = 7;
    EXPECT_LE(addon_description_lines(s).size(), 4u);
    for (uint32_t a = 0; a < 13; ++a) {
        s.addon_selected = a;
        for (const auto& line : addon_description_lines(s)) // the joining blanks are not counted
            EXPECT_LT(line.size() - static_cast<std::size_t>(std::count(line.begin(), line.end(), ' ')), 78u)
                << a;
    }
    Rig r(31);
    r.s.addon_selected = 7;
    r.s.addon_focus = 1;
    r.key(keys::DOWNARROW);
    EXPECT_EQ(r.s.addon_focus, 2u);
    // A long description scrolls before the focus moves on.
    r.s.addon_selected = 0;
    r.s.addon_focus = 1;
    r.key(keys::DOWNARROW);
    EXPECT_EQ(r.s.addon_focus, 1u);
    EXPECT_EQ(r.s.addon_description_scroll, 1u);
}

TEST(AddonPages, ConfigureOpensTheSettingsPageAndBackReturns) {
    Rig r(31);
    r.s.addon_focus = addon_last_detail_row(0);
    r.key(keys::ENTER);
    EXPECT_EQ(r.s.page, 33);
    r.key(keys::ESCAPE);
    EXPECT_EQ(r.s.page, 31);
    r.s.addon_selected = 9; // Dodge / Dive has no settings page
    r.s.addon_focus = addon_last_detail_row(9);
    r.key(keys::ENTER);
    EXPECT_EQ(r.s.page, 31);
}

TEST(AddonPages, ClicksOnTheDescriptionAndOnPlay) {
    Rig r(32);
    r.click(300, 200);
    EXPECT_EQ(r.s.addon_focus, 2u); // the click acts as Accept on the description
    r.s.pending_start = PendingStart{"map start\n", std::nullopt, false, kPageSinglePlayer};
    const auto actions = r.click(100, 270);
    std::string commands;
    for (const auto& a : actions)
        if (a.kind == MenuAction::Kind::command) commands += a.text;
    EXPECT_NE(commands.find("map start"), std::string::npos) << commands;
}

TEST(AddonPages, TheWheelAndThePageKeysScrollWhatTheyAreOver) {
    Rig r(31);
    // The pointer rests on the list while the keys have moved the focus to the description.
    menu_mouse(r.s, 100, 100, r.reg);
    ASSERT_EQ(r.s.addon_focus, 0u);
    r.key(keys::RIGHTARROW);
    ASSERT_EQ(r.s.addon_focus, 1u);
    r.key(keys::MWHEELDOWN);
    EXPECT_EQ(r.s.addon_first_visible, 1u);
    r.key(keys::PGDN); // over the list: the list moves by a page, the selection into the visible eight
    EXPECT_EQ(r.s.addon_first_visible, 5u);
    EXPECT_EQ(r.s.addon_selected, 5u);
    r.key(keys::PGUP);
    EXPECT_EQ(r.s.addon_first_visible, 0u);

    // Away from the list the page keys follow the focus: the detail, then the description.
    menu_mouse(r.s, 400, 20, r.reg);
    r.s.addon_selected = 0;
    r.s.addon_focus = 2;
    r.key(keys::PGDN);
    EXPECT_EQ(r.s.addon_detail_scroll, addon_detail_scroll_max(0));
    EXPECT_EQ(r.s.addon_first_visible, 0u);
    r.s.addon_focus = 1;
    r.key(keys::PGDN);
    EXPECT_EQ(r.s.addon_description_scroll, 1u);
    EXPECT_EQ(r.s.addon_first_visible, 0u);
}

} // namespace
} // namespace zorva::menu
