// Binding keys from the menus: the lines queued, the menu's copy of the bindings, the prompts' keys, the
// lock-on keys and the binding cells as draw commands (no font: shapes and badges are fills).
#include "src/menu/menu_bindings.h"
#include "src/menu/menu_draw.h"
#include "src/menu/menu_input.h"
#include "src/menu/menu_items.h"

#include "tests/support/zui/font_fakes.h"

#include "zinput/keys.h"

#include <gtest/gtest.h>

#include <random>

namespace zorva::menu {
namespace {

constexpr int32_t SHIFT = 134, E = 'e', SPACE = 32, Q = 'q';

BindingSnapshot snapshot(std::initializer_list<std::pair<int32_t, std::string_view>> bound) {
    BindingSnapshot s(256);
    for (const auto& [k, c] : bound) s[k] = std::string(c);
    return s;
}

uint32_t controls_row(const MenuState& s, std::string_view command) {
    for (uint32_t r = 0; r < option_page_rows(s, 1); ++r)
        if (menu_row_item(s, 1, r)->command == command) return r;
    ADD_FAILURE() << command;
    return 0;
}

std::string commands(const MenuActions& a) {
    std::string out;
    for (const auto& x : a)
        if (x.kind == MenuAction::Kind::command) out += x.text;
    return out;
}

TEST(Bindings, AClassKeepsTwoKeysAndAThirdReplacesThem) {
    auto snap = snapshot({{SHIFT, "+dodge"}});
    MenuActions out;
    addon_bind_key(snap, SPACE, "+dodge", out);
    EXPECT_EQ(commands(out), "bind \"SPACE\" \"+dodge\"\n");
    EXPECT_EQ(keys_bound_to(snap, "+dodge"), (std::vector<uint32_t>{SPACE, SHIFT}));
    EXPECT_EQ(out.back(), MenuAction::sound(kSoundMove));
    out.clear();
    addon_bind_key(snap, Q, "+dodge", out);
    EXPECT_EQ(commands(out), "unbind \"SPACE\"\nunbind \"SHIFT\"\nbind \"q\" \"+dodge\"\n");
    EXPECT_EQ(keys_bound_to(snap, "+dodge"), std::vector<uint32_t>{Q});
    // The same key again: nothing unbound, the bind line repeated.
    addon_bind_key(snap, SPACE, "+dodge", out);
    out.clear();
    addon_bind_key(snap, SPACE, "+dodge", out);
    EXPECT_EQ(commands(out), "bind \"SPACE\" \"+dodge\"\n");
    // A pad button leaves the keyboard keys alone.
    out.clear();
    addon_bind_key(snap, keys::ABUTTON, "+dodge", out);
    EXPECT_EQ(commands(out), "bind \"ABUTTON\" \"+dodge\"\n");
    EXPECT_EQ(keys_bound_to(snap, "+dodge"), (std::vector<uint32_t>{SPACE, Q, keys::ABUTTON}));
}

TEST(Bindings, UnbindingOneClassLeavesTheOther) {
    auto snap = snapshot({{E, "+use"}, {keys::XBUTTON, " +USE"}});
    MenuActions out;
    addon_unbind_class(snap, "+use", true, out);
    EXPECT_EQ(out, MenuActions{MenuAction::command("unbind \"XBUTTON\"\n")});
    EXPECT_EQ(keys_bound_to(snap, "+use"), std::vector<uint32_t>{E});
}

TEST(Bindings, KeysWithoutANameAreNeverWritten) {
    // 207 has no name: neither a bind nor an unbind line may name it, and the copy stays as the bindings are.
    auto snap = snapshot({{207, "+jump"}, {SPACE, "+jump"}});
    MenuActions out;
    addon_unbind_class(snap, "+jump", true, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(snap[207], "+jump");
    addon_bind_key(snap, 207, "+attack", out);
    addon_bind_key(snap, 300, "+attack", out);
    addon_bind_key(snap, -4, "+attack", out);
    EXPECT_TRUE(out.empty());
    // The Controls page's Backspace goes the same way.
    MenuState s;
    zcore::CvarRegistry reg;
    s.page = 1;
    s.binding_snapshot = snapshot({{207, "+forward"}, {'w', "+forward"}});
    s.option_cursor = controls_row(s, "+forward");
    EXPECT_EQ(commands(menu_key_dispatch(s, keys::XBUTTON, reg, false)), "");
    EXPECT_EQ(commands(menu_key_dispatch(s, keys::BACKSPACE, reg, false)), "unbind \"w\"\n");
}

TEST(Bindings, ConflictPromptAndTheControlsCapture) {
    MenuState s;
    zcore::CvarRegistry reg;
    s.page = 1;
    s.binding_snapshot = snapshot({{E, "+use"}, {'w', "+forward"}});
    s.option_cursor = controls_row(s, "+forward");
    menu_key_dispatch(s, keys::ENTER, reg, false); // arms the capture on "Move Forward"
    ASSERT_TRUE(s.bind_capture.armed);
    // A key that already runs the command binds at once.
    EXPECT_EQ(commands(menu_key_dispatch(s, 'w', reg, false)), "bind \"w\" \"+forward\"\n");
    menu_key_dispatch(s, keys::ENTER, reg, false);
    EXPECT_TRUE(commands(menu_key_dispatch(s, E, reg, false)).empty());
    ASSERT_TRUE(s.conflict.present);
    EXPECT_EQ(s.conflict.key, E);
    // ENTER cancels; "y" binds.
    EXPECT_TRUE(menu_key_dispatch(s, keys::ENTER, reg, false).empty());
    EXPECT_FALSE(s.conflict.present);
    EXPECT_EQ(s.binding_snapshot[E], "+use");
    s.conflict = {E, "+forward", true};
    EXPECT_TRUE(menu_key_dispatch(s, keys::DOWNARROW, reg, false).empty()); // the prompt takes every key
    EXPECT_EQ(commands(menu_key_dispatch(s, 'y', reg, false)), "bind \"e\" \"+forward\"\n");
    EXPECT_EQ(s.binding_snapshot[E], "+forward");
    // Escape at the capture only plays the cancel sound.
    menu_key_dispatch(s, keys::ENTER, reg, false);
    EXPECT_EQ(menu_key_dispatch(s, keys::ESCAPE, reg, false), MenuActions{MenuAction::sound(kSoundBack)});
    // An add-on capture binds a key that runs its command without asking.
    s.addon_capture = "+attack";
    s.binding_snapshot[keys::MOUSE1] = "+attack";
    EXPECT_EQ(commands(menu_key_dispatch(s, keys::MOUSE1, reg, false)), "bind \"MOUSE1\" \"+attack\"\n");
    EXPECT_FALSE(s.addon_capture);
}

TEST(Bindings, AutoAimOnGivesLockOnItsKeysOrOffersThem) {
    zcore::CvarRegistry reg;
    zcore::cvar_register(reg, "assist_autoaim", "0", 0);
    struct Case {
        BindingSnapshot snap;
        std::string want_commands;
        std::vector<int32_t> want_offered;
    } cases[] = {
        {snapshot({{keys::MOUSE2, "+attack2"}}), "bind \"LTRIGGER\" \"+lockon\"\n", {keys::MOUSE2}},
        {snapshot({}), "bind \"MOUSE2\" \"+lockon\"\nbind \"LTRIGGER\" \"+lockon\"\n", {}},
        {snapshot({{'f', "+lockon"}, {221, "+jump"}}), "", {221}},
    };
    for (auto& c : cases) {
        MenuState s;
        s.page = 9;
        s.binding_snapshot = c.snap;
        zcore::cvar_set(reg, "assist_autoaim", "0");
        const auto items = menu_page_items(9, false);
        uint32_t row = 0;
        while (items[row].setting != "assist_autoaim") ++row;
        s.option_cursor = row;
        EXPECT_EQ(commands(menu_key_dispatch(s, keys::ENTER, reg, false)), c.want_commands);
        EXPECT_EQ(s.lockon_keys, c.want_offered);
    }
}

TEST(Bindings, TheLockOnDialogsNoLeavesAsBackWouldAndYesOpensControls) {
    zcore::CvarRegistry reg;
    zcore::cvar_register(reg, "assist_autoaim", "1", 0);
    MenuState s;
    s.page = 9;
    s.lockon_keys = {keys::MOUSE2};
    menu_key_dispatch(s, keys::ESCAPE, reg, false);
    ASSERT_TRUE(s.lockon_dialog_open);
    EXPECT_EQ(s.page, 9);
    menu_key_dispatch(s, 'n', reg, false);
    EXPECT_FALSE(s.lockon_dialog_open);
    EXPECT_TRUE(s.lockon_keys.empty());
    EXPECT_EQ(s.page, kPageOptionsRoot);
    s.page = 9;
    s.lockon_keys = {keys::MOUSE2};
    menu_key_dispatch(s, keys::ESCAPE, reg, false);
    menu_key_dispatch(s, keys::LEFTARROW, reg, false);
    ASSERT_TRUE(s.lockon_dialog_focus);
    menu_key_dispatch(s, keys::ENTER, reg, false);
    EXPECT_EQ(s.page, 1);
    EXPECT_EQ(s.option_cursor, 1u);
}

// Where each fill and picture of a command list lands.
std::vector<std::array<float, 4>> boxes(const zui::DrawContext& ctx) {
    std::vector<std::array<float, 4>> out;
    for (const auto& c : ctx.commands) {
        if (auto* f = std::get_if<zframe::DrawFill>(&c)) out.push_back({f->x, f->y, f->w, f->h});
        if (auto* p = std::get_if<zframe::DrawPicture>(&c)) out.push_back({p->x, p->y, p->w, p->h});
    }
    return out;
}

TEST(Bindings, CellsShowWhatFitsInKeyOrder) {
    MenuState s;
    // ENTER's label badge is too wide for a 16-unit column, "a" fits after it, then "b" does not.
    s.binding_snapshot = snapshot({{keys::ENTER, "+x"}, {'a', "+x"}, {'b', "+x"}, {keys::ABUTTON, "+y"}});
    zui::DrawContext ctx, want;
    ctx.font = want.font = zsupport::atlas_with_fakes();
    binding_cells_draw(s, ctx, "+x", 100, {320, 336, 424, 502}, false, false);
    const auto family = menu_glyphs(s);
    ASSERT_GT(zui::glyph_badge_width(ctx.font.get(), 1, keys::ENTER, family, 10), 16.0f);
    ASSERT_LT(zui::glyph_badge_width(ctx.font.get(), 1, 'a', family, 10), 13.0f);
    zui::draw_glyph_badge(family, want, 320, 100, 'a', 10);
    ASSERT_FALSE(want.commands.empty());
    // ... and "---" in the controller column.
    zui::DrawContext dash;
    dash.font = ctx.font;
    zui::draw_text(dash, 424, 101, "---", 9, MENU_DIM);
    auto expected = boxes(want);
    for (const auto& b : boxes(dash)) expected.push_back(b);
    EXPECT_EQ(boxes(ctx), expected);
    // The capture replaces the column of the input in use, and draws nothing else there.
    zui::DrawContext pad;
    pad.font = ctx.font;
    s.gamepad_hints = true;
    binding_cells_draw(s, pad, "+y", 100, {320, 420, 424, 502}, true, false);
    zui::DrawContext keyboard_dash;
    keyboard_dash.font = ctx.font;
    zui::draw_text(keyboard_dash, 320, 101, "---", 9, MENU_DIM);
    EXPECT_EQ(boxes(pad), boxes(keyboard_dash)); // the captured pad column, prompt hidden, draws nothing
    zui::DrawContext keyboard;
    keyboard.font = ctx.font;
    s.gamepad_hints = false;
    binding_cells_draw(s, keyboard, "+y", 100, {320, 420, 424, 502}, true, false);
    zui::DrawContext badge;
    badge.font = ctx.font;
    zui::draw_glyph_badge(family, badge, 424, 100, keys::ABUTTON, 10);
    EXPECT_EQ(boxes(keyboard), boxes(badge));
}

// Random snapshots and operations: no line names a key without a name, and the copy follows every line.
TEST(Bindings, FuzzOperationsKeepTheSnapshotInStep) {
    std::mt19937 rng(5);
    const std::string_view cmds[] = {"+attack", "+jump", "+dodge", "goggles cycle"};
    for (int round = 0; round < 300; ++round) {
        BindingSnapshot snap(256);
        for (int i = 0; i < 20; ++i) snap[rng() % 256] = std::string(cmds[rng() % 4]);
        BindingSnapshot replay = snap;
        MenuActions out;
        for (int op = 0; op < 6; ++op) {
            const auto key = static_cast<int32_t>(rng() % 270) - 5;
            const auto cmd = cmds[rng() % 4];
            if (rng() % 2)
                addon_bind_key(snap, key, cmd, out);
            else
                addon_unbind_class(snap, cmd, rng() % 2, out);
        }
        for (const auto& a : out) {
            if (a.kind != MenuAction::Kind::command) continue;
            const auto q1 = a.text.find('"'), q2 = a.text.find('"', q1 + 1);
            const std::string name = a.text.substr(q1 + 1, q2 - q1 - 1);
            const zinput::KeyNum k = zinput::key_from_name(name);
            ASSERT_GE(k, 0) << a.text;
            ASSERT_EQ(zinput::key_name(k), name) << a.text;
            if (a.text.starts_with("unbind"))
                replay[k].reset();
            else
                replay[k] = a.text.substr(q2 + 3, a.text.size() - q2 - 5);
        }
        EXPECT_EQ(replay, snap);
    }
}

} // namespace
} // namespace zorva::menu
