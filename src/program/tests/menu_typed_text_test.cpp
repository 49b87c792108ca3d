// The menus' typed text from a real keyboard on real SDL (offscreen video): the list filters keep the
// characters the player typed, Shift and all, once each, and the HUD editor's fields take a paste.
#include "src/program/dispatch.h"
#include "src/program/host.h"
#include "src/program/menu_commands.h"
#include "src/program/tests/fixtures.h"

#include "tests/support/zinput/input_rig.h"
#include "zinput/platform.h"
#include "zui/exec.h"
#include "zui/ports.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorva::program {
namespace {

using zinput::InputEventKind;
using zinput::InputRecord;

// A host with a real platform window and the menus on `page`, the keys going to them.
struct WindowRig {
    testing::GameFolder folder;
    std::unique_ptr<Host> host = testing::make_host(folder);
    std::optional<zinput::PlatformContext> ctx;

    explicit WindowRig(uint32_t page) {
        auto c = zinput::platform_init(zsupport::headless_hints());
        EXPECT_TRUE(c) << (c ? "" : c.error());
        ctx = std::move(*c);
        auto w = zinput::window_create(*ctx, "Zorva", 640, 480, false);
        EXPECT_TRUE(w) << (w ? "" : w.error());
        host->window = std::make_unique<zinput::PlatformWindow>(std::move(*w));
        host->console.forced = false;
        host->console.open = false;
        host->menu.page = static_cast<menu::MenuPage>(page);
        input_mode_sync(*host);
    }
    ~WindowRig() {
        host->window.reset();
        ctx.reset();
    }
    void key(zinput::KeyNum k, bool down) {
        InputRecord r;
        r.event.kind = InputEventKind::key;
        r.event.key = k;
        r.event.down = down ? 1 : 0;
        split_input_dispatch(*host, r);
    }
    void text(char32_t c) {
        InputRecord r;
        r.event.kind = InputEventKind::text;
        r.event.key = static_cast<int32_t>(c);
        split_input_dispatch(*host, r);
    }
    // What the platform sends for one key typed: the key, then the character it makes, then the release;
    // with Shift held around it when `shift`.
    void type(zinput::KeyNum k, char32_t made, bool shift) {
        if (shift) key(zui::key::SHIFT, true);
        key(k, true);
        text(made);
        key(k, false);
        if (shift) key(zui::key::SHIFT, false);
    }
};

// Shift+minus makes an underscore and Shift+g a capital G: the level, mods, archive and demos filters and
// the server browser's (which lower-cases its text) keep those, once each, and a map named with an
// underscore is found by it.
TEST(MenuTypedText, ListFiltersKeepTheShiftedCharactersTyped) {
    if (zsupport::under_wine()) GTEST_SKIP() << "SDL platform restarts crash Wine's joystick thread";
    struct Case {
        const char* name;
        uint32_t page;
        const char* want;
    };
    for (const Case& c : {Case{"levels", menu::kPageLevels, "e_G"}, Case{"mods", menu::kPageMods, "e_G"},
                          Case{"archive", menu::kPageArchive, "e_G"}, Case{"demos", menu::kPageDemos, "e_G"},
                          Case{"servers", menu::kPageServerBrowser, "e_g"}}) {
        SCOPED_TRACE(c.name);
        WindowRig rig(c.page);
        menu::MenuState& s = rig.host->menu;
        s.mods.maps = {{"start", ""}, {"e1_m1", ""}, {"e1-m2", ""}};
        vaultrix::modmenu_filter_maps(s.mods);
        ASSERT_TRUE(menu_wants_text(*rig.host)) << "typed text goes to the filter";
        rig.type('e', U'e', false);
        rig.type('-', U'_', true);
        rig.type('g', U'G', true);
        const std::string filter = c.page == menu::kPageDemos    ? s.demos.filter
                                   : c.page == menu::kPageLevels ? s.mods.maps_view.filter
                                   : c.page == menu::kPageMods   ? s.mods.mods_view.filter
                                   : c.page == menu::kPageServerBrowser
                                       ? s.server_browser.lists[0].filter.search
                                       : s.mods.archive_view.filter;
        EXPECT_EQ(filter, c.want);
        if (c.page != menu::kPageLevels) continue;
        rig.key(zinput::K_BACKSPACE, true);
        rig.key(zinput::K_BACKSPACE, false);
        ASSERT_EQ(s.mods.maps_view.filtered.size(), 1u) << "e_ finds the map with the underscore only";
        EXPECT_EQ(s.mods.maps[s.mods.maps_view.filtered[0]].name, "e1_m1");
    }
}

// Keys fed in by `menu_keys` come with no typed text after them: they still type by their numbers.
TEST(MenuTypedText, KeysFromTheMenuKeysCommandStillTypeAFilter) {
    if (zsupport::under_wine()) GTEST_SKIP() << "SDL platform restarts crash Wine's joystick thread";
    WindowRig rig(menu::kPageDemos);
    zcore::cbuf_add_text(rig.host->command_buffer, "menu_keys a b\n", zcore::CmdOrigin::console);
    zui::cbuf_execute(*rig.host);
    EXPECT_EQ(rig.host->menu.demos.filter, "ab");
}

// Ctrl+V and Shift+Insert paste into the HUD editor's number field (its own rule: digits, a leading
// minus) and into the name of the preset being saved (on one line, a tab made a blank).
TEST(MenuTypedText, TheHudEditorsFieldsTakeAPaste) {
    if (zsupport::under_wine()) GTEST_SKIP() << "SDL platform restarts crash Wine's joystick thread";
    WindowRig rig(menu::kPageHudEditor);
    hud::HudEditor& ed = rig.host->menu.hud_editor;
    ed.entry = hud::HudTextEntry{hud::ROW_X, 0, ""};
    ASSERT_TRUE(zinput::clipboard_set("-12x3\r\n"));
    rig.key(kKeyCtrl, true);
    rig.key('v', true);
    rig.key('v', false);
    rig.key(kKeyCtrl, false);
    ASSERT_TRUE(ed.entry);
    EXPECT_EQ(ed.entry->text, "-123");

    ed.entry.reset();
    ed.popup = hud::popup::SaveAs{};
    ASSERT_TRUE(zinput::clipboard_set("My\tLayout\n"));
    rig.key(zui::key::SHIFT, true);
    rig.key(zui::key::INS, true);
    rig.key(zui::key::INS, false);
    rig.key(zui::key::SHIFT, false);
    const auto* save = std::get_if<hud::popup::SaveAs>(&ed.popup);
    ASSERT_TRUE(save);
    EXPECT_EQ(save->name, "My Layout");
}

} // namespace
} // namespace zorva::program
