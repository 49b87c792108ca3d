// Text fields edited in their cvar, the on-screen keyboard, the pointer on option pages and typed text.
#include "src/menu/menu_input.h"
#include "src/menu/menu_pointer.h"
#include "src/menu/option_draw.h"
#include "src/menu/text_fields.h"

#include <gtest/gtest.h>

#include <random>

namespace zorva::menu {
namespace {

zcore::CvarRegistry registry(std::initializer_list<std::pair<std::string_view, std::string_view>> cvars) {
    zcore::CvarRegistry reg;
    for (const auto& [n, v] : cvars) zcore::cvar_register(reg, n, v, 0);
    return reg;
}

std::string text(const zcore::CvarRegistry& reg, std::string_view name) {
    const auto* c = zcore::cvar_get(reg, name);
    return c ? c->text : "<missing>";
}

// The text field functions take no field argument: they find the field, and so its cvar, through
// the page and the cursor row set here.
MenuState on_page(MenuPage page, uint32_t row) {
    MenuState s;
    s.page = page;
    s.option_cursor = row;
    return s;
}

TEST(TextFields, TypedTextKeepsOutWhatCouldEndACommand) {
    auto reg = registry({{"_mp_address", ""}, {"_demo_rename", ""}});
    auto s = on_page(50, 0);
    // The quote and the semicolon are dropped and the rest is kept, so the field holds "ab". The
    // demo name field is stricter and also refuses ':' and '?'.
    text_field_insert(s, "a;b\"", reg);
    EXPECT_EQ(text(reg, "_mp_address"), "ab");
    auto r = on_page(49, 0);
    text_field_insert(r, "my:demo?", reg);
    EXPECT_EQ(text(reg, "_demo_rename"), "mydemo");
    menu_char_input(r, U'\u00e9', reg); // non-ASCII is dropped
    menu_char_input(r, U'x', reg);
    EXPECT_EQ(text(reg, "_demo_rename"), "mydemox");
}

TEST(TextFields, PastingOverASelectionOfAFullNameKeepsTheRoom) {
    auto reg = registry({{"_cl_name", "abcdefghijklmno"}}); // 15, the limit
    auto s = on_page(52, 0);
    // The selection covers "def", places 3 to 6 of a full field. It is removed before the room is
    // measured: 15 - 12 leaves three places, so "012" goes in and the caret ends at 3 + 3 = 6.
    // Measured the other way round, nothing would fit.
    s.text_selection = {52, 0, 3, 6};
    text_field_insert(s, "0123456789", reg);
    EXPECT_EQ(text(reg, "_cl_name"), "abc012ghijklmno");
    EXPECT_EQ(s.text_selection.caret, 6u);
}

// A paste lands on one line: its line ends go, a tab becomes a blank; on the HUD editor's page its
// number field and its preset name take it by their own rules.
TEST(TextFields, APasteKeepsToOneLineAndReachesTheHudEditorsFields) {
    auto reg = registry({{"_cl_name", ""}});
    auto s = on_page(52, 0);
    text_field_paste(s, "a\tb\r\n\r\n", reg);
    EXPECT_EQ(text(reg, "_cl_name"), "a b");
    MenuState h;
    h.page = kPageHudEditor;
    // While a number entry is open the paste goes there. From "-4-5.6789" the second minus and the
    // dot are dropped, and the 9 no longer fits in six characters.
    h.hud_editor.entry = hud::HudTextEntry{hud::ROW_Y, 0, ""};
    text_field_paste(h, "-4-5.6789", reg);
    EXPECT_EQ(h.hud_editor.entry->text, "-45678") << "digits to six characters, a minus only first";
    // The number entry is closed first, so that the paste reaches the name in the Save As popup,
    // which stops at 24 characters.
    h.hud_editor.entry.reset();
    h.hud_editor.popup = hud::popup::SaveAs{};
    text_field_paste(h, std::string(30, 'n'), reg);
    EXPECT_EQ(std::get<hud::popup::SaveAs>(h.hud_editor.popup).name, std::string(24, 'n'));
}

TEST(TextFields, CaretKeysAndDeletes) {
    auto reg = registry({{"_mp_address", "abcd"}});
    auto s = on_page(50, 0);
    s.shift_held = true;
    // No selection is stored yet, so the caret starts at the end of the text, at 4. With Shift
    // held only the caret moves, and the anchor stays at 4.
    text_field_cursor_key(s, keys::LEFTARROW, reg);
    text_field_cursor_key(s, keys::LEFTARROW, reg);
    EXPECT_EQ(s.text_selection.caret, 2u);
    EXPECT_EQ(s.text_selection.anchor, 4u);
    s.shift_held = false;
    // A plain Left with text selected drops the selection and puts the caret at its left edge, 2,
    // rather than one place further at 1.
    text_field_cursor_key(s, keys::LEFTARROW, reg);
    EXPECT_EQ(s.text_selection.caret, 2u);
    EXPECT_EQ(s.text_selection.anchor, 2u);
    EXPECT_FALSE(text_field_cursor_key(s, 'q', reg));
    text_field_cursor_key(s, keys::HOME, reg);
    // The flag chooses the direction: false deletes before the caret like Backspace, true deletes
    // after it like Delete. At the matching end of the text each leaves the field unchanged.
    text_field_delete(s, false, reg);
    EXPECT_EQ(text(reg, "_mp_address"), "abcd") << "Backspace at 0";
    text_field_cursor_key(s, keys::END, reg);
    text_field_delete(s, true, reg);
    EXPECT_EQ(text(reg, "_mp_address"), "abcd") << "Delete at the end";
    text_field_delete(s, false, reg);
    EXPECT_EQ(text(reg, "_mp_address"), "abc");
}

TEST(TextFields, ClicksPlaceTheCaretOnlyInTheField) {
    auto reg = registry({{"_mp_address", "abcd"}});
    auto s = on_page(50, 0);
    zui::DrawContext ctx;
    ctx.width = 640;
    ctx.height = 360;
    option_page_draw(s, ctx, {}, reg, 0);
    text_field_click(s, 0, 300, reg);
    // kNoReturn as the page means that no field has a selection, so a click at x 300 must neither
    // set a caret nor start a drag.
    EXPECT_EQ(s.text_selection.page, kNoReturn) << "the label column";
    EXPECT_FALSE(s.text_drag.active);
    // The text starts at x 320 with characters 5.4 wide. The click lies 11.8 to the right of the
    // start, just past two characters, so the caret goes to 2.
    text_field_click(s, 0, 320 + 5.4f * 2 + 1, reg);
    EXPECT_EQ(s.text_selection.caret, 2u);
    EXPECT_TRUE(s.text_drag.active);
    // x 400 is far beyond the four characters, so the caret stops at 4. The anchor stays where the
    // click put it.
    text_field_drag(s, 0, 400, reg);
    EXPECT_EQ(s.text_selection.caret, 4u);
    EXPECT_EQ(s.text_selection.anchor, 2u);
}

TEST(TextFields, FuzzKeepsTheFieldWellFormed) {
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937 rng(11);
    const std::vector<std::string> pastes = {
        "", "a", "\"", ";", "x;y\"z", "\xE6\x97\xA5", "\t", "\xFF", std::string(300, 'q'), "a\r\n"};
    const int32_t key_set[] = {keys::LEFTARROW, keys::RIGHTARROW, keys::HOME, keys::END,
                               keys::BACKSPACE, keys::DEL,        'a',        keys::ENTER};
    for (int round = 0; round < 200; ++round) {
        std::string start;
        // The start text is up to 29 random bytes, which may be broken UTF-8, hold quotes or
        // exceed the name limit. The checks below therefore compare with the start text and not
        // with a clean field.
        for (int i = static_cast<int>(rng() % 30); i > 0; --i) start += static_cast<char>(rng() % 256);
        auto reg = registry({{"_cl_name", start}});
        auto s = on_page(52, 0);
        for (int op = 0; op < 40; ++op) {
            s.shift_held = rng() % 2;
            switch (rng() % 4) {
            case 0:
                text_field_insert(s, pastes[rng() % pastes.size()], reg);
                break;
            case 1:
                text_field_cursor_key(s, key_set[rng() % 4], reg);
                break;
            case 2:
                text_field_delete(s, rng() % 2, reg);
                break;
            default:
                text_field_click(s, 0, static_cast<float>(rng() % 640), reg);
                break;
            }
            // Caret, anchor and limit count code points, not bytes, so the text is decoded before
            // its size is compared.
            const auto cps = codepoints_from_utf8(text(reg, "_cl_name"));
            // A click outside the field's text can leave no selection for this page, in which case
            // there is no caret to check.
            if (s.text_selection.page == 52) {
                EXPECT_LE(s.text_selection.caret, cps.size());
                EXPECT_LE(s.text_selection.anchor, cps.size());
            }
            // Whatever the cvar held, editing never lengthens it past the limit and never adds a '"'
            // or ';' of its own.
            const std::string now = text(reg, "_cl_name");
            // A start text of 10 code points may grow to 15, while one of 29 may stay at 29 but
            // not grow.
            EXPECT_LE(cps.size(), std::max<std::size_t>(15, codepoints_from_utf8(start).size()));
            EXPECT_LE(std::count_if(now.begin(), now.end(), [](char c) { return c == '"' || c == ';'; }),
                      std::count_if(start.begin(), start.end(), [](char c) { return c == '"' || c == ';'; }));
        }
    }
}

TEST(OnScreenKeyboard, KeysMoveTypeAndClose) {
    auto reg = registry({{"_mp_address", ""}});
    auto s = on_page(50, 0);
    osk_open(s);
    MenuActions out;
    s.osk_row = 4;
    s.osk_column = 8; // Done
    // Row 4 is the bottom row and Done its last key, so Right wraps to column 0. Up from row 0
    // likewise wraps to row 4.
    osk_key(s, keys::RIGHTARROW, reg, out);
    EXPECT_EQ(s.osk_column, 0) << "Done wraps to Shift";
    s.osk_row = 0;
    osk_key(s, keys::UPARROW, reg, out);
    EXPECT_EQ(s.osk_row, 4);
    osk_key(s, keys::YBUTTON, reg, out); // shift on
    s.osk_row = 1;
    s.osk_column = 0;
    // Row 1, column 0 types "Q" because shift is on. The key above it types "1", which shift does
    // not change, and shift is still on afterwards.
    osk_key(s, keys::ABUTTON, reg, out);
    s.osk_row = 0;
    osk_key(s, keys::ABUTTON, reg, out);
    EXPECT_EQ(text(reg, "_mp_address"), "Q1");
    EXPECT_EQ(s.osk_tag, 1) << "shift stays";
    osk_key(s, keys::BBUTTON, reg, out);
    EXPECT_FALSE(osk_is_open(s));
    // Only the last action is compared, because out has been collecting the actions of all the
    // keys before.
    EXPECT_EQ(out.back(), MenuAction::sound(kSoundBack));
}

TEST(MenuPointer, RowsHitBoxesAndSliders) {
    MenuState s;
    s.page = kPageSinglePlayer;
    // The lower edge of a row is not part of it: y 192 hits nothing, while 191.9 still hits row 3.
    EXPECT_EQ(menu_row_at(s, 300, 192).kind, RowHit::Kind::none);
    EXPECT_EQ(menu_row_at(s, 300, 191.9f), (RowHit{RowHit::Kind::row, 3}));

    auto reg = registry({{"fov", "90"}});
    s = on_page(0, 0);
    s.pointer_known = true;
    s.pointer_x = 311;
    // Option rows start at y 72 and are 12 high, so row 2 begins at 96 and this point lies 1 below
    // its top.
    s.pointer_y = 72 + 12 * 2 + 1; // Field of View
    auto out = menu_key_dispatch(s, keys::MOUSE1, reg, false);
    EXPECT_EQ(text(reg, "fov"), "95") << "x 311 is Accept: one step";
    EXPECT_FALSE(s.slider_drag.active);
    // The slider track begins at x 312. From there on a click sets the value by position and
    // starts a drag: 312 gives 60, and 408 gives 130. One unit further left the click counts as
    // Accept and adds one step of 5.
    s.pointer_x = 312;
    out = menu_key_dispatch(s, keys::MOUSE1, reg, false);
    EXPECT_EQ(text(reg, "fov"), "60");
    EXPECT_TRUE(s.slider_drag.active);
    EXPECT_EQ(out, (MenuActions{MenuAction::sound(kSoundBack)}));
    menu_mouse(s, 408, s.pointer_y, reg);
    EXPECT_EQ(text(reg, "fov"), "130") << "the drag follows the pointer";
    // Once the button is released the same movement no longer changes the value.
    menu_pointer_release(s);
    menu_mouse(s, 330, s.pointer_y, reg);
    EXPECT_EQ(text(reg, "fov"), "130");

    // Hover moves the cursor once per row.
    s = on_page(0, 0);
    // The sound is returned only when the cursor reaches another row. The second position, y 113,
    // is still in row 3, so it returns nothing.
    EXPECT_EQ(menu_mouse(s, 200, 72 + 12 * 3 + 2, reg), kSoundMove);
    EXPECT_EQ(s.option_cursor, 3u);
    EXPECT_FALSE(menu_mouse(s, 210, 72 + 12 * 3 + 5, reg));
    s.popup = Confirm{};
    EXPECT_FALSE(menu_mouse(s, 200, 72 + 12 * 5 + 2, reg)) << "a popup keeps the page cursor";
    EXPECT_EQ(s.option_cursor, 3u);
}

TEST(MenuKeys, AChangedRowPlaysItsSoundAndThreeChoicesOpenTheDropDown) {
    auto reg = registry({{"v_gunkick", "0"}, {"cl_camera", "0"}});
    auto s = on_page(0, 7); // Gun Kick: two choices, Accept steps
    auto out = menu_key_dispatch(s, keys::ENTER, reg, false);
    EXPECT_EQ(text(reg, "v_gunkick"), "1");
    EXPECT_EQ(out, (MenuActions{MenuAction::sound(kSoundBack)}));
    s.option_cursor = 3; // Camera: four choices
    out = menu_key_dispatch(s, keys::ENTER, reg, false);
    EXPECT_TRUE(s.dropdown.open);
    // The list opens with the current entry, 0, highlighted, so one Down and Enter store 1.
    menu_key_dispatch(s, keys::DOWNARROW, reg, false);
    menu_key_dispatch(s, keys::ENTER, reg, false);
    EXPECT_EQ(text(reg, "cl_camera"), "1");
    EXPECT_FALSE(s.dropdown.open);
    s.option_cursor = 10; // Weapon Priority, with auto-switch off
    // The registry holds no auto-switch cvar at all, and the row is still treated as disabled. Row
    // 10 would otherwise open page 17.
    out = menu_key_dispatch(s, keys::ENTER, reg, false);
    EXPECT_EQ(s.page, 0) << "a switched-off sub-page is not entered";
}

} // namespace
} // namespace zorva::menu
