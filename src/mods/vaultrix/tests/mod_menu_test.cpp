/*
 * The mod menu is tested without a screen: a ModMenuState is filled, keys and clicks are passed in
 * as numbers, and the state and the collected effects are compared. modmenu_key returns the list
 * to show next, or nothing when the menu closes, and adds commands and installs to the effects
 * instead of carrying them out. Row numbers are not mod indexes: filtered holds the indexes in
 * shown order, and while no filter is typed the archive row stands before them as row 0.
 * mods_stats_apply must run first, as it fills, sorts and selects.
 */
#include "src/mods/vaultrix/mod_menu.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace {

using namespace zorva;
using namespace zorva::vaultrix;

mods::ModEntry mod(std::string name, std::string title) {
    mods::ModEntry e;
    e.name = std::move(name);
    e.title = std::move(title);
    return e;
}

std::vector<mods::ModEntry> many_mods(std::size_t n) {
    std::vector<mods::ModEntry> out;
    // The zero padding makes the order by text the same as the order by number, so m002 is at
    // position 2 in a list sorted by folder or title.
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(mod(fmt::format("m{:03}", i), fmt::format("Mod {:03}", i)));
    return out;
}

// The archive row is not part of this list, so positions here are one less than the row numbers
// while that row is shown.
std::vector<std::string> shown_names(const ModMenuState& s) {
    std::vector<std::string> out;
    for (std::size_t i : s.mods_view.filtered) out.push_back(s.mods[i].name);
    return out;
}

// The effects are never cleared between keys, so commands() returns everything sent since the
// start of the test, in order.
struct Rig {
    ModMenuState s;
    ArchiveClient archive;
    MenuEffects effects;
    std::optional<ModMenuList> key(ModMenuList list, int32_t k) {
        return modmenu_key(s, archive, list, k, effects);
    }
    std::string commands() const {
        std::string out;
        // Install effects carry an entry and not a command, and are passed over here.
        for (const auto& e : effects)
            if (e.kind == MenuEffect::Kind::command) out += e.text;
        return out;
    }
};

TEST(ModMenu, RecentTiesGoBaseGameOfficialPacksThenTitle) {
    ModMenuState s;
    // The times run parallel to the mods, so 50 belongs to "late" and puts it first. The others
    // tie at 0: the base game, then the official packs in a fixed order, then the rest by title,
    // where "zed" (Alpha) precedes "abc" (Beta).
    mods_stats_apply(s,
                     {mod("zed", "Alpha"), mod("HX3", "Three"), mod("vesko", "Vesko"), mod("kx1", "Zorva"),
                      mod("abc", "Beta"), mod("vorpalix", "Vorpalix"), mod("late", "Late")},
                     {0, 0, 0, 0, 0, 0, 50}, "KX1");
    EXPECT_EQ(shown_names(s),
              (std::vector<std::string>{"late", "kx1", "vorpalix", "vesko", "HX3", "zed", "abc"}));
    // The running game was given as "KX1"; it is matched without regard to case and kept in the
    // spelling of the list.
    EXPECT_EQ(s.current_game, "kx1");
    EXPECT_EQ(s.mods_view.cursor, 2u); // the archive row, then "late", then the running game
}

TEST(ModMenu, TheCurrentGamesRowIsSelectedAndShown) {
    struct Case {
        std::size_t position;
        std::string filter;
        uint32_t cursor, scroll;
    };
    // The archive row shifts a mod at position 2 to row 3. Row 41 lies beyond the 27 rows in view,
    // so the list scrolls to 41 - 26 = 15, which makes it the last visible row. The filter "m"
    // matches all 50 mods but hides the archive row, so position and row are then both 2.
    const Case cases[] = {{2, "", 3, 0}, {40, "", 41, 15}, {2, "m", 2, 0}};
    for (const Case& c : cases) {
        ModMenuState s;
        s.mods_view.filter = c.filter;
        s.mods_view.sort = 2; // by folder name: m000, m001, ...
        mods_stats_apply(s, many_mods(50), std::vector<int64_t>(50, 0), fmt::format("m{:03}", c.position));
        EXPECT_EQ(s.mods_view.cursor, c.cursor) << c.position << " " << c.filter;
        EXPECT_EQ(s.mods_view.scroll, c.scroll) << c.position << " " << c.filter;
    }
}

TEST(ModMenu, TypingHidesTheArchiveRowAndEscapeRestoresIt) {
    Rig r;
    mods_stats_apply(r.s, {mod("kx1", "Zorva"), mod("castle", "Castle Pack")}, {0, 0}, "kx1");
    EXPECT_EQ(modmenu_rows(r.s, ModMenuList::mods), 3u);
    // Row 0 is the archive row and stands for no mod, so callers must check the result before
    // using it as an index.
    EXPECT_FALSE(modmenu_row_mod(r.s, 0));
    for (char c : std::string("cas")) EXPECT_EQ(r.key(ModMenuList::mods, c), ModMenuList::mods);
    EXPECT_EQ(modmenu_rows(r.s, ModMenuList::mods), 1u);
    EXPECT_EQ(r.s.mods_view.cursor, 0u);
    EXPECT_EQ(r.s.mods[*modmenu_row_mod(r.s, 0)].name, "castle");
    // The filter is now "casq", which matches nothing, and the list may be empty without harm to
    // the next key.
    r.key(ModMenuList::mods, 'q');
    EXPECT_EQ(modmenu_rows(r.s, ModMenuList::mods), 0u);
    EXPECT_EQ(r.key(ModMenuList::mods, 27), ModMenuList::mods); // clears the filter
    EXPECT_EQ(modmenu_rows(r.s, ModMenuList::mods), 3u);
    EXPECT_EQ(r.key(ModMenuList::mods, 27), std::nullopt); // leaves
}

TEST(ModMenu, EnterAndRightSendTheirCommands) {
    Rig r;
    mods_stats_apply(r.s, {mod("kx1", "Zorva"), mod("castle", "Castle Pack")}, {0, 0}, "kx1");
    r.s.mods_view.cursor = 0;
    EXPECT_EQ(r.key(ModMenuList::mods, 13), ModMenuList::archive);
    // Row 2 is index 1 in the mods: the archive row comes first, then the base game.
    r.s.mods_view.cursor = 2; // castle
    EXPECT_EQ(r.key(ModMenuList::mods, 131), ModMenuList::maps);
    EXPECT_EQ(r.s.selected_mod, 1u);
    // The maps are put in by hand here, and the filter has to run afterwards, since the rows come
    // from the filtered view.
    r.s.maps = {{"start", "Entrance"}, {"e1", "One"}};
    modmenu_filter_maps(r.s);
    // Row 0 launches the mod itself and row 1 is "start", so row 2 is "e1".
    r.s.maps_view.cursor = 2;
    EXPECT_EQ(r.key(ModMenuList::maps, 13), std::nullopt);
    r.s.maps_view.cursor = 0; // the launch row of a mod that is not running
    EXPECT_EQ(r.key(ModMenuList::maps, 13), std::nullopt);
    EXPECT_EQ(r.key(ModMenuList::maps, 130), ModMenuList::mods);
    // Enter on the game already running closes the menu and sends no command, which is why the
    // text below holds no line for "kx1".
    r.s.mods_view.cursor = 1; // the running game
    EXPECT_EQ(r.key(ModMenuList::mods, 13), std::nullopt);
    EXPECT_EQ(r.commands(), "_vaultrix\n_modmaps \"castle\"\ngame \"castle\" \"e1\"\ngame \"castle\"\n");
}

// Folder and map names are the disk's: a quote or a line end in one stays inside its argument.
TEST(ModMenu, NamesCannotEndTheirCommandLine) {
    // Quotes and line ends are removed, not escaped. The semicolon may stay because it sits inside
    // the quotes.
    EXPECT_EQ(modmenu_command("game", {"a\"\nquit\n\"", "m;x\r"}), "game \"aquit\" \"m;x\"\n");
    Rig r;
    mods_stats_apply(r.s, {mod("kx1", "Zorva"), mod("ev\"il\nquit", "Evil")}, {0, 0}, "kx1");
    r.s.mods_view.cursor = 2;
    EXPECT_EQ(r.key(ModMenuList::mods, 13), std::nullopt);
    EXPECT_EQ(r.commands(), "game \"evilquit\"\n");
}

TEST(ModMenu, NavigationWrapsOnlyOnTheArrowKeys) {
    Rig r;
    mods_stats_apply(r.s, many_mods(40), std::vector<int64_t>(40, 0), "none");
    ASSERT_EQ(modmenu_rows(r.s, ModMenuList::mods), 41u);
    r.key(ModMenuList::mods, 150); // page up on row 0 stays
    EXPECT_EQ(r.s.mods_view.cursor, 0u);
    // A key that moves nothing also leaves no effect behind.
    EXPECT_TRUE(r.effects.empty());
    r.key(ModMenuList::mods, 128); // up on row 0 wraps to the last row, which scrolls into view
    EXPECT_EQ(r.s.mods_view.cursor, 40u);
    // 41 rows with 27 in view: row 40 becomes the last visible one at 40 - 26 = 14.
    EXPECT_EQ(r.s.mods_view.scroll, 14u);
    r.key(ModMenuList::mods, 129);
    EXPECT_EQ(r.s.mods_view.cursor, 0u);
    EXPECT_EQ(r.s.mods_view.scroll, 0u);
    r.key(ModMenuList::mods, 149);
    // A page is 26 rows, one less than fits in view, so the old last row stays visible as the new
    // first one.
    EXPECT_EQ(r.s.mods_view.cursor, 26u);
    r.key(ModMenuList::mods, 152);
    EXPECT_EQ(r.s.mods_view.cursor, 40u);
}

TEST(ModMenu, OnlyListsOfMoreThan27RowsScroll) {
    // The pair lies on either side of the limit: 27 rows just fit, 28 need one step of scrolling.
    for (std::size_t mods : {26u, 27u}) { // 27 and 28 rows with the archive row
        ModMenuState s;
        mods_stats_apply(s, many_mods(mods), std::vector<int64_t>(mods, 0), "none");
        const auto t = modmenu_scrollbar_thumb(s, ModMenuList::mods);
        EXPECT_EQ(t.scrolls, mods == 27) << mods;
        modmenu_scroll(s, ModMenuList::mods, false);
        EXPECT_EQ(s.mods_view.scroll, mods == 27 ? 1u : 0u) << mods;
        if (mods == 27) {
            EXPECT_FLOAT_EQ(t.thumb_height, 7290.f / 28);
            modmenu_scrollbar_drag(s, ModMenuList::mods, 64, 0);
            EXPECT_EQ(s.mods_view.scroll, 0u);
            modmenu_scrollbar_drag(s, ModMenuList::mods, 400, 0);
            EXPECT_EQ(s.mods_view.scroll, 1u);
            // Scrolling by one hides row 0, where the cursor was, so the cursor is moved along to
            // stay in view.
            EXPECT_GE(s.mods_view.cursor, 1u);
        }
    }
}

TEST(ModMenu, TheSortButtonAndItsKeys) {
    Rig r;
    // Titles and folder names run in opposite order, so sorting by one cannot pass for sorting by
    // the other.
    mods_stats_apply(r.s, {mod("b", "A"), mod("a", "B")}, {0, 0}, "none");
    // This click misses the button and must report so; the next one, further left, hits it and
    // moves the sort from Recent to Name.
    EXPECT_FALSE(modmenu_header_click(r.s, r.archive, ModMenuList::mods, 304, 50, r.effects));
    EXPECT_TRUE(modmenu_header_click(r.s, r.archive, ModMenuList::mods, 208, 46, r.effects));
    EXPECT_EQ(modmenu_sort_name(ModMenuList::mods, r.s.mods_view.sort), "Name");
    EXPECT_EQ(shown_names(r.s), (std::vector<std::string>{"b", "a"}));
    r.key(ModMenuList::mods, 9);
    EXPECT_EQ(modmenu_sort_name(ModMenuList::mods, r.s.mods_view.sort), "Dir");
    EXPECT_EQ(shown_names(r.s), (std::vector<std::string>{"a", "b"}));
    // The third step goes past the last order and starts again at Recent.
    r.key(ModMenuList::mods, 222);
    EXPECT_EQ(modmenu_sort_name(ModMenuList::mods, r.s.mods_view.sort), "Recent");
    // The button's place depends on the list: this position is a hit while the maps are shown.
    EXPECT_TRUE(modmenu_header_click(r.s, r.archive, ModMenuList::maps, 496, 57, r.effects));
}

TEST(ModMenu, ArchiveRowsByTheirInstallState) {
    Rig r;
    ArchiveEntry a, b, c, d;
    a.sha256 = "a", a.title = "Installed", a.playable_alone = true;
    b.sha256 = "b", b.title = "Downloading", b.playable_alone = true;
    c.sha256 = "c", c.title = "Failed", c.playable_alone = true;
    d.sha256 = "d", d.title = "Needs another", d.playable_alone = false;
    // The shared state is filled by hand, as a finished fetch would leave it. The test starts no
    // fetch, so no other thread touches these fields.
    r.archive.shared->pending = std::vector<ArchiveEntry>{a, b, c, d};
    r.archive.shared->installed["a"] = "mymap";
    r.archive.shared->jobs["b"] = JobDownloading{0.5f};
    r.archive.shared->jobs["c"] = JobFailed{"x"};
    EXPECT_TRUE(modmenu_archive_sync(r.s, r.archive));
    // The first sync took the pending list over, so a second one finds nothing new and says so.
    EXPECT_FALSE(modmenu_archive_sync(r.s, r.archive));
    ASSERT_EQ(modmenu_rows(r.s, ModMenuList::archive), 3u); // only what plays alone
    // Row 0 is installed, so Enter opens its folder, "mymap", in the mod menu and does not
    // download it again.
    r.key(ModMenuList::archive, 13);
    r.s.archive_view.cursor = 1;
    r.key(ModMenuList::archive, 13); // downloading: nothing
    r.s.archive_view.cursor = 2;
    r.key(ModMenuList::archive, 13); // failed: installs again
    EXPECT_EQ(r.key(ModMenuList::archive, 139), ModMenuList::archive);
    EXPECT_EQ(r.key(ModMenuList::archive, 130), ModMenuList::mods);
    // The three commands come from Enter on the installed row, the reload key and the way back.
    // The downloading and the failed row add none.
    EXPECT_EQ(r.commands(), "menu_mods \"mymap\"\n_vaultrix force\n_mods\n");
    int installs = 0;
    for (const auto& e : r.effects)
        if (e.kind == MenuEffect::Kind::install) {
            ++installs;
            EXPECT_EQ(e.entry.sha256, "c");
        }
    // Three rows were entered, but just the failed one queued an install.
    EXPECT_EQ(installs, 1);
}

} // namespace
