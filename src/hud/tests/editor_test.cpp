/*
 * Drives the HUD editor through a rig that feeds it keys, typed text and pointer positions, then
 * checks the layout setting, the undo list and the open popup or drag. The layout is kept as text
 * in a setting: a change writes it there, and the tests read it back by parsing it again. Undo
 * entries are snapshots of layout, preset and selection. Most tests select an element first, since
 * the rows and many keys act on the selection. The drawing tests run the editor's draw call and
 * look for particular rectangles, and the preset tests also work on files in the rig's folder.
 */
#include "src/hud/editor.h"

#include "tests/support/zorva_hud/editor_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#if defined(__linux__)
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace zorva::hud {
namespace {

using Rig = zsupport::HudEditorRig;
// Key codes as the editor receives them. ABUTTON starts move mode, the triggers scale the selected
// element, and code 210, used as a bare number below, is undo.
constexpr int32_t ENTER = 13, ESCAPE = 27, UP = 128, DOWN = 129, LEFT = 130, RIGHT = 131, DEL = 148,
                  MOUSE1 = 200, WHEELDOWN = 206, ABUTTON = 217, LTRIGGER = 221, RTRIGGER = 222;

// The row of a kind of the selected element, as the row list has it.
uint32_t row_of(const Rig& r, uint8_t kind, std::size_t param = 0) {
    // Rows depend on which element is selected and on its kind, so a test must select before it
    // asks. Looking the row up keeps the tests independent of the row order.
    const auto rows = hud_editor_rows_build(r.ed.selected, r.layout());
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].kind == kind && rows[i].param == param) return static_cast<uint32_t>(i);
    // Records a failure but does not stop the test; the returned 0 only keeps it running.
    ADD_FAILURE() << "no row " << int(kind);
    return 0;
}

TEST(HudEditor, MessageAreasCannotBeDeletedOrScaled) {
    Rig r;
    // An empty layout still has three elements, because parsing adds the message areas that are
    // not written. That is why the tests below find three more elements than they name.
    ASSERT_EQ(r.layout().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        hud_editor_select(r.ed, i, r.layout());
        // Read after selecting, so the comparison covers only the keys that follow.
        const std::string before = r.get("hud_layout");
        EXPECT_EQ(r.key(DEL).sound, kEdBack);
        r.keys({LTRIGGER, RTRIGGER});
        EXPECT_EQ(r.get("hud_layout"), before);
        EXPECT_TRUE(r.ed.undo.empty());
    }
}

TEST(HudEditor, ResetNeedsTwoPressesAndAnyOtherKeyDisarmsIt) {
    Rig r("health@bl fps@tr");
    r.set("hud_preset", "2");
    r.set("hud_preset_name", "Mine");
    hud_editor_select(r.ed, 0, r.layout());
    // Cursor rows count through the element list first and then the action rows. Here the list has
    // 2 + 3 = 5 entries, so action row 2 is row 7.
    r.ed.cursor_row = static_cast<uint32_t>(r.layout().size() + 2); // action row 2
    r.ed.button_column = 0;
    EXPECT_EQ(r.key(ENTER).sound, kEdEnter);
    EXPECT_TRUE(r.ed.reset_armed);
    r.key(UP); // pressed on row 2; the next key, elsewhere, disarms it
    r.key(DOWN);
    EXPECT_FALSE(r.ed.reset_armed);
    // This press only arms the reset again; the preset must still be 2. Only the second press in a
    // row changes anything.
    r.key(ENTER);
    EXPECT_EQ(r.get("hud_preset"), "2");
    r.key(ENTER);
    EXPECT_EQ(r.get("hud_layout"), "default");
    EXPECT_EQ(r.get("hud_preset"), "0");
    EXPECT_EQ(r.get("hud_preset_name"), "");
    // One entry for the whole reset: arming it twice has left nothing in the undo list.
    EXPECT_EQ(r.ed.undo.size(), 1u);
}

TEST(HudEditor, TypedOffsetsTakeDigitsAndOneLeadingMinus) {
    struct Case {
        std::string_view typed;
        std::string_view shown;
        float x;
    };
    // Text and value are limited separately. Six characters fit, so 1234567 is shown as 123456,
    // and that value is then cut to 4096. A minus after the first character is ignored, so 12-3
    // becomes 123. A lone minus or an empty entry reads as 0.
    for (const Case& c : {Case{"-", "-", 0}, Case{"1234567", "123456", 4096} /* the layout's limit */,
                          Case{"12-3", "123", 123}, Case{"-40", "-40", -40}, Case{"", "", 0}}) {
        Rig r("health@bl");
        hud_editor_select(r.ed, 0, r.layout());
        r.ed.cursor_row = row_of(r, ROW_X);
        r.key(ENTER);
        ASSERT_TRUE(r.ed.entry);
        r.type(c.typed);
        EXPECT_EQ(r.ed.entry->text, c.shown) << c.typed;
        r.key(ENTER);
        EXPECT_FALSE(r.ed.entry);
        EXPECT_EQ(r.layout()[0].x, c.x) << c.typed;
        // Committing 0 where the offset was already 0 is no change and must not leave an undo step
        // that does nothing.
        EXPECT_EQ(r.ed.undo.size(), c.x != 0 ? 1u : 0u) << c.typed;
    }
}

TEST(HudEditor, AClickOnTheHudCommitsTheTypedNumberThenSelectsAndDrags) {
    Rig r("health@bl fps@tr");
    // One rectangle per element, the last three for the message areas. The editor finds what was
    // clicked through this list, so its length has to match the layout.
    r.ed.rects = {{8, 330, 40, 20}, {590, 8, 40, 10}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    hud_editor_select(r.ed, 0, r.layout());
    r.ed.cursor_row = row_of(r, ROW_X);
    r.key(ENTER);
    r.type("12");
    // At x 590 the element would lie under the panel, which starts at 392 and would take the click
    // itself.
    r.ed.rects[1] = {290, 0, 40, 10};
    // The rig's UI and HUD units are the same: (300, 6) lies in the fps rectangle, outside the panel.
    r.point(300, 6);
    EXPECT_EQ(r.key(MOUSE1).sound, kEdMove);
    // One click does two things in order: the typed 12 goes to the element it was typed for, and
    // only then does the selection move to element 1.
    EXPECT_EQ(r.layout()[0].x, 12);
    EXPECT_EQ(r.ed.selected, 1u);
    EXPECT_TRUE(std::holds_alternative<op::ElementDrag>(r.ed.op));
}

TEST(HudEditor, UndoKeepsTheNewest64Steps) {
    Rig r("health@bl");
    hud_editor_select(r.ed, 0, r.layout());
    r.ed.cursor_row = row_of(r, ROW_X);
    std::string after_first;
    // Each press moves the element by one unit and stores one snapshot, one more than the list
    // holds.
    for (int i = 0; i < 65; ++i) {
        r.key(RIGHT);
        if (i == 0) after_first = r.get("hud_layout");
    }
    EXPECT_EQ(r.layout()[0].x, 65);
    EXPECT_EQ(r.ed.undo.size(), 64u);
    // The snapshot with x = 0 was pushed out, so 64 undos end at the state after the first press,
    // x = 1. One more finds an empty list and gives the refusing sound.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(r.key(210).sound, kEdEnter);
    EXPECT_EQ(r.get("hud_layout"), after_first);
    EXPECT_EQ(r.key(210).sound, kEdBack);
}

TEST(HudEditor, ANewChangeEmptiesRedoUnlessItsSnapshotIsAlreadyOnTop) {
    Rig r("health@bl");
    hud_editor_select(r.ed, 0, r.layout());
    // The same state is pushed twice. The second push finds its snapshot on top and does nothing,
    // so the redo entry put in between survives.
    hud_editor_push_undo(r.ed, hud_editor_snapshot(r.ed, r.cvars));
    r.ed.redo.push_back({});
    hud_editor_push_undo(r.ed, hud_editor_snapshot(r.ed, r.cvars));
    EXPECT_EQ(r.ed.redo.size(), 1u);
    EXPECT_EQ(r.ed.undo.size(), 1u);
    // Now the snapshot differs from the one on top, so it counts as a new change, and the old redo
    // steps no longer lead on from it.
    r.set("hud_layout", "health@bl,x5");
    hud_editor_push_undo(r.ed, hud_editor_snapshot(r.ed, r.cvars));
    EXPECT_TRUE(r.ed.redo.empty());
}

TEST(HudEditor, TheWheelScrollsTheListOnlyOverIt) {
    std::string text;
    for (int i = 0; i < 17; ++i) text += "fps@tr ";
    Rig r(text);
    ASSERT_EQ(r.layout().size(), 20u);
    hud_editor_select(r.ed, 0, r.layout());
    r.point(400, 30); // L = 24 .. 112
    // Over the list the wheel scrolls one row per notch and leaves the cursor row alone.
    r.keys({WHEELDOWN, WHEELDOWN});
    EXPECT_EQ(r.ed.list_scroll, 2u);
    EXPECT_EQ(r.ed.cursor_row, 0u);
    for (int i = 0; i < 30; ++i) r.key(WHEELDOWN);
    // Eight rows of 11 units fit between 24 and 112, so 20 elements scroll by at most 20 - 8 = 12,
    // however often the wheel turns.
    EXPECT_EQ(r.ed.list_scroll, 12u);
    // Below the list the same wheel moves the cursor instead.
    r.point(400, 130);
    r.key(WHEELDOWN);
    EXPECT_EQ(r.ed.cursor_row, 1u);
}

TEST(HudEditor, AClickPicksTheElementDrawnLast) {
    Rig r("health@bl armor@bl");
    // The rectangles share the square from 120 to 140. Later elements are drawn on top, so the
    // search must prefer the highest index to pick what the player sees.
    r.ed.rects = {{100, 100, 40, 40}, {120, 120, 40, 40}, {}, {}, {}};
    r.click(130, 130); // both rectangles
    EXPECT_EQ(r.ed.selected, 1u);
    // The press has started a drag; it has to end before the next click can count as a new press.
    hud_editor_release(r.ed, r.cvars);
    r.click(300, 10); // nothing there
    EXPECT_FALSE(r.ed.selected);
}

TEST(HudEditor, IndicesFromOlderInputAreClampedToTheLayoutOfTheInput) {
    Rig r("health@bl armor@bl fps@tr");
    hud_editor_select(r.ed, 2, r.layout());
    // Row 500 and scroll 40 stand for positions left over from a longer layout. The layout can
    // change between two inputs, so they are cut to the present length before use; otherwise the
    // key would index past the end.
    r.ed.cursor_row = 500;
    r.ed.list_scroll = 40;
    r.set("hud_layout", "health@bl");
    r.key(DOWN);
    EXPECT_LT(*r.ed.selected, r.layout().size());
    // One element and three message areas fit in the eight visible rows, so there is nothing to
    // scroll.
    EXPECT_EQ(r.ed.list_scroll, 0u);
    // A pointer position that is no number is never stored.
    r.point(NAN, 5);
    r.point(std::numeric_limits<float>::infinity(), 5);
    EXPECT_FALSE(std::isnan(r.ed.pointer[0]));
    EXPECT_FALSE(std::isinf(r.ed.pointer[0]));
}

// Value steps, one row per case: a layout, the row and direction, and the field afterwards.
TEST(HudEditorSteps, EachRowStepsByItsRule) {
    struct Case {
        std::string_view layout;
        uint8_t row;
        std::size_t param;
        int32_t d;
        float HudElement::*field; // null: read by `check`
        float want;
    };
    // Scale stays within 0.25 to 4 and opacity within 0.1 to 1. Text size and bar length go to the
    // next allowed value instead of adding a fixed amount: 22 goes to 24 or 16, and 100 to 112 or
    // 96, the multiples of 16 around it.
    const Case cases[] = {
        {"health@bl,s3.9", ROW_SCALE, 0, 1, &HudElement::scale, 4},
        {"health@bl,s4", ROW_SCALE, 0, 1, &HudElement::scale, 4},
        {"health@bl,s0.3", ROW_SCALE, 0, -1, &HudElement::scale, 0.25f},
        {"health@bl,o0.1", ROW_OPACITY, 0, -1, &HudElement::opacity, 0.1f},
        {"health@bl", ROW_OPACITY, 0, 1, &HudElement::opacity, 1},
        {"health@bl,z22", ROW_SIZE, 0, 1, &HudElement::text_size, 24},
        {"health@bl,z22", ROW_SIZE, 0, -1, &HudElement::text_size, 16},
        {"healthbar@bl,l100", ROW_OPTION, 0, 1, &HudElement::bar_length, 112},
        {"healthbar@bl,l100", ROW_OPTION, 0, -1, &HudElement::bar_length, 96},
    };
    for (const Case& c : cases) {
        Rig r(c.layout);
        hud_editor_select(r.ed, 0, r.layout());
        HudLayout l = r.layout();
        // Value steps answer with kEdBack even when they succeed, so here the sound does not mean
        // a refusal.
        EXPECT_EQ(hud_editor_step_value(r.ed, c.row, c.param, c.d, l, r.cvars).sound, kEdBack);
        // Read again from the setting and not from l, so the value must survive being written as
        // text and parsed.
        const HudLayout after = r.layout();
        EXPECT_NEAR(after[0].*c.field, c.want, 1e-5) << c.layout << " row " << int(c.row) << " d " << c.d;
        // Holds for the cases at a limit too: a step from scale 4 stays at 4 and still leaves one
        // entry.
        EXPECT_EQ(r.ed.undo.size(), 1u) << c.layout;
    }
}

TEST(HudEditorSteps, ChoicesColoursFontsAndVisibility) {
    // Parses the layout anew for each step and returns the stored element, so consecutive calls
    // continue from each other's result.
    const auto step = [](Rig& r, uint8_t row, std::size_t param, int32_t d) {
        HudLayout l = r.layout();
        hud_editor_step_value(r.ed, row, param, d, l, r.cvars);
        return r.layout()[0];
    };
    {
        Rig r("health@bl,t200");
        hud_editor_select(r.ed, 0, r.layout());
        // Colour 200 is not one of the offered ones. Stepping goes through a list and does not add
        // to the number: up leads to 6, down to 5.
        EXPECT_EQ(step(r, ROW_TEXT_COLOR, 0, 1).text_color, 6);
        r.set("hud_layout", "health@bl,t200");
        EXPECT_EQ(step(r, ROW_TEXT_COLOR, 0, -1).text_color, 5);
    }
    {
        Rig r("clock@tr");
        hud_editor_select(r.ed, 0, r.layout());
        // A clock has two states, shown and hidden, and skips "on change". Health below goes
        // through three: shown, on change, hidden, and then shown again.
        EXPECT_TRUE(step(r, ROW_VISIBILITY, 0, 1).hidden);
        const HudElement e = step(r, ROW_VISIBILITY, 0, 1);
        EXPECT_FALSE(e.hidden);
        EXPECT_FALSE(e.on_change);
    }
    {
        Rig r("health@bl");
        hud_editor_select(r.ed, 0, r.layout());
        EXPECT_TRUE(step(r, ROW_VISIBILITY, 0, 1).on_change);
        EXPECT_TRUE(step(r, ROW_VISIBILITY, 0, 1).hidden);
        EXPECT_FALSE(step(r, ROW_VISIBILITY, 0, 1).hidden);
    }
    {
        Rig r("healthbar@bl");
        hud_editor_select(r.ed, 0, r.layout());
        // Bar text has two fonts to alternate between. The test accepts either order and then
        // checks that the third step returns to the first.
        const uint8_t a = step(r, ROW_FONT, 0, 1).font, b = step(r, ROW_FONT, 0, 1).font;
        EXPECT_EQ(std::minmax(a, b), std::minmax<uint8_t>(1, 2));
        EXPECT_EQ(step(r, ROW_FONT, 0, 1).font, a);
    }
    {
        Rig r("health@bl,fb");
        hud_editor_select(r.ed, 0, r.layout());
        // Health has three fonts, and the step wraps from 2 back to 0.
        EXPECT_EQ(step(r, ROW_FONT, 0, 1).font, 1);
        EXPECT_EQ(step(r, ROW_FONT, 0, 1).font, 2);
        EXPECT_EQ(step(r, ROW_FONT, 0, 1).font, 0);
    }
    {
        Rig r("weapons@br,a10");
        hud_editor_select(r.ed, 0, r.layout());
        // Option 10 stays at 10 when stepped up.
        EXPECT_EQ(step(r, ROW_OPTION, 0, 1).kind_option, 10);
    }
}

TEST(HudEditorSteps, AutomapZoomIsAProgramSettingWithoutUndo) {
    Rig r("automap@tr");
    hud_editor_select(r.ed, 0, r.layout());
    const std::string before = r.get("hud_layout");
    HudLayout l = r.layout();
    // Row parameter 3 of the automap changes a setting of its own, not the element. The layout
    // text therefore stays the same and undo, which stores layouts, has nothing to keep.
    hud_editor_step_value(r.ed, ROW_OPTION, 3, 1, l, r.cvars);
    EXPECT_EQ(r.get("cl_automap_zoom"), "1.25");
    // Twenty steps go well past either end, so the results show the limits 3 and 0.5.
    for (int i = 0; i < 20; ++i) hud_editor_step_value(r.ed, ROW_OPTION, 3, 1, l, r.cvars);
    EXPECT_EQ(r.get("cl_automap_zoom"), "3");
    for (int i = 0; i < 20; ++i) hud_editor_step_value(r.ed, ROW_OPTION, 3, -1, l, r.cvars);
    EXPECT_EQ(r.get("cl_automap_zoom"), "0.5");
    EXPECT_EQ(r.get("hud_layout"), before);
    EXPECT_TRUE(r.ed.undo.empty());
}

TEST(HudEditorSnap, EdgesCentresAndGuides) {
    const std::vector<HudRect> other{{100, 200, 60, 30}};
    struct Case {
        float x, threshold, want_x;
    };
    // The line to catch is the left edge at 100. From 98.5 it is 1.5 away and within 3; from 96.9
    // it is 3.1 away and missed. Threshold 0 switches snapping off.
    for (const Case& c : {Case{98.5f, 3, 100}, Case{96.9f, 3, 96.9f}, Case{98.5f, 0, 98.5f}}) {
        const HudSnapResult s = hud_editor_snap({c.x, 50, 20, 10}, other, 640, 360, c.threshold);
        EXPECT_FLOAT_EQ(s.rect.x, c.want_x) << c.x << " " << c.threshold;
    }
    // A centre near the screen's middle lands on it, with a guide there.
    const HudSnapResult mid = hud_editor_snap({309.5f, 50, 20, 10}, {}, 641, 360, 3);
    EXPECT_FLOAT_EQ(mid.rect.x + 10, 320);
    EXPECT_NE(std::find(mid.guides_x.begin(), mid.guides_x.end(), 320.0f), mid.guides_x.end());
    // No snapping, but lines within 0.75 are still listed, and a line is listed once.
    const std::vector<HudRect> two{{100, 200, 30, 30}, {100.2f, 0, 5, 5}};
    const HudSnapResult shift = hud_editor_snap({100.5f, 50, 20, 10}, two, 640, 360, 0);
    EXPECT_FLOAT_EQ(shift.rect.x, 100.5f);
    // The lines at 100 and 100.2 are both within 0.75 of the edge at 100.5 but so close together
    // that they must appear as one guide.
    EXPECT_EQ(std::count_if(shift.guides_x.begin(), shift.guides_x.end(),
                            [](float g) { return std::fabs(g - 100) < 0.5f; }),
              1);
}

TEST(HudEditorDrag, APressWithoutMovementOnlySelectsAndADragIsOneUndoStep) {
    Rig r("health@bl fps@tr");
    r.ed.rects = {{8, 330, 40, 20}, {590, 8, 40, 10}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    const std::string before = r.get("hud_layout");
    r.click(20, 340);    // health
    r.point(21, 340.5f); // not 2 units yet: no drag
    hud_editor_release(r.ed, r.cvars);
    EXPECT_EQ(r.ed.selected, 0u);
    EXPECT_TRUE(r.ed.undo.empty());

    // With the selection cleared, the snapshot can show whether it was taken before the press: the
    // click selects an element, yet the stored state must have none selected.
    r.ed.selected.reset();
    r.set("hud_preset", "2");
    r.set("hud_preset_name", "Mine");
    r.click(20, 340);
    r.point(120, 240);
    // The layout is rewritten while the pointer moves, before the button is released. The undo
    // entry must hold the text from before the drag, not one of the steps between.
    EXPECT_NE(r.get("hud_layout"), before);
    hud_editor_release(r.ed, r.cvars);
    ASSERT_EQ(r.ed.undo.size(), 1u);
    EXPECT_EQ(r.ed.undo[0].layout, before);
    EXPECT_EQ(r.ed.undo[0].preset, "2");
    EXPECT_EQ(r.ed.undo[0].preset_name, "Mine");
    EXPECT_FALSE(r.ed.undo[0].selected);
}

TEST(HudEditorDrag, MoveModeStepsStopsAtTheEdgeAndEscapeRestores) {
    Rig r("fps@br");
    r.ed.rects = {{600, 340, 32, 12}, {}, {}, {}};
    hud_editor_select(r.ed, 0, r.layout());
    r.set("hud_preset", "2");
    r.set("hud_preset_name", "Mine");
    const std::string before = r.get("hud_layout");
    r.key(ABUTTON);
    ASSERT_TRUE(std::holds_alternative<op::MoveMode>(r.ed.op));
    r.key(LEFT);
    EXPECT_EQ(r.layout()[0].x, -1);
    r.ed.shift_down = true;
    r.key(UP);
    // With shift held a key moves 8 units instead of 1.
    EXPECT_EQ(r.layout()[0].y, -8);
    r.ed.shift_down = false;
    for (int i = 0; i < 20; ++i) r.key(RIGHT);
    // The element starts at 600, so its offset can grow to 608 - 600 = 8; further presses are
    // ignored.
    EXPECT_EQ(r.layout()[0].x, 8); // the right edge: 640 - 32 = 608 is the last corner
    // Escape gives up the whole move: layout and preset name return to what they were at the
    // start, and no undo entry is left.
    r.key(ESCAPE);
    EXPECT_EQ(r.get("hud_layout"), before);
    EXPECT_EQ(r.get("hud_preset_name"), "Mine");
    EXPECT_TRUE(r.ed.undo.empty());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(r.ed.op));
}

TEST(HudEditorDrag, ADropPushesTheCoveredElementAside) {
    Rig r("fps@tl frametime@tr");
    r.ed.rects = {{8, 8, 40, 10}, {592, 8, 40, 10}, {}, {}, {}};
    r.ed.rects.resize(r.layout().size());
    const float before = r.layout()[1].x;
    hud_editor_select(r.ed, 0, r.layout());
    r.key(ABUTTON);
    // 70 steps of 8 carry the element from 8 to 568, where its 40 units reach into the other one,
    // which starts at 592.
    for (int i = 0; i < 70; ++i) {
        r.ed.shift_down = true;
        r.key(RIGHT);
    }
    r.ed.shift_down = false;
    r.key(ENTER);
    // The 70 moves and the pushing aside at the drop are one step for undo.
    EXPECT_EQ(r.ed.undo.size(), 1u);
    const HudLayout after = r.layout();
    EXPECT_TRUE(after[1].x != before || after[1].y != 0);
    const HudRect& a = r.ed.rects[0];
    const HudRect& b = r.ed.rects[1];
    // The comparisons are strict, so rectangles that merely touch pass.
    EXPECT_FALSE(a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h);
}

TEST(HudEditorPopups, RectanglesSitBesideThePanel) {
    Rig r("health@bl");
    const HudPanelGeometry g = hud_editor_panel(r.ed, 0);
    // The rectangle depends on which popup is open, so the popup is stored first. The result is
    // optional and is empty without one; here one is open each time.
    const auto rect = [&](HudEditorPopup p) {
        r.ed.popup = std::move(p);
        return *hud_editor_popup_rect(r.ed, g);
    };
    // The popup stands to the left of the panel at 392, with a gap of 4: 392 - 150 - 4 = 238.
    EXPECT_EQ(rect(popup::Add{}), (HudRect{392 - 150 - 4, 116, 150, 11 * 9 + 6}));
    EXPECT_EQ(rect(popup::NewElementAnchor{}), (HudRect{392 - 116 - 4, 116, 116, 75}));
    EXPECT_EQ(rect(popup::Position{}), (HudRect{540, 250, 86, 62}));
    EXPECT_EQ(rect(popup::Presets{}), (HudRect{392 - 196 - 4, 116, 196, 41}));
    EXPECT_EQ(rect(popup::SaveAs{}), (HudRect{392 - 176 - 4, 116, 176, 56}));
    // With the panel at the left edge there is no room on that side, so the popup goes to the
    // right: 8 + 240 for the panel, then the gap of 4.
    r.ed.panel_pos = {8, 8};
    const HudPanelGeometry left = hud_editor_panel(r.ed, 0);
    r.ed.popup = popup::SaveAs{};
    EXPECT_EQ(hud_editor_popup_rect(r.ed, left)->x, 8 + 244);
}

TEST(HudEditorPopups, SaveAsSuggestions) {
    struct Case {
        std::vector<std::string> presets;
        std::optional<std::string> current;
        std::string_view want;
    };
    // Without a current preset the first free "Preset" number is taken, ignoring case: "preset 2"
    // blocks 2. Otherwise a trailing number is dropped and counting starts at 2, so "Night 12"
    // gives "Night 2". Names hold 24 characters, so the long one is cut to 22 before " 2" is
    // added. "2024" has nothing before its digits and is kept whole.
    const Case cases[] = {
        {{"Preset 1", "preset 2"}, std::nullopt, "Preset 3"},
        {{"Night 12"}, "Night 12", "Night 2"},
        {{"Speed 2"}, "Speed 2", "Speed 3"},
        {{"Speed"}, "Speed", "Speed 2"},
        {{"ABCDEFGHIJKLMNOPQRSTUVWX"}, "ABCDEFGHIJKLMNOPQRSTUVWX", "ABCDEFGHIJKLMNOPQRSTUV 2"},
        {{"2024"}, "2024", "2024 2"},
    };
    for (const Case& c : cases) {
        Rig r;
        for (const std::string& n : c.presets) r.ed.presets.push_back({n, "fps@tr"});
        r.ed.current_preset = c.current;
        EXPECT_EQ(hud_editor_suggest_name(r.ed), c.want);
    }
}

TEST(HudEditorPopups, SaveAsRefusesReservedNamesAndAsksBeforeOverwriting) {
    Rig r("fps@tr");
    r.ed.presets.push_back({"Mine", "health@bl"});
    // Opening the popup fills in a suggestion, which is cleared so that the typed text is the
    // whole name.
    const auto commit = [&](std::string_view typed) {
        hud_editor_save_as_open(r.ed);
        std::get<popup::SaveAs>(r.ed.popup).name.clear();
        r.type(typed);
        return r.key(ENTER);
    };
    // A reserved name and one of blanks only are refused, and the popup stays open so the player
    // can correct the name.
    for (std::string_view bad : {"classic", "  "}) {
        EXPECT_EQ(commit(bad).sound, kEdBack) << bad;
        EXPECT_TRUE(std::holds_alternative<popup::SaveAs>(r.ed.popup));
    }
    EXPECT_EQ(commit("My:HUD").sound, kEdEnter);
    // The colon is dropped from the name, and the file, the setting and the current preset all use
    // the result.
    EXPECT_TRUE(std::filesystem::exists(r.dir / "hud_presets/MyHUD.hud"));
    EXPECT_EQ(r.get("hud_preset_name"), "MyHUD");
    EXPECT_EQ(r.ed.current_preset, "MyHUD");

    // "mine" means the existing "Mine", as case is ignored. The first Enter only arms the
    // overwrite.
    EXPECT_EQ(commit("mine").sound, kEdEnter);
    EXPECT_TRUE(std::get<popup::SaveAs>(r.ed.popup).overwrite_armed);
    // The question was about the old name, so any edit withdraws it. Key 127 removes the x again,
    // and the confirmation starts over with two presses.
    r.type("x");
    EXPECT_FALSE(std::get<popup::SaveAs>(r.ed.popup).overwrite_armed);
    r.key(127);
    r.key(ENTER);
    EXPECT_TRUE(std::get<popup::SaveAs>(r.ed.popup).overwrite_armed);
    r.key(ENTER);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(r.ed.popup));
    // The existing entry is replaced in place and keeps its index.
    EXPECT_EQ(r.ed.presets[0].layout, hud_layout_write(r.layout()));
}

TEST(HudEditorPopups, PresetDeletionArmsThenDeletes) {
    Rig r("fps@tr");
    r.ed.presets = {{"One", "health@bl"}, {"Two", "armor@bl"}};
    ASSERT_TRUE(hud_preset_save_file(r.dir.path(), r.ed.presets[1]));
    r.set("hud_preset", "2");
    r.set("hud_preset_name", "two");
    // The first two rows of this popup are not presets, so the preset with index i is on row i +
    // 2. On row 1 the delete key does nothing; two rows down, on row 3, it arms for "Two".
    r.ed.popup = popup::Presets{1, false, 0};
    r.key(DEL);
    EXPECT_EQ(r.ed.presets.size(), 2u);
    EXPECT_FALSE(std::get<popup::Presets>(r.ed.popup).delete_armed);
    r.keys({DOWN, DOWN, DEL});
    EXPECT_TRUE(std::get<popup::Presets>(r.ed.popup).delete_armed);
    r.key(DEL);
    ASSERT_EQ(r.ed.presets.size(), 1u);
    EXPECT_EQ(r.ed.presets[0].name, "One");
    // The deleted preset was the one in use, written "two" in the setting, so its name is cleared.
    // The layout on screen is kept: deleting a preset does not change the HUD.
    EXPECT_EQ(r.get("hud_preset_name"), "");
    EXPECT_EQ(r.get("hud_layout"), "fps@tr");
    EXPECT_FALSE(std::filesystem::exists(r.dir / "hud_presets/Two.hud"));
}

TEST(HudEditorPopups, ADiskThatRefusesTheSaveIsReported) {
    Rig r("fps@tr");
    // With a plain file under the folder's name, nothing can be written inside it, whatever rights
    // the user has.
    r.dir.write("hud_presets", "a file where the folder should be");
    r.ed.presets = {{"Mine", "health@bl"}};
    r.ed.current_preset = "Mine";
    const HudEditorOutcome out = hud_editor_save(r.ed, r.layout(), r.cvars);
    EXPECT_EQ(out.sound, kEdBack);
    // The failure is reported as one line that names the file, so the player can tell which preset
    // was not stored.
    ASSERT_EQ(out.prints.size(), 1u);
    EXPECT_NE(out.prints[0].find("couldn't write "), std::string::npos);
    EXPECT_NE(out.prints[0].find("Mine.hud"), std::string::npos);
    // The list in memory keeps the change.
    EXPECT_EQ(r.ed.presets[0].layout, hud_layout_write(r.layout()));
}

// A folder whose files cannot be deleted while this lives: read-only for an ordinary user; for the
// superuser, whom permissions do not stop, the folder is made immutable. Not every disk allows that.
class UndeletableFolder {
public:
    explicit UndeletableFolder(const std::filesystem::path& folder) : folder_(folder) {
#if defined(__linux__)
        // Deleting a file needs write permission on its folder, not on the file. Read and execute
        // remain, so the test can still look inside.
        if (::geteuid() != 0) {
            std::error_code ec;
            std::filesystem::permissions(
                folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec, ec);
            // The error code version does not throw; a failure just leaves held_ false and the
            // test is skipped.
            held_ = !ec;
            return;
        }
        const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            // The flags are read first and one bit is added, so other attributes of the folder
            // survive the write.
            flags |= FS_IMMUTABLE_FL;
            // Both are set only if the system accepts the flag. immutable_ tells the destructor
            // which of the two ways to undo.
            held_ = immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
#endif
    }
    // Must undo the lock, or the rig could not remove its folder. The guard is declared after the
    // rig in the test, and locals are destroyed in reverse order, so this runs first.
    ~UndeletableFolder() {
#if defined(__linux__)
        if (!held_) return;
        if (!immutable_) {
            std::error_code ec;
            std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ec);
            return;
        }
        const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
#endif
    }
    // A copy would lift the lock when it is destroyed, while the original still counts on it.
    UndeletableFolder(const UndeletableFolder&) = delete;
    UndeletableFolder& operator=(const UndeletableFolder&) = delete;
    bool held() const {
        return held_;
    }

private:
    std::filesystem::path folder_;
    // On other systems both stay false, so held() makes the test skip itself.
    bool held_ = false, immutable_ = false;
};

TEST(HudEditorPopups, ADiskThatRefusesTheDeletionSaysItCouldNotDelete) {
    Rig r("fps@tr");
    r.ed.presets = {{"Mine", "health@bl"}};
    // The file has to be saved before the folder is locked, since locking also stops new files.
    ASSERT_TRUE(hud_preset_save_file(r.dir.path(), r.ed.presets[0]));
    const UndeletableFolder held(r.dir / "hud_presets");
    if (!held.held()) GTEST_SKIP() << "this disk lets every file be deleted";
    r.ed.popup = popup::Presets{2, false, 0};
    const HudEditorOutcome out = hud_editor_delete_preset(r.ed, 0, r.cvars);
    EXPECT_EQ(out.sound, kEdBack);
    ASSERT_EQ(out.prints.size(), 1u);
    // A search limited to position 0 tests that the message starts with this text.
    EXPECT_EQ(out.prints[0].rfind("couldn't delete HUD preset: ", 0), 0u) << out.prints[0];
    EXPECT_NE(out.prints[0].find("Mine.hud"), std::string::npos) << out.prints[0];
    // The list in memory follows the player all the same; the file is still there.
    EXPECT_TRUE(r.ed.presets.empty());
    EXPECT_TRUE(std::filesystem::exists(r.dir / "hud_presets/Mine.hud"));
}

TEST(HudEditorPopups, AddingStacksBesideTheElementsOfTheAnchor) {
    Rig r("fps@tr");
    r.ed.rects = {{600, 8, 32, 10}, {}, {}, {}};
    HudLayout l = r.layout();
    // Anchor 2 is the top right corner, where the fps element already stands. The new one gets an
    // offset below it, measured from the margin of 8.
    hud_editor_add_element(r.ed, HUD_CLOCK, 2, l, r.cvars);
    EXPECT_EQ(r.layout().back().kind, HUD_CLOCK);
    EXPECT_EQ(r.layout().back().y, 14); // fps bottom 18 + 4 - 8
    // The new element goes to the end of the list and is selected, ready to be moved.
    EXPECT_EQ(r.ed.selected, r.layout().size() - 1);

    Rig s("fps@tr");
    HudLayout m = s.layout();
    hud_editor_add_element(s.ed, HUD_STATUSBAR, 6, m, s.cvars);
    // A status bar starts with offset 8, which cancels the margin and puts it flush with the
    // bottom edge.
    EXPECT_EQ(s.layout().back().y, 8);
}

TEST(HudEditorPopups, ChoosingTheCurrentAnchorMakesNoUndoEntry) {
    Rig r("statusbar@bc");
    hud_editor_select(r.ed, 0, r.layout());
    HudLayout l = r.layout();
    ASSERT_EQ(l[0].y, 8);
    // 7 is bottom centre, the anchor it already has. Without this check a click on the current
    // choice would store an undo step that changes nothing.
    hud_editor_set_anchor(r.ed, 7, l, r.cvars);
    EXPECT_TRUE(r.ed.undo.empty());
    hud_editor_set_anchor(r.ed, 8, l, r.cvars);
    EXPECT_EQ(r.ed.undo.size(), 1u);
    EXPECT_EQ(r.layout()[0].anchor, 8);
}

TEST(HudEditorDraw, HelpTextWrapsAt228Units) {
    zui::DrawContext ctx;
    ctx.width = 1280;
    ctx.height = 720;
    const auto lines = hud_editor_help_lines(ctx, std::string(40, 'w') + " a b c " + std::string(300, 'x'));
    ASSERT_GE(lines.size(), 2u);
    // Wrapping breaks only between words, so the long word is neither split nor lost.
    EXPECT_EQ(lines.back(), std::string(300, 'x')); // a word wider than the box stands alone
}

// The panel's background, drawn first, tells where the panel ends.
TEST(HudEditorDraw, ThePanelEndsWhereItsSectionsDo) {
    const auto bottom_of = [](Rig& r) {
        zui::DrawContext ctx;
        ctx.width = 1280;
        ctx.height = 720;
        ctx.scale = 1;
        const HudLayout l = r.layout();
        hud_editor_draw(r.ed, ctx, r.cvars, l, std::nullopt, {});
        // Relies on the panel's fill being the first command; std::get throws if something else
        // comes first.
        const auto& panel = std::get<zframe::DrawFill>(ctx.commands.front()); // the panel's own fill
        return panel.y + panel.h;
    };
    Rig r("");
    r.set("hud_layout", "");
    EXPECT_FLOAT_EQ(bottom_of(r), 116 + 52 - 0); // M + 52
    r.ed.collapsed = true;
    // Collapsed, only the title bar is left, 14 high from the panel's top at 8.
    EXPECT_FLOAT_EQ(bottom_of(r), 8 + 14);
}

} // namespace
} // namespace zorva::hud

namespace zorva::hud {
namespace {

TEST(HudEditorDraw, TheScrollThumbOfSixteenElementsIs44HighAndMoves44) {
    std::string text;
    for (int i = 0; i < 13; ++i) text += "fps@tr ";
    Rig r(text);
    ASSERT_EQ(r.layout().size(), 16u);
    const auto thumb_top = [&](uint32_t scroll) -> std::optional<float> {
        r.ed.list_scroll = scroll;
        zui::DrawContext ctx;
        ctx.width = 1280;
        ctx.height = 720;
        const HudLayout l = r.layout();
        hud_editor_draw(r.ed, ctx, r.cvars, l, std::nullopt, {});
        // Finds the thumb by its column and height, so a thumb of another size gives no value and
        // the comparison fails.
        for (const auto& c : ctx.commands)
            if (const auto* f = std::get_if<zframe::DrawFill>(&c); f && f->x == 392 + 235 && f->h == 44)
                return f->y;
        return std::nullopt;
    };
    // Half of the 16 elements are visible, so the thumb is half of the 88-unit track. At the last
    // scroll position, 8, it starts at 68 and ends at 112, the bottom of the list.
    EXPECT_EQ(thumb_top(0), 24.0f);
    EXPECT_EQ(thumb_top(8), 24.0f + 44);
    Rig few("fps@tr");
    zui::DrawContext ctx;
    hud_editor_draw(few.ed, ctx, few.cvars, few.layout(), std::nullopt, {});
    for (const auto& c : ctx.commands)
        if (const auto* f = std::get_if<zframe::DrawFill>(&c)) {
            // Four elements fit in the list, so there is nothing to scroll and no bar may appear.
            EXPECT_FALSE(f->x == 392 + 235 && f->w == 2) << "no scroll bar";
        }
}

} // namespace
} // namespace zorva::hud

namespace zorva::hud {
namespace {

TEST(HudEditorDraw, ValueTexts) {
    struct Case {
        std::string_view layout;
        HudEditorRow row;
        std::string_view want;
    };
    // A position shows as the anchor's name while the offset is the kind's default and as numbers
    // otherwise. The status bar's default is y 8, so writing y0 already counts as moved. Colour
    // 200, which is not in the palette, reads as "normal".
    const Case cases[] = {
        {"health@bl,t7", {ROW_TEXT_COLOR, 0}, "grey"},
        {"health@bl,t200", {ROW_TEXT_COLOR, 0}, "normal"},
        {"statusbar@bl", {ROW_POSITION, 0}, "bottom left"},
        {"statusbar@bl,y0", {ROW_POSITION, 0}, "(0, 0)"},
        {"fps@tr,x2.5", {ROW_POSITION, 0}, "(2.5, 0)"},
        {"health@bl,o0.5", {ROW_OPACITY, 0}, "50%"},
        {"health@bl,s1.25", {ROW_SCALE, 0}, "1.25x"},
        {"clock@tr,i", {ROW_VISIBILITY, 0}, "always"},
        {"clock@tr,a4", {ROW_OPTION, 0}, "12-hour + seconds"},
        {"healthbar@bl,l100", {ROW_OPTION, 0}, "100"},
        {"health@bl,fm", {ROW_FONT, 0}, "modern"},
    };
    for (const Case& c : cases) {
        Rig r(c.layout);
        EXPECT_EQ(hud_editor_value_text(r.layout()[0], c.row, r.cvars), c.want) << c.layout;
    }
}

TEST(HudEditorPopups, SaveIsOfferedOnlyWhenTheLayoutDiffersFromTheCurrentPreset) {
    Rig r("health@bl  fps@tr");
    EXPECT_FALSE(hud_editor_preset_modified(r.ed, r.cvars)); // no current preset
    r.ed.presets = {{"Mine", "health@bl fps@tr"}};
    // The preset is found despite the different case and the blank at the end. The layouts are
    // compared after being written out again, so the double space in the rig's text is no
    // difference.
    r.ed.current_preset = "mine ";
    EXPECT_FALSE(hud_editor_preset_modified(r.ed, r.cvars)); // the same once written again
    r.set("hud_layout", "health@bl,x3 fps@tr");
    EXPECT_TRUE(hud_editor_preset_modified(r.ed, r.cvars));
    EXPECT_EQ(hud_editor_save(r.ed, r.layout(), r.cvars).sound, kEdEnter);
    // Saving updates the stored preset, so the comparison is equal again.
    EXPECT_FALSE(hud_editor_preset_modified(r.ed, r.cvars));
    // A current name that is not in the list leaves nothing to save to, and the request is
    // refused.
    r.ed.current_preset = "gone";
    EXPECT_EQ(hud_editor_save(r.ed, r.layout(), r.cvars).sound, kEdBack);
}

TEST(HudEditorDraw, GamepadHintsReplaceTheTitleButtonsWithABadge) {
    const auto undo_faces = [](bool gamepad) {
        Rig r("health@bl");
        // Gives undo a step to offer, so the button has something to act on.
        r.ed.undo.push_back({});
        zui::DrawContext ctx;
        HudEditorDrawArgs args;
        args.gamepad = gamepad;
        hud_editor_draw(r.ed, ctx, r.cvars, r.layout(), std::nullopt, args);
        return std::count_if(ctx.commands.begin(), ctx.commands.end(), [](const zframe::DrawCmd& c) {
            const auto* f = std::get_if<zframe::DrawFill>(&c);
            // The exact rectangle of the undo button, measured from the panel's corner at (392,
            // 8). With gamepad hints this fill must be gone.
            return f && f->x == 392 + 188 && f->y == 8 + 1.5f && f->w == 32 && f->h == 11; // the face
        });
    };
    EXPECT_EQ(undo_faces(false), 1);
    EXPECT_EQ(undo_faces(true), 0);
}

} // namespace
} // namespace zorva::hud

namespace zorva::hud {
namespace {

TEST(HudEditorDrag, TheFramePlacesThePanelAndTheSticksMoveItAndTheHeldElement) {
    Rig r("fps@tr");
    // Makes the next frame choose the panel's place itself: 8 units from the top, with its 240
    // units ending 8 from the right edge.
    r.ed.panel_placed = false;
    HudEditorGeometry g;
    g.ui_scale = 2;
    g.area = {0, 0, 640, 360};
    g.hud_width = 640;
    g.hud_height = 360;
    const std::vector<HudRect> rects{{600, 8, 32, 10}, {}, {}, {}};
    hud_editor_frame(r.ed, g, rects);
    EXPECT_EQ(r.ed.panel_pos, (HudVec2{640 - 248, 8}));
    EXPECT_EQ(r.ed.hud_scale, 2);
    // Inside the dead zone nothing moves; full right for a tenth of a second is 26 units.
    hud_editor_sticks(r.ed, {0, 0}, {0.1f, 0.1f}, 0.1f, r.cvars);
    EXPECT_EQ(r.ed.panel_pos, (HudVec2{640 - 248, 8}));
    // The second pair is the right stick, which moves the panel at 260 units a second.
    hud_editor_sticks(r.ed, {0, 0}, {-1, 0}, 0.1f, r.cvars);
    EXPECT_NEAR(r.ed.panel_pos[0], 640 - 248 - 26, 1e-3);
    hud_editor_sticks(r.ed, {0, 0}, {0, -1}, 1.0f, r.cvars);
    EXPECT_EQ(r.ed.panel_pos[1], 0); // kept on screen
    hud_editor_select(r.ed, 0, r.layout());
    // The left stick acts on the element only while it is held in move mode; it then covers 220
    // units a second, 22 in this step.
    r.key(217); // move mode
    hud_editor_sticks(r.ed, {-1, 0}, {0, 0}, 0.1f, r.cvars);
    EXPECT_EQ(r.layout()[0].x, -22);
    // Stick values that are no finite numbers must be ignored. Once added to the offset, they
    // would stay in the layout and could not be moved away.
    hud_editor_sticks(r.ed, {NAN, 0}, {0, INFINITY}, 0.1f, r.cvars);
    EXPECT_EQ(r.layout()[0].x, -22);
    EXPECT_TRUE(hud_editor_holding(r.ed));
}

} // namespace
} // namespace zorva::hud
