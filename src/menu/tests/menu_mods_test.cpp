// The mods, level-select and map-archive pages through the menus' own keys and pointer: where Back leads,
// what a click acts on, a level's start through the new-game questions, the typed filter, the wheel, the
// sort header and the scroll bar.
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_input.h"
#include "src/menu/menu_mods.h"
#include "src/menu/menu_pointer.h"
#include "src/menu/tests/menu_actions_text.h"
#include "src/menu/text_fields.h"

#include "zcore/cvar.h"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <functional>

namespace zorva::menu {
namespace {

using A = MenuAction;
using vaultrix::ModMenuList;

mods::ModEntry mod(std::string name, std::string title) {
    mods::ModEntry e;
    e.name = std::move(name);
    e.title = std::move(title);
    return e;
}

struct Rig {
    MenuState s;
    zcore::CvarRegistry reg;
    vaultrix::ArchiveClient archive;
    bool in_game = false;

    // Two installed mods (the archive row above them: kx1 is row 1, foo row 2) and foo's maps (the launch
    // row above them: start is row 1, e1m1 row 2), or `extra` more mods for a list that scrolls.
    explicit Rig(std::size_t extra = 0) {
        for (const auto& [name, value] : kModifierNeutral) zcore::cvar_register(reg, name, value, 0);
        for (auto name : kAddonSwitches) zcore::cvar_register(reg, name, "0", 0);
        for (auto name : {"skill", "custom_enable", "custom_active"}) zcore::cvar_register(reg, name, "0", 0);
        std::vector<mods::ModEntry> mods{mod("kx1", "Zorva"), mod("foo", "Foo Pack")};
        for (std::size_t i = 0; i < extra; ++i) mods.push_back(mod(fmt::format("m{:02}", i), "More"));
        vaultrix::mods_stats_apply(s.mods, std::move(mods), {}, "kx1");
        s.mods.selected_mod = 1;
        s.mods.maps = {{"start", ""}, {"e1m1", "The Slipgate"}};
        vaultrix::modmenu_filter_maps(s.mods);
        vaultrix::ArchiveEntry release;
        release.sha256 = "ab";
        release.title = "Castle";
        release.playable_alone = true;
        archive.rows = {release};
        s.archive = &archive;
        vaultrix::archive_filter(s.mods, archive);
    }
    MenuActions key(int32_t k) { return menu_key_dispatch(s, k, reg, in_game); }
    static std::string commands(const MenuActions& a) { return commands_of(a); }
    void point(float x, float y) { (void)menu_mouse(s, x, y, reg); }
};

// Every key and click of the three pages, from a fresh page: the page it leaves on, the command text it
// queues, and what else it must have done.
TEST(ModsPages, KeysAndClicks) {
    struct Case {
        const char* name;
        MenuPage page;
        std::function<void(Rig&)> setup;
        int32_t key;
        MenuPage want_page;
        std::string want_commands;
        std::function<void(Rig&, const MenuActions&)> check;
    };
    auto cursor_on = [](ModMenuList list, uint32_t row) {
        return [=](Rig& r) { vaultrix::modmenu_view(r.s.mods, list).cursor = row; };
    };
    auto no_popup = [](Rig& r, const MenuActions&) {
        EXPECT_TRUE(std::holds_alternative<std::monostate>(r.s.popup));
    };
    const Case cases[] = {
        {"Escape on Map Packs shows the main menu", kPageMods, nullptr, keys::ESCAPE, kPageMain, "",
         no_popup},
        {"Escape with a filter clears it", kPageMods, [](Rig& r) { r.key('f'); }, keys::ESCAPE, kPageMods, "",
         [](Rig& r, const MenuActions&) { EXPECT_EQ(r.s.mods.mods_view.filter, ""); }},
        {"a printable key types into the filter", kPageMods, nullptr, 'f', kPageMods, "",
         [](Rig& r, const MenuActions& out) {
             EXPECT_EQ(r.s.mods.mods_view.filter, "f");
             ASSERT_EQ(r.s.mods.mods_view.filtered.size(), 1u);
             EXPECT_EQ(r.s.mods.mods[r.s.mods.mods_view.filtered[0]].name, "foo");
             EXPECT_EQ(out, (MenuActions{A::sound(kSoundMove)}));
         }},
        {"Y opens the on-screen keyboard", kPageMods, nullptr, keys::YBUTTON, kPageMods, "",
         [](Rig& r, const MenuActions&) { EXPECT_TRUE(osk_is_open(r.s)); }},
        {"Enter on another mod switches to it", kPageMods, cursor_on(ModMenuList::mods, 2), keys::ENTER,
         kPageMain, "game \"foo\"\n", no_popup},
        {"Enter on another mod in a game asks first", kPageMods,
         [&](Rig& r) {
             cursor_on(ModMenuList::mods, 2)(r);
             r.in_game = true;
         },
         keys::ENTER, kPageMods, "",
         [](Rig& r, const MenuActions&) {
             const auto* c = std::get_if<Confirm>(&r.s.popup);
             ASSERT_TRUE(c);
             EXPECT_EQ(c->lines,
                       (std::vector<std::string>{"End the current game?", "Unsaved progress will be lost."}));
             EXPECT_EQ(c->command, "game \"foo\"\n");
             EXPECT_EQ(c->confirm_label, "End game");
             EXPECT_TRUE(c->close_on_confirm);
         }},
        {"a click on Back goes back and switches nothing", kPageMods,
         [&](Rig& r) {
             cursor_on(ModMenuList::mods, 2)(r);
             r.point(50, 350);
         },
         keys::MOUSE1, kPageMain, "", no_popup},
        {"a click without a pointer is no Enter", kPageMods, cursor_on(ModMenuList::mods, 2), keys::MOUSE1,
         kPageMods, "", no_popup},
        {"a click on a row acts on that row", kPageMods, [](Rig& r) { r.point(100, 64 + 2 * 10 + 5); },
         keys::MOUSE1, kPageMain, "game \"foo\"\n", nullptr},
        {"a click on the sort header switches the sort", kPageMods, [](Rig& r) { r.point(250, 50); },
         keys::MOUSE1, kPageMods, "",
         [](Rig& r, const MenuActions& out) {
             EXPECT_EQ(r.s.mods.mods_view.sort, 1u);
             EXPECT_EQ(out, (MenuActions{A::sound(kSoundBack)}));
         }},
        {"Escape from the level list Single Player opened returns there", kPageLevels,
         [](Rig& r) { r.s.previous_page = kPageSinglePlayer; }, keys::ESCAPE, kPageSinglePlayer, "", nullptr},
        {"Escape from the level list Map Packs opened returns there", kPageLevels,
         [](Rig& r) { r.s.previous_page = kPageMain; }, keys::ESCAPE, kPageMods, "", nullptr},
        {"Escape on a filtered level list clears the filter first", kPageLevels,
         [](Rig& r) {
             r.s.previous_page = kPageSinglePlayer;
             r.key('e');
         },
         keys::ESCAPE, kPageLevels, "", nullptr},
        {"a level asks the new-game questions first", kPageLevels, cursor_on(ModMenuList::maps, 2),
         keys::ENTER, kPageLevels, "",
         [](Rig& r, const MenuActions& out) {
             EXPECT_TRUE(std::holds_alternative<NewGameOptions>(r.s.popup));
             ASSERT_TRUE(r.s.pending_start);
             EXPECT_EQ(r.s.pending_start->command, "game \"foo\" \"e1m1\"\n");
             EXPECT_EQ(r.s.pending_start->title, "The Slipgate");
             EXPECT_TRUE(r.s.pending_start->needs_skill);
             EXPECT_EQ(r.s.pending_start->return_page, kPageLevels);
             EXPECT_TRUE(out.empty()) << "the list's own sound and command are dropped";
         }},
        {"a map without a title is named by its name", kPageLevels, cursor_on(ModMenuList::maps, 1),
         keys::ENTER, kPageLevels, "",
         [](Rig& r, const MenuActions&) {
             ASSERT_TRUE(r.s.pending_start);
             EXPECT_EQ(r.s.pending_start->title, "start");
         }},
        {"Escape on the map archive goes back to Map Packs", kPageArchive, [](Rig& r) { r.point(50, 350); },
         keys::MOUSE1, kPageMods, "_mods\n",
         [](Rig& r, const MenuActions&) { EXPECT_TRUE(r.s.archive_installs.empty()) << "no download"; }},
        {"Enter on a release installs it", kPageArchive, nullptr, keys::ENTER, kPageArchive, "",
         [](Rig& r, const MenuActions&) {
             ASSERT_EQ(r.s.archive_installs.size(), 1u);
             EXPECT_EQ(r.s.archive_installs[0].sha256, "ab");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        menu_set_page(r.s, c.page);
        if (c.setup) c.setup(r);
        const MenuActions out = r.key(c.key);
        EXPECT_EQ(r.s.page, c.want_page);
        EXPECT_EQ(Rig::commands(out), c.want_commands);
        if (c.check) c.check(r, out);
    }
}

// A level chosen from the list starts only after the options and the skill; the start sets whether the
// game is a customized one.
TEST(ModsPages, ALevelStartsThroughTheNewGameQuestions) {
    for (bool custom : {false, true}) {
        SCOPED_TRACE(custom);
        Rig r;
        if (custom) zcore::cvar_set(r.reg, "addon_portalgun", "1");
        zcore::cvar_set(r.reg, "custom_enable", custom ? "0" : "1");
        menu_set_page(r.s, kPageLevels);
        r.s.mods.maps_view.cursor = 2;
        EXPECT_EQ(Rig::commands(r.key(keys::ENTER)), "");
        EXPECT_EQ(Rig::commands(r.key(keys::ENTER)), ""); // Start: the skill question
        EXPECT_EQ(r.s.page, kPageLevels);
        EXPECT_TRUE(std::holds_alternative<SkillChoice>(r.s.popup));
        EXPECT_EQ(cvar_text(r.reg, "custom_enable"), custom ? "1" : "0");
        r.key(keys::DOWNARROW);
        const MenuActions out = r.key(keys::ENTER);
        EXPECT_EQ(Rig::commands(out), "skill 1\ngame \"foo\" \"e1m1\"\n");
        EXPECT_EQ(r.s.page, kPageClosed);
    }
}

// A key whose character follows as typed text leaves the filter to that character: typed, it plays the
// step sound; while a popup or the on-screen keyboard is up, typed text is not the filter's.
TEST(ModsPages, TheFilterTakesTypedCharactersOnce) {
    Rig r;
    menu_set_page(r.s, kPageLevels);
    r.s.typed_text_follows = true;
    EXPECT_TRUE(menu_takes_typed_text(r.s));
    EXPECT_TRUE(r.key('-').empty());
    const MenuActions typed = menu_char_input(r.s, U'_', r.reg);
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0].text, kSoundMove);
    (void)menu_char_input(r.s, U'M', r.reg);
    (void)menu_char_input(r.s, U'\u00e9', r.reg); // the list filters are ASCII
    EXPECT_EQ(r.s.mods.maps_view.filter, "_M");
    r.key(keys::YBUTTON);
    EXPECT_FALSE(menu_takes_typed_text(r.s)) << "the on-screen keyboard types for the pad";
    r.s.osk_tag = 2;
    r.s.popup = Confirm{};
    EXPECT_FALSE(menu_takes_typed_text(r.s));
    (void)menu_char_input(r.s, U'x', r.reg);
    EXPECT_EQ(r.s.mods.maps_view.filter, "_M");
    MenuState browser;
    browser.page = kPageServerBrowser;
    browser.typed_text_follows = true;
    EXPECT_TRUE(menu_takes_typed_text(browser));
    (void)menu_key_dispatch(browser, '-', r.reg, false);
    (void)menu_char_input(browser, U'_', r.reg);
    (void)menu_char_input(browser, U'*', r.reg);
    EXPECT_EQ(browser.server_browser.lists[0].filter.search, "_") << "\"*\" is the favourite key there";
    browser.server_browser.filters_open = true;
    EXPECT_FALSE(menu_takes_typed_text(browser)) << "the filter panel takes its keys";
}

// The pointer: hovering a row moves the list's cursor, the wheel scrolls by three and takes the row under
// the pointer, and the scroll bar follows a press and its drag.
TEST(ModsPages, PointerRowsWheelAndScrollBar) {
    Rig r(40); // 1 + 42 rows: 43 - 27 = 16 rows of scroll
    menu_set_page(r.s, kPageMods);
    const auto& v = r.s.mods.mods_view;
    EXPECT_EQ(menu_mouse(r.s, 100, 64 + 5 * 10 + 1, r.reg), kSoundMove);
    EXPECT_EQ(v.cursor, 5u);
    EXPECT_EQ(menu_mouse(r.s, 100, 64 + 5 * 10 + 9, r.reg), std::nullopt) << "the same row";
    EXPECT_EQ(menu_row_at(r.s, 304, 70), RowHit{}) << "right of the list";
    EXPECT_EQ(menu_row_at(r.s, 100, 64 + 27 * 10), RowHit{}) << "below the 27 rows";
    EXPECT_EQ(menu_row_at(r.s, 100, 63.9f), RowHit{}) << "above the list";

    r.key(keys::MWHEELDOWN);
    EXPECT_EQ(v.scroll, 3u);
    EXPECT_EQ(v.cursor, 3u + 5u) << "the row under the pointer";
    EXPECT_EQ(menu_row_at(r.s, 100, 64 + 1), (RowHit{RowHit::Kind::row, 3})) << "the scroll is added";
    r.key(keys::MWHEELUP);
    EXPECT_EQ(v.scroll, 0u);

    // A press on the thumb grabs it where it was pressed; the drag then moves it, to the end at most.
    const auto thumb = vaultrix::modmenu_scrollbar_thumb(r.s.mods, ModMenuList::mods);
    ASSERT_TRUE(thumb.scrolls);
    EXPECT_EQ(thumb.thumb_top, 64);
    r.point(300, 100);
    EXPECT_EQ(Rig::commands(r.key(keys::MOUSE1)), "");
    EXPECT_EQ(r.s.scrollbar_drag.active, 1u);
    EXPECT_EQ(r.s.scrollbar_drag.grab, 36);
    EXPECT_EQ(v.scroll, 0u);
    r.point(300, 150);
    EXPECT_EQ(v.scroll, 8u); // 16 x 50 / (270 - 7290 / 43), rounded
    r.point(300, 340);
    EXPECT_EQ(v.scroll, 16u);
    menu_pointer_release(r.s);
    r.point(300, 64);
    EXPECT_EQ(v.scroll, 16u) << "no drag once let go";
    // A press on the track above the thumb takes the thumb by its middle.
    r.point(300, 64 + 10);
    r.key(keys::MOUSE1);
    EXPECT_EQ(v.scroll, 0u);
    EXPECT_EQ(r.s.page, kPageMods);
}

TEST(ModsPages, FindGameLine) {
    EXPECT_EQ(find_game_line({A::sound(kSoundEnter), A::command("_modmaps \"x\"\n")}), std::nullopt);
    EXPECT_EQ(find_game_line({A::command("echo a\ngame \"x\" \"m\"\n"), A::command("game \"y\"\n")}),
              "game \"x\" \"m\"\n");
    EXPECT_EQ(find_game_line({A::command("gamer x\n")}), std::nullopt);
}

} // namespace
} // namespace zorva::menu
