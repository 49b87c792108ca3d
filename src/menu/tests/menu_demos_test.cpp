// The demos page: its lists, filter and sort, hit tests, and what a player's keys and clicks do there.
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_demos.h"
#include "src/menu/menu_draw.h"
#include "src/menu/menu_input.h"
#include "src/menu/menu_pointer.h"

#include "tests/support/temp_dir.h"
#include "tests/support/zui/font_fakes.h"
#include "zcore/cvar.h"

#include <gtest/gtest.h>

namespace zorva::menu {
namespace {

using A = MenuAction;
using K = DemosAction::Kind;

// Makes a list entry without touching the disk. An automatic demo goes under autodemos and gets
// its map from the text after the first underscore: "20240131-235959_start" gives "start". Without
// an underscore, or for a saved demo, the map stays empty.
DemoListEntry entry(std::string stem, bool automatic = false, std::optional<double> length = std::nullopt) {
    DemoListEntry e;
    // Must come before the next statement, which moves stem away.
    e.path = std::filesystem::path(automatic ? "/u/kx1/autodemos" : "/u/kx1") / (stem + ".dem");
    e.stem = std::move(stem);
    e.automatic = automatic;
    e.length = length;
    if (automatic)
        if (auto u = e.stem.find('_'); u != std::string::npos) e.map = e.stem.substr(u + 1);
    return e;
}

// Joins the texts of the command actions in order and skips other kinds, so a test can compare
// commands without listing the sounds beside them.
std::string commands(const MenuActions& a) {
    std::string out;
    for (const auto& x : a)
        if (x.kind == A::Kind::command) out += x.text;
    return out;
}

// A demos page ready for input. The constructor puts saved demos in tab 0 and automatic ones in
// tab 1, then applies an empty filter, which fills the index lists that visible() reads. Keys go
// through the menu's general dispatch, so the tests cover the same path as a player's input.
struct Page {
    MenuState s;
    zcore::CvarRegistry reg;
    Page(std::vector<DemoListEntry> saved, std::vector<DemoListEntry> automatic = {}) {
        // Registered up front because the rename key writes its suggested name here and the tests
        // read it back.
        zcore::cvar_register(reg, "_demo_rename", "", 0);
        s.page = kPageDemos;
        s.demos.entries = {std::move(saved), std::move(automatic)};
        demos_menu_apply_filter(s.demos, {});
    }
    MenuActions key(int32_t k) { return menu_key_dispatch(s, k, reg, false); }
    void type(std::string_view text) {
        // The cast keeps bytes above 127 positive where char is signed; otherwise they would
        // arrive as negative key codes.
        for (char c : text) key(static_cast<unsigned char>(c));
    }
    // filtered holds indexes into entries, already sorted and filtered, so the stems come out in
    // the order of the rows on screen.
    std::vector<std::string> visible(uint8_t tab = 0) const {
        std::vector<std::string> out;
        for (uint32_t i : s.demos.filtered[tab]) out.push_back(s.demos.entries[tab][i].stem);
        return out;
    }
    // Moves the pointer first, because the button press carries no position of its own. Only the
    // press's actions are returned.
    MenuActions click(float x, float y) {
        menu_mouse(s, x, y, reg);
        return key(keys::MOUSE1);
    }
};

// Starting at 100 gives each stem three digits for the sizes used here, so row i is "d" followed
// by 100 + i: row 29 is d129.
std::vector<DemoListEntry> many(std::size_t n) {
    std::vector<DemoListEntry> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(entry("d" + std::to_string(100 + i)));
    return v;
}

TEST(DemosList, TitlesTimesAndSizes) {
    EXPECT_EQ(demo_entry_title(entry("20240131-235959_start", true)), "2024-01-31 23:59  start");
    // A stamp must have its dash between date and time. Anything else leaves the title as the
    // plain stem.
    EXPECT_EQ(demo_entry_title(entry("20240131x235959_start", true)), "20240131x235959_start");
    // Nothing follows the stamp here, yet the two separating spaces are still in the title.
    EXPECT_EQ(demo_entry_title(entry("20240131-235959", true)), "2024-01-31 23:59  ");
    // The two-byte é makes the part before the underscore 15 bytes long, just like a real stamp.
    // The length alone must not be taken as proof, and the character must not be cut in half.
    EXPECT_EQ(demo_entry_title(entry("2024013\xC3\xA9-35959_e", true)), "2024013\xC3\xA9-35959_e");
    EXPECT_EQ(demo_entry_title(entry("20240131-235959_start")), "20240131-235959_start") << "saved: its stem";
    // Seconds are cut, not rounded: 3599.9 stays at 59:59. The hours part appears from 3600 on.
    EXPECT_EQ(demos_length_text(3599.9), "59:59");
    EXPECT_EQ(demos_length_text(3600), "1:00:00");
    EXPECT_EQ(demos_length_text(std::nullopt), "...");
    // Sizes are rounded up to whole units of 1024 bytes, so one byte over gives 2.
    EXPECT_EQ(demos_size_text(1025), "2");
    EXPECT_EQ(demos_size_text(1024), "1");
    // The value is one second before midnight UTC; the seconds are dropped, not rounded up into
    // the next day.
    EXPECT_EQ(demos_time_text(1'706'745'599), "2024-01-31 23:59 UTC");
}

TEST(DemosList, OrdersByTheSortAndTheFilterScoreFirst) {
    Page p({entry("zeta", false, 0.5), entry("\xC3\x89toile", false), entry("alpha", false, 30),
            entry("Egg", false, 2)});
    EXPECT_EQ(p.visible(), (std::vector<std::string>{"zeta", "\xC3\x89toile", "alpha", "Egg"}))
        << "Newest: list order";
    p.key(keys::TAB); // Name: full lower-casing puts É after every ASCII letter as é
    EXPECT_EQ(p.visible(), (std::vector<std::string>{"alpha", "Egg", "zeta", "\xC3\x89toile"}));
    // Each TAB moves one sort on: Newest, Name, Map, Length. Two presses therefore skip over Map
    // and leave sort at 3.
    p.key(keys::TAB);
    p.key(keys::TAB); // Length: longest first, an unknown one after 0.5 s
    EXPECT_EQ(p.visible(), (std::vector<std::string>{"alpha", "Egg", "zeta", "\xC3\x89toile"}));
    EXPECT_EQ(p.s.demos.sort, 3);

    // Both stems contain the letters of "exit" in order, so both match. The weaker match is listed
    // first here, so only the score can bring "my exit run" to the top.
    Page f({entry("e_x_i_t"), entry("my exit run"), entry("other")});
    f.type("exit");
    EXPECT_EQ(f.visible(), (std::vector<std::string>{"my exit run", "e_x_i_t"}))
        << "a whole-substring match ranks first";
}

// A typed character starts the list again at its best match; clearing the filter keeps the demo selected.
TEST(DemosList, TypingSelectsTheBestMatchAndClearingKeepsTheSelection) {
    Page p(many(30));
    p.key(keys::END);
    EXPECT_EQ(p.s.demos.cursor[0], 29u);
    // 24 rows fit, so showing row 29 as the last one puts row 6 at the top: 30 - 24.
    EXPECT_EQ(p.s.demos.scroll[0], 6u);
    p.type("129");
    const auto* e = demos_selected_entry(p.s.demos);
    ASSERT_TRUE(e);
    EXPECT_EQ(p.s.demos.cursor[0], 0u);
    EXPECT_EQ(p.s.demos.scroll[0], 0u);
    EXPECT_EQ(e->stem, "d129");
    // The filter is now "12", which matches d120 and others as well. The selection has to follow
    // the demo and not the row number.
    p.key(keys::BACKSPACE);
    EXPECT_EQ(demos_selected_entry(p.s.demos)->stem, "d129") << "a wider filter keeps the selected demo";
    // Escape works in two steps: with a filter it only clears the filter and stays on the page,
    // and the next press goes back to the main page.
    p.key(keys::ESCAPE);
    EXPECT_TRUE(p.s.demos.filter.empty());
    EXPECT_EQ(p.s.page, kPageDemos);
    EXPECT_EQ(demos_selected_entry(p.s.demos)->stem, "d129");
    p.key(keys::ESCAPE);
    EXPECT_EQ(p.s.page, kPageMain);

    Page q(many(30));
    q.key(keys::END);
    q.type("1");
    EXPECT_EQ(q.s.demos.cursor[0], 0u) << "d129 still matches, but the list starts at its best match";
}

// 24 and 25 entries lie on either side of the limit. With 24 there is no thumb and scrolling
// leaves the offset at 0; with 25 the offset can reach 1 at most.
TEST(DemosList, ScrollingStartsPastTwentyFourRows) {
    Page exact(many(24));
    EXPECT_FALSE(demos_scrollbar_thumb(exact.s.demos));
    demos_menu_scroll(exact.s.demos, 1);
    EXPECT_EQ(exact.s.demos.scroll[0], 0u);
    Page one_more(many(25));
    ASSERT_TRUE(demos_scrollbar_thumb(one_more.s.demos));
    demos_menu_scroll(one_more.s.demos, 1);
    EXPECT_EQ(one_more.s.demos.scroll[0], 1u);
    // A y of 400 is below the list, so the result is held at the last valid offset, 25 - 24 = 1.
    EXPECT_EQ(demos_menu_scrollbar_row(one_more.s.demos, 400, 0), 1u);
    EXPECT_EQ(demos_menu_scrollbar_row(exact.s.demos, 400, 0), 24u) << "no bar: the count back";
}

TEST(DemosList, HitTable) {
    Page p(many(30));
    struct Case {
        float x, y;
        DemosHit hit;
    };
    using H = DemosHit::Kind;
    // Boxes include their left and top edges but not their right and bottom ones: x 315.9 is still
    // tab 0, 316 is in the gap, and tab 1 begins at 324. Rows are 10 units high from y 76, so y
    // 315.9 falls in row 23 and 316 is past the twenty-fourth.
    const Case cases[] = {
        {186, 38, {H::tab, 0}},
        {315.9f, 51.9f, {H::tab, 0}},
        {316, 40, {}},
        {324, 38, {H::tab, 1}},
        {208, 56, {H::sort, 0}},
        {320, 156, {H::action, 0}},
        {459, 156, {H::action, 1}},
        {320, 175, {H::action, 2}},
        {591, 189, {H::action, 3}},
        {320, 194, {H::action, 4}},
        {320, 209, {}},
        {40, 76, {H::row, 0}},
        {303, 315.9f, {H::row, 23}},
        {40, 316, {}},
        {304, 80, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(demos_menu_hit_test(p.s.demos, c.x, c.y), c.hit) << c.x << "," << c.y;
    // Three rows end at y 76 + 30 = 106, so that point is the first one below them, although the
    // list area goes on.
    Page few(many(3));
    EXPECT_EQ(demos_menu_hit_test(few.s.demos, 50, 106), DemosHit{}) << "below the last row";
}

// Single steps wrap around, so up from row 0 lands on row 29. Page steps stop at the ends instead.
// A key that changes nothing returns no actions, not even the move sound.
TEST(DemosPageKeys, MovesWrapAndStopAtTheEnds) {
    Page p(many(30));
    auto out = p.key(keys::UPARROW);
    EXPECT_EQ(p.s.demos.cursor[0], 29u);
    EXPECT_EQ(out, (MenuActions{A::sound(kSoundMove)}));
    p.key(keys::HOME);
    p.key(keys::DOWNARROW);
    p.key(150); // PGUP near the top stops at the first row
    EXPECT_EQ(p.s.demos.cursor[0], 0u);
    EXPECT_TRUE(p.key(150).empty()) << "unchanged: no sound";
    p.key(149);
    // A page step is 23 rows, one less than the 24 shown, so one row of the old view stays
    // visible.
    EXPECT_EQ(p.s.demos.cursor[0], 23u);
    EXPECT_TRUE(p.key(keys::BACKSPACE).empty()) << "an empty filter: nothing";
    EXPECT_TRUE(p.key(keys::LEFTARROW).empty()) << "already on Saved";
    EXPECT_EQ(p.key(keys::RSHOULDER), (MenuActions{A::sound(kSoundMove)}));
    EXPECT_EQ(p.s.demos.tab, 1);
    EXPECT_TRUE(p.key(keys::ENTER).empty()) << "an empty tab has nothing to play";
}

TEST(DemosPageKeys, ActionsBecomeTheirCommandsAndPages) {
    Page p({entry("mine")}, {entry("20240131-235959_start", true)});
    auto out = p.key(keys::XBUTTON);
    EXPECT_EQ(commands(out), "menu_export \"mine.dem\"\n");
    // The Saved tab is open here, so the keep action is refused both by key and as action 3.
    EXPECT_TRUE(p.key(221).empty()) << "LTRIGGER keeps only automatic demos";
    EXPECT_EQ(demos_menu_action(p.s.demos, 3), DemosAction{});

    // Deleting asks first, naming the title while the command carries the argument.
    p.key(keys::RIGHTARROW);
    p.key(keys::DEL);
    const auto* c = std::get_if<Confirm>(&p.s.popup);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->lines,
              (std::vector<std::string>{"Delete 2024-01-31 23:59  start?", "This can't be undone."}));
    EXPECT_EQ(c->command, "_demo_delete \"autodemos/20240131-235959_start.dem\"\n");
    EXPECT_TRUE(c->confirm_focused);
    // Closes the question without answering it, so that the next key is meant for the page and the
    // demo is still in the list.
    p.s.popup = std::monostate{};
    EXPECT_EQ(commands(p.key(221)), "_demo_keep_file \"autodemos/20240131-235959_start.dem\"\n");

    // Renaming an automatic demo says where it goes; a saved one shows no notice.
    p.key(keys::YBUTTON);
    EXPECT_EQ(p.s.page, 49);
    EXPECT_EQ(p.s.selected_demo, "autodemos/20240131-235959_start.dem");
    // The suggested name swaps the two halves of the automatic stem, putting the map before the
    // time stamp.
    EXPECT_EQ(cvar_text(p.reg, "_demo_rename"), "start_20240131-235959");
    EXPECT_EQ(p.s.notice_lines.size(), 1u);
    // Renaming left for page 49, so the test goes back by hand before it tries the saved demo.
    p.s.page = kPageDemos;
    p.key(keys::LEFTARROW);
    p.key(keys::YBUTTON);
    EXPECT_TRUE(p.s.notice_lines.empty());
    EXPECT_EQ(cvar_text(p.reg, "_demo_rename"), "mine");
    p.s.page = kPageDemos;
    out = p.key(keys::ENTER);
    EXPECT_EQ(commands(out), "playdemo \"mine.dem\"\n");
    EXPECT_EQ(p.s.page, kPageClosed);
}

TEST(DemosPageKeys, AClickSelectsThenASecondPlays) {
    Page p(many(5));
    // The y is 99, three units into row 2. The cursor starts on row 0, so the first click only
    // moves it.
    auto out = p.click(50, 76 + 10 * 2 + 3);
    EXPECT_EQ(p.s.demos.cursor[0], 2u);
    EXPECT_EQ(commands(out), "");
    // The same point is now on the selected row, and that is what makes this click play the demo.
    out = p.click(50, 76 + 10 * 2 + 3);
    EXPECT_EQ(commands(out), "playdemo \"d102.dem\"\n");
    EXPECT_EQ(p.s.page, kPageClosed);
}

TEST(DemosPageKeys, NamesThatCouldEndACommandOfferNothing) {
    // A quote would end the quoted argument, a semicolon can separate commands, and the last stem
    // holds a control character. For these names the five actions come back empty, Enter sends no
    // command and Delete opens no question.
    for (std::string stem : {"a\"b", "x;quit", "c\x01"}) {
        Page p({entry(stem)});
        for (uint32_t n = 0; n < 5; ++n) EXPECT_EQ(demos_menu_action(p.s.demos, n), DemosAction{}) << stem;
        EXPECT_TRUE(commands(p.key(keys::ENTER)).empty());
        p.key(keys::DEL);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(p.s.popup));
    }
}

TEST(DemosPageKeys, TheFilterStopsAtItsLimit) {
    Page p({entry("a")});
    p.type(std::string(200, 'a'));
    EXPECT_EQ(p.s.demos.filter.size(), kDemosFilterLimit);
    EXPECT_TRUE(p.key('a').empty()) << "a full filter takes nothing more";
}

// The glyphs drawn in one colour inside a box: with the fake font every letter is one picture.
std::size_t glyphs_in(const zui::DrawContext& ctx, float x0, float y0, float x1, float y1,
                      const zui::Rgba& colour) {
    // A glyph counts by its top left corner, with the box's right and bottom edges left out. The
    // comparison's true or false is added as 1 or 0.
    std::size_t n = 0;
    for (const auto& c : ctx.commands)
        if (const auto* p = std::get_if<zframe::DrawPicture>(&c))
            n += p->colour == colour && p->x >= x0 && p->x < x1 && p->y >= y0 && p->y < y1;
    return n;
}

TEST(DemosDraw, TheSortBoxNamesTheSortOnce) {
    const auto font = zsupport::atlas_with_fakes();
    Page p({entry("one"), entry("two")});
    // The names stand in the order in which TAB steps through the sorts, because the press at the
    // end of each pass selects the next one.
    for (std::string_view name : {"Newest", "Name", "Map", "Length"}) {
        zui::DrawContext ctx;
        ctx.font = font;
        ctx.width = 640;
        ctx.height = 360;
        demos_menu_draw(p.s, ctx);
        // The same label drawn alone gives the number of glyphs to expect. A sort name drawn twice
        // in the box would raise the page's count above it.
        zui::DrawContext label;
        label.font = font;
        zui::draw_text(label, 0, 0, "Sort: " + std::string(name), 9, MENU_ACCENT);
        EXPECT_EQ(glyphs_in(ctx, 208, 56, 304, 68, MENU_ACCENT),
                  glyphs_in(label, 0, 0, 640, 360, MENU_ACCENT))
            << name;
        p.key(keys::TAB);
    }
}

TEST(DemosList, TheFoldersDemosNewestFirst) {
    // The folder mixes what must be listed with what must not. Extensions match without regard to
    // case and .zwd counts as a demo, while a text file and a directory with a demo's name are
    // left out.
    zsupport::TempDir dir;
    dir.write("kx1/old.dem", "x");
    dir.write("kx1/new.DEM", "xx");
    dir.write("kx1/zw.zwd", "x");
    dir.write("kx1/notes.txt", "x");
    dir.mkdir("kx1/folder.dem");
    dir.write("kx1/autodemos/20240101-000000_e1m1.dem", "x");
    dir.write("kx1/autodemos/20240102-000000_start.dem", "x");
    const auto now = std::filesystem::file_time_type::clock::now();
    // The times are set by hand, since files written this quickly could share a time and leave the
    // order open.
    std::filesystem::last_write_time(dir / "kx1/old.dem", now - std::chrono::hours(2));
    std::filesystem::last_write_time(dir / "kx1/zw.zwd", now - std::chrono::hours(1));
    std::filesystem::last_write_time(dir / "kx1/new.DEM", now);
    DemosPage page;
    demos_lists_replace(page, demo_folder_list(dir / "kx1", false),
                        demo_folder_list(dir / "kx1/autodemos", true), true);
    ASSERT_EQ(page.entries[0].size(), 3u);
    EXPECT_EQ(page.entries[0][0].stem, "new");
    EXPECT_EQ(page.entries[0][1].stem, "zw");
    EXPECT_EQ(page.entries[0][2].stem, "old");
    EXPECT_EQ(page.entries[0][0].size, 2u);
    ASSERT_EQ(page.entries[1].size(), 2u);
    EXPECT_EQ(page.entries[1][0].stem, "20240102-000000_start");
    EXPECT_EQ(page.entries[1][0].map, "start");
    // A folder that doesn't exist gives an empty list, not an error.
    EXPECT_EQ(demo_folder_list(dir / "missing", false).size(), 0u);
    // A saved demo with a converted companion plays the companion.
    dir.write("kx1/old.zsd", "x");
    // The companion was written after the list was built, so it is looked for when the name is
    // asked for and not remembered from the listing.
    EXPECT_EQ(demo_entry_play_name(page.entries[0][2]), "old.zsd");
    EXPECT_EQ(demo_entry_play_name(page.entries[0][0]), "new.DEM");
    // The scan's result finds its entry by path and fills in the map and length that the listing
    // lacked.
    demos_scan_result(page, page.entries[0][2].path, "e1m2", 12.5);
    EXPECT_EQ(page.entries[0][2].map, "e1m2");
    EXPECT_EQ(page.entries[0][2].length, 12.5);
}

} // namespace
} // namespace zorva::menu
