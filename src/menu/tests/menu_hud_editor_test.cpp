// Page 69: the overlay over the HUD (outlines, selection, guides), the panel and the gamepad hints.
#include "src/menu/menu_hud_editor.h"
#include "src/menu/menu_input.h"
#include "src/menu/text_fields.h"

#include "tests/support/zorva_hud/editor_rig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zorva::menu {
namespace {

// Holds the editor in two places: the rig builds it from the layout text, and the constructor
// assigns it into the menu state, whose copy the drawing and the keys use. Tests therefore change
// s.hud_editor, while cvars and layout come from the rig. Both scales are set to 1 so that
// rectangles keep their numbers on screen.
struct Page {
    zsupport::HudEditorRig rig{"health@bl fps@tr,h"};
    MenuState s;
    Page() {
        s.page = kPageHudEditor;
        s.hud_editor = rig.ed;
        s.hud_editor.ui_scale = s.hud_editor.hud_scale = 1;
    }
    // The window has the menu screen's own size, 640 x 360, so the context's scale is 1 and
    // expected positions need no conversion.
    zui::DrawContext draw() {
        zui::DrawContext ctx;
        ctx.width = 640;
        ctx.height = 360;
        menu_hud_editor_draw(s, ctx, rig.cvars);
        return ctx;
    }
};

// Finds a part of the overlay by the exact colour of its fills. Alpha counts too, which is what
// tells the white outline from the equally white hidden one.
std::size_t count_colour(const zui::DrawContext& ctx, const zui::Rgba& c) {
    return static_cast<std::size_t>(
        std::count_if(ctx.commands.begin(), ctx.commands.end(), [&](const auto& cmd) {
            const auto* f = std::get_if<zframe::DrawFill>(&cmd);
            return f && f->colour == c;
        }));
}

// These have to equal the drawn colours exactly. After a colour change in the editor, a check for
// a count of zero would still pass without testing anything.
constexpr zui::Rgba kOutline{1, 1, 1, 0.35f}, kHidden{1, 1, 1, 0.18f}, kGuide{0.35f, 0.85f, 1.0f, 0.55f},
    kPanel{0.055f, 0.055f, 0.062f, 0.95f};

TEST(MenuHudEditor, OutlinesOnlyAsManyElementsAsThereAreRectangles) {
    Page p;
    p.s.hud_editor.rects = {{20, 300, 40, 20}, {580, 10, 40, 10}}; // five elements, two rectangles
    const zui::DrawContext ctx = p.draw();
    EXPECT_EQ(count_colour(ctx, kOutline), 4u); // health: four edges
    EXPECT_EQ(count_colour(ctx, kHidden), 4u);  // the hidden fps, dimmer
    EXPECT_GT(count_colour(ctx, kPanel), 0u);
    EXPECT_EQ(ctx.scale, 1);
}

TEST(MenuHudEditor, GuidesOnlyOnceAMoveIsConfirmedAndThenNoPanel) {
    Page p;
    hud::HudEditor& ed = p.s.hud_editor;
    // There is one rectangle per element here, the empty ones included, so the drag's index 0
    // points at the health element.
    ed.rects = {{20, 300, 40, 20}, {580, 10, 40, 10}, {}, {}, {}};
    ed.guides_x = {20};
    hud::op::ElementDrag drag;
    drag.index = 0;
    ed.op = drag;
    ed.selected = 0;
    zui::DrawContext before = p.draw();
    EXPECT_EQ(count_colour(before, kGuide), 0u);
    EXPECT_GT(count_colour(before, kPanel), 0u);
    // Changes the drag in place, so that the started flag is the one difference between the two
    // frames.
    std::get<hud::op::ElementDrag>(ed.op).started = true;
    zui::DrawContext during = p.draw();
    EXPECT_EQ(count_colour(during, kGuide), 1u);
    EXPECT_EQ(count_colour(during, kPanel), 0u);
}

TEST(MenuHudEditor, GamepadHintsNameThePreviewAndSitAboveTheBottom) {
    Page p;
    p.s.gamepad_hints = true;
    p.s.hud_editor.preview = hud::PREVIEW_LIVE;
    const auto hints = menu_hud_editor_hints(p.s, p.rig.layout());
    ASSERT_FALSE(hints.empty());
    EXPECT_TRUE(std::any_of(hints.begin(), hints.end(), [](const auto& h) { return h.label == "Live"; }));
    EXPECT_EQ(hints.back().label, "Back");
    const zui::DrawContext ctx = p.draw();
    EXPECT_EQ(count_colour(ctx, zui::Rgba{0, 0, 0, 0.65f}), 1u);
    // The count above proves that one such fill exists, so this loop does check a position: 360 -
    // 23 - 2 = 335.
    for (const auto& c : ctx.commands)
        if (const auto* f = std::get_if<zframe::DrawFill>(&c); f && f->colour == zui::Rgba{0, 0, 0, 0.65f}) {
            EXPECT_EQ(f->y, 360 - 23 - 2);
        }
}

TEST(MenuHudEditor, EscapeLeavesForTheHudOptionPage) {
    Page p;
    MenuActions out;
    // 27 is the code of the escape key.
    menu_hud_editor_key(p.s, 27, p.rig.cvars, out);
    EXPECT_EQ(p.s.page, 10);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), MenuAction::sound(kSoundBack));
}

TEST(MenuHudEditor, ThePadTypesTheSaveAsNameWithTheOnScreenKeyboard) {
    Page p;
    hud::hud_editor_save_as_open(p.s.hud_editor);
    std::get<hud::popup::SaveAs>(p.s.hud_editor.popup).name = "ab";
    zcore::CvarRegistry& reg = p.rig.cvars;
    menu_key_dispatch(p.s, keys::YBUTTON, reg, false);
    ASSERT_TRUE(osk_is_open(p.s));
    // The typed character is appended to the name already there: "ab" grows to three characters.
    // The test does not fix which character the first key gives.
    menu_key_dispatch(p.s, keys::ENTER, reg, false); // the keyboard's first key
    const std::string& name = std::get<hud::popup::SaveAs>(p.s.hud_editor.popup).name;
    EXPECT_EQ(name.size(), 3u);
    EXPECT_EQ(name.substr(0, 2), "ab");
    EXPECT_GT(count_colour(p.draw(), kPanel), 0u);
}

} // namespace
} // namespace zorva::menu
